// Every way the run ends, with the built program: the report of each
// failure, its location, the exit code, what the files keep, and on a
// terminal the exit prompt and its wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/pty_session.h"

namespace vexa::test {
namespace {

const std::string kPrompt = "Hit any key to return to system";

// The location at the end of a screen that ends with a report; "" when the
// screen does not end so.
std::string location_at_end(const std::string& screen) {
  std::smatch m;
  static const std::regex kReportEnd(" at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n$");
  return std::regex_search(screen, m, kReportEnd) ? m[1].str() : "";
}

std::string report(const std::string& message, const std::string& location) {
  return "\r\n" + message + " in module VEXA13   at address " + location + "\r\n";
}

RunResult run_with(const TempFolder& folder, const std::string& typed, long file_size_limit = -1) {
  return run_program(program_path(), folder.path(), RunOptions{typed, file_size_limit, 0});
}

// Runs a batch with standard input and output redirected; the screen must
// be the dialogue, `lines_before` after the typed line, and the report of
// `message` as the last line.
void expect_batch_ends_with(const TempFolder& folder, const std::string& batch,
                            const std::string& message,
                            const std::vector<std::string>& lines_before,
                            long file_size_limit = -1) {
  folder.write("jobs.txt", batch);
  RunResult r = run_with(folder, "jobs.txt\r", file_size_limit);
  std::string location = location_at_end(r.screen);
  ASSERT_NE(location, "") << r.screen;
  EXPECT_EQ(r.screen, kBanner + dos_lines({"? jobs.txt"}) + dos_lines(lines_before) +
                          report(message, location));
  EXPECT_EQ(r.exit_code, 1);
}

TEST(EndToEnd, AMissingBatchFileIsReportedAndTheRunFails) {
  TempFolder folder;
  RunResult r = run_with(folder, "missing.txt\r");
  std::string location = location_at_end(r.screen);
  ASSERT_NE(location, "") << r.screen;
  EXPECT_EQ(r.screen, kBanner + dos_lines({"? missing.txt"}) + report("File not found", location));
  EXPECT_EQ(r.exit_code, 1);
}

// One call site, one location; another call site, another location.
TEST(EndToEnd, TheLocationNamesTheCallSite) {
  TempFolder folder;
  std::string missing = location_at_end(run_with(folder, "missing.txt\r").screen);
  RunResult empty_name = run_with(folder, "\r");
  EXPECT_EQ(empty_name.screen,
            kBanner + dos_lines({"? "}) + report("Bad file name or number", missing));
  EXPECT_EQ(empty_name.exit_code, 1);
  folder.write("jobs.txt", dos_lines({"40000"}));
  std::string overflow = location_at_end(run_with(folder, "jobs.txt\r").screen);
  EXPECT_NE(overflow, "");
  EXPECT_NE(overflow, missing);
  EXPECT_EQ(overflow.substr(0, 4), missing.substr(0, 4));  // both in run_batch
}

TEST(EndToEnd, ANumberOutOfRangeIsAnOverflow) {
  TempFolder folder;
  expect_batch_ends_with(folder, dos_lines({"40000", "a.dxf", "a2.dxf"}), "Overflow", {});
}

TEST(EndToEnd, ADxfEndingBeforeEndsecKeepsWhatWasConverted) {
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(1));
  folder.write("short.dxf", dos_lines({"0", "LINE", "8", "L", "10", "1.0"}));
  expect_batch_ends_with(folder, dos_lines({"2", "a.dxf", "a2.dxf", "short.dxf", "short2.dxf"}),
                         "Input past end of file",
                         {"", "converted a.dxf to a2.dxf...  1  polygons found."});
  EXPECT_TRUE(folder.read("a2.dxf").ends_with(dos_lines({"ENDSEC", "0", "EOF"})));
  EXPECT_EQ(folder.read("short2.dxf"),
            dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "3DFACE", "8", "L", "10", "1.0"}));
}

// The location of a failure inside the rewrite names another code area.
TEST(EndToEnd, AFailureInTheRewriteHasItsOwnArea) {
  TempFolder folder;
  folder.write("short.dxf", dos_lines({"0", "LINE"}));
  folder.write("jobs.txt", dos_lines({"2", "short.dxf", "short2.dxf"}));
  std::string in_rewrite = location_at_end(run_with(folder, "jobs.txt\r").screen);
  std::string in_batch = location_at_end(run_with(folder, "missing.txt\r").screen);
  ASSERT_NE(in_rewrite, "");
  EXPECT_NE(in_rewrite.substr(0, 4), in_batch.substr(0, 4));
}

TEST(EndToEnd, AnOutputNameAlreadyOpenIsRefused) {
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(1));
  const std::string batch = dos_lines({"2", "a.dxf", "jobs.txt"});
  expect_batch_ends_with(folder, batch, "File already open", {});
  EXPECT_EQ(folder.read("jobs.txt"), batch);
}

