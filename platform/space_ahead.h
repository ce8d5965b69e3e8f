// Space allocated ahead of a large output's writes: once a file has taken a
// few MiB through a handle, each large write that would pass the space
// reserved before it first reserves more (fallocate, keeping the file's
// size), so that the file system allocates the output's blocks in a few
// large steps rather than one write at a time. It is best effort: a refusal
// gives back what the refused call may have taken and reserves nothing more
// on that handle, and the writes then go on exactly as without it. A write
// never fails for want of space that a reservation of its own holds: it is
// made only where the disk has room for all of it, and what is left past the
// file's end is given back when the handle is closed or the file is cut.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/platform_state.h"

namespace vexa {

// Before a write of `size` bytes to a regular file.
void reserve_before_write(Handle handle, HandleState& state, uint32_t size);

// After a write that took `count` bytes.
void note_written(HandleState& state, uint32_t count);

// The handle is moved or the file cut: what is reserved is given back, and
// the next large write reserves again from where the handle is then.
void give_back_reserved(Handle handle, HandleState& state);

}  // namespace vexa
