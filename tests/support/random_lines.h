// Random lines of a drawing, for the tests that convert the same seeded
// drawing two ways and compare: lines the copy of a drawing moves in one
// piece, and lines next to them that it must leave to the field reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexa::test {

// A line the block copy can move as it stands: a few spaces (sometimes a
// long run of them), a group code, a value or a text of a length next to
// the copy's 16, 32 and 64-byte steps, then CR LF.
std::string random_plain_line(std::mt19937& random);

// A line the copy must treat with care, with its end: only spaces, trailing
// spaces, a tab, NUL, a lone CR or LF, an LF end, a long field, or a field
// that equals a header but for its case, spaces or a tab.
std::string random_odd_line(std::mt19937& random);

// A header line: `field` after none to a few spaces, then CR LF.
std::string header_line(std::mt19937& random, const std::string& field);

// Lines of all three kinds, the headers among `stops`, some of them placed
// just before the end of a read of `read_limit` bytes (the end of the valid
// buffer) or of a 64-byte step from the drawing's start; now and then a 1Ah
// after them, which ends the data.
std::string random_drawing_with_stops(std::mt19937& random, size_t lines, uint32_t read_limit,
                                      const std::vector<std::string>& stops);

}  // namespace vexa::test
