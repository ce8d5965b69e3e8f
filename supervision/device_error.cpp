#include "supervision/device_error.h"

#include "errors/failure.h"
#include "errors/messages.h"
#include "supervision/report.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"

namespace vexa {
namespace {

// The first version that answers the question for the extended error.
constexpr uint16_t kExtendedErrorVersion = 0x0300;

uint16_t version_number() {
  Version v = platform().version();
  return static_cast<uint16_t>(v.major << 8 | v.minor);
}

bool sharing_or_lock_violation() {
  if (version_number() < kExtendedErrorVersion) return false;
  uint16_t extended = platform().extended_error();
  return extended == kExtSharingViolation || extended == kExtLockViolation;
}

}  // namespace

void break_program() {
  platform().discard_typeahead();
  run_state.error_key = kBreakKey;
  write_console_text(message_text(kBreakKey));
  terminate_program(kExitBreak);
}

uint8_t device_error_code(const CriticalError& failure) {
  switch (failure.number) {
    case kCritWriteProtected: return kPermissionDenied;
    case kCritUnknownUnit: return kDeviceUnavailable;
    case kCritOutOfPaper: return kOutOfPaper;
    case kCritWriteFault: return kDeviceFault;
    case kCritNotReady: return failure.disk ? kDiskNotReady : kDeviceTimeout;
    case kCritUnknownMedium: return failure.disk ? kDiskMediaError : kDeviceIoError;
    default: return kDeviceIoError;
  }
}

void device_error(const CriticalError& failure) {
  // A failure reported while our own disk reset runs is ignored; the reset
  // is only a courtesy after a write-protect failure.
  if (failure_state.resetting_disks) return;
  if (failure.number == kCritWriteProtected) {
    failure_state.resetting_disks = true;
    platform().reset_disks();
    failure_state.resetting_disks = false;
  }
  uint8_t code = device_error_code(failure);
  if (sharing_or_lock_violation()) code = kPermissionDenied;
  // A channel being closed is given up by the close itself as the error
  // unwinds it; one being opened has no record yet.
  raise_error(code);
}

void system_failure(uint8_t code) {
  write_console_text(message_text(kSystemFailurePrefix));
  write_console_text(message_text(message_key(kClassSystem, code)));
  restore_startup_changes();
  exit_process(kExitSystemFailure);
}

}  // namespace vexa
