// A failure in words, as a user reads it beside the name of the drawing:
// "no such file", "permission denied", "the drawing ended before ENDSEC".
#pragma once

#include <string>

#include "errors/failure.h"

namespace vexa {

// What is known of a failure besides its error code.
struct FailureContext {
  int host_errno = 0;        // the host's errno, when a host call failed
  bool header_found = true;  // a LINE or 3DFACE had been met in the drawing
};

std::string failure_words(const RunTimeError& failure, const FailureContext& context);

}  // namespace vexa
