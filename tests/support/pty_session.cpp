#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/program_run.h"

namespace vexa::test {
namespace {

// How long a wait goes on while nothing new comes.
constexpr int kQuietGiveUpMs = 10000;
constexpr int kPollMs = 50;

const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorAtLineStart = "\x1b[1;1R";

void note_end(PtySession& s, int status) {
  s.ended = true;
  if (WIFEXITED(status)) s.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
    s.core_dumped = WCOREDUMP(status);
  }
}

// In the child: `path` becomes the standard handle `fd`.
void redirect(int fd, const std::string& path, int flags) {
  if (path.empty()) return;
  int file = open(path.c_str(), flags, 0644);
  if (file < 0 || dup2(file, fd) < 0) _exit(126);
  close(file);
}

void check_ended(PtySession& s) {
  if (s.ended || s.pid < 0) return;
  int status = 0;
  if (waitpid(s.pid, &status, WNOHANG) == s.pid) note_end(s, status);
}

// Reads what is there within one poll; false when the terminal is closed.
bool pump(PtySession& s, int timeout_ms) {
  pollfd p{s.master, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[4096];
  ssize_t n = read(s.master, buffer, sizeof buffer);
  if (n <= 0)
    return n < 0 && (errno == EINTR || errno == EAGAIN);  // EIO: no program on it any more
  size_t before = s.shown.size();
  s.shown.append(buffer, static_cast<size_t>(n));
  feed_screen(s.screen, std::string_view(buffer, static_cast<size_t>(n)));
  size_t from = before >= kCursorQuery.size() ? before - kCursorQuery.size() + 1 : 0;
  for (size_t at = s.shown.find(kCursorQuery, from); at != std::string::npos;
       at = s.shown.find(kCursorQuery, at + 1)) {
    type_keys(s, s.keys_before_answer + kCursorAtLineStart + s.keys_after_answer);
    s.keys_before_answer.clear();
    s.keys_after_answer.clear();
  }
  return true;
}

// Takes in what the program has written already.
void drain(PtySession& s) {
  size_t before;
  do {
    before = s.shown.size();
    if (!pump(s, 0)) return;
  } while (s.shown.size() > before);
}

// Opens the terminal of 80 columns with the settings the tests expect;
// the slave side, or -1.
int open_terminal(PtySession& s) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&s.master, &slave, nullptr, nullptr, &size) != 0) return -1;
  // Settings a program could not make up on its own: restoring them shows
  // that the settings found were kept, not some default.
  termios settings;
  tcgetattr(slave, &settings);
  settings.c_cc[VERASE] = 8;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHOKE);
  tcsetattr(slave, TCSANOW, &settings);
  tcgetattr(slave, &s.initial);
  return slave;
}

// Opens a new terminal and forks; true in the child, where the terminal
// is the controlling terminal and the standard handles, `folder` the folder.
bool in_child_on_terminal(PtySession& s, const std::string& folder) {
  int slave = open_terminal(s);
  if (slave < 0) return false;
  s.pid = fork();
  if (s.pid != 0) {
    close(slave);
    return false;
  }
  close(s.master);
  login_tty(slave);
  if (chdir(folder.c_str()) != 0) _exit(126);
  return true;
}

