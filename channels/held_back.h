// Output held back: a disk file's blocks handed to the system in large
// writes, where nothing could tell the difference (held_back_internal.h).
#pragma once

namespace vexa {

// Writes out everything held back; raises as the block-by-block writes
// would have. Costs one test when nothing is held.
void write_held_back();

}  // namespace vexa
