// Runs the built program in a folder of its own, as a user would from a
// shell: the batch file's name typed on standard input, the screen captured
// from standard output. The folders and the files' text come from the
// helpers included here, which every end-to-end test uses with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/dxf_text.h"
#include "support/temp_folder.h"

namespace vexa::test {

struct RunOptions {
  std::string input;                   // bytes on standard input
  long file_size_limit = -1;           // RLIMIT_FSIZE for the program, -1: none
  uid_t user = 0;                      // run as this user when not 0 (needs root)
  std::vector<std::string> args = {};  // the command line after the program's name
  long memory_limit = -1;              // RLIMIT_AS for the program in bytes, -1: none
  // Under the file size limit, SIGXFSZ at its default (as a shell's
  // `ulimit -f` leaves it, ending the process that writes past the limit)
  // where it is otherwise ignored.
  bool file_size_signal = false;
};

struct RunResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string screen;  // everything written to standard output
  std::string errors;  // everything written to standard error: nothing, ever
};

// Runs the program at `program` with the folder as its working directory.
RunResult run_program(const std::string& program, const std::string& folder,
                      const RunOptions& options);

// The program under test.
std::string program_path();

// In a child process: runs the command `argv`, its first word found as a
// shell finds it, with `environment` ("NAME=value") added to the test's;
// the child ends with 127 when the command cannot be run.
[[noreturn]] void exec_command(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment);

// What the program shows first, before its question.
const std::string kBanner = "vexa dxf cleaner version 1.3\r\n\r\ninput name of batchfile\r\n";

// Makes `path`, a new file in a test's folder, the full device, which takes
// no byte: /dev/full bound over it in a mount namespace of the test's own
// process, which the program run from the test shares. False where no such
// mount can be made. The caller unmounts it (umount2 with MNT_DETACH)
// before the folder goes.
bool bind_full_device(const std::string& path);

}  // namespace vexa::test
