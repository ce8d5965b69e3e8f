/*
 * Turns a failure into one short phrase to stand beside a drawing's name. The sources are tried
 * from the most exact to the most general: the host's errno, an input that ran out, the table of
 * error codes, then the general message text. The first that answers ends the search, so a nonzero
 * errno hides the error code completely.
 */
#include "conversion/failure_words.h"

#include <cerrno>
#include <cstring>

#include "errors/messages.h"

namespace vexa {
namespace {

struct ErrnoWords {
  int number;
  const char* words;
};

// Searched by value, so the order of rows is free while each errno has one row; an errno without a
// row gets the host's own text.
constexpr ErrnoWords kErrnoWords[] = {
    {ENOENT, "no such file or folder"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EISDIR, "is a folder"},
    {ENOTDIR, "a part of the path is not a folder"},
    {ENAMETOOLONG, "the name is too long"},
    {ELOOP, "too many symbolic links"},
    {ENOSPC, "no space left on the device"},
    {EDQUOT, "the disk quota is used up"},
    {EFBIG, "the file is too large"},
    {EROFS, "the file system is read-only"},
    {EIO, "input/output error"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files"},
    {EXDEV, "the output's folder is on another file system"},
    {EBUSY, "the file is busy"},
    {EAGAIN, "the file is locked by another process"},
    {ETXTBSY, "the file is busy"},
};

struct CodeWords {
  uint8_t code;
  const char* words;
};

constexpr CodeWords kCodeWords[] = {
    {kFileNotFound, "no such file"},
    {kPathNotFound, "no such folder"},
    {kPermissionDenied, "permission denied"},
    {kPathFileAccessError, "access refused"},
    {kDiskFull, "no space left on the device"},
    {kDeviceIoError, "input/output error"},
    {kDeviceFault, "write fault on the device"},
    {kDiskNotReady, "no medium in the drive"},
    {kDiskMediaError, "unknown medium"},
    {kDeviceUnavailable, "no such device"},
    {kTooManyFiles, "too many open files"},
    {kFileAlreadyOpen, "the file is already open"},
    {kOutOfMemory, "out of memory"},
    {kOutOfStringSpace, "out of memory"},
    {kIllegalFunctionCall, "a line longer than 32767 bytes"},
};

}  // namespace

std::string failure_words(const RunTimeError& failure, const FailureContext& context) {
  if (context.host_errno != 0) {
    for (const ErrnoWords& w : kErrnoWords) {
      if (w.number == context.host_errno) return w.words;
    }
    // Copied because strerror may reuse its buffer; the first letter is then lowered to match the
    // table, "Invalid argument" becoming "invalid argument".
    std::string words = std::strerror(context.host_errno);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
      words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
  }
  // Kept out of the table because the phrase for this code depends on whether a header had been
  // met.
  if (failure.code == kInputPastEnd) {
    return context.header_found ? "the drawing ended before ENDSEC"
                                : "the drawing has no LINE or 3DFACE";
  }
  for (const CodeWords& w : kCodeWords) {
    if (w.code == failure.code) return w.words;
  }
  std::string words(message_text(failure.code));
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

}  // namespace vexa
