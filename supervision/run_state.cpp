/*
 * Holds the one shared run state and resets it, freeing ending_memory first.
 */
#include "supervision/run_state.h"

#include <cstdlib>

namespace vexa {

RunState run_state;

void reset_run_state() {
  std::free(run_state.ending_memory);
  run_state = RunState{};
}

}  // namespace vexa
