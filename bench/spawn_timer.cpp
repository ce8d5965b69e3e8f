// Times two programs started alternately, each straight from this process
// (posix_spawn, no shell between), and prints the median wall time of
// each: the cost of a start, a run and an exit as a caller that waits for
// the program sees it.
//
//   vexa_spawn_timer RUNS STDIN SCREEN REMOVE -- A-PROGRAM ARG... -- B-PROGRAM ARG...
//
// Before each start the file REMOVE is deleted (the run's output, so that
// every run creates it); the program's standard input is the file STDIN
// and its standard output the file SCREEN, made anew. Prints
// "A-MEDIAN-US B-MEDIAN-US" and exits with 1 if a run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// One start, run and exit of `argv`, in microseconds.
double time_one(char** argv, const char* stdin_name, const char* screen_name, const char* remove) {
  unlink(remove);
  int in = open(stdin_name, O_RDONLY | O_CLOEXEC);
  int out = open(screen_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::perror(in < 0 ? stdin_name : screen_name);
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  double start = now_us();
  pid_t pid;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  int status = 0;
  if (failed == 0) waitpid(pid, &status, 0);
  double took = now_us() - start;
  posix_spawn_file_actions_destroy(&actions);
  close(in);
  close(out);
  if (failed != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "vexa_spawn_timer: %s failed\n", argv[0]);
    std::exit(1);
  }
  return took;
}

double median(std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr, "usage: %s RUNS STDIN SCREEN REMOVE -- A... -- B...\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  char** a = argv + 6;
  char** b = nullptr;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;
      b = argv + i + 1;
      break;
    }
  }
  if (runs < 1 || b == nullptr || *b == nullptr) {
    std::fprintf(stderr, "%s: RUNS must be positive and both programs given\n", argv[0]);
    return 2;
  }
  std::vector<double> a_times, b_times;
  for (int r = 0; r < runs; ++r) {
    // Which goes first alternates, so that neither always follows the other.
    bool a_first = r % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      bool run_a = (k == 0) == a_first;
      double t = time_one(run_a ? a : b, argv[2], argv[3], argv[4]);
      (run_a ? a_times : b_times).push_back(t);
    }
  }
  std::printf("%.0f %.0f\n", median(a_times), median(b_times));
  return 0;
}
