// The screen's bytes while standard output is not a terminal: a file or a
// pipe takes them gathered, up to kGatheredBytes in one write, so that a
// batch of many pairs does not pay a write for every line. Gathered bytes
// never wait long: the first service of the platform after kMostWaitNs
// writes them (the clock read needs no call to the kernel), and so does
// anything that may wait itself or that a reader of the screen could see
// before them: a read of the console or of a device, pipe or FIFO, a wait
// for a FIFO's writer, a write to standard error, the display or standard
// output's own file, the end of the process and an ending signal. On a
// terminal every write goes out at once, as it is asked for.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "platform/platform_state.h"

namespace vexa {

// Writes the screen's bytes: gathered, or at once on a terminal.
void gather_screen_bytes(const uint8_t* bytes, uint32_t size);

// Writes what is gathered, if anything; also from a signal handler
// (async-signal-safe).
void write_gathered();

// Whether gathered bytes have waited their time out (kMostWaitNs).
bool gathered_time_is_up();

// Before a service that may wait, or that puts bytes where a reader may
// see them beside the screen's.
inline void write_gathered_first() {
  if (platform_state.gathered.size != 0) write_gathered();
}

// Before a write to `handle`: what is gathered goes first where the write
// may wait or reaches standard output's own file.
inline void write_gathered_before(int handle, const HandleState& state) {
  const GatheredOutput& g = platform_state.gathered;
  if (g.size != 0 && (handle == STDOUT_FILENO || !state.regular ||
                      (state.inode == g.inode && state.device == g.device)))
    write_gathered();
}

// Before a read from a handle: one that is not a regular file may wait.
inline void write_gathered_before_read(const HandleState& state) {
  if (!state.regular) write_gathered_first();
}

}  // namespace vexa
