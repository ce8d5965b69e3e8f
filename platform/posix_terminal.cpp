#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/posix_terminal_internal.h"
#include "platform/standard_files.h"

namespace vexa {
namespace {

using Mode = TerminalState::Mode;
using enum TerminalState::Mode;

void make_settings(TerminalState& t, const termios& found) {
  t.settings[kFound] = found;
  termios quiet = found;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  t.settings[kQuiet] = quiet;
  // Keys as typed: no line editing, no echo, CR as CR; the interrupt and
  // quit keys are bytes, the suspend key stays what it is.
  termios keys = quiet;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  keys.c_cc[VINTR] = _POSIX_VDISABLE;
  keys.c_cc[VQUIT] = _POSIX_VDISABLE;
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  t.settings[kKeys] = keys;
}

TerminalState& terminal() {
  TerminalState& t = platform_state.terminal;
  if (t.probed) return t;
  t.probed = true;
  int tty = -1;
  bool tried = false;  // a refusal is not asked for again
  auto controlling_terminal = [&tty, &tried] {
    if (!tried) tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    tried = true;
    return tty;
  };
  t.display_fd = standard_is_terminal(STDOUT_FILENO) ? STDOUT_FILENO : controlling_terminal();
  t.key_fd = standard_is_terminal(STDIN_FILENO) ? STDIN_FILENO : controlling_terminal();
  t.settings_fd = t.key_fd >= 0 ? t.key_fd : t.display_fd;
  termios found;
  struct stat st;
  if (t.settings_fd >= 0 && tcgetattr(t.settings_fd, &found) == 0 &&
      fstat(t.settings_fd, &st) == 0) {
    make_settings(t, found);
    t.device = st.st_rdev;
    t.saved = true;
  }
  return t;
}

// Whether `fd` is on the terminal the run owns: its device, or the
// controlling terminal's alias (CON opens /dev/tty) when that is it.
bool on_owned_terminal(const TerminalState& t, int fd) {
  struct stat st, alias;
  if (fstat(fd, &st) != 0) return false;
  if (st.st_rdev == t.device) return true;
  bool controlling = tcgetsid(t.settings_fd) == getsid(0);
  return controlling && stat("/dev/tty", &alias) == 0 && st.st_rdev == alias.st_rdev;
}

// Marked first, so that a signal that comes in between still puts the
// terminal back (restoring settings that were never changed is harmless).
void put_settings(Mode mode) {
  TerminalState& t = platform_state.terminal;
  t.changed = 1;
  tcsetattr(t.settings_fd, TCSANOW, &t.settings[mode]);
}

// Async-signal-safe. Whether the program's process group is the terminal's
// foreground group, or the terminal has none to tell.
bool in_foreground() {
  pid_t foreground = tcgetpgrp(platform_state.terminal.settings_fd);
  return foreground < 0 || foreground == getpgrp();
}

// Sets the terminal to what the run needs now.
void apply_mode() {
  TerminalState& t = terminal();
  if (!t.saved) return;
  Mode wanted = t.reading_keys || !t.raw_handles.empty() ? kKeys : t.taken ? kQuiet : kFound;
  if (wanted == t.mode) return;
  t.mode = wanted;
  if (wanted == kFound) {
    put_found_settings();
  } else {
    put_program_settings();
  }
}

// A byte from the keyboard within timeout_ms (< 0: for ever): a byte,
// kKeyEnd or kKeyTimeout.
int read_key_byte(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return kKeyTimeout;
    if (ready < 0) return kKeyEnd;
    uint8_t byte;
    ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return kKeyEnd;
    return byte;
  }
}

constexpr char kEsc = '\x1b';
// The question for the cursor's place, and how long its answer is waited for.
constexpr char kCursorQuery[] = "\x1b[6n";
constexpr int kCursorAnswerWaitMs = 200;
// Digits past this value are ignored: no column is so far to the right.
constexpr int kMostColumn = 10000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits from `at`; the place after them, or `at` when there are none.
size_t skip_digits(const std::string& bytes, size_t at) {
  while (at < bytes.size() && is_digit(bytes[at])) ++at;
  return at;
}

// Whether keys wait to be read; in line mode, whole lines only.
bool keys_waiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

// Keys typed while the cursor's answer was waited for, read along with it,
// go back into the terminal's input as they came, for whoever reads it
// next, where the kernel lets a program put bytes there (TIOCSTI) and no
// key has come after them. Else they are kept for the run's own reads.
void hand_back(TerminalState& t, const std::string& keys) {
  size_t given = 0;
  if (!keys_waiting(t.key_fd)) {
    while (given < keys.size() && ioctl(t.key_fd, TIOCSTI, &keys[given]) == 0) ++given;
  }
  t.typeahead.append(keys, given);
}

}  // namespace

// Async-signal-safe, for the signal handlers.
void put_found_settings() {
  TerminalState& t = platform_state.terminal;
  if (!t.changed) return;
  tcsetattr(t.settings_fd, TCSANOW, &t.settings[kFound]);
  t.changed = 0;
}

// Async-signal-safe. A program in the background that reads no keys leaves
// the terminal to the foreground (a batch run in the background is not
// stopped for it): it sets the terminal up when it is brought to the
// foreground. Keys are read in the foreground only: a program in the
// background that wants them is stopped for setting the terminal up, also
// when it goes on in the background (`bg` at the question), and set up
// when it goes on in the foreground. Left reading in the background, it
// would read with the terminal as found once `fg` gave it the terminal, as
// a job that runs is sent nothing then.
void put_program_settings() {
  TerminalState& t = platform_state.terminal;
  if (!t.saved || t.mode == kFound || (t.mode == kQuiet && !in_foreground())) return;
  put_settings(static_cast<Mode>(t.mode));
}

