/*
 * Runs a program on a pseudo-terminal of 25 rows by 80 columns and plays both the typist and the
 * terminal. The constructor forks the program; the waiting methods then pump its output through
 * read_some and learn of its end through reap. Cursor queries are answered only inside read_some,
 * so a program that asks gets its reply once a test calls a waiting method.
 */
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vexa::test {
namespace {

constexpr int kLongestWaitMs = 30000;

termios line_mode() {
  termios t{};
  t.c_iflag = IXON;  // no ICRNL: Enter's CR reaches the program as CR
  t.c_oflag = 0;     // the screen shows the program's bytes unchanged
  t.c_cflag = CS8 | CREAD | CLOCAL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  t.c_cc[VINTR] = 3;
  t.c_cc[VQUIT] = 28;
  t.c_cc[VERASE] = 127;
  t.c_cc[VKILL] = 21;
  t.c_cc[VEOF] = 4;
  t.c_cc[VEOL] = '\r';  // a line is complete at the CR
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

}  // namespace

PtyRun::PtyRun(const std::string& program, const std::string& folder, const PtyRedirection& redirection) {
  start_settings_ = line_mode();
  winsize size{25, 80, 0, 0};
  // The child gets the terminal as its three standard handles and as its controlling terminal; a
  // redirection below replaces one handle and leaves the terminal reachable.
  pid_ = forkpty(&master_, nullptr, &start_settings_, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // Exit codes tell which step of the start failed: 120 the folder, 121 a redirection, 122 the
    // exec.
    if (chdir(folder.c_str()) != 0) _exit(120);
    if (!redirection.stdin_file.empty()) {
      int fd = open(redirection.stdin_file.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(121);
      close(fd);
    }
    if (!redirection.stdout_file.empty()) {
      int fd = open(redirection.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(121);
      close(fd);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyRun::~PtyRun() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
}

void PtyRun::type(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

// True means the terminal may still give output, even if none came in time; false means it is
// closed or failed.
bool PtyRun::read_some(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready == 0) return true;
  if (ready < 0) return errno == EINTR;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return false;  // EIO: the program's side is closed
  screen_.append(buffer, static_cast<size_t>(n));
  // The program asks where the cursor is; a terminal answers at once.
  static const std::string kQuery = "\x1b[6n";
  // A query can be split between two reads, so the next search starts four bytes before the end:
  // with 10 bytes and no query, answered_ becomes 6.
  size_t at = screen_.find(kQuery, answered_);
  if (at != std::string::npos) {
    screen_.erase(at, kQuery.size());
    answered_ = at;
    type("\x1b[1;1R");
  } else if (screen_.size() >= kQuery.size()) {
    answered_ = screen_.size() - kQuery.size();
  }
  return true;
}

// Searches the whole screen so far, so text shown before the call matches at once.
bool PtyRun::wait_for(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestWaitMs);
  while (screen_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!read_some(100)) return screen_.find(text) != std::string::npos;
  }
  return true;
}

bool PtyRun::still_running_after(int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (reap(false)) return false;
    // Reading on keeps the program from blocking on a full terminal.
    read_some(20);
  }
  return !reap(false);
}

// Gives -2 when the program had to be killed at the deadline.
int PtyRun::wait_end() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestWaitMs);
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      reap(true);
      return -2;
    }
    read_some(20);
  }
  // The rest of the screen, up to the closed end.
  for (;;) {
    // Output can still be buffered after the program has ended.
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !read_some(0)) break;
  }
  return exit_code_;
}

void PtyRun::send_signal(int signal_number) { kill(pid_, signal_number); }

termios PtyRun::settings() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

// Collects the child once; ended_ then keeps later calls from waiting on, and the destructor from
// killing, a process number that may be reused.
bool PtyRun::reap(bool wait) {
  if (ended_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r != pid_) return false;
  ended_ = true;
  if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
  return true;
}

}  // namespace vexa::test
