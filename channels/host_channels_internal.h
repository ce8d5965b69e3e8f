// The opens' side of channels by host names (host_channels.h). Internal to
// channels/.
#pragma once

#include "channels/channels.h"
#include "platform/platform.h"

namespace vexa {

// Whether names are host paths (set_host_names).
bool host_names();
// The handle handed over for this name and mode, now taken; -1 when none.
Handle take_handed_handle(const Text& name, ChannelMode mode);

}  // namespace vexa
