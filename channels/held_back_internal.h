// Output held back: the full blocks of the one disk file open for writing,
// kept with the call site each one's write would have reported and handed
// to the system together in writes of up to kHeldBackSize bytes. They go out
// before anything that could tell the difference (write_held_back); a write
// that fails or falls short is done again block by block, so that the file
// and the error are those of the block-by-block writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "channels/channel_table_internal.h"
#include "channels/held_back.h"

namespace vexa {

// On by default. Off, every block is written as it fills: the plain writes
// that the held-back ones must come to (for the tests that compare them).
void set_output_held_back(bool on);

// Takes the bytes of the channel's output buffer in place of their write,
// when they may be held back; false when not (the caller writes them).
bool hold_back_block(Channel& channel);

// Whether blocks of the channel are held back now.
bool holds_back(const Channel& channel);

// Writes out the output buffer, cutting the file first when
// truncate_pending: held back where it may be, else after what is held.
void flush_channel(Channel& channel);

// A window of the held bytes that a channel's output may go straight into,
// in place of its buffer, so that its blocks are held without a copy: the
// channel's waiting bytes, then room up to the byte whose put would have
// the held blocks written out (a print that needs more room than that
// closes the window and puts its bytes into the channel's buffer as
// usual). Made for the line copy's block loop.
struct HeldWindow {
  uint8_t* bytes;  // with kBufferSlack bytes after the room
  size_t room;
};

// Opens a window for the channel when its blocks may be held back (with its
// waiting bytes at its start); false when not.
bool open_held_window(Channel& channel, HeldWindow& window);

// Closes the window after `size` bytes were put in it, whole lines after
// the waiting bytes (the column is 0 after any): every block of them that
// the next byte would have written out is held, as flush_channel would
// have held it, with the call site of the print that put that byte (the
// blocks whose bit is set in `marked` that of `marked_site`, the others
// that of `site`); the bytes after them go back to the channel's buffer.
// The channel is not touched while its window is open.
void close_held_window(Channel& channel, size_t size, CallSite site, CallSite marked_site,
                       const uint64_t marked[kWindowMarkWords]);

// Marks, among a window's blocks, the one that a put of `size` bytes (at
// most a block's) at `at` makes go out: the block before the one its last
// byte is in, when the put is of that block's first byte.
inline void mark_block_ended(uint64_t marked[kWindowMarkWords], size_t at, size_t size) {
  // The byte before the put and its last one in blocks of their own (at the
  // window's first byte, the byte before is none).
  if (((at - 1) ^ (at + size - 1)) >= kChannelBufferSize && at > 0) [[unlikely]] {
    const size_t i = (at + size - 1) / kChannelBufferSize - 1;
    marked[i / 64] |= uint64_t{1} << (i % 64);
  }
}

}  // namespace vexa
