#include "platform/host_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gathered_output.h"
#include "platform/host_errors.h"
#include "platform/host_opens.h"
#include "platform/open_memo.h"
#include "platform/platform_state.h"

namespace vexa {
namespace {

OpenResult failure(int error_number, Access access) {
  note_host_failure(error_number, access != Access::Read);
  if (critical_condition(error_number, true, access != Access::Read))
    return OpenResult{-1, kDosAccessDenied};
  // A create in a folder that is not there: the path is not found.
  if (error_number == ENOENT && access != Access::Read) return OpenResult{-1, kDosPathNotFound};
  return OpenResult{-1, dos_error_of_errno(error_number)};
}

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {  // the wait for a FIFO's writer may be interrupted by a signal
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

OpenResult open_host_path(const std::string& path, Access access) {
  platform_state.extended_error = 0;
  close_parked();  // the parked file of a DOS create is not reached by a host path
  if (path == "-") {
    Handle standard = access == Access::Read ? kStdinHandle : kStdoutHandle;
    adopt(standard);
    return OpenResult{standard, kDosOk};
  }
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  if (access != Access::Read) flags |= O_CREAT;
  int fd = open_retrying(path, flags);
  if (fd < 0) return failure(errno, access);
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  if (known && S_ISFIFO(st.st_mode) && access == Access::Read) {
    // A FIFO read as an input waits for its writer: for its first bytes, or
    // for its close. (A second open that waited would miss a writer that
    // came and went before it.)
    write_gathered_first();
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
  }
  if (!known || !S_ISREG(st.st_mode)) {
    // Opened without waiting, so that no device holds the open up; reads
    // and writes may wait.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failure(EISDIR, access);
  }
  // Shared with other runs as a DOS path's open shares it, before the
  // channel cuts anything; a lock refused is EAGAIN, as the host gives it.
  const bool regular = known && S_ISREG(st.st_mode);
  const Lock lock = regular ? lock_for_sharing(fd, access, &st) : Lock::kNone;
  if (lock == Lock::kRefused) return sharing_violation(fd);
  HandleState* state = adopt(fd, known ? &st : nullptr);
  state->locked = lock == Lock::kHeld;
  state->empty = regular && access != Access::Read && st.st_size == 0;
  return OpenResult{fd, kDosOk};
}

}  // namespace vexa
