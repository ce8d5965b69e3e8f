/*
 * Keeps the host-name switch and the handles opened elsewhere in channel_state. A handle waits in
 * a slot until an open with an equal name and mode takes it, or until the leftovers are closed; a
 * slot whose handle is negative is free.
 */
#include "channels/host_channels.h"

#include "channels/channel_table_internal.h"
#include "channels/host_channels_internal.h"

namespace vexa {

void set_host_names(bool on) { channel_state.host_names = on; }

bool host_names() { return channel_state.host_names; }

void hand_over_handle(const Text& name, ChannelMode mode, Handle handle) {
  for (HandedHandle& slot : channel_state.handed) {
    if (slot.handle < 0) {
      slot = HandedHandle{name, mode, handle};
      return;
    }
  }
}

Handle take_handed_handle(const Text& name, ChannelMode mode) {
  for (HandedHandle& slot : channel_state.handed) {
    if (slot.handle >= 0 && slot.mode == mode && slot.name == name) {
      Handle handle = slot.handle;
      // Emptying the slot passes the handle to the caller, so close_handed_handles must not close
      // it too.
      slot = HandedHandle{};
      return handle;
    }
  }
  return -1;
}

void close_handed_handles() {
  for (HandedHandle& slot : channel_state.handed) {
    if (slot.handle >= 0) platform().close(slot.handle);
    slot = HandedHandle{};
  }
}

void give_up_channels() {
  while (Channel* ch = first_channel()) discard_channel(*ch);
  uint8_t code;
  while (take_deferred_failure(code)) {
  }
  close_handed_handles();
}

}  // namespace vexa
