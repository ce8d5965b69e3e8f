// Outputs made whole or not at all. An output is written without a name
// in its folder (O_TMPFILE) and linked to its name only when complete,
// replacing an older file of that name only then; where the file system
// has no such files, it is written under a temporary name in the same
// folder and renamed into place, the temporary name removed on every way
// out the program controls (the ending signals included). So a failure, an
// interrupt or a kill leaves the older file as it was, or none.
//
// A new output's mode is 0666 less the umask; a replaced one keeps the
// older file's mode. An output name that is a symbolic link leads to the
// file that is replaced: the link stays. An output that names something
// other than a regular file (a device, a FIFO) is written as it is.
//
// Failures are returned as errno values: the caller says what failed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace vexa {

// The file an output name leads to: the name, or the end of the chain of
// symbolic links it starts.
struct OutputTarget {
  std::string path;
  bool exists = false;
  struct stat status {};  // when it exists
};

struct AtomicOutput {
  std::string target;
  std::string folder;  // the target's
  int fd = -1;         // the file written
  // The channel's handle on the file, in the platform's table: a second
  // descriptor, which the channel closes as it closes any file.
  Handle handle = -1;
  bool replaces = false;   // an older regular file has the name
  int older_fd = -1;       // the older file, held under a lock till it is replaced
  bool in_place = false;   // not a regular file: written as it is
  bool temporary = false;  // written under temp_name (no nameless files)
  std::string temp_name;
};

// Finds the file `name` leads to; 0, or the errno of the failure.
int resolve_output(const std::string& name, OutputTarget& target);

// Makes the file for the target; 0, or the errno of the failure. An older
// file that another run reads or writes, by the locks of
// platform/host_opens.h, is not replaced (EAGAIN); one that none holds is
// held under a shared lock till the output takes its place, so that no
// other run writes it meanwhile.
int begin_output(const OutputTarget& target, AtomicOutput& output);

// Gives the complete file its name; 0, or the errno of the failure (the
// output is then given up as by abandon_output).
int commit_output(AtomicOutput& output);

// Gives the file up: nothing of it stays, and the older file is as it was.
void abandon_output(AtomicOutput& output);

// From now on every ending signal (the interrupt among them: see
// platform/posix_terminal.h) gives the terminal back, removes the
// temporary name in use, calls `before_end` (which must be
// async-signal-safe; nullptr: none) and ends the process as the signal
// would have.
void remove_outputs_on_signals(void (*before_end)());

// For the tests: false makes every output take the temporary name, as on
// a file system without nameless files.
void set_nameless_outputs(bool on);

}  // namespace vexa
