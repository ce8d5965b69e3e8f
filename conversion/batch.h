// The batch: the question for the batch file's name, the walk over its
// pairs of DXF names, the report line of each pair and the summary.
#pragma once

namespace vexa {

// The program's body. Never returns: both of its ways out end the run.
[[noreturn]] void run_batch();

}  // namespace vexa
