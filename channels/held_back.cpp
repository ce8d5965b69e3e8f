#include <cstring>
#include <memory>
#include <new>

#include "channels/held_back_internal.h"
#include "console/console.h"

namespace vexa {
namespace {

HeldBack& held = channel_state.held_back;

// Zero pages until written: a run whose output is a block or two touches
// one or two of them and maps nothing for the rest, nor unmaps it at its
// end.
alignas(64) uint8_t held_storage[kHeldBackSize + kBufferSlack];

// A disk file open for Output or Append, while no other channel is open for
// writing; pipes, FIFOs and devices get every block as it fills.
bool may_hold(const Channel& ch) {
  bool disk_file = ch.device == kFileSystem && !ch.char_device;
  bool writes = ch.mode == ChannelMode::Output || ch.mode == ChannelMode::Append;
  return held.enabled && disk_file && writes && ch.buffer_size >= kChannelBufferSize &&
         is_only_writing_channel(ch);
}

// The cut that a new file's first write makes, as that write would have
// made it: at the first block's call site, before any byte. A cut that
// fails leaves the first block waiting in the buffer, as it was then.
void cut_before_first_block(Channel& ch, const uint8_t* bytes) {
  if (!ch.truncate_pending) return;
  note_call_site(held.blocks[0].site);
  ch.truncate_pending = false;
  try {
    IoResult r = platform().write(ch.handle, nullptr, 0);
    if (r.error != kDosOk) raise_refusal(ch);
  } catch (...) {
    std::memcpy(ch.buffer.get(), bytes, held.blocks[0].end);
    ch.position = held.blocks[0].end;
    throw;
  }
}

// The blocks written one by one, as they would have been, from the first
// byte the large write did not get in (`done`). A block that got part of
// its bytes in has the rest written; the two come to its one write, which
// took that part whatever the rest met. Raises where a block's write fails.
void write_blocks_from(Channel& ch, const uint8_t* bytes, uint32_t count, uint32_t done) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t end = held.blocks[i].end;
    if (done < end) {
      note_call_site(held.blocks[i].site);
      uint32_t part = done > start ? done - start : 0;
      IoResult r = platform().write(ch.handle, bytes + start + part, end - start - part);
      if (r.error == kDosOk) channel_state.host_bytes[ch.number] += r.count;
      if (part > 0) r = IoResult{r.error == kDosOk ? part + r.count : part, kDosOk};
      settle_write(ch, r, end - start);
    }
    start = end;
  }
}

// The held bytes, taken on first use, with the slack of the line copy's
// moves after them (a window's bytes). From then on the console writes out
// what is held before it shows anything.
void take_held_bytes() {
  if (held.bytes == nullptr) {
    held.bytes = held_storage;
    set_held_output_writer(write_held_back);
  }
}

void hold(Channel& ch, uint32_t size, CallSite site) {
  held.size += size;
  held.blocks[held.block_count++] = HeldBlock{held.size, site};
  held.channel = &ch;
}

// Full once the channel's next block could not be held.
void write_if_full(const Channel& ch) {
  if (held.size + ch.buffer_size > kHeldBackSize || held.block_count == kMaxHeldBlocks)
    write_held_back();
}

}  // namespace

void set_output_held_back(bool on) {
  write_held_back();
  held.enabled = on;
}

bool hold_back_block(Channel& ch) {
  uint32_t size = ch.position;
  if (size == 0) return false;
  // A channel that holds blocks back may hold more: whatever would end
  // that (an open, a close, another channel's write) writes them out first.
  if (held.channel != &ch) {
    if (!may_hold(ch)) return false;
    write_held_back();
  } else if (held.size + size > kHeldBackSize) {
    write_held_back();
  }
  take_held_bytes();
  std::memcpy(held.bytes + held.size, ch.buffer.get(), size);
  hold(ch, size, last_call_site());
  ch.position = 0;
  write_if_full(ch);
  return true;
}

bool open_held_window(Channel& ch, HeldWindow& window) {
  // Another channel holding back would have its blocks written out first.
  bool holding = held.channel == &ch || (held.channel == nullptr && may_hold(ch));
  if (!holding || ch.buffer_size != kChannelBufferSize) return false;
  take_held_bytes();
  window.bytes = held.bytes + held.size;
  window.room = kHeldBackSize - held.size;
  std::memcpy(window.bytes, ch.buffer.get(), ch.position);
  return true;
}

void close_held_window(Channel& ch, size_t size, CallSite site, CallSite marked_site,
                       const uint64_t marked[kWindowMarkWords]) {
  // The channel's position is still the size the window opened with; lines
  // put after it leave the column at 0, as print_line does.
  if (size != ch.position) ch.column = 0;
  const uint8_t* bytes = held.bytes + held.size;
  // A full block is written out when the byte after it is put.
  const size_t blocks = size > 0 ? (size - 1) / kChannelBufferSize : 0;
  for (size_t i = 0; i < blocks; ++i) {
    bool is_marked = marked[i / 64] >> (i % 64) & 1;
    hold(ch, kChannelBufferSize, is_marked ? marked_site : site);
  }
  const size_t rest = size - blocks * kChannelBufferSize;
  std::memcpy(ch.buffer.get(), bytes + blocks * kChannelBufferSize, rest);
  ch.position = static_cast<uint32_t>(rest);
  if (blocks > 0) write_if_full(ch);  // never, with no more than its room put
}

bool holds_back(const Channel& ch) { return held.channel == &ch; }

void write_held_back() {
  if (held.channel == nullptr) return;
  Channel& ch = *held.channel;
  const uint8_t* bytes = held.bytes;
  uint32_t size = held.size;
  uint32_t count = held.block_count;
  // Handed over whatever becomes of it; nothing is held while it is written.
  clear_held_back(held);
  CallSite resume = last_call_site();

  cut_before_first_block(ch, bytes);
  // A failure that the system reports from inside the write names the
  // first block; the channel's waiting bytes would never have been put.
  note_call_site(held.blocks[0].site);
  IoResult r;
  try {
    r = platform().write(ch.handle, bytes, size);
  } catch (...) {
    ch.position = 0;
    throw;
  }
  if (r.error == kDosOk) channel_state.host_bytes[ch.number] += r.count;
  if (r.error != kDosOk || r.count < size) {
    uint32_t waiting = ch.position;
    ch.position = 0;  // put after the failing block: never put, if one fails
    write_blocks_from(ch, bytes, count, r.error == kDosOk ? r.count : 0);
    ch.position = waiting;
  }
  note_call_site(resume);
}

void flush_channel(Channel& ch) {
  if (hold_back_block(ch)) return;
  write_held_back();  // what the channel held goes first
  if (ch.truncate_pending) {
    ch.truncate_pending = false;
    // Nothing has been written yet, so this cuts the file to nothing.
    IoResult r = platform().write(ch.handle, nullptr, 0);
    if (r.error != kDosOk) raise_refusal(ch);
  }
  write_output_buffer(ch);
}

}  // namespace vexa
