// The screen's bytes while standard output is not a terminal: gathered into
// few writes, yet the same bytes as ever on every way out, out before
// anything that waits or reads the console, before standard error's lines,
// and within a tenth of a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/program_run.h"
#include "support/pty_session.h"

namespace vexa::test {
namespace {

std::string converted(const std::string& in, const std::string& out, int polygons) {
  return "converted " + in + " to " + out + "...  " + std::to_string(polygons) +
         "  polygons found.";
}

std::string out_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "o%05d.dxf", i);
  return name;
}

// A batch of `count` pairs, each converting a.dxf (two polygons) to a new
// output; its screen up to the pair `up_to` (0: none) and the whole screen.
struct ManyPairs {
  std::string batch;
  std::vector<std::string> report_lines;
  std::string screen_through(int up_to) const {
    std::vector<std::string> lines{"? jobs.txt"};
    for (int i = 0; i < up_to; ++i) {
      lines.push_back("");
      lines.push_back(report_lines[i]);
    }
    return kBanner + dos_lines(lines);
  }
  std::string whole_screen() const {
    std::string n = std::to_string(report_lines.size());
    std::string total = std::to_string(2 * report_lines.size());
    std::string summary = " ";
    summary += n;
    summary += "  objects converted, with  ";
    summary += total;
    summary += "  polygons total.";
    return screen_through(static_cast<int>(report_lines.size())) +
           dos_lines({"", "all done!", summary, "average of  2 polygons per object"});
  }
};

ManyPairs many_pairs(const TempFolder& folder, int count) {
  ManyPairs p;
  std::vector<std::string> lines{"4"};
  for (int i = 1; i <= count; ++i) {
    lines.push_back("a.dxf");
    lines.push_back(out_name(i));
    p.report_lines.push_back(converted("a.dxf", out_name(i), 2));
  }
  p.batch = dos_lines(lines);
  folder.write("a.dxf", dxf_with_lines(2));
  folder.write("jobs.txt", p.batch);
  return p;
}

