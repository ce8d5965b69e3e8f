// What an operation raised: the tests compare codes of run-time errors.
#pragma once

#include <cstdint>
#include <functional>

#include "errors/failure.h"

namespace vexa::test {

// The code of the RunTimeError that `action` raises, or 0 when it
// completes without one.
inline int raised_code(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace vexa::test
