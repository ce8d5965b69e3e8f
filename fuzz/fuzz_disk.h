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

// The targets that read a file take its cut and its form from a mode byte.
// The low 4 bits pick how many bytes each read of the disk gives (the same
// file read in full 512-byte blocks must give the same outcome); bit 4 set
// expands the file's runs, to at most 40,000 bytes.
uint32_t read_piece(uint8_t mode);
std::string file_of(uint8_t mode, const uint8_t* data, size_t size);

}  // namespace vexa
