// The operating-system services the text subsystem and the supervision stand
// on, as one narrow interface. The program was written against a DOS-like
// system: files by handle, error numbers, drives, a console with a cursor
// and a keyboard. `PosixPlatform` provides them on Linux; tests swap in a
// double (tests/support/fake_platform.h) to make services fail on demand.
//
// Services report errors as DOS error numbers; they never throw, except that
// a critical device failure is handed to the installed critical-error
// handler, which is expected not to return (it raises a run-time error and
// the failing service call is abandoned).
#pragma once

#include <cstdint>
#include <string>

namespace vexa {

using Handle = int32_t;

constexpr Handle kStdinHandle = 0;
constexpr Handle kStdoutHandle = 1;

// DOS error numbers that callers map to run-time errors.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosNoFreeHandle = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosGeneralFailure = 31,
};

// Extended error numbers, asked for after an access denial.
enum ExtendedError : uint16_t {
  kExtSharingViolation = 0x20,
  kExtLockViolation = 0x21,
  kExtNoDirectoryEntry = 0x52,
};

enum class Access : uint8_t { Read, Write, ReadWrite };

struct OpenResult {
  Handle handle;   // valid when error is kDosOk
  uint16_t error;  // a DosError
};

struct IoResult {
  uint32_t count;  // bytes read or taken; a short write count means the
                   // medium is full, with error kDosOk
  uint16_t error;  // a DosError
};

struct DeviceInfo {
  bool char_device;
  bool console_input;   // the handle is the console's keyboard side
  bool console_output;  // the handle is the console's display side
  // The open that gave the handle made its file: no other handle reached
  // the file then.
  bool made_by_open = false;
};

// The host file behind a handle: two handles with the same identity reach
// one file, however its names were spelled or linked.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};

struct Version {
  uint8_t major;
  uint8_t minor;
};

// What a critical device failure reports. Numbers follow the DOS
// critical-error numbers: 0 write-protected, 1 unknown unit, 2 not ready,
// 7 unknown medium, 9 out of paper, 0x0A write fault, 0x0C general failure.
struct CriticalError {
  bool disk;  // a disk read or write failure, or a block device
  uint8_t number;
};

enum CriticalNumber : uint8_t {
  kCritWriteProtected = 0,
  kCritUnknownUnit = 1,
  kCritNotReady = 2,
  kCritUnknownMedium = 7,
  kCritOutOfPaper = 9,
  kCritWriteFault = 0x0A,
  kCritGeneralFailure = 0x0C,
};

using CriticalErrorHandler = void (*)(const CriticalError&);

// Key reading results besides a byte 0..255.
constexpr int kKeyEnd = -1;      // the input has ended
constexpr int kKeyTimeout = -2;  // nothing came within the timeout

class Platform {
 public:
  virtual ~Platform() = default;

  // Files by handle. Paths are DOS paths as made by normalize_path, in the
  // letter case the user wrote: "C:\DIR\NAME.EXT". Drive C: is the folder
  // the program was started in; components match host entries without
  // regard to case, and a created file takes the case of the path. A file
  // opened for writing, or created, is reached beneath that folder only: a
  // path that would leave it through a symbolic link is kDosAccessDenied.
  virtual OpenResult open_file(const std::string& dos_path, Access access) = 0;
  virtual OpenResult create_file(const std::string& dos_path) = 0;
  virtual IoResult read(Handle handle, uint8_t* buffer, uint32_t size) = 0;
  // A write of zero bytes cuts the file at the current position.
  virtual IoResult write(Handle handle, const uint8_t* bytes, uint32_t size) = 0;
  virtual uint16_t close(Handle handle) = 0;
  virtual uint16_t seek_to_end(Handle handle) = 0;
  virtual DeviceInfo device_info(Handle handle) = 0;
  // A terminal handle in raw mode gives its bytes as typed until closed.
  virtual uint16_t set_raw_mode(Handle handle) = 0;
  // false when the handle reaches no file of its own that could be told apart.
  virtual bool file_identity(Handle handle, FileIdentity& identity) = 0;
  virtual uint16_t extended_error() = 0;

  // Drives: 0 is A:, 2 is C:. The current directory is given without drive
  // and without leading or trailing "\" ("" for the root); false when the
  // drive has none.
  virtual uint8_t current_drive() = 0;
  virtual bool current_directory(uint8_t drive, std::string& directory) = 0;

  // Printers LPT1..LPT3 (unit 1..3); a refusal is a DosError.
  virtual OpenResult open_printer(int unit) = 0;

  virtual Version version() = 0;
  virtual bool start_floating_point() = 0;
  virtual void set_critical_error_handler(CriticalErrorHandler handler) = 0;
  virtual void reset_disks() = 0;

  // Makes the terminal the program's until restore_system_state: keys typed
  // meanwhile are not echoed.
  virtual void take_terminal() = 0;

  // The console. Direct output to standard output, without a break check;
  // failures are ignored. Where standard output is not a terminal the bytes
  // may be gathered into fewer writes, but are out before any service that
  // waits, reads the console or writes standard error, and before the end.
  virtual void console_write(const uint8_t* bytes, uint32_t size) = 0;
  // Standard error, for the notes beside the console's output; failures
  // are ignored.
  virtual void error_write(const uint8_t* bytes, uint32_t size) = 0;
  // The display (the terminal), whether or not standard output goes to it.
  // Writes are raw: callers have made the bytes safe to show.
  virtual bool has_display() = 0;
  virtual void display_write(const uint8_t* bytes, uint32_t size) = 0;
  // The column of the display's cursor at start, 0 when unknown.
  virtual int display_cursor_column() = 0;

  // The keyboard, when standard input (or the controlling terminal for
  // KYBD:) is a terminal: bytes as typed, not echoed, Ctrl-C and the other
  // signal keys as bytes but for the suspend key. Keys typed before the
  // program asked come first, in order. timeout_ms < 0 waits for ever.
  // Returns a byte, kKeyEnd or kKeyTimeout. The terminal stays in that mode
  // from the first read_key until end_key_input or restore_system_state.
  virtual int read_key(int timeout_ms) = 0;
  virtual void end_key_input() = 0;
  virtual void discard_typeahead() = 0;
  // Standard input as a stream of bytes: a byte or kKeyEnd.
  virtual int read_stdin_byte() = 0;

  // Break checking: whether the terminal's interrupt key stops the program.
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;
  // Puts the terminal and signal dispositions back as they were found.
  virtual void restore_system_state() = 0;

  [[noreturn]] virtual void exit_process(int code) = 0;
};

// The platform in use. The POSIX one unless a test installed another.
// When output waits to be written (below), it is written first.
Platform& platform();
void set_platform(Platform* replacement);  // nullptr restores the default
// Puts the process back as the platform found it: the terminal and the
// signal dispositions as found, every descriptor the platform opened closed
// (the standard ones stay), nothing installed. For the tests' fixtures: the
// next use starts the platform again, from the folder current then.
void reset_platform();

// Output that waits to be handed to the system: the console keeps the bytes
// of the statement it prints so that they go out in one write. While a
// writer is set, the next platform() clears it and calls it before giving
// the platform, so no service of the system comes before those bytes; a
// signal that ends the process calls it too. The writer reaches the system
// through platform(), as any caller does.
void set_waiting_output_writer(void (*write_out)());
// Calls the writer, if one is set, and clears it.
void write_waiting_output();

// Ends the process through the platform in use.
[[noreturn]] void exit_process(int code);

}  // namespace vexa