// A file-size limit stands for the full disk: the output keeps the blocks
// that fitted.
TEST(EndToEnd, AFullDiskEndsTheRunAndKeepsWhatFitted) {
  TempFolder folder;
  folder.write("big.dxf", dxf_with_lines(2000));
  expect_batch_ends_with(folder, dos_lines({"2", "big.dxf", "big2.dxf"}), "Disk full", {}, 4096);
  std::string output = folder.read("big2.dxf");
  EXPECT_EQ(output.size(), 4096u);
  EXPECT_TRUE(output.starts_with(dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "3DFACE"})));
}

// The limit as a shell's `ulimit -f` sets it, its signal at the default
// action: the run is not ended by the signal, the write past the limit is
// the full disk, reported so.
TEST(EndToEnd, AFileSizeLimitIsAFullDisk) {
  TempFolder folder;
  folder.write("big.dxf", dxf_with_lines(2000));
  folder.write("jobs.txt", dos_lines({"2", "big.dxf", "big2.dxf"}));
  RunResult r = run_program(
      program_path(), folder.path(),
      RunOptions{.input = "jobs.txt\r", .file_size_limit = 4096, .file_size_signal = true});
  EXPECT_EQ(r.signal, 0);
  std::string location = location_at_end(r.screen);
  ASSERT_NE(location, "") << r.screen;
  EXPECT_EQ(r.screen, kBanner + dos_lines({"? jobs.txt"}) + report("Disk full", location));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(folder.read("big2.dxf").size(), 4096u);
}

TEST(EndToEnd, ADeviceThatTakesNothingIsADeviceError) {
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(1));
  if (!bind_full_device(folder.file("full.dxf"))) GTEST_SKIP() << "no device can be mounted here";
  expect_batch_ends_with(folder, dos_lines({"2", "a.dxf", "full.dxf"}), "Device I/O error", {});
  umount2(folder.file("full.dxf").c_str(), MNT_DETACH);
}

// A folder on a read-only file system is the write-protected disk. The
// mount is made in a mount namespace of this test's own process.
TEST(EndToEnd, AReadOnlyFileSystemIsPermissionDenied) {
  TempFolder folder;
  ASSERT_EQ(mkdir(folder.file("ro").c_str(), 0755), 0);
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder.file("ro").c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
    GTEST_SKIP() << "no read-only file system can be made here";
  }
  folder.write("a.dxf", dxf_with_lines(1));
  expect_batch_ends_with(folder, dos_lines({"2", "a.dxf", "ro\\out.dxf"}), "Permission denied", {});
  umount2(folder.file("ro").c_str(), MNT_DETACH);
}

// An input that is a FIFO whose writer comes only after the program has
// opened it: the program waits for the writer and converts what it sends.
TEST(EndToEnd, AFifoInputWaitsForItsWriter) {
  TempFolder folder;
  ASSERT_EQ(mkfifo(folder.file("late.dxf").c_str(), 0600), 0);
  std::atomic<bool> ended{false};
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the program is first
    int fd = -1;
    while (fd < 0 && !ended) {  // a writer can come only while a reader is there
      fd = open(folder.file("late.dxf").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    std::string dxf = dxf_with_lines(3);
    if (write(fd, dxf.data(), dxf.size()) != static_cast<ssize_t>(dxf.size()))
      ADD_FAILURE() << "short write";
    close(fd);
  });
  folder.write("jobs.txt", dos_lines({"4", "late.dxf", "out.dxf"}));
  RunResult r = run_with(folder, "jobs.txt\r");
  ended = true;
  writer.join();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_NE(r.screen.find("converted late.dxf to out.dxf...  3  polygons found."),
            std::string::npos)
      << r.screen;
}

TEST(EndToEnd, TheNormalEndsWriteNothingOfTheirOwn) {
  TempFolder folder;
  folder.write("jobs.txt", dos_lines({"2"}));
  RunResult done = run_with(folder, "jobs.txt\r");
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_TRUE(done.screen.ends_with(" 0  objects converted, with  0  polygons total.\r\n"))
      << done.screen;
  folder.write("jobs.txt", dos_lines({"2", "a.dxf"}));
  RunResult no_list = run_with(folder, "jobs.txt\r");
  EXPECT_EQ(no_list.exit_code, 1);
  EXPECT_TRUE(no_list.screen.ends_with("? jobs.txt\r\nerror: no file list!\r\n")) << no_list.screen;
}

// --- on a terminal ---------------------------------------------------------------

