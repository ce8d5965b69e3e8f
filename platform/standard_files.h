// What standard input and output are, asked of the system once each: the
// files they reach do not change during a run, and the start-up, the
// terminal, the screen's gathering and the console's lines all ask.
#pragma once

#include <sys/types.h>

namespace vexa {

struct StandardFile {
  bool asked = false;
  bool known = false;  // the system told its status
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
  int tty = -1;  // whether it is a terminal; -1 until asked
};

// The status of standard input (0) or output (1).
const StandardFile& standard_file(int fd);

// Whether standard input (0) or output (1) is a terminal.
bool standard_is_terminal(int fd);

}  // namespace vexa