void write_ignoring_errors(int fd, const uint8_t* bytes, uint32_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<uint32_t>(n);
  }
}

bool take_cursor_answer(std::string& bytes, int& column) {
  for (size_t start = bytes.find(kEsc); start != std::string::npos;
       start = bytes.find(kEsc, start + 1)) {
    if (start + 1 >= bytes.size() || bytes[start + 1] != '[') continue;
    size_t row_end = skip_digits(bytes, start + 2);
    if (row_end == start + 2 || row_end >= bytes.size() || bytes[row_end] != ';') continue;
    size_t column_end = skip_digits(bytes, row_end + 1);
    if (column_end == row_end + 1 || column_end >= bytes.size() || bytes[column_end] != 'R')
      continue;
    int value = 0;
    for (size_t i = row_end + 1; i < column_end && value < kMostColumn; ++i)
      value = value * 10 + (bytes[i] - '0');
    column = value;
    bytes.erase(start, column_end + 1 - start);
    return true;
  }
  return false;
}

void take_terminal() {
  TerminalState& t = terminal();
  install_restoring_handlers();
  t.taken = true;
  apply_mode();
}

bool terminal_has_display() { return terminal().display_fd >= 0; }

void terminal_display_write(const uint8_t* bytes, uint32_t size) {
  int fd = terminal().display_fd;
  if (fd >= 0) write_ignoring_errors(fd, bytes, size);
}

// The program leaves the keys it does not use to the program after it:
// keys waiting already (typed while the shell was busy) stay where they
// are, and no question is asked, as its answer would come after them. In
// line mode only whole lines are seen waiting, so they are looked for
// again once keys come as typed. A program in the background asks nothing
// either: it would be stopped for the settings the answer is read in.
// Either takes column 0.
int terminal_cursor_column() {
  TerminalState& t = terminal();
  if (!standard_is_terminal(STDOUT_FILENO) || t.key_fd < 0 || !in_foreground() ||
      keys_waiting(t.key_fd))
    return 0;
  bool was_reading_keys = t.reading_keys;
  t.reading_keys = true;
  apply_mode();
  int column = 0;
  if (!keys_waiting(t.key_fd)) {
    terminal_display_write(reinterpret_cast<const uint8_t*>(kCursorQuery), sizeof kCursorQuery - 1);
    std::string bytes;
    bool answered = false;
    while (!answered) {
      int b = read_key_byte(t.key_fd, kCursorAnswerWaitMs);
      if (b < 0) break;
      bytes += static_cast<char>(b);
      answered = b == 'R' && take_cursor_answer(bytes, column);
    }
    hand_back(t, bytes);
  }
  t.reading_keys = was_reading_keys;
  apply_mode();
  return column >= 1 ? column - 1 : 0;
}

int terminal_read_key(int timeout_ms) {
  TerminalState& t = terminal();
  if (t.key_fd < 0) return kKeyEnd;
  t.reading_keys = true;
  apply_mode();
  if (t.typeahead_at < t.typeahead.size()) {
    int b = static_cast<uint8_t>(t.typeahead[t.typeahead_at++]);
    if (t.typeahead_at == t.typeahead.size()) {
      t.typeahead.clear();
      t.typeahead_at = 0;
    }
    return b;
  }
  return read_key_byte(t.key_fd, timeout_ms);
}

void terminal_end_key_input() {
  TerminalState& t = terminal();
  t.reading_keys = false;
  apply_mode();
}

void terminal_discard_typeahead() {
  TerminalState& t = terminal();
  t.typeahead.clear();
  t.typeahead_at = 0;
  if (t.key_fd >= 0) tcflush(t.key_fd, TCIFLUSH);
}

void terminal_hold_raw_mode(int fd) {
  TerminalState& t = terminal();
  if (!t.saved || !on_owned_terminal(t, fd)) return;
  t.raw_handles.push_back(fd);
  apply_mode();
}

void terminal_release_raw_mode(int fd) {
  TerminalState& t = platform_state.terminal;
  auto held = std::find(t.raw_handles.begin(), t.raw_handles.end(), fd);
  if (held == t.raw_handles.end()) return;
  t.raw_handles.erase(held);
  apply_mode();
}

bool terminal_break_checking() { return platform_state.terminal.break_checking; }

void terminal_set_break_checking(bool on) {
  install_restoring_handlers();
  platform_state.terminal.break_checking = on;
  if (on) {
    struct sigaction act;
    break_disposition(act);
    sigaction(SIGINT, &act, nullptr);
  } else {
    signal(SIGINT, SIG_IGN);
  }
}

void terminal_end_on_signals(void (*step)()) {
  platform_state.terminal.ending_step = step;
  terminal_set_break_checking(true);
}

void terminal_restore_system_state() {
  TerminalState& t = platform_state.terminal;
  t.taken = false;
  t.reading_keys = false;
  t.raw_handles.clear();
  if (t.probed) apply_mode();
  if (t.handlers_installed) sigaction(SIGINT, &t.found_actions[SIGINT], nullptr);
}

void terminal_reset() {
  TerminalState& t = platform_state.terminal;
  terminal_restore_system_state();
  if (t.handlers_installed) {
    restore_found_dispositions();
  }
  // The controlling terminal, when it was opened for the display or the keys.
  int opened = t.display_fd > STDERR_FILENO ? t.display_fd : t.key_fd;
  if (opened > STDERR_FILENO) ::close(opened);
  t = TerminalState{};
}

}  // namespace vexa
