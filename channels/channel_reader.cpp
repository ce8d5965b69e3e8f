// The buffered reader of an input channel, and the end of its data.
#include "channels/channel_reader_internal.h"

namespace vexa {

int next_byte_or_read(Channel& ch) {
  if (!ch.data_pending) return kEndOfData;
  if (ch.position == ch.count) {
    if (ch.place.counts_lines) leaving_buffer(ch);
    IoResult r;
    if (ch.device == kKeyboard) {
      int key = platform().read_key(-1);
      r = key < 0 ? IoResult{0, kDosOk} : IoResult{1, kDosOk};
      if (key >= 0) ch.buffer[0] = static_cast<uint8_t>(key);
    } else {
      r = platform().read(ch.handle, ch.buffer.get(), ch.buffer_size);
    }
    if (r.error != kDosOk) raise_refusal(ch);
    if (r.count == 0) {
      ch.data_pending = false;
      return kEndOfData;
    }
    ch.count = r.count;
    ch.position = 0;
    // A NUL after the valid bytes ends every search for the bytes a field
    // stops at, so that the searches need not count.
    ch.buffer[ch.count] = 0;
    took_buffer(ch);
  }
  uint8_t b = ch.buffer[ch.position++];
  if (b == kCtrlZ && ch.device == kFileSystem && !ch.char_device) {
    --ch.position;  // the 1Ah stays unread: the data ends before it
    ch.data_pending = false;
    return kEndOfData;
  }
  return b;
}

void unread_byte(Channel& ch) { --ch.position; }

bool at_end(int16_t number, CallSite site) {
  note_call_site(site);
  Channel* ch = find_channel(number);
  if (ch == nullptr) raise_error(kBadFileNameOrNumber);
  switch (ch->device) {
    case kFileSystem:
      if (ch->mode == ChannelMode::Output || ch->mode == ChannelMode::Append)
        raise_error(kBadFileMode);
      break;
    case kConsole: raise_error(kBadFileMode);
    default: raise_error(kIllegalFunctionCall);  // KYBD:, SCRN: and the printers
  }
  if (!ch->data_pending) return true;
  if (ch->mode == ChannelMode::Record || ch->mode == ChannelMode::Bytes) return false;
  if (next_byte(*ch) == kEndOfData) return true;
  unread_byte(*ch);
  return false;
}

}  // namespace vexa
