#include "platform/platform.h"

#include <cstdlib>

#include "platform/posix_platform.h"

namespace vexa {
namespace {

Platform* installed = nullptr;

}  // namespace

Platform& platform() {
  if (installed == nullptr) installed = &posix_platform();
  return *installed;
}

void set_platform(Platform* replacement) { installed = replacement; }

void exit_process(int code) {
  platform().exit_process(code);
  std::abort();  // a platform's exit never comes back
}

}  // namespace vexa
