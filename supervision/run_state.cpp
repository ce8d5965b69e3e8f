/*
 * Defines the one shared run state and resets it by assignment.
 */
#include "supervision/run_state.h"

namespace vexa {

RunState run_state;

void reset_run_state() { run_state = RunState{}; }

}  // namespace vexa
