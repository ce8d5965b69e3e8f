// What the fuzz targets stand on: the tests' in-memory platform
// (tests/support/fake_platform.h), one for the whole run and reset in place
// for every input, and a way for short inputs to stand for long runs of one
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fake_platform.h"

namespace vexa {

// Closes the channels the last run on the disk left open, empties the disk
// (keeping its storage) and makes the console (redirected) the print
// target: the disk as a new one is.
test::FakePlatform& fresh_disk();

// The end of an input: its channels closed and the disk emptied, so that
// the input frees what it allocated before it returns (libFuzzer runs an
// input that allocated more than it freed once more, to look for a leak).
void end_input();

// FF n b stands for (n + 1) * 256 copies of b. Anything else, an FF at the
// end included, stands for itself. The result, in `out` (its storage
// reused), is cut at `limit` bytes.
void expand_runs(const uint8_t* data, size_t size, size_t limit, std::string& out);

// The targets that read a file take its cut and its form from a mode byte.
// The low 4 bits pick how many bytes each read of the disk gives (the same
// file read in full 512-byte blocks must give the same outcome); bit 4 set
// expands the file's runs, to at most 40,000 bytes.
constexpr uint32_t kWholeBlock = 512;
uint32_t read_piece(uint8_t mode);
// Whether a file of `size` bytes cut into reads of `piece` comes in the
// same reads as in full blocks: the cut is that of full blocks, or the file
// fits in the first read either way. Such a file is read once.
bool same_reads_as_whole(uint32_t piece, size_t size);
void file_of(uint8_t mode, const uint8_t* data, size_t size, std::string& out);

}  // namespace vexa
