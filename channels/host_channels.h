// Channels by host names: the names that open_channel is given are taken
// as host paths, as the user wrote them (platform/host_paths.h), in place
// of DOS names: no 8.3 form, no device names, no start folder to stay
// beneath; "-" is standard input or standard output. Everything after the
// name's open is as for any file: the fields, the prints, the closes.
//
// A caller that has opened a file itself (an output made whole or not at
// all) hands its handle over, and the channel opened next by that name and
// mode takes it in place of an open of its own.
#pragma once

#include "channels/channels.h"
#include "platform/platform.h"

namespace vexa {

void set_host_names(bool on);

// The next open_channel of `name` for `mode` takes `handle`.
void hand_over_handle(const Text& name, ChannelMode mode, Handle handle);
// Closes the handles handed over that no open took.
void close_handed_handles();

// Removes every open channel without writing out what it holds (after a
// failure whose output is not kept): the handles are closed, and a failure
// of such a close is forgotten with the output.
void give_up_channels();

}  // namespace vexa
