/*
 * Asks the system about a standard descriptor once and answers later calls from the record in
 * platform_state.
 */
#include "platform/standard_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_state.h"

namespace vexa {

const StandardFile& standard_file(int fd) {
  StandardFile& f = platform_state.standard[fd];
  if (!f.asked) {
    f.asked = true;
    struct stat st;
    // A failed fstat is remembered too and is not tried again.
    f.known = fstat(fd, &st) == 0;
    if (f.known) {
      f.mode = st.st_mode;
      f.device = st.st_dev;
      f.inode = st.st_ino;
    }
  }
  return f;
}

bool standard_is_terminal(int fd) {
  StandardFile& f = platform_state.standard[fd];
  if (f.tty < 0) f.tty = isatty(fd) ? 1 : 0;
  return f.tty == 1;
}

}  // namespace vexa
