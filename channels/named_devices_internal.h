// The named devices: a name of four letters and a colon ("KYBD:", "SCRN:",
// "CONS:", "LPT1:" to "LPT3:") opens a device in place of a file; "COM1:",
// "COM2:" and "PIPE:" are named but unavailable.
#pragma once

#include <cstdint>

#include "channels/channel_table_internal.h"

namespace vexa {

// The device a name selects: at least 5 characters, the fifth a colon, the
// first four a device name in either case; kFileSystem otherwise.
int8_t named_device_of(const Text& name);

// Opens the channel on a named device, as open_channel does for a file.
void open_device_channel(const Text& name, int8_t device, int16_t number, int16_t record_length,
                         ChannelMode mode);

}  // namespace vexa
