// What a fuzz target does when a property fails: says which and stops, so
// that libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace vexa {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

// The run-time errors that a target may meet as a normal outcome.
inline void require_expected_error(int code, std::initializer_list<int> expected) {
  for (int e : expected) {
    if (code == e) return;
  }
  std::fprintf(stderr, "unexpected run-time error %d\n", code);
  std::abort();
}

}  // namespace vexa