// The program started in `folder` with "jobs.txt" typed on standard input,
// standard output on `out`, standard error on `err` (or on /dev/null).
pid_t start_program(const TempFolder& folder, int out, int err = -1) {
  int typed[2];
  if (pipe(typed) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(typed[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    if (err < 0) err = open("/dev/null", O_WRONLY);
    dup2(err, STDERR_FILENO);
    setsid();  // no terminal
    // Nothing of the test's own, so that what the program opens is its own.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    if (chdir(folder.path().c_str()) != 0) _exit(120);
    execl(program_path().c_str(), program_path().c_str(), nullptr);
    _exit(122);
  }
  close(typed[0]);
  ssize_t ignored = write(typed[1], "jobs.txt\r", 9);
  (void)ignored;
  close(typed[1]);
  return pid;
}

// What waitpid says of the end: the exit code, or minus the signal.
int end_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// Everything readable on `fd` now, without waiting.
std::string read_now(int fd) {
  std::string bytes;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::string read_to_end(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// True once the program (not the child before it became the program) has
// `path` open.
bool has_open(pid_t pid, const std::string& path) {
  std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  if (std::filesystem::read_symlink(proc + "/exe", error) !=
      std::filesystem::canonical(program_path(), error))
    return false;
  std::string fds = proc + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// Each write of the program is one record of a packet socket: the screen of
// 40 pairs, some 80 statements, comes whole in a few writes.
TEST(GatheredScreen, ComesWholeInFewWrites) {
  TempFolder folder;
  ManyPairs pairs = many_pairs(folder, 40);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
  pid_t pid = start_program(folder, sockets[1]);
  close(sockets[1]);
  std::string screen;
  int writes = 0;
  char record[65536];
  for (ssize_t n; (n = recv(sockets[0], record, sizeof record, 0)) > 0; ++writes)
    screen.append(record, static_cast<size_t>(n));
  close(sockets[0]);
  EXPECT_EQ(end_of(pid), 0);
  EXPECT_EQ(screen, pairs.whole_screen());
  // Each write is at most 4 KiB, and the question's bytes go before the
  // answer is read; a tenth of a second of a slow machine may add one.
  EXPECT_LE(writes, 8);
}

// Standard output and standard error into one pipe and into one file: the
// line on standard error that explains the failure comes right after the
// report, as it does on a terminal, though the screen's bytes were gathered.
TEST(GatheredScreen, StandardErrorWaitsForTheScreenBeforeIt) {
  for (bool into_file : {false, true}) {
    SCOPED_TRACE(into_file ? "into one file" : "into one pipe");
    TempFolder folder;
    many_pairs(folder, 3);
    folder.write("jobs.txt",
                 dos_lines({"4", "a.dxf", "o1.dxf", "a.dxf", "o2.dxf", "missing.dxf", "o3.dxf"}));
    RunResult apart = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r"});
    ASSERT_NE(apart.errors, "");
    std::string both = into_file ? "exec \"$0\" > both.txt 2>&1" : "exec \"$0\" 2>&1";
    RunResult together = run_program("/bin/sh", folder.path(),
                                     RunOptions{"jobs.txt\r", -1, 0, {"-c", both, program_path()}});
    std::string seen = into_file ? folder.read("both.txt") : together.screen;
    EXPECT_EQ(seen, apart.screen + apart.errors);
    EXPECT_EQ(together.exit_code, 1);
  }
}

// A run that waits, its third input a FIFO with a writer that sends nothing
// yet: the screen so far is out before the wait, whatever ends it then.
TEST(GatheredScreen, AWaitingRunHasShownItsScreenSoFar) {
  enum class Then { kTerminate, kInterruptThenData, kData };
  for (Then then : {Then::kTerminate, Then::kInterruptThenData, Then::kData}) {
    SCOPED_TRACE(static_cast<int>(then));
    TempFolder folder;
    ManyPairs pairs = many_pairs(folder, 3);
    std::string fifo = folder.file("slow.dxf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a writer before the reader comes
    ASSERT_GE(writer, 0);
    folder.write("jobs.txt", dos_lines({"4", "a.dxf", out_name(1), "a.dxf", out_name(2), "slow.dxf",
                                        out_name(3)}));
    int screen[2];
    ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
    pid_t pid = start_program(folder, screen[1]);
    close(screen[1]);
    for (int i = 0; i < 1000 && !has_open(pid, fifo); ++i) usleep(5000);
    ASSERT_TRUE(has_open(pid, fifo));
    std::string so_far = pairs.screen_through(2);
    EXPECT_EQ(read_now(screen[0]), so_far);
    if (then == Then::kTerminate) {
      kill(pid, SIGTERM);
      EXPECT_EQ(read_to_end(screen[0]), "");
      EXPECT_EQ(end_of(pid), -SIGTERM);
    } else {
      if (then == Then::kInterruptThenData) kill(pid, SIGINT);  // no break while converting
      std::string dxf = dxf_with_lines(2);
      ASSERT_EQ(write(writer, dxf.data(), dxf.size()), static_cast<ssize_t>(dxf.size()));
      close(writer);
      writer = -1;
      pairs.report_lines[2] = converted("slow.dxf", out_name(3), 2);
      EXPECT_EQ(so_far + read_to_end(screen[0]), pairs.whole_screen());
      EXPECT_EQ(end_of(pid), 0);
    }
    if (writer >= 0) close(writer);
    close(screen[0]);
  }
}

// A signal in the middle of a busy run, between two writes of gathered
// bytes: what was gathered is written before the signal ends the process.
// Each pair's line is gathered before the next pair's output is made, so
// the screen holds the line of every pair before the last output found.
TEST(GatheredScreen, AnEndingSignalWritesWhatWasGathered) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    TempFolder folder;
    ManyPairs pairs = many_pairs(folder, 3000);
    int screen[2];
    ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
    pid_t pid = start_program(folder, screen[1]);
    close(screen[1]);
    std::string seen;
    std::thread reader([&] { seen = read_to_end(screen[0]); });
    for (int i = 0; i < 5000 && !std::filesystem::exists(folder.file(out_name(200))); ++i)
      usleep(1000);
    kill(pid, signal_number);
    int end = end_of(pid);
    reader.join();
    close(screen[0]);
    if (signal_number == SIGINT) {  // not acted upon while converting
      EXPECT_EQ(end, 0);
      EXPECT_EQ(seen, pairs.whole_screen());
      continue;
    }
    int made = 0;
    while (made < 3000 && std::filesystem::exists(folder.file(out_name(made + 1)))) ++made;
    ASSERT_GE(made, 200);
    if (end == 0) {  // the run was over before the signal came
      EXPECT_EQ(seen, pairs.whole_screen());
      continue;
    }
    EXPECT_EQ(end, -SIGTERM);
    EXPECT_EQ(seen, pairs.whole_screen().substr(0, seen.size()));
    EXPECT_GE(seen.size(), pairs.screen_through(made - 1).size()) << made << " outputs made";
  }
}

// Gathered bytes wait a tenth of a second at most: after a longer pause
// the next service of the platform writes them, though nothing else asks
// for them. Run in a child whose standard output is a packet socket.
TEST(GatheredScreen, WaitsNoLongerThanATenthOfASecond) {
  int sockets[2];
  int checkpoint[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
  ASSERT_EQ(pipe(checkpoint), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(sockets[1], STDOUT_FILENO);
    const uint8_t bytes[] = {'o', 'k'};
    platform().console_write(bytes, sizeof bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    platform().current_drive();
    ssize_t ignored = write(checkpoint[1], "1", 1);  // after the service, before any end
    (void)ignored;
    pause();
    _exit(0);
  }
  close(sockets[1]);
  close(checkpoint[1]);
  char mark;
  std::string seen = "(nothing)";
  pollfd ready{sockets[0], POLLIN, 0};
  if (read(checkpoint[0], &mark, 1) == 1 && poll(&ready, 1, 0) == 1) {
    char record[16];
    ssize_t n = recv(sockets[0], record, sizeof record, 0);
    if (n > 0) seen.assign(record, static_cast<size_t>(n));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(sockets[0]);
  close(checkpoint[0]);
  EXPECT_EQ(seen, "ok");
}

// The keyboard a terminal and the screen a file: the question is in the
// file before the keys of its answer are read.
class KeyboardOnATerminal : public TerminalRunTest {};

TEST_F(KeyboardOnATerminal, TheQuestionIsInTheFileBeforeItsKeysAreRead) {
  TempFolder elsewhere;
  ASSERT_NO_FATAL_FAILURE(start(PtyRedirection{"", elsewhere.file("screen.txt")}));
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  EXPECT_EQ(elsewhere.read("screen.txt"), kBanner + "? ");
  type_keys(session, "missing.txt\r");
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 1);
  std::string file = elsewhere.read("screen.txt");
  EXPECT_TRUE(file.starts_with(kBanner + "? ")) << file;
  EXPECT_NE(file.find("File not found"), std::string::npos) << file;
}

}  // namespace
}  // namespace vexa::test
