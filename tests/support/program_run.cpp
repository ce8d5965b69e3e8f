#include "support/program_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vexa::test {

namespace {

// A copy of the program that every user may run: the build folder may lie
// in a folder closed to others (a checkout under a private temporary
// folder). Made once, removed at the end of the test program.
const std::string& program_for_everyone(const std::string& program) {
  static std::string copy;
  if (!copy.empty()) return copy;
  static TempFolder folder;
  chmod(folder.path().c_str(), 0755);
  copy = folder.file("vexa");
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  return copy;
}

}  // namespace

RunResult run_program(const std::string& given_program, const std::string& folder,
                      const RunOptions& options) {
  const std::string& program =
      options.user != 0 ? program_for_everyone(given_program) : given_program;
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  FILE* errors = tmpfile();
  if (errors == nullptr) throw std::runtime_error("tmpfile failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    dup2(fileno(errors), STDERR_FILENO);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    // No terminal: the program must not find one to talk to.
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(120);
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.user != 0 && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(121);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Last: the child itself may be larger than the limit, which binds only
    // what is mapped after it (the program, as it is loaded).
    if (options.memory_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.memory_limit),
                   static_cast<rlim_t>(options.memory_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(program.c_str(), argv.data());
    // Said on the run's standard error, so that a test that meets 122 tells
    // why the program could not be started.
    const char* why = strerror(errno);
    ssize_t told = write(STDERR_FILENO, "execv failed: ", 14);
    told = write(STDERR_FILENO, why, strlen(why));
    (void)told;
    _exit(122);
  }
  close(to_child[0]);
  close(from_child[1]);
  signal(SIGPIPE, SIG_IGN);
  // The input is small; the pipe takes it whole before the program reads.
  ssize_t ignored = write(to_child[1], options.input.data(), options.input.size());
  (void)ignored;
  close(to_child[1]);
  RunResult result;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(from_child[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.screen.append(buffer, static_cast<size_t>(n));
  }
  close(from_child[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  rewind(errors);
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, errors)) > 0;)
    result.errors.append(buffer, n);
  fclose(errors);
  return result;
}

std::string program_path() { return VEXA_PROGRAM; }

void exec_command(const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  execvp(words[0], words.data());
  _exit(127);
}

bool bind_full_device(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  close(fd);
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("/dev/full", path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace vexa::test
