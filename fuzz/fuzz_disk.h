// What the fuzz targets stand on: the tests' in-memory platform
// (tests/support/fake_platform.h), made afresh for every input, and a way
// for short inputs to stand for long runs of one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fake_platform.h"

namespace vexa {

// Closes the channels the last input left open, installs a new, empty
// in-memory disk and makes the console (redirected) the print target.
FakePlatform& fresh_disk();

// FF n b stands for (n + 1) * 256 copies of b. Anything else, an FF at the
// end included, stands for itself. The result is cut at `limit` bytes.
std::string expand_runs(const uint8_t* data, size_t size, size_t limit);

}  // namespace vexa
