#include "platform/atomic_output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/host_opens.h"
#include "platform/platform_state.h"
#include "platform/posix_terminal.h"

namespace vexa {
namespace {

// Links followed from an output name before it is taken for a loop, as the
// kernel counts them.
constexpr int kMostLinks = 40;
constexpr int kTempNameTries = 100;

OutputState& state = platform_state.outputs;

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in the target's folder that is most likely free: the open or link
// that makes it tells, and another is tried when it is not.
std::string temporary_name(const AtomicOutput& output) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                           (static_cast<unsigned long long>(getpid()) << 32) ^
                           (++state.serial * 7919u);
  std::string tail;
  for (int i = 0; i < 6; ++i) {
    tail += kDigits[mix % 36];
    mix /= 36;
  }
  std::string folder = output.folder == "/" ? "" : output.folder;
  return folder + "/." + leaf_of(output.target) + ".vexa-" + tail;
}

bool hold_temp_name(const std::string& name) {
  if (name.size() >= sizeof state.temp_path) return false;
  state.temp_in_use = 0;
  std::memcpy(state.temp_path, name.c_str(), name.size() + 1);
  state.temp_in_use = 1;
  return true;
}

void release_temp_name() { state.temp_in_use = 0; }

// Gives the nameless file `fd` the name `path`: by its descriptor where the
// process may, else by its entry in /proc.
int link_nameless(int fd, const std::string& path) {
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// The older file of the target's name, looked at for another run's lock
// and held under a shared one till it is replaced: a file that another
// run reads or writes is not replaced (EAGAIN), and no other run opens it
// for writing meanwhile. Opened for reading alone, so that nothing about
// it changes; a file that cannot be opened so, or is gone, has no lock to
// meet.
int lock_older(AtomicOutput& output) {
  int fd = open(output.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  bool held_elsewhere = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  if (held_elsewhere || lock_for_sharing(fd, Access::Read, nullptr) == Lock::kRefused) {
    ::close(fd);
    return EAGAIN;
  }
  output.older_fd = fd;
  return 0;
}

// The nameless file linked to a temporary name, then renamed over the
// older file in one step.
int replace_by_link(AtomicOutput& output) {
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string temp = temporary_name(output);
    if (!hold_temp_name(temp)) return ENAMETOOLONG;
    int error = link_nameless(output.fd, temp);
    if (error == EEXIST) continue;
    if (error != 0) {
      release_temp_name();
      return error;
    }
    if (rename(temp.c_str(), output.target.c_str()) != 0) {
      error = errno;
      unlink(temp.c_str());
    }
    release_temp_name();
    return error;
  }
  return EEXIST;
}

int open_temporary(AtomicOutput& output) {
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string temp = temporary_name(output);
    // Held before the file is made: a signal that comes in between removes
    // a name that is not there, which changes nothing.
    if (!hold_temp_name(temp)) return ENAMETOOLONG;
    output.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (output.fd >= 0) {
      output.temporary = true;
      output.temp_name = temp;
      return 0;
    }
    int error = errno;
    release_temp_name();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Asked once: the umask is set and read in one call.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The ending signals' step, after the terminal is given back.
void remove_temp_name_at_end() {
  if (state.temp_in_use) unlink(state.temp_path);
  if (state.before_end != nullptr) state.before_end();
}

}  // namespace

int resolve_output(const std::string& name, OutputTarget& target) {
  target = OutputTarget{};
  if (name.empty()) return ENOENT;
  if (name.back() == '/') return EISDIR;
  std::string path = name;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      target.path = path;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      target.path = path;
      target.exists = true;
      target.status = st;
      return 0;
    }
    // A link to a device, a FIFO or a pipe (/dev/stdout) is written
    // through the link, where the kernel's own links lead (their text,
    // such as "pipe:[...]", names no file).
    struct stat followed;
    if (stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) &&
        !S_ISDIR(followed.st_mode)) {
      target.path = path;
      target.exists = true;
      target.status = followed;
      return 0;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t size = readlink(path.c_str(), link.data(), link.size());
    if (size < 0) return errno;
    link.resize(static_cast<size_t>(size));
    if (link.empty()) return ENOENT;
    path = link[0] == '/' ? link : folder_of(path) + "/" + link;
  }
  return ELOOP;
}

int begin_output(const OutputTarget& target, AtomicOutput& output) {
  output = AtomicOutput{};
  output.target = target.path;
  output.folder = folder_of(target.path);
  if (target.exists && S_ISDIR(target.status.st_mode)) return EISDIR;
  if (target.exists && !S_ISREG(target.status.st_mode)) {
    // A device or a FIFO is written as it is: there is no file to replace.
    int fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    output.in_place = true;
    adopt(fd);
    output.handle = fd;
    return 0;
  }
  output.replaces = target.exists;
  int error = output.replaces ? lock_older(output) : 0;
  if (error != 0) return error;
  if (state.nameless) {
    output.fd = open(output.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (output.fd < 0) error = errno;
  }
  // No nameless files on this file system (or this kernel): a temporary name.
  if (output.fd < 0 &&
      (!state.nameless || error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
    error = open_temporary(output);
  }
  if (output.fd < 0) {
    close_quietly(output.older_fd);
    return error;
  }
  if (output.replaces) {
    mode_t mode = target.status.st_mode & 07777;
    if (mode != new_file_mode()) fchmod(output.fd, mode);
  }
  output.handle = fcntl(output.fd, F_DUPFD_CLOEXEC, 0);
  if (output.handle < 0) {
    error = errno;
    abandon_output(output);
    return error;
  }
  struct stat made {};
  made.st_mode = S_IFREG;  // its identity is asked for when it is needed
  HandleState* handle_state = adopt(output.handle, &made);
  handle_state->empty = true;
  handle_state->made_by_open = true;
  return 0;
}

int commit_output(AtomicOutput& output) {
  int error = 0;
  if (output.in_place) {
    output = AtomicOutput{};
    return 0;
  }
  if (output.temporary) {
    if (rename(output.temp_name.c_str(), output.target.c_str()) != 0) {
      error = errno;
      unlink(output.temp_name.c_str());
    }
    release_temp_name();
  } else if (!output.replaces) {
    error = link_nameless(output.fd, output.target);
    // A file of that name came meanwhile: it is replaced as an older one.
    if (error == EEXIST) {
      error = lock_older(output);
      if (error == 0) error = replace_by_link(output);
    }
  } else {
    error = replace_by_link(output);
  }
  close_quietly(output.fd);
  close_quietly(output.older_fd);
  output = AtomicOutput{};
  return error;
}

void abandon_output(AtomicOutput& output) {
  if (output.temporary) {
    unlink(output.temp_name.c_str());
    release_temp_name();
  }
  close_quietly(output.fd);
  close_quietly(output.older_fd);
  output = AtomicOutput{};
}

void remove_outputs_on_signals(void (*before_end)()) {
  state.before_end = before_end;
  terminal_end_on_signals(remove_temp_name_at_end);
}

void set_nameless_outputs(bool on) { state.nameless = on; }

}  // namespace vexa