std::string report_pattern_on(const std::string& screen, const std::string& message) {
  std::smatch m;
  std::regex pattern("\r\n" + message +
                     " in module VEXA13   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  return std::regex_search(screen, m, pattern) ? m[0].str() : "";
}

class OnATerminal : public TerminalRunTest {
 protected:
  // Answers the question with a missing batch file and waits until the
  // exit prompt waits for its key.
  void reach_the_prompt_wait() {
    ASSERT_NO_FATAL_FAILURE(start_at_question());
    type_keys(session, "missing.txt\r");
    ASSERT_TRUE(wait_for_text(session, kPrompt)) << session.shown;
    ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;  // past the pause, into the wait
    ASSERT_TRUE(still_running_after_a_pause(session));
  }
};

TEST_F(OnATerminal, TheReportIsFollowedByThePromptAndItsWait) {
  ASSERT_NO_FATAL_FAILURE(start_at_question());
  // A key typed ahead of the prompt does not answer it.
  type_keys(session, "missing.txt\rZ");
  ASSERT_TRUE(wait_for_text(session, kPrompt)) << session.shown;
  // The wait for the key has begun once the terminal is in key mode again.
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  EXPECT_TRUE(still_running_after_a_pause(session));
  type_keys(session, "k");
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 1);
  std::string screen = written_bytes(session);
  std::string report_line = report_pattern_on(screen, "File not found");
  ASSERT_NE(report_line, "") << screen;
  // The key is not shown: the prompt's line end is the last thing written.
  // Between the report and the prompt stands the line on standard error
  // that names the file.
  EXPECT_TRUE(screen.ends_with(report_line + "vexa: error: missing.txt: no such file\n\r\n" +
                               kPrompt + "\r\n"))
      << screen;
  EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
}

// The key that ends the wait is taken whole: a key the terminal sends as
// a sequence leaves none of its bytes for the shell that reads next.
TEST_F(OnATerminal, ThePromptTakesTheWholeKey) {
  ASSERT_NO_FATAL_FAILURE(reach_the_prompt_wait());
  type_keys(session, "\x1b[A");  // the up arrow
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 1);
  EXPECT_EQ(unread_keys(session), "");
}

TEST_F(OnATerminal, ANormalEndHasNoPrompt) {
  folder.write("jobs.txt", dos_lines({"2"}));
  ASSERT_NO_FATAL_FAILURE(start_at_question());
  type_keys(session, "jobs.txt\r");
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 0);
  EXPECT_EQ(session.shown.find(kPrompt), std::string::npos) << session.shown;
}

// Standard output redirected, the keyboard still a terminal: the report
// goes into the file and nothing waits for a key.
TEST_F(OnATerminal, WithOutputRedirectedThereIsNoPrompt) {
  TempFolder elsewhere;
  ASSERT_NO_FATAL_FAILURE(start(PtyRedirection{"", elsewhere.file("screen.txt")}));
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  type_keys(session, "missing.txt\r");
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 1);
  std::string file = elsewhere.read("screen.txt");
  EXPECT_NE(report_pattern_on(file, "File not found"), "") << file;
  EXPECT_TRUE(file.ends_with(" at address " + location_at_end(file) + "\r\n")) << file;
  EXPECT_EQ(file.find(kPrompt), std::string::npos);
  EXPECT_EQ(session.shown.find(kPrompt), std::string::npos);
}

// The batch file's name read from a file, the screen a terminal: the report
// is shown and nothing waits for a key.
TEST_F(OnATerminal, WithInputRedirectedThereIsNoPrompt) {
  TempFolder elsewhere;
  elsewhere.write("typed.txt", "missing.txt\r");
  ASSERT_NO_FATAL_FAILURE(start(PtyRedirection{elsewhere.file("typed.txt"), ""}));
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 1);
  std::string screen = written_bytes(session);
  EXPECT_NE(report_pattern_on(screen, "File not found"), "") << screen;
  EXPECT_EQ(screen.find(kPrompt), std::string::npos) << screen;
}

// Ended by a signal while the prompt waits in key mode: the terminal is
// given back as it was found, and the signal ends the process.
TEST_F(OnATerminal, ASignalDuringTheWaitGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(reach_the_prompt_wait());
  send_signal(session, SIGTERM);
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, -1);
  EXPECT_EQ(session.signal, SIGTERM);
  EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
}

// True once the process has `path` open.
bool has_open(pid_t pid, const std::string& path) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// Ctrl-C typed while a pair is converted is not acted upon: the break key
// counts only while the question is answered. The input is a FIFO, so the
// conversion is surely under way (waiting for its data) when the key comes.
TEST_F(OnATerminal, ABreakDuringTheConversionIsNotActedUpon) {
  ASSERT_EQ(mkfifo(folder.file("slow.dxf").c_str(), 0600), 0);
  int writer = open(folder.file("slow.dxf").c_str(), O_RDWR);  // a writer before the reader comes
  ASSERT_GE(writer, 0);
  folder.write("jobs.txt", dos_lines({"4", "slow.dxf", "out.dxf"}));
  ASSERT_NO_FATAL_FAILURE(start_at_question());
  type_keys(session, "jobs.txt\r");
  for (int i = 0; i < 500 && !has_open(session.pid, folder.file("slow.dxf")); ++i) usleep(10000);
  ASSERT_TRUE(has_open(session.pid, folder.file("slow.dxf")));
  type_keys(session, "\x03");  // the terminal's interrupt key
  EXPECT_TRUE(still_running_after_a_pause(session));
  std::string dxf = dxf_with_lines(1);
  ASSERT_EQ(write(writer, dxf.data(), dxf.size()), static_cast<ssize_t>(dxf.size()));
  close(writer);
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 0);
  EXPECT_NE(written_bytes(session).find("all done!"), std::string::npos) << session.shown;
}

}  // namespace
}  // namespace vexa::test
