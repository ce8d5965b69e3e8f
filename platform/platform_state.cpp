#include "platform/platform_state.h"

#include <unistd.h>

#include "platform/posix_terminal.h"

namespace vexa {

// Not constinit: the terminal's typeahead is a std::string, whose constructor
// not every standard library makes a constant expression.
PlatformState platform_state;

void reset_platform() {
  PlatformState& s = platform_state;
  terminal_reset();
  if (s.folder_index.notifications >= 0) ::close(s.folder_index.notifications);
  if (s.reopen.parked_fd >= 0) ::close(s.reopen.parked_fd);
  for (size_t fd = STDERR_FILENO + 1; fd < s.handles.size(); ++fd) {
    if (s.handles[fd]) ::close(static_cast<int>(fd));
  }
  if (s.root_fd >= 0) ::close(s.root_fd);
  s = PlatformState{};
}

}  // namespace vexa
