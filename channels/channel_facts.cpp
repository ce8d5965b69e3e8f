#include "channels/channel_facts.h"

#include "channels/channel_table_internal.h"
#include "channels/named_devices_internal.h"
#include "channels/normalize_path_internal.h"
#include "errors/failure.h"

namespace vexa {
namespace {

// The line ends among the bytes from `from` to `to` of a buffer of `count`
// bytes: each LF, and each CR that a byte other than an LF follows. A CR
// that is the buffer's last byte waits for the next buffer's first.
uint64_t line_ends(const uint8_t* bytes, uint32_t from, uint32_t to, uint32_t count) {
  uint64_t ends = 0;
  for (uint32_t i = from; i < to; ++i) {
    if (bytes[i] > kCR) continue;  // most bytes: one compare
    if (bytes[i] == kLF) ++ends;
    if (bytes[i] == kCR && i + 1 < count && bytes[i + 1] != kLF) ++ends;
  }
  return ends;
}

Channel* input_channel(int16_t number) {
  Channel* ch = find_channel(number);
  return ch != nullptr && ch->mode == ChannelMode::Input ? ch : nullptr;
}

}  // namespace

// Each byte is counted once: up to where a line was asked for, and the
// rest of a buffer right before the next read replaces it.
void leaving_buffer(Channel& ch) {
  ReadPlace& place = ch.place;
  if (ch.count == 0) return;
  const uint8_t* bytes = ch.buffer.get();
  if (place.counted_to < ch.count) {
    place.lines_counted += line_ends(bytes, place.counted_to, ch.count, ch.count);
    place.counted_to = ch.count;
  }
  place.buffer_ends_with_cr = bytes[ch.count - 1] == kCR;
}

void took_buffer(Channel& ch) {
  ReadPlace& place = ch.place;
  ++place.buffers;
  if (!place.counts_lines) return;
  place.lines_before_buffer += place.lines_counted;
  if (place.buffer_ends_with_cr && ch.buffer[0] != kLF) ++place.lines_before_buffer;
  place.buffer_ends_with_cr = false;
  place.counted_to = 0;
  place.lines_counted = 0;
}

void count_lines(int16_t number) {
  Channel* ch = input_channel(number);
  if (ch == nullptr || ch->place.counts_lines) return;
  // Opened a while ago: its lines count from the buffer it holds.
  ch->place.counts_lines = true;
}

uint64_t line_of_next_byte(int16_t number) {
  Channel* ch = input_channel(number);
  if (ch == nullptr || !ch->place.counts_lines) return 0;
  ReadPlace& place = ch->place;
  uint32_t position = ch->position < ch->count ? ch->position : ch->count;
  if (position < place.counted_to) {
    place.counted_to = 0;
    place.lines_counted = 0;
  }
  place.lines_counted += line_ends(ch->buffer.get(), place.counted_to, position, ch->count);
  place.counted_to = position;
  return 1 + place.lines_before_buffer + place.lines_counted;
}

std::string_view data_start(int16_t number) {
  const Channel* ch = input_channel(number);
  if (ch == nullptr || ch->place.buffers != 1) return {};
  return std::string_view(reinterpret_cast<const char*>(ch->buffer.get()), ch->count);
}

std::string_view channel_path(int16_t number) {
  const Channel* ch = find_channel(number);
  return ch != nullptr && ch->device == kFileSystem ? std::string_view(ch->path)
                                                    : std::string_view();
}

bool is_disk_file(int16_t number) {
  const Channel* ch = find_channel(number);
  return ch != nullptr && ch->device == kFileSystem && !ch->char_device;
}

Text dos_path_of(const Text& name) {
  if (name.empty() || named_device_of(name) != kFileSystem) return Text();
  try {
    return normalize_path(name);
  } catch (const RunTimeError&) {
    return Text();
  }
}

uint64_t output_bytes(int16_t number) {
  if (number < 1 || number > kMaxFileNumber) return 0;
  uint64_t bytes = channel_state.host_bytes[number];
  const Channel* ch = find_channel(number);
  if (ch == nullptr || ch->mode == ChannelMode::Input) return bytes;
  if (channel_state.held_back.channel == ch) bytes += channel_state.held_back.size;
  return bytes + ch->position;
}

int16_t refused_channel() { return channel_state.refused; }

void forget_refused_channel() { channel_state.refused = 0; }

}  // namespace vexa
