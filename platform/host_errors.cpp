/*
 * Turns a host errno into DOS terms. Device failures go to the installed handler through
 * critical_condition; dos_error_of_errno gives a number for the rest, with general failure for any
 * errno it does not list.
 */
#include "platform/host_errors.h"

#include <cerrno>

#include "platform/platform_state.h"

namespace vexa {

void report_critical(bool disk, uint8_t number) {
  // With no handler installed nothing is reported, yet critical_condition still returns true. A
  // handler may also unwind, so callers must hold descriptors in owners that close them.
  CriticalErrorHandler handler = platform_state.critical_handler;
  if (handler != nullptr) handler(CriticalError{disk, number});
}

bool critical_condition(int error_number, bool disk, bool writing) {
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
    case EAGAIN:
    case EPIPE:
    case EXDEV: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    default: return kDosGeneralFailure;
  }
}

}  // namespace vexa
