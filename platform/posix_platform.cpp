#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "platform/cp437.h"
#include "platform/folder_index.h"
#include "platform/posix_terminal.h"

namespace vexa {
namespace {

constexpr uint32_t kReadAheadSize = 64 * 1024;
constexpr uint8_t kDriveC = 2;

// What the platform keeps about one open handle.
struct HandleState {
  bool regular = false;   // a regular file: read ahead, cut on a zero write
  bool terminal = false;  // writes are shown, never obeyed
  std::unique_ptr<uint8_t[]> ahead;
  uint32_t ahead_count = 0;
  uint32_t ahead_position = 0;
};

CriticalErrorHandler critical_handler = nullptr;
uint16_t last_extended_error = 0;

void report_critical(bool disk, uint8_t number) {
  if (critical_handler != nullptr) critical_handler(CriticalError{disk, number});
}

// The conditions the device-failure table names, recognised from errno.
// Returns true when the failure was handed to the critical-error handler.
bool critical_condition(int error_number, bool disk, bool writing) {
  switch (error_number) {
    case EROFS: report_critical(true, kCritWriteProtected); return true;
    case ENXIO: case ENODEV: report_critical(disk, kCritUnknownUnit); return true;
    case ENOMEDIUM: report_critical(true, kCritNotReady); return true;
    case EMEDIUMTYPE: report_critical(true, kCritUnknownMedium); return true;
    case EIO:
      report_critical(disk, writing ? kCritWriteFault : kCritGeneralFailure);
      return true;
    default: return false;
  }
}

bool is_dos_device(const std::string& base, const char* name) {
  return strcasecmp(base.c_str(), name) == 0;
}

// The part of a component before its ".", which is what DOS matches device
// names on ("CON.DXF" is the console too).
std::string base_name(const std::string& component) {
  return component.substr(0, component.find('.'));
}

// A DOS name with a point and no extension ("ABC.") is the name without
// the point.
void add_part(std::vector<std::string>& parts, std::string part) {
  if (part.size() > 1 && part.back() == '.' && part != "..") part.pop_back();
  if (!part.empty()) parts.push_back(part);
}

std::vector<std::string> split_components(const std::string& dos_path) {
  std::vector<std::string> parts;
  size_t i = dos_path.size() >= 2 && dos_path[1] == ':' ? 2 : 0;
  std::string current;
  for (; i < dos_path.size(); ++i) {
    char c = dos_path[i];
    if (c == '\\' || c == '/') {
      add_part(parts, current);
      current.clear();
    } else {
      current += c;
    }
  }
  add_part(parts, current);
  return parts;
}

// The host name of `wanted` in the folder dirfd: the exact name when it
// exists, else the first entry equal to it without regard to case, else "".
std::string match_entry(int dirfd, const std::string& wanted) {
  struct stat st;
  if (fstatat(dirfd, wanted.c_str(), &st, 0) == 0) return wanted;
  if (!folder_may_hold(dirfd, wanted)) return "";  // spares reading the folder
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return "";
  }
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Closes a descriptor when it goes, also when a critical error unwinds.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

class PosixPlatform final : public Platform {
 public:
  PosixPlatform() {
    // A closed standard handle would be given to the next file opened; hold
    // its place with the null device.
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) < 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
          dup2(null_fd, fd);
          ::close(null_fd);
        }
      }
    }
    root_fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A write to a closed pipe is a failed write, not the end of the process.
    signal(SIGPIPE, SIG_IGN);
  }

  OpenResult open_file(const std::string& dos_path, Access access) override {
    return open_path(dos_path, access, false);
  }

  OpenResult create_file(const std::string& dos_path) override {
    return open_path(dos_path, Access::Write, true);
  }

  IoResult read(Handle handle, uint8_t* buffer, uint32_t size) override {
    HandleState* state = state_of(handle);
    if (state == nullptr) return IoResult{0, kDosInvalidHandle};
    if (!state->regular) return read_direct(handle, buffer, size, false);
    if (state->ahead_position == state->ahead_count) {
      IoResult filled = read_direct(handle, state->ahead.get(), kReadAheadSize, true);
      if (filled.error != kDosOk) return filled;
      state->ahead_count = filled.count;
      state->ahead_position = 0;
      if (filled.count == 0) return IoResult{0, kDosOk};
    }
    uint32_t n = std::min(size, state->ahead_count - state->ahead_position);
    std::memcpy(buffer, state->ahead.get() + state->ahead_position, n);
    state->ahead_position += n;
    return IoResult{n, kDosOk};
  }

  IoResult write(Handle handle, const uint8_t* bytes, uint32_t size) override {
    HandleState* state = state_of(handle);
    if (state == nullptr) return IoResult{0, kDosInvalidHandle};
    if (size == 0) {
      if (state->regular) {
        off_t here = lseek(handle, 0, SEEK_CUR);
        if (here < 0 || ftruncate(handle, here) != 0) return write_failure(errno, state);
      }
      return IoResult{0, kDosOk};
    }
    if (state->terminal) return write_shown(handle, bytes, size);
    return write_all(handle, bytes, size, state);
  }

  uint16_t close(Handle handle) override {
    terminal_release_raw_mode(handle);
    if (handle >= 0 && static_cast<size_t>(handle) < handles_.size()) handles_[handle].reset();
    if (handle <= kStdoutHandle + 1) return kDosOk;  // the standard handles stay
    if (::close(handle) != 0 && errno != EINTR) return dos_error_of_errno(errno);
    return kDosOk;
  }

  uint16_t seek_to_end(Handle handle) override {
    HandleState* state = state_of(handle);
    if (state == nullptr) return kDosInvalidHandle;
    if (state->regular && lseek(handle, 0, SEEK_END) < 0) return dos_error_of_errno(errno);
    return kDosOk;
  }

  DeviceInfo device_info(Handle handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return DeviceInfo{false, false, false};
    bool chr = S_ISCHR(st.st_mode);
    bool tty = chr && isatty(handle);
    return DeviceInfo{chr, tty, tty};
  }

  bool file_identity(Handle handle, FileIdentity& identity) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return false;
    identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
  }

  // Raw mode of a terminal opened as a file (CON): its bytes as typed, Enter
  // as CR, not echoed, until it is closed. Other devices have no such mode.
  uint16_t set_raw_mode(Handle handle) override {
    HandleState* state = state_of(handle);
    if (state == nullptr) return kDosInvalidHandle;
    if (state->terminal) terminal_hold_raw_mode(handle);
    return kDosOk;
  }

  uint16_t extended_error() override { return last_extended_error; }

  uint8_t current_drive() override { return kDriveC; }

  bool current_directory(uint8_t drive, std::string& directory) override {
    if (drive != kDriveC) return false;
    directory.clear();
    return true;
  }

  OpenResult open_printer(int unit) override {
    std::string device = "/dev/lp" + std::to_string(unit - 1);
    int fd = open(device.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return OpenResult{-1, dos_error_of_errno(errno)};
    adopt(fd);
    return OpenResult{fd, kDosOk};
  }

  Version version() override { return Version{5, 0}; }
  bool start_floating_point() override { return true; }
  void set_critical_error_handler(CriticalErrorHandler handler) override { critical_handler = handler; }
  void reset_disks() override {}

  // A failed console write is ignored.
  void console_write(const uint8_t* bytes, uint32_t size) override { write_ignoring_errors(STDOUT_FILENO, bytes, size); }
  void error_write(const uint8_t* bytes, uint32_t size) override { write_ignoring_errors(STDERR_FILENO, bytes, size); }

  void take_terminal() override { vexa::take_terminal(); }
  bool has_display() override { return terminal_has_display(); }
  void display_write(const uint8_t* bytes, uint32_t size) override { terminal_display_write(bytes, size); }
  int display_cursor_column() override { return terminal_cursor_column(); }
  int read_key(int timeout_ms) override { return terminal_read_key(timeout_ms); }
  void end_key_input() override { terminal_end_key_input(); }
  void discard_typeahead() override { terminal_discard_typeahead(); }

  int read_stdin_byte() override {
    for (;;) {
      uint8_t byte;
      ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return kKeyEnd;
      return byte;
    }
  }

  bool break_checking() override { return terminal_break_checking(); }
  void set_break_checking(bool on) override { terminal_set_break_checking(on); }
  void restore_system_state() override { terminal_restore_system_state(); }

  [[noreturn]] void exit_process(int code) override { std::exit(code); }

 private:
  HandleState* state_of(Handle handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= handles_.size()) {
      // The standard handles are known without an open.
      if (handle == STDIN_FILENO || handle == STDOUT_FILENO) return adopt(handle);
      return nullptr;
    }
    if (!handles_[handle]) {
      if (handle == STDIN_FILENO || handle == STDOUT_FILENO) return adopt(handle);
      return nullptr;
    }
    return handles_[handle].get();
  }

  HandleState* adopt(int fd) {
    if (static_cast<size_t>(fd) >= handles_.size()) handles_.resize(fd + 1);
    auto state = std::make_unique<HandleState>();
    struct stat st;
    if (fstat(fd, &st) == 0) {
      state->regular = S_ISREG(st.st_mode);
      state->terminal = S_ISCHR(st.st_mode) && isatty(fd);
    }
    if (state->regular) state->ahead = std::make_unique<uint8_t[]>(kReadAheadSize);
    handles_[fd] = std::move(state);
    return handles_[fd].get();
  }

  OpenResult open_path(const std::string& dos_path, Access access, bool create) {
    last_extended_error = 0;
    if (root_fd_ < 0) return OpenResult{-1, kDosPathNotFound};
    std::vector<std::string> parts = split_components(dos_path);
    if (parts.empty()) return OpenResult{-1, kDosAccessDenied};  // the root itself
    std::string last = parts.back();
    parts.pop_back();

    // DOS resolves its device names in any folder and with any extension.
    std::string base = base_name(last);
    if (is_dos_device(base, "CON")) return open_host("/dev/tty", AT_FDCWD, access, false, false);
    if (is_dos_device(base, "NUL")) return open_host("/dev/null", AT_FDCWD, access, false, false);
    for (const char* name : {"PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}) {
      if (is_dos_device(base, name)) {
        report_critical(false, kCritUnknownUnit);
        return OpenResult{-1, kDosFileNotFound};
      }
    }

    // An input may be read through the user's links wherever they lead; a
    // file that is written is reached beneath the start folder only.
    bool beneath = create || access != Access::Read;
    std::string relative;  // the host names so far, from the start folder
    Descriptor dir{dup(root_fd_)};
    if (dir.fd < 0) return OpenResult{-1, dos_error_of_errno(errno)};
    for (const std::string& part : parts) {
      std::string host = match_entry(dir.fd, part);
      relative += host + "/";
      int next = -1;
      if (!host.empty()) {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        next = beneath ? open_beneath(root_fd_, relative, flags, 0) : openat(dir.fd, host.c_str(), flags);
      }
      int error_number = next < 0 && !host.empty() ? errno : ENOENT;
      ::close(dir.fd);
      dir.fd = next;
      if (next < 0) return OpenResult{-1, error_number == EXDEV ? kDosAccessDenied : kDosPathNotFound};
    }
    std::string host = match_entry(dir.fd, last);
    if (create && host.empty()) host = last;
    if (host.empty()) return OpenResult{-1, kDosFileNotFound};
    if (beneath) return open_host(relative + host, root_fd_, access, create, true);
    return open_host(host, dir.fd, access, create, false);
  }

  OpenResult open_host(const std::string& name, int dirfd, Access access, bool create, bool beneath) {
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (create) flags |= O_CREAT | O_TRUNC;
    // A FIFO read as an input waits for its writer, as other programs do:
    // opened without waiting it would end before the writer came.
    struct stat st;
    if (access == Access::Read && fstatat(dirfd, name.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode)) {
      flags &= ~O_NONBLOCK;
    }
    int fd;
    do {  // the wait for a writer may be interrupted by a signal
      fd = beneath ? open_beneath(dirfd, name, flags, 0666) : openat(dirfd, name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int error_number = errno;
      if (critical_condition(error_number, true, access != Access::Read)) return OpenResult{-1, kDosAccessDenied};
      if (create && (error_number == ENOSPC || error_number == EDQUOT)) {
        last_extended_error = kExtNoDirectoryEntry;
        return OpenResult{-1, kDosAccessDenied};
      }
      if (error_number == ETXTBSY) last_extended_error = kExtSharingViolation;
      return OpenResult{-1, dos_error_of_errno(error_number)};
    }
    // Opened without waiting, so that no device holds the open up; reads
    // may wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return OpenResult{-1, kDosAccessDenied};
    }
    adopt(fd);
    return OpenResult{fd, kDosOk};
  }

  IoResult read_direct(Handle handle, uint8_t* buffer, uint32_t size, bool disk) {
    for (;;) {
      ssize_t n = ::read(handle, buffer, size);
      if (n >= 0) return IoResult{static_cast<uint32_t>(n), kDosOk};
      if (errno == EINTR) continue;
      int error_number = errno;
      if (critical_condition(error_number, disk, false)) return IoResult{0, kDosAccessDenied};
      if (error_number == ETXTBSY) last_extended_error = kExtSharingViolation;
      return IoResult{0, dos_error_of_errno(error_number)};
    }
  }

  IoResult write_all(Handle handle, const uint8_t* bytes, uint32_t size, HandleState* state) {
    uint32_t done = 0;
    while (done < size) {
      ssize_t n = ::write(handle, bytes + done, size - done);
      if (n > 0) {
        done += static_cast<uint32_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;  // the medium is full
      IoResult failure = write_failure(errno, state);
      if (done > 0) return IoResult{done, kDosOk};
      return failure;
    }
    return IoResult{done, kDosOk};
  }

  IoResult write_failure(int error_number, HandleState* state) {
    last_extended_error = 0;
    if (critical_condition(error_number, state->regular, true)) return IoResult{0, kDosAccessDenied};
    return IoResult{0, dos_error_of_errno(error_number)};
  }

  // A write to a terminal opened as a file (CON): the bytes are shown, never
  // obeyed; CR, LF and BEL keep their meaning.
  IoResult write_shown(Handle handle, const uint8_t* bytes, uint32_t size) {
    std::string shown;
    shown.reserve(size);
    for (uint32_t i = 0; i < size; ++i) {
      uint8_t b = bytes[i];
      if (shows_as_itself(b) || b == '\r' || b == '\n' || b == '\a') {
        shown += static_cast<char>(b);
      } else {
        char glyph[3];
        shown.append(glyph, cp437_glyph(b, glyph));
      }
    }
    IoResult r = write_all(handle, reinterpret_cast<const uint8_t*>(shown.data()),
                           static_cast<uint32_t>(shown.size()), state_of(handle));
    if (r.error != kDosOk) return r;
    return IoResult{r.count == shown.size() ? size : 0, kDosOk};
  }

  int root_fd_ = -1;
  std::vector<std::unique_ptr<HandleState>> handles_;
};

}  // namespace

uint16_t dos_error_of_errno(int error_number) {
  switch (error_number) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosNoFreeHandle;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: case EBUSY: case EAGAIN: case EPIPE: case EXDEV:
      return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    default: return kDosGeneralFailure;
  }
}

Platform& posix_platform() {
  static PosixPlatform instance;
  return instance;
}

}  // namespace vexa
