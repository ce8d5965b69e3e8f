// The direct form: drawings named on the command line, each converted to
// its output as the batch form converts a pair (with LF line ends read as
// line ends), each output made whole or not at all, a drawing that fails
// told on standard error and the next one converted.
#pragma once

namespace vexa {

// Converts the drawings of run_state.direct_job and ends the process: 0
// when every one was converted, 1 when any failed.
[[noreturn]] void run_direct();

}  // namespace vexa
