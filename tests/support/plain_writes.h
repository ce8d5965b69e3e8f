// Every block of a disk file written as it fills, for the length of a
// scope: the writes that held-back output must come to. For the tests of
// those writes themselves, and of the held-back ones against them.
#pragma once

#include "channels/held_back_internal.h"

namespace vexa::test {

class PlainWrites {
 public:
  explicit PlainWrites(bool plain = true) { set_output_held_back(!plain); }
  ~PlainWrites() { set_output_held_back(true); }
  PlainWrites(const PlainWrites&) = delete;
  PlainWrites& operator=(const PlainWrites&) = delete;
};

}  // namespace vexa::test
