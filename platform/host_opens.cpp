#include "platform/host_opens.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/gathered_output.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "platform/open_beneath.h"
#include "platform/open_memo.h"

namespace vexa {
namespace {

// Closes a descriptor when it goes, also when a critical error unwinds.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

int open_flags(Access access, bool create) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  // A create cuts an existing file only once it holds the file's lock.
  if (create) flags |= O_CREAT;
  return flags;
}

int open_waiting(const std::string& name, int dirfd, int flags, bool beneath) {
  if ((flags & O_NONBLOCK) == 0) write_gathered_first();  // the open may wait for long
  int fd;
  do {  // the wait for a FIFO's writer may be interrupted by a signal
    fd =
        beneath ? open_beneath(dirfd, name, flags, 0666) : openat(dirfd, name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

OpenResult open_failure(int error_number, Access access, bool create) {
  if (critical_condition(error_number, true, access != Access::Read))
    return OpenResult{-1, kDosAccessDenied};
  if (create && (error_number == ENOSPC || error_number == EDQUOT)) {
    platform_state.extended_error = kExtNoDirectoryEntry;
    return OpenResult{-1, kDosAccessDenied};
  }
  if (error_number == ETXTBSY) platform_state.extended_error = kExtSharingViolation;
  return OpenResult{-1, dos_error_of_errno(error_number)};
}

// A new, blank state of a descriptor in the table of handles.
HandleState* take_handle(int fd) {
  HandleTable& handles = platform_state.handles;
  if (static_cast<size_t>(fd) >= handles.size()) handles.resize(fd + 1);
  handles[fd] = std::make_unique<HandleState>();
  handles[fd]->serial = ++platform_state.opens;
  return handles[fd].get();
}

// Whether a handle of the program's own holds a lock on the file `st`
// tells of: an open of the program's that meets it is not a run meeting
// another, and goes on as it would without locks (the channels refuse a
// file open twice where they must).
bool locked_by_this_program(const struct stat& st) {
  const HandleTable& handles = platform_state.handles;
  for (size_t fd = 0; fd < handles.size(); ++fd) {
    HandleState* other = handles[fd].get();
    if (other != nullptr && other->locked && learn_identity(static_cast<Handle>(fd), *other) &&
        other->device == st.st_dev && other->inode == st.st_ino)
      return true;
  }
  return false;
}

// Opens a host file; `found` is its status when the name's search has just
// asked for it, else nullptr.
OpenResult open_host(const std::string& name, int dirfd, Access access, bool create, bool beneath,
                     const struct stat* found = nullptr) {
  int flags = open_flags(access, create);
  // A FIFO read as an input waits for its writer, as other programs do:
  // opened without waiting it would end before the writer came. It is
  // known by its status before the open, so that a writer that came first
  // finds the open that waits for it.
  struct stat st;
  if (access == Access::Read && found == nullptr && fstatat(dirfd, name.c_str(), &st, 0) == 0)
    found = &st;
  if (access == Access::Read && found != nullptr && S_ISFIFO(found->st_mode)) flags &= ~O_NONBLOCK;
  int fd = open_waiting(name, dirfd, flags, beneath);
  if (fd < 0) return open_failure(errno, access, create);
  // Opened without waiting, so that no device holds the open up; reads
  // may wait. (Of the flags given, the call changes O_NONBLOCK alone.) A
  // regular file never waits, with the flag or without.
  bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    note_host_failure(EISDIR, access != Access::Read);
    return OpenResult{-1, kDosAccessDenied};
  }
  // Devices, FIFOs and the console are shared as they always are.
  const bool regular = known && S_ISREG(st.st_mode);
  const Lock lock = regular ? lock_for_sharing(fd, access, &st) : Lock::kNone;
  if (lock == Lock::kRefused) return sharing_violation(fd);
  const bool cut = create && regular && st.st_size > 0;
  if (cut && ftruncate(fd, 0) != 0) {
    int error_number = errno;
    ::close(fd);
    return open_failure(error_number, access, create);
  }
  HandleState* state = adopt(fd, known ? &st : nullptr);
  state->locked = lock == Lock::kHeld;
  state->empty = regular && access != Access::Read && (st.st_size == 0 || cut);
  return OpenResult{fd, kDosOk};
}

// A file created where the open just before found no entry for its name:
// most often the name is free still, and the file is made exclusively,
// which tells without a question to the host that it is a new, empty,
// regular file. False when an entry came meanwhile: it is opened as any
// other.
//
// Another run may open the new file before its lock is taken. Then that
// run holds the lock, and this create is refused with nothing written:
// the file is the other run's alone. Or this lock comes first, and the
// other run's open is refused. Either way one of the two runs reports,
// and the file holds the whole output of the other.
bool create_new(const std::string& name, int root_fd, OpenResult& made) {
  const int flags = open_flags(Access::Write, true) | O_EXCL;
  int fd = open_waiting(name, root_fd, flags, true);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    made = open_failure(errno, Access::Write, true);
    return true;
  }
  const Lock lock = lock_for_sharing(fd, Access::Write, nullptr);
  if (lock == Lock::kRefused) {
    made = sharing_violation(fd);
    return true;
  }
  HandleState* state = take_handle(fd);
  state->locked = lock == Lock::kHeld;
  state->regular = true;
  state->empty = true;
  state->made_by_open = true;
  made = OpenResult{fd, kDosOk};
  return true;
}

// A folder of the path that cannot be opened: the path is not found, but
// for a folder out of reach or no descriptor left.
uint16_t folder_open_error(int error_number) {
  note_host_failure(error_number);
  if (error_number == EXDEV) return kDosAccessDenied;
  if (error_number == EMFILE || error_number == ENFILE) return kDosNoFreeHandle;
  return kDosPathNotFound;
}

// The devices that are not there.
constexpr std::string_view kMissingDevices[] = {"PRN",  "AUX",  "COM1", "COM2", "COM3",
                                                "COM4", "LPT1", "LPT2", "LPT3"};

// DOS resolves its device names in any folder and with any extension: the
// console and the null device are opened, the others are not there. False
// for any other name.
bool open_device_name(const std::string& last, Access access, OpenResult& r) {
  std::string base = base_name(last);
  if (is_dos_device(base, "CON")) {
    r = open_host("/dev/tty", AT_FDCWD, access, false, false);
    return true;
  }
  if (is_dos_device(base, "NUL")) {
    r = open_host("/dev/null", AT_FDCWD, access, false, false);
    return true;
  }
  for (std::string_view name : kMissingDevices) {
    if (is_dos_device(base, name)) {
      report_critical(false, kCritUnknownUnit);
      r = OpenResult{-1, kDosFileNotFound};
      return true;
    }
  }
  return false;
}

// The folders of a path, found without regard to case and opened one after
// the other (beneath the start folder when `beneath`).
struct FolderWalk {
  std::string relative;  // the host names so far, from the start folder
  Descriptor below{-1};  // the folder reached, when it is not the start folder
  int dirfd = -1;        // the folder reached
};

// kDosOk, or the error of the folder that cannot be opened.
uint16_t walk_folders(const std::vector<std::string>& parts, int root_fd, bool beneath,
                      FolderWalk& walk) {
  walk.dirfd = root_fd;
  for (const std::string& part : parts) {
    std::string host = match_entry(walk.dirfd, part);
    walk.relative += host + "/";
    int next = -1;
    if (!host.empty()) {
      auto open_folder = [&](int flags) {
        return beneath ? open_beneath(root_fd, walk.relative, flags, 0)
                       : openat(walk.dirfd, host.c_str(), flags);
      };
      next = open_folder(kListedFolder);
      if (next < 0 && errno == EACCES) next = entered_folder(open_folder(kEnteredFolder));
    }
    int error_number = next < 0 && !host.empty() ? errno : ENOENT;
    if (walk.below.fd >= 0) ::close(walk.below.fd);
    walk.below.fd = walk.dirfd = next;
    if (next < 0) return folder_open_error(error_number);
  }
  return kDosOk;
}

}  // namespace

Lock lock_for_sharing(int fd, Access access, const struct stat* st) {
  struct flock lock {};
  lock.l_type = access == Access::Read ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Lock::kHeld;
  // Anything but a conflict: the file system keeps no locks (EINVAL,
  // ENOLCK, EOPNOTSUPP), and the file is shared as if none were asked for.
  if (errno != EAGAIN && errno != EACCES) return Lock::kNone;
  struct stat asked;
  if (st == nullptr && fstat(fd, &asked) == 0) st = &asked;
  return st != nullptr && locked_by_this_program(*st) ? Lock::kNone : Lock::kRefused;
}

OpenResult sharing_violation(int fd) {
  ::close(fd);
  note_host_failure(EAGAIN);
  platform_state.extended_error = kExtSharingViolation;
  return OpenResult{-1, kDosAccessDenied};
}

bool learn_identity(Handle handle, HandleState& state) {
  if (state.inode != 0) return true;
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  return true;
}

HandleState* adopt(int fd, const struct stat* st) {
  HandleState* state = take_handle(fd);
  struct stat asked;
  if (st == nullptr && fstat(fd, &asked) == 0) st = &asked;
  if (st != nullptr) {
    state->regular = S_ISREG(st->st_mode);
    state->char_device = S_ISCHR(st->st_mode);
    state->terminal = state->char_device && isatty(fd);
    state->device = st->st_dev;
    state->inode = st->st_ino;
  }
  return state;
}

OpenResult open_path(const std::string& dos_path, Access access, bool create) {
  platform_state.extended_error = 0;
  bool absent = known_absent(dos_path) && create;
  if (create) {
    close_parked();
  } else if (Handle parked = take_parked(dos_path, access); parked >= 0) {
    return OpenResult{parked, kDosOk};
  }
  int root_fd = platform_state.root_fd;
  if (root_fd < 0) return OpenResult{-1, kDosPathNotFound};
  std::vector<std::string> parts = split_components(dos_path);
  if (parts.empty()) return OpenResult{-1, kDosAccessDenied};  // the root itself
  std::string last = parts.back();
  parts.pop_back();
  OpenResult r;
  if (open_device_name(last, access, r)) return r;

  // An input may be read through the user's links wherever they lead; a
  // file that is written is reached beneath the start folder only.
  bool beneath = create || access != Access::Read;
  FolderWalk walk;
  uint16_t folder_error = walk_folders(parts, root_fd, beneath, walk);
  if (folder_error != kDosOk) return OpenResult{-1, folder_error};
  struct stat found {};
  // A file opened for writing alone is most often one to be created.
  std::string host = absent ? "" : match_entry(walk.dirfd, last, &found, access == Access::Write);
  if (create && host.empty()) host = last;
  if (host.empty()) {
    remember_absent(dos_path);
    return OpenResult{-1, kDosFileNotFound};
  }
  if (!absent || !create_new(walk.relative + host, root_fd, r)) {
    r = beneath ? open_host(walk.relative + host, root_fd, access, create, true)
                : open_host(host, walk.dirfd, access, create, false,
                            found.st_mode != 0 ? &found : nullptr);
  }
  if (create && r.error == kDosOk) platform_state.handles[r.handle]->created_as = dos_path;
  return r;
}

}  // namespace vexa
