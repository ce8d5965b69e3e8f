#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace vexa {
namespace {

// The terminal, for the display and the keyboard.
struct Terminal {
  bool probed = false;
  int fd = -1;          // -1: the process has no terminal
  bool own_fd = false;  // opened /dev/tty ourselves
  bool saved = false;
  termios original{};
  volatile sig_atomic_t key_mode = 0;  // read by the signal handlers
};

Terminal terminal_;
bool break_checking_ = true;
bool break_saved_ = false;
bool handlers_installed_ = false;
struct sigaction original_sigint_ {};

Terminal& terminal() {
  Terminal& t = terminal_;
  if (t.probed) return t;
  t.probed = true;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    t.fd = STDIN_FILENO;
  } else {
    t.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    t.own_fd = t.fd >= 0;
  }
  if (t.fd >= 0 && tcgetattr(t.fd, &t.original) == 0) t.saved = true;
  return t;
}

// Called from the signal handlers too: async-signal-safe.
void restore_terminal() {
  Terminal& t = terminal_;
  if (t.fd >= 0 && t.saved && t.key_mode) tcsetattr(t.fd, TCSANOW, &t.original);
  t.key_mode = 0;
}

// SIGTERM, SIGHUP and SIGQUIT end the process as they would have, after the
// terminal has been given back as it was found.
void restore_and_resignal(int signal_number) {
  restore_terminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_restoring_handlers() {
  if (handlers_installed_) return;
  handlers_installed_ = true;
  for (int s : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored by the parent: keep it so
    struct sigaction act {};
    act.sa_handler = restore_and_resignal;
    sigemptyset(&act.sa_mask);
    sigaction(s, &act, nullptr);
  }
}

// Keys as typed: no line editing, no echo, no signal keys, CR as CR.
void enter_key_mode() {
  Terminal& t = terminal();
  if (t.fd < 0 || t.key_mode || !t.saved) return;
  termios raw = t.original;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  install_restoring_handlers();
  // Marked first, so that a signal that comes in between still puts the
  // terminal back (restoring settings that were never changed is harmless).
  t.key_mode = 1;
  tcsetattr(t.fd, TCSANOW, &raw);
}

}  // namespace

void write_ignoring_errors(int fd, const uint8_t* bytes, uint32_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<uint32_t>(n);
  }
}

bool terminal_has_display() { return terminal().fd >= 0; }

void terminal_display_write(const uint8_t* bytes, uint32_t size) {
  int fd = terminal().fd;
  if (fd >= 0) write_ignoring_errors(fd, bytes, size);
}

int terminal_cursor_column() {
  if (!isatty(STDOUT_FILENO) || terminal().fd < 0) return 0;
  Terminal& t = terminal();
  bool was_key_mode = t.key_mode;
  enter_key_mode();
  static const char kQuery[] = "\x1b[6n";
  terminal_display_write(reinterpret_cast<const uint8_t*>(kQuery), sizeof kQuery - 1);
  // The answer is ESC [ row ; column R.
  char answer[32];
  size_t length = 0;
  while (length < sizeof answer) {
    int b = terminal_read_key(200);
    if (b < 0) break;
    answer[length++] = static_cast<char>(b);
    if (b == 'R') break;
  }
  if (!was_key_mode) terminal_end_key_input();
  const char* semicolon = static_cast<const char*>(std::memchr(answer, ';', length));
  if (length < 6 || answer[0] != '\x1b' || answer[length - 1] != 'R' || semicolon == nullptr) return 0;
  int column = std::atoi(semicolon + 1);
  return column >= 1 ? column - 1 : 0;
}

int terminal_read_key(int timeout_ms) {
  Terminal& t = terminal();
  if (t.fd < 0) return kKeyEnd;
  enter_key_mode();
  pollfd p{t.fd, POLLIN, 0};
  for (;;) {
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return kKeyTimeout;
    if (ready < 0) return kKeyEnd;
    uint8_t byte;
    ssize_t n = ::read(t.fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return kKeyEnd;
    return byte;
  }
}

void terminal_end_key_input() {
  Terminal& t = terminal();
  if (t.key_mode && t.saved) tcsetattr(t.fd, TCSANOW, &t.original);
  t.key_mode = 0;
}

void terminal_discard_typeahead() {
  Terminal& t = terminal();
  if (t.fd >= 0) tcflush(t.fd, TCIFLUSH);
}

bool terminal_break_checking() { return break_checking_; }

void terminal_set_break_checking(bool on) {
  if (!break_saved_) {
    sigaction(SIGINT, nullptr, &original_sigint_);
    break_saved_ = true;
    install_restoring_handlers();
  }
  break_checking_ = on;
  if (on) {
    sigaction(SIGINT, &original_sigint_, nullptr);
  } else {
    signal(SIGINT, SIG_IGN);
  }
}

void terminal_restore_system_state() {
  restore_terminal();
  if (break_saved_) sigaction(SIGINT, &original_sigint_, nullptr);
}

}  // namespace vexa
