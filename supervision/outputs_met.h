// The outputs a batch has named so far, by a digest of their DOS paths, so
// that a pair whose output an earlier pair wrote is told with the earlier
// pair's line. A batch of many pairs asks once a pair, in a time that does
// not grow with the pairs before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexa {

// An output of the batch so far; a digest of 0 marks a free slot.
struct OutputLine {
  uint64_t digest = 0;
  uint64_t line = 0;  // of the batch file that named it last
};

// An open table, a power of two in size and at most three quarters full,
// which takes a new output without an allocation of its own.
struct OutputsMet {
  std::vector<OutputLine> slots;
  size_t count = 0;
};

// A digest of a DOS path, one separator throughout (FNV-1a), never 0: two
// paths that differ only in which separator stands between their
// components name one file.
uint64_t path_digest(std::string_view path);

// The output with this digest: the one of an earlier pair, or a new one
// (`added` set then, its line 0).
OutputLine& find_output(OutputsMet& outputs, uint64_t digest, bool& added);

}  // namespace vexa
