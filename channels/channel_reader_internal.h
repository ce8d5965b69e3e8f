// The buffered reader of an input channel.
#pragma once

#include "channels/channel_table_internal.h"

namespace vexa {

// next_byte returns a byte 0..255 or kEndOfData; unread_byte gives back
// the byte it returned last.
constexpr int kEndOfData = -1;
int next_byte_or_read(Channel& channel);
// Inlined wherever it is called, whatever the build's instrumentation
// makes of its size.
[[gnu::always_inline]] inline int next_byte(Channel& channel) {
  // A byte that waits in the buffer and is no 1Ah, taken where the scans
  // call; everything else (a read, the end of the data) in the call.
  if (channel.data_pending && channel.position != channel.count) [[likely]] {
    const uint8_t b = channel.buffer[channel.position];
    if (b != kCtrlZ) {
      ++channel.position;
      return b;
    }
  }
  return next_byte_or_read(channel);
}
void unread_byte(Channel& channel);

}  // namespace vexa
