// The buffered reader of an input channel.
#pragma once

#include "channels/channel_table_internal.h"

namespace vexa {

// next_byte returns a byte 0..255 or kEndOfData; unread_byte gives back
// the byte it returned last.
constexpr int kEndOfData = -1;
int next_byte(Channel& channel);
void unread_byte(Channel& channel);

}  // namespace vexa