[[noreturn]] void exec_program(const std::string& program) {
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

bool wait_until(PtySession& s, const std::function<bool()>& done) {
  int quiet_ms = 0;
  for (;;) {
    if (done()) {
      // What the program wrote before the state seen is shown as well.
      drain(s);
      return true;
    }
    size_t before = s.shown.size();
    bool open = pump(s, kPollMs);
    check_ended(s);
    if (!open || s.ended) {
      drain(s);
      // The terminal closes as the program exits, a moment before the
      // exit can be collected.
      for (int waited = 0; !s.ended && waited < kQuietGiveUpMs; waited += kPollMs) {
        usleep(kPollMs * 1000);
        check_ended(s);
      }
      return done();
    }
    quiet_ms = s.shown.size() == before ? quiet_ms + kPollMs : 0;
    if (quiet_ms >= kQuietGiveUpMs) return false;
  }
}

PtySession start_on_terminal(const std::string& program, const std::string& folder,
                             const PtyRedirection& redirection) {
  PtySession s;
  if (in_child_on_terminal(s, folder)) {
    if (redirection.detached) {
      // Giving the terminal up hangs up the session leader's own group.
      signal(SIGHUP, SIG_IGN);
      ioctl(STDIN_FILENO, TIOCNOTTY);
      signal(SIGHUP, SIG_DFL);
    }
    redirect(STDIN_FILENO, redirection.input_file, O_RDONLY);
    redirect(STDOUT_FILENO, redirection.output_file, O_WRONLY | O_CREAT | O_TRUNC);
    exec_program(program);
  }
  return s;
}

PtySession start_command_on_terminal(const std::vector<std::string>& argv,
                                     const std::string& folder,
                                     const std::vector<std::string>& environment) {
  PtySession s;
  if (in_child_on_terminal(s, folder)) exec_command(argv, environment);
  return s;
}

PtySession start_function_on_terminal(const std::function<void()>& body) {
  PtySession s;
  if (in_child_on_terminal(s, ".")) {
    body();
    _exit(0);
  }
  return s;
}

PtySession start_as_job(const std::string& program, const std::string& folder,
                        const PtyRedirection& redirection, bool in_background) {
  PtySession s;
  if (in_child_on_terminal(s, folder)) {
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      if (!in_background) {
        signal(SIGTTOU, SIG_IGN);  // a group in the background may then take the foreground
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
      }
      redirect(STDIN_FILENO, redirection.input_file, O_RDONLY);
      redirect(STDOUT_FILENO, redirection.output_file, O_WRONLY | O_CREAT | O_TRUNC);
      exec_program(program);
    }
    setpgid(job, job);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      signal(WTERMSIG(status), SIG_DFL);
      kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
  }
  return s;
}

pid_t foreground_group(const PtySession& s) { return tcgetpgrp(s.master); }

bool is_stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t name_end = line.rfind(')');  // the state follows the name in parentheses
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'T';
}

void type_keys(PtySession& s, std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = write(s.master, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

bool wait_for_text(PtySession& s, std::string_view text) {
  size_t found = std::string::npos;
  bool ok = wait_until(s, [&] {
    found = s.shown.find(text, s.matched);
    return found != std::string::npos;
  });
  if (ok) s.matched = found + text.size();
  return ok;
}

bool wait_for_key_mode(PtySession& s) {
  return wait_until(s, [&] { return (terminal_settings(s).c_lflag & ICANON) == 0; });
}

bool wait_for_end(PtySession& s) {
  return wait_until(s, [&] { return s.ended; });
}

bool still_running_after_a_pause(PtySession& s) {
  for (int waited = 0; waited < 1000 && !s.ended; waited += kPollMs) {
    pump(s, kPollMs);
    check_ended(s);
  }
  return !s.ended;
}

void send_signal(const PtySession& s, int signal_number) {
  if (s.pid > 0 && !s.ended) kill(s.pid, signal_number);
}

std::string written_bytes(const PtySession& s) {
  std::string bytes;
  bytes.reserve(s.shown.size());
  for (size_t i = 0; i < s.shown.size(); ++i) {
    bool added_cr = s.shown[i] == '\r' && i + 1 < s.shown.size() && s.shown[i + 1] == '\n';
    if (!added_cr) bytes += s.shown[i];
  }
  return bytes;
}

std::string unread_keys(const PtySession& s) {
  int slave = open(ptsname(s.master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return "";
  termios t{};
  tcgetattr(slave, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // a line not ended is read too
  tcsetattr(slave, TCSANOW, &t);                // not TCSAFLUSH: that would drop them
  std::string keys;
  char buffer[256];
  for (ssize_t n; (n = read(slave, buffer, sizeof buffer)) > 0;)
    keys.append(buffer, static_cast<size_t>(n));
  close(slave);
  return keys;
}

termios terminal_settings(const PtySession& s) {
  termios t{};
  tcgetattr(s.master, &t);
  return t;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void close_session(PtySession& s) {
  check_ended(s);
  if (s.pid > 0 && !s.ended) {
    kill(s.pid, SIGKILL);
    int status = 0;
    waitpid(s.pid, &status, 0);
    note_end(s, status);
  }
  if (s.master >= 0) close(s.master);
  s.master = -1;
}

void TerminalRunTest::start(const PtyRedirection& redirection) {
  session = start_on_terminal(program_path(), folder.path(), redirection);
  ASSERT_GT(session.pid, 0);
}

void TerminalRunTest::start_at_question() {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(wait_for_text(session, "? ")) << session.shown;
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
}

}  // namespace vexa::test
