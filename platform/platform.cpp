/*
 * Hands out the platform in use, installing the POSIX one when none is set, so a null replacement
 * brings it back at the next call.
 */
#include "platform/platform.h"

#include <cstdlib>

#include "platform/platform_state.h"
#include "platform/posix_platform.h"

namespace vexa {

Platform& platform() {
  Platform*& installed = platform_state.installed;
  if (installed == nullptr) installed = &posix_platform();
  return *installed;
}

void set_platform(Platform* replacement) { platform_state.installed = replacement; }

void exit_process(int code) {
  platform().exit_process(code);
  std::abort();  // a platform's exit never comes back
}

}  // namespace vexa
