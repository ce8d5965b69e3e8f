#include "platform/posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/cp437.h"
#include "platform/folder_index.h"
#include "platform/gathered_output.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "platform/host_opens.h"
#include "platform/open_memo.h"
#include "platform/platform_state.h"
#include "platform/posix_terminal.h"
#include "platform/space_ahead.h"
#include "platform/standard_files.h"
#include "platform/stdin_lines.h"

namespace vexa {
namespace {

constexpr uint8_t kDriveC = 2;
constexpr Version kDosVersion{5, 0};  // the DOS version the platform reports

// The control bytes that a terminal opened as a file still obeys.
bool keeps_its_meaning(uint8_t byte) { return byte == '\r' || byte == '\n' || byte == '\a'; }

// A handle in the table, without taking a standard one in.
HandleState* known_state(Handle handle) {
  HandleTable& handles = platform_state.handles;
  if (handle < 0 || static_cast<size_t>(handle) >= handles.size()) return nullptr;
  return handles[handle].get();
}

// What is kept about a handle the platform gave; nullptr for one it did not.
HandleState* state_of(Handle handle) {
  HandleTable& handles = platform_state.handles;
  if (handle < 0 || static_cast<size_t>(handle) >= handles.size()) {
    // The standard handles are known without an open.
    if (handle == STDIN_FILENO || handle == STDOUT_FILENO) return adopt(handle);
    return nullptr;
  }
  if (!handles[handle]) {
    if (handle == STDIN_FILENO || handle == STDOUT_FILENO) return adopt(handle);
    return nullptr;
  }
  return handles[handle].get();
}

IoResult read_direct(Handle handle, uint8_t* buffer, uint32_t size, bool disk) {
  for (;;) {
    ssize_t n = ::read(handle, buffer, size);
    if (n >= 0) return IoResult{static_cast<uint32_t>(n), kDosOk};
    if (errno == EINTR) continue;
    int error_number = errno;
    if (critical_condition(error_number, disk, false)) return IoResult{0, kDosAccessDenied};
    if (error_number == ETXTBSY) platform_state.extended_error = kExtSharingViolation;
    return IoResult{0, dos_error_of_errno(error_number)};
  }
}

IoResult write_failure(int error_number, HandleState* state) {
  platform_state.extended_error = 0;
  if (critical_condition(error_number, state->regular, true)) return IoResult{0, kDosAccessDenied};
  return IoResult{0, dos_error_of_errno(error_number)};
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
    if (n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
      note_host_failure(n == 0 ? ENOSPC : errno, true);
      break;  // the medium is full
    }
    IoResult failure = write_failure(errno, state);
    if (done > 0) return IoResult{done, kDosOk};
    return failure;
  }
  return IoResult{done, kDosOk};
}

// A write to a terminal opened as a file (CON): the bytes are shown, never
// obeyed; CR, LF and BEL keep their meaning.
IoResult write_shown(Handle handle, const uint8_t* bytes, uint32_t size) {
  std::string shown;
  shown.reserve(size);
  for (uint32_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (shows_as_itself(b) || keeps_its_meaning(b)) {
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

// A new file is the file of no handle opened before it, which is known
// without asking the host.
bool same_file(Handle handle, HandleState& state, Handle other_handle, HandleState& other) {
  if (state.made_by_open && other.serial < state.serial) return false;
  if (other.made_by_open && state.serial < other.serial) return false;
  return learn_identity(handle, state) && learn_identity(other_handle, other) &&
         other.device == state.device && other.inode == state.inode;
}

// Whether another handle of the program, the parked one among them, is
// open on the file of `state`.
bool shares_its_file(Handle handle, HandleState& state) {
  const HandleTable& handles = platform_state.handles;
  for (size_t fd = 0; fd < handles.size(); ++fd) {
    HandleState* other = handles[fd].get();
    if (static_cast<Handle>(fd) != handle && other != nullptr && other->regular &&
        same_file(handle, state, static_cast<Handle>(fd), *other))
      return true;
  }
  HandleState* parked = platform_state.open_memo.parked.get();
  return parked != nullptr && same_file(handle, state, platform_state.open_memo.parked_fd, *parked);
}

// Whether the handle's file is empty and the handle at its start: it was
// opened empty for writing and has neither written nor moved since, and
// the file is empty still. Only another handle of the program's own can
// have written to it meanwhile: the host is asked only when there is one
// (what another program writes into a file vexa is writing is not vexa's
// to keep).
bool is_still_empty(Handle handle, HandleState& state) {
  if (!state.empty) return false;
  if (!shares_its_file(handle, state)) return true;
  struct stat st;
  return fstat(handle, &st) == 0 && st.st_size == 0;
}

// The services. The platform keeps nothing of its own: what it keeps is
// platform_state, and the work is done by the procedures above.
class PosixPlatform final : public Platform {
 public:
  OpenResult open_file(const std::string& dos_path, Access access) override {
    return open_path(dos_path, access, false);
  }

  OpenResult create_file(const std::string& dos_path) override {
    return open_path(dos_path, Access::Write, true);
  }

  IoResult read(Handle handle, uint8_t* buffer, uint32_t size) override {
    HandleState* state = state_of(handle);
    if (state == nullptr) return IoResult{0, kDosInvalidHandle};
    write_gathered_before_read(*state);
    if (!state->regular) return read_direct(handle, buffer, size, false);
    if (state->ahead_position == state->ahead_count) {
      // A read as large as the read-ahead block needs none: the bytes go
      // straight to the caller.
      if (size >= kReadAheadSize) return read_direct(handle, buffer, size, true);
      // Made at the first small read: a file written, or read in large
      // blocks, never needs it. Where that much memory is not to be had,
      // each read goes to the file as it is asked.
      if (!state->ahead) state->ahead.reset(new (std::nothrow) uint8_t[kReadAheadSize]);
      if (!state->ahead) return read_direct(handle, buffer, size, true);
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
    write_gathered_before(handle, *state);
    if (size == 0) {
      // A file still empty, with this handle at its start, has nothing to
      // cut: the cutting write would only make the host write it back.
      if (state->regular && !is_still_empty(handle, *state)) {
        give_back_reserved(handle, *state);
        off_t here = lseek(handle, 0, SEEK_CUR);
        if (here < 0 || ftruncate(handle, here) != 0) return write_failure(errno, state);
      }
      return IoResult{0, kDosOk};
    }
    if (state->terminal) return write_shown(handle, bytes, size);
    if (state->regular) reserve_before_write(handle, *state, size);
    IoResult r = write_all(handle, bytes, size, state);
    if (r.count > 0) state->empty = false;
    note_written(*state, r.count);
    return r;
  }

  uint16_t close(Handle handle) override {
    if (park_created(handle)) return kDosOk;
    terminal_release_raw_mode(handle);
    HandleTable& handles = platform_state.handles;
    if (HandleState* state = known_state(handle)) give_back_reserved(handle, *state);
    if (handle >= 0 && static_cast<size_t>(handle) < handles.size()) handles[handle].reset();
    if (handle <= STDERR_FILENO) return kDosOk;  // the standard handles stay
    if (::close(handle) != 0 && errno != EINTR) return dos_error_of_errno(errno);
    return kDosOk;
  }

  uint16_t seek_to_end(Handle handle) override {
    HandleState* state = state_of(handle);
    if (state == nullptr) return kDosInvalidHandle;
    if (!state->regular) return kDosOk;
    give_back_reserved(handle, *state);
    off_t end = lseek(handle, 0, SEEK_END);
    if (end < 0) return dos_error_of_errno(errno);
    if (end > 0) state->empty = false;
    return kDosOk;
  }

  DeviceInfo device_info(Handle handle) override {
    if (const HandleState* state = known_state(handle)) {
      return DeviceInfo{state->char_device, state->terminal, state->terminal, state->made_by_open};
    }
    if (handle == STDIN_FILENO || handle == STDOUT_FILENO) {
      const StandardFile& f = standard_file(handle);
      if (!f.known) return DeviceInfo{false, false, false};
      bool chr = S_ISCHR(f.mode);
      bool tty = chr && standard_is_terminal(handle);
      return DeviceInfo{chr, tty, tty};
    }
    struct stat st;
    if (fstat(handle, &st) != 0) return DeviceInfo{false, false, false};
    bool chr = S_ISCHR(st.st_mode);
    bool tty = chr && isatty(handle);
    return DeviceInfo{chr, tty, tty};
  }

  bool file_identity(Handle handle, FileIdentity& identity) override {
    if (HandleState* state = known_state(handle)) {
      if (!learn_identity(handle, *state)) return false;
      identity =
          FileIdentity{static_cast<uint64_t>(state->device), static_cast<uint64_t>(state->inode)};
      return true;
    }
    struct stat st;
    if (fstat(handle, &st) != 0) return false;
    identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
  }

  // Raw mode of a terminal opened as a file (CON): its bytes as typed, Enter
  // as CR, not echoed, until it is closed. Other devices have no such mode.
  uint16_t set_raw_mode(Handle handle) override {
    write_gathered_first();
    HandleState* state = state_of(handle);
    if (state == nullptr) return kDosInvalidHandle;
    if (state->terminal) terminal_hold_raw_mode(handle);
    return kDosOk;
  }

  uint16_t extended_error() override { return platform_state.extended_error; }

  uint8_t current_drive() override { return kDriveC; }

  bool current_directory(uint8_t drive, std::string& directory) override {
    if (drive != kDriveC) return false;
    directory.clear();
    return true;
  }

  OpenResult open_printer(int unit) override {
    write_gathered_first();
    close_parked();
    std::string device = "/dev/lp" + std::to_string(unit - 1);
    int fd = open(device.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return OpenResult{-1, dos_error_of_errno(errno)};
    adopt(fd);
    return OpenResult{fd, kDosOk};
  }

  Version version() override { return kDosVersion; }
  bool start_floating_point() override { return true; }
  void set_critical_error_handler(CriticalErrorHandler handler) override {
    platform_state.critical_handler = handler;
  }
  void reset_disks() override {}

  // A failed console write is ignored. Where standard output is not a
  // terminal the screen's bytes are gathered; whatever else is shown or
  // read on the console waits for none of them.
  void console_write(const uint8_t* bytes, uint32_t size) override {
    gather_screen_bytes(bytes, size);
  }
  void error_write(const uint8_t* bytes, uint32_t size) override {
    write_gathered_first();
    write_ignoring_errors(STDERR_FILENO, bytes, size);
  }

  void take_terminal() override { vexa::take_terminal(); }
  bool has_display() override { return terminal_has_display(); }
  void display_write(const uint8_t* bytes, uint32_t size) override {
    write_gathered_first();
    terminal_display_write(bytes, size);
  }
  int display_cursor_column() override {
    write_gathered_first();
    return terminal_cursor_column();
  }
  int read_key(int timeout_ms) override {
    write_gathered_first();
    return terminal_read_key(timeout_ms);
  }
  void end_key_input() override { terminal_end_key_input(); }
  void discard_typeahead() override {
    write_gathered_first();
    terminal_discard_typeahead();
  }

  int read_stdin_byte() override {
    write_gathered_first();
    return take_stdin_byte();
  }

  bool break_checking() override { return terminal_break_checking(); }
  void set_break_checking(bool on) override { terminal_set_break_checking(on); }
  void restore_system_state() override {
    write_gathered_first();
    give_back_stdin_bytes();
    terminal_restore_system_state();
  }

  [[noreturn]] void exit_process(int code) override {
    write_gathered_first();
    give_back_stdin_bytes();
    end_folder_indexes();
    std::exit(code);
  }
};

constinit PosixPlatform posix;

// A closed standard handle would be given to the next file opened; hold its
// place with the null device.
void start_posix_platform() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) {
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
  }
  platform_state.root_fd = open(".", kListedFolder);
  if (platform_state.root_fd < 0 && errno == EACCES)
    platform_state.root_fd = entered_folder(open(".", kEnteredFolder));
  // A write to a closed pipe is a failed write, not the end of the process;
  // so is a write past the file size limit, which fails as on a full disk.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  platform_state.started = true;
}

}  // namespace

Platform& posix_platform() {
  if (!platform_state.started) start_posix_platform();
  return posix;
}

}  // namespace vexa
