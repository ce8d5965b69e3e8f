// An answer read from standard input that is a regular file takes the
// bytes of its line and no more: what follows the line's end is still in
// the file, at the shared offset, for the next program that reads it, as
// when the bytes are read one by one from a pipe. The screen and the end
// are those of the same bytes through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"

namespace vexa::test {
namespace {

struct FileRun {
  int exit_code = -1;
  std::string screen;
  off_t left_at = -1;  // standard input's offset after the run
};

// The batch of one pair, in a folder of its own.
void make_batch(const TempFolder& folder) {
  folder.write("a.dxf", dxf_with_lines(2));
  folder.write("jobs.txt", dos_lines({"4", "a.dxf", "b.dxf"}));
}

// The program started in `folder` with standard input the file `typed`,
// shared with this process (`in`), and standard output a file.
pid_t start_with_file_input(const TempFolder& folder, const std::string& typed,
                            const std::vector<std::string>& args, int& in) {
  folder.write("typed.bin", typed);
  in = open(folder.file("typed.bin").c_str(), O_RDONLY);
  int out = open(folder.file("screen.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0) {
    ADD_FAILURE() << "the standard files cannot be opened";
    return -1;
  }
  const std::string program = program_path();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    int none = open("/dev/null", O_WRONLY);
    dup2(none, STDERR_FILENO);
    setsid();  // no terminal
    close_range(STDERR_FILENO + 1, ~0U, 0);
    if (chdir(folder.path().c_str()) != 0) _exit(120);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(122);
  }
  close(out);
  return pid;
}

// The exit code, or minus the signal that ended the process.
int end_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

FileRun run_with_file_input(const TempFolder& folder, const std::string& typed,
                            const std::vector<std::string>& args) {
  FileRun run;
  int in = -1;
  pid_t pid = start_with_file_input(folder, typed, args, in);
  if (pid < 0) return run;
  run.exit_code = end_of(pid);
  run.left_at = lseek(in, 0, SEEK_CUR);
  close(in);
  run.screen = folder.read("screen.bin");
  return run;
}

TEST(StdinLines, AnAnswerFromAFileTakesItsLineAndNoMore) {
  const std::string after = "after the answer, for the next program\r\n";
  const struct {
    const char* what;
    std::string typed;
    std::vector<std::string> args;
    off_t taken;  // the bytes the line takes, up to and with its end
  } cases[] = {
      {"a CR ends it", "jobs.txt\r" + after, {}, 9},
      {"the LF after the CR stays", "jobs.txt\r\n" + after, {}, 9},
      {"an LF within is passed over", "jo\nbs.txt\r" + after, {}, 10},
      {"an LF alone ends it under --lf", "jobs.txt\n" + after, {"--lf"}, 9},
      {"under --lf a CR still ends it, the LF stays", "jobs.txt\r\n" + after, {"--lf"}, 9},
      {"a line longer than a read", std::string(300, 'x') + "\r" + after, {}, 301},
      {"a name that is not there", "missing.txt\r" + after, {}, 12},
      {"much after it", "jobs.txt\r" + std::string(5000, 'k'), {}, 9},
      {"the end before a CR", "jobs.txt", {}, 8},
      {"nothing", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder by_file;
    make_batch(by_file);
    FileRun file = run_with_file_input(by_file, c.typed, c.args);
    EXPECT_EQ(file.left_at, c.taken);

    TempFolder by_pipe;
    make_batch(by_pipe);
    RunOptions options;
    options.input = c.typed;
    options.args = c.args;
    RunResult pipe = run_program(program_path(), by_pipe.path(), options);
    EXPECT_EQ(file.screen, pipe.screen);
    EXPECT_EQ(file.exit_code, pipe.exit_code);
    EXPECT_EQ(by_file.read("b.dxf"), by_pipe.read("b.dxf"));
  }
}

// The line's end gives back what was read after it at once: a run ended
// by a signal while it converts (here, waiting for the writer of a FIFO it
// reads) leaves standard input just after the answer, whichever byte ended
// the line.
TEST(StdinLines, ARunEndedBySignalLeavesWhatFollowsTheAnswer) {
  const struct {
    std::string typed;
    std::vector<std::string> args;
  } cases[] = {
      {"jobs.txt\r", {}},
      {"jobs.txt\n", {"--lf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempFolder folder;
    ASSERT_EQ(mkfifo(folder.file("in.dxf").c_str(), 0600), 0);
    folder.write("jobs.txt", dos_lines({"4", "in.dxf", "b.dxf"}));
    int in = -1;
    pid_t pid = start_with_file_input(folder, c.typed + "after the answer\r\n", c.args, in);
    ASSERT_GT(pid, 0);
    // The screen's bytes go out before the wait for the FIFO's writer.
    for (int wait = 0; folder.read("screen.bin").find("? jobs.txt") == std::string::npos; ++wait) {
      if (wait == 2000) {
        ADD_FAILURE() << "the program did not come to its wait";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(end_of(pid), -SIGTERM);
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), static_cast<off_t>(c.typed.size()));
    close(in);
  }
}

}  // namespace
}  // namespace vexa::test
