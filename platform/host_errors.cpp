/*
 * Sorts a host errno into a critical error or a DOS error number. The open paths ask
 * critical_condition first and go on to dos_error_of_errno when it returns false. Both share
 * platform_state.host_failure, which keeps one failure, so a later one replaces it.
 */
#include "platform/host_errors.h"

#include <cerrno>

#include "platform/platform_state.h"

namespace vexa {

void note_host_failure(int error_number, bool writing) {
  platform_state.host_failure = HostFailure{error_number, writing};
}

HostFailure last_host_failure() { return platform_state.host_failure; }

void forget_host_failure() { platform_state.host_failure = HostFailure{}; }

void report_critical(bool disk, uint8_t number) {
  CriticalErrorHandler handler = platform_state.critical_handler;
  // Without a handler the report is dropped, yet critical_condition still returns true.
  if (handler != nullptr) handler(CriticalError{disk, number});
}

bool critical_condition(int error_number, bool disk, bool writing) {
  // Noted before the switch, since the handler may unwind past this call.
  note_host_failure(error_number, writing);
  switch (error_number) {
    case EROFS: report_critical(true, kCritWriteProtected); return true;
    case ENXIO:
    case ENODEV: report_critical(disk, kCritUnknownUnit); return true;
    case ENOMEDIUM: report_critical(true, kCritNotReady); return true;
    case EMEDIUMTYPE: report_critical(true, kCritUnknownMedium); return true;
    case EIO: report_critical(disk, writing ? kCritWriteFault : kCritGeneralFailure); return true;
    default: return false;
  }
}

uint16_t dos_error_of_errno(int error_number) {
  // Noting the same errno again would reset `writing` to false: after critical_condition(ENOENT,
  // true, true), the record stays {ENOENT, true}.
  if (platform_state.host_failure.error_number != error_number) note_host_failure(error_number);
  switch (error_number) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosNoFreeHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    // A refused lock is noted as EAGAIN too, by sharing_violation.
    case EAGAIN:
    case EPIPE:
    case EXDEV: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    default: return kDosGeneralFailure;
  }
}

}  // namespace vexa
