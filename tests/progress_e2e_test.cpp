// The progress line of the direct form, with the built program: on a
// terminal, once the work has taken half a second, one line written over
// in place and cleared when done; in a log, never a CR or an escape. The
// work is held up by a drawing that comes through a FIFO, written only
// once the line has been seen (or, for the log, after a pause).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/corpus.h"
#include "support/program_run.h"
#include "support/pty_session.h"

namespace vexa::test {
namespace {

// Opens a FIFO for writing once its reader is there; -1 when no reader
// comes within a minute (the program failed before it), so that a test
// fails instead of hanging.
int open_writer(const std::string& path) {
  for (int tries = 0; tries < 6000; ++tries) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

void feed_fifo(const std::string& path, const std::string& bytes) {
  int fd = open_writer(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

const char kReports[] =
    "a.dxf -> out/a.dxf: 2 polygons\n"
    "slow.dxf -> out/slow.dxf: 2 polygons\n"
    "b.dxf -> out/b.dxf: 3 polygons\n"
    "3 drawings converted, 0 failed, 7 polygons";

void make_drawings(const TempFolder& folder) {
  folder.write("a.dxf", sample("a.dxf"));
  folder.write("b.dxf", sample("b.dxf"));
  ASSERT_EQ(mkfifo(folder.file("slow.dxf").c_str(), 0600), 0);
}

TEST(ProgressLine, ShowsOnATerminalAndIsClearedWhenDone) {
  TempFolder folder;
  make_drawings(folder);
  folder.write("run.sh",
               "#!/bin/sh\nexec '" + program_path() + "' -s 4 -d out a.dxf slow.dxf b.dxf\n");
  chmod(folder.file("run.sh").c_str(), 0755);
  PtySession session = start_on_terminal(folder.file("run.sh"), folder.path());
  ASSERT_TRUE(wait_for_text(session, "vexa: 1 of 3 drawings done: slow.dxf\x1b[K"))
      << written_bytes(session);
  feed_fifo(folder.file("slow.dxf"), sample("a.dxf"));
  // A line written again and again would keep the wait from ever giving up.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  ASSERT_TRUE(wait_until(
      session, [&] { return session.ended || std::chrono::steady_clock::now() > deadline; }));
  ASSERT_TRUE(session.ended) << written_bytes(session);
  EXPECT_EQ(session.exit_code, 0);
  feed_screen(session.screen, "");
  EXPECT_EQ(screen_text(session.screen), kReports);
  // The line is written over itself and then cleared.
  std::string bytes = written_bytes(session);
  EXPECT_NE(bytes.find("\rvexa: 1 of 3 drawings done: slow.dxf"), std::string::npos);
  EXPECT_NE(bytes.find("\r\x1b[Kslow.dxf -> out/slow.dxf"), std::string::npos);
  EXPECT_EQ(TempFolder::read_file(folder.file("out/slow.dxf")), sample("expected/a2.dxf"));
  close_session(session);
}

TEST(ProgressLine, NeverInALog) {
  TempFolder folder;
  make_drawings(folder);
  std::thread writer([&] {
    int fd = open_writer(folder.file("slow.dxf"));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    ssize_t ignored = write(fd, sample("a.dxf").data(), sample("a.dxf").size());
    (void)ignored;
    close(fd);
  });
  RunResult r =
      run_program(program_path(), folder.path(),
                  RunOptions{"", -1, 0, {"-s", "4", "-d", "out", "a.dxf", "slow.dxf", "b.dxf"}});
  writer.join();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, std::string(kReports) + "\n");
}

}  // namespace
}  // namespace vexa::test
