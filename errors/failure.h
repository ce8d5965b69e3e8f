// Run-time errors: how a failing operation stops the run.
//
// An operation that fails calls raise_error, which throws a RunTimeError.
// Nothing in the program catches it but two places: the conversion step of
// console_input (which shows the message and asks again) and the end of the
// run (supervision/termination.h), which writes the report, closes every
// channel and ends the process.
//
// The report names the place in the program's own code from which the
// failing operation was called. The operations that the conversion code
// calls take a CallSite as their last argument, defaulted to the caller's
// source location, and note it on entry with note_call_site.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

struct CallSite {
  const char* file = "";
  uint32_t line = 0;

  // The builtins rather than std::source_location, which clang 14 (the
  // fuzzing compiler) does not provide; as default arguments both give the
  // caller's place.
  static CallSite here(const char* file = __builtin_FILE(), uint32_t line = __builtin_LINE()) {
    return CallSite{file, line};
  }
};

// The two groups of four hexadecimal digits of a report: the code area
// (one per source file of the program's own code: run_batch's and
// rewrite_entities') and the place within it.
struct Location {
  uint16_t area;
  uint16_t place;
};

struct RunTimeError {
  uint8_t code;  // 1..255, a class-0x10 message code
};

// Error codes raised by this system.
enum ErrorCode : uint8_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

[[noreturn]] void raise_error(uint8_t code);

// A failure met while another is already on its way to the end of the run
// (a channel's handle that will not close as the channel is given up): it
// cannot be raised then, so it waits, and the end of the run reports it
// after the failure that was unwinding.
void defer_failure(uint8_t code);
// Takes the oldest failure that waits; false when none does.
bool take_deferred_failure(uint8_t& code);

// Remembers the call site of the operation being entered; the report of an
// error raised inside it names this site.
void note_call_site(CallSite site);
CallSite last_call_site();

// The report's form of a call site: the same site gives the same location
// throughout a run.
Location location_of(CallSite site);

// A failure waits only for a channel given up, at most once a channel: no
// more than one a file number.
constexpr size_t kMostDeferred = 256;

// What the run's failures leave on their way to its end: the call site noted
// last (the report names it), the failures that wait behind the one that is
// unwinding, oldest first, and whether the device-error handler is
// resetting the disks (a failure reported meanwhile is ignored). The
// waiting failures are kept in place: noting one while another unwinds
// needs no memory.
struct FailureState {
  CallSite site;
  uint8_t deferred[kMostDeferred] = {};
  size_t deferred_first = 0;
  size_t deferred_count = 0;
  bool resetting_disks = false;
};

extern FailureState failure_state;
// No call site noted, no failure waiting.
void reset_failure_state();

}  // namespace vexa
