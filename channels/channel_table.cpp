/*
 * Keeps the open channels, their owning list, an index by number, and spare records and buffers
 * for reuse, all in the one channel_state. An open goes through require_free_number and
 * new_channel, then add_channel, which reads the device and line width and so needs them set
 * first. remove_channel takes a channel out and neither writes nor closes, so waiting bytes and
 * the handle must be dealt with before it. Failed writes and closes end in raise_refusal, or in
 * settle_write when the host took too few bytes.
 */
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/plain_line_internal.h"
#include "errors/failure.h"
#include "platform/platform.h"

namespace vexa {

ChannelState channel_state;

// The list owns its channels, so each Channel pointer taken earlier dangles afterwards.
void reset_channels() { channel_state = ChannelState{}; }

namespace {

bool prints_lines_into_buffer(const Channel& ch) {
  bool prints = ch.mode == ChannelMode::Output || ch.mode == ChannelMode::Append ||
                ch.mode == ChannelMode::Record;
  return prints && ch.device == kFileSystem && !ch.char_device && ch.line_width == kNoLineWidth;
}

// A spare of `size` bytes, marked usable again, or nullptr when none is kept.
template <typename Kept>
auto* take_spare(Kept (&kept)[kSpareChannels], size_t size) {
  for (Kept& k : kept) {
    if (k) {
      ASAN_UNPOISON_MEMORY_REGION(k.get(), size);
      return k.release();
    }
  }
  // The cast gives this return the same type as release() above, which the deduced return type
  // needs.
  return static_cast<typename Kept::pointer>(nullptr);
}

// Keeps a spare where there is room, marked unusable; frees it otherwise.
template <typename Kept>
void keep_spare(Kept (&kept)[kSpareChannels], typename Kept::pointer spare, size_t size) {
  if (spare == nullptr) return;
  for (Kept& k : kept) {
    if (!k) {
      // A kept spare stays poisoned until take_spare or its deleter lifts that, so a stale pointer
      // into it is reported in an ASan build.
      ASAN_POISON_MEMORY_REGION(spare, size);
      k.reset(spare);
      return;
    }
  }
  Kept gone(spare);  // its deleter frees it
}

std::vector<std::unique_ptr<Channel>>::iterator listed(const Channel* ch) {
  return std::find_if(channel_state.open.begin(), channel_state.open.end(),
                      [ch](const std::unique_ptr<Channel>& p) { return p.get() == ch; });
}

}  // namespace

// The checks run in this order, so a bad number wins over an open one, and that over a bad length.
// A length of -1 passes; 0 and -2 raise.
void require_free_number(int16_t number, int16_t record_length) {
  if (number < 1 || number > kMaxFileNumber) raise_error(kBadFileNameOrNumber);  // -1 is reserved
  if (find_channel(number) != nullptr) raise_error(kFileAlreadyOpen);
  if (record_length == 0 || record_length < -1) raise_error(kIllegalFunctionCall);
}

std::unique_ptr<Channel> new_channel(int16_t number, ChannelMode mode, uint32_t buffer_size) {
  SpareChannels& spare = channel_state.spare_channels;
  std::unique_ptr<Channel> ch(take_spare(spare.records, sizeof(Channel)));
  // A spare record still has the fields of its last channel.
  if (ch) {
    *ch = Channel{};
  } else {
    ch.reset(new (std::nothrow) Channel);
    if (!ch) raise_error(kOutOfMemory);
  }
  // More than the buffer holds: the stop byte of an input channel (see
  // next_byte), and the slack of the line copy.
  const size_t room = buffer_size + kBufferSlack;
  if (buffer_size == kChannelBufferSize) ch->buffer.reset(take_spare(spare.buffers, room));
  if (ch->buffer) {
    // A reused buffer starts as zeroed as a newly allocated one.
    std::memset(ch->buffer.get(), 0, room);
  } else {
    ch->buffer.reset(new (std::nothrow) uint8_t[room]());
    if (!ch->buffer) raise_error(kOutOfMemory);
  }
  ch->number = number;
  ch->mode = mode;
  ch->buffer_size = buffer_size;
  ch->rule_tables = &plain_line(ch->rule);
  return ch;
}

void add_channel(std::unique_ptr<Channel> ch) {
  ch->prints_into_buffer = prints_lines_into_buffer(*ch);
  ch->fields_in_buffer =
      ch->mode == ChannelMode::Input && ch->device == kFileSystem && !ch->char_device;
  // The raw pointer is taken before the move below empties ch.
  channel_state.by_number[ch->number] = ch.get();
  // The count restarts here and not in remove_channel, so output_bytes can still tell it after a
  // close.
  channel_state.host_bytes[ch->number] = 0;
  channel_state.open.push_back(std::move(ch));
}

Channel* first_channel() {
  // Channels are appended and erased in place, so the front one has been open longest.
  return channel_state.open.empty() ? nullptr : channel_state.open.front().get();
}

bool is_only_writing_channel(const Channel& ch) {
  for (const auto& other : channel_state.open) {
    // Record and Bytes channels count as writing too.
    if (other.get() != &ch && other->mode != ChannelMode::Input) return false;
  }
  return true;
}

bool number_ran_over_lone_lf(int16_t number) {
  const Channel* ch = find_channel(number);
  return ch != nullptr && ch->number_ran_over_lf;
}

std::vector<Text> inputs_with_lone_lf() {
  std::vector<Text> names;
  for (int16_t number = 1; number <= kMaxFileNumber; ++number) {
    const Channel* ch = find_channel(number);
    if (ch != nullptr && ch->mode == ChannelMode::Input && ch->met_lone_lf)
      names.push_back(ch->name);
  }
  return names;
}

// Compares addresses only; nothing is read through ch.
bool is_listed(const Channel* ch) { return listed(ch) != channel_state.open.end(); }

void remove_channel(Channel* ch) {
  auto it = listed(ch);
  if (it == channel_state.open.end()) return;
  if (channel_state.held_back.channel == ch) clear_held_back(channel_state.held_back);
  channel_state.by_number[ch->number] = nullptr;
  if (channel_state.print_target == ch) channel_state.print_target = nullptr;
  SpareInput& spare = channel_state.spare_input;
  // One set of input storage is kept for reuse; a second is freed with its channel.
  if (ch->buffer_size == kInputBlockSize && !spare.block) {
    spare.block = std::move(ch->buffer);
    spare.scanned_field = std::move(ch->scanned_field);
    spare.field_value = std::move(ch->field_value);
  }
  // Taken out of the list first, so that erase does not destroy the record.
  std::unique_ptr<Channel> gone = std::move(*it);
  channel_state.open.erase(it);
  if (gone->buffer_size == kChannelBufferSize) give_back_buffer(std::move(gone->buffer));
  // A kept record is not destroyed, so its buffer would otherwise stay allocated until the
  // record's next use.
  gone->buffer.reset();
  keep_spare(channel_state.spare_channels.records, gone.release(), sizeof(Channel));
}

void give_back_buffer(std::unique_ptr<uint8_t[]> buffer) {
  keep_spare(channel_state.spare_channels.buffers, buffer.release(),
             kChannelBufferSize + kBufferSlack);
}

void SpareRecordDelete::operator()(Channel* record) const {
  // The destructor reads the record, so the poison must go first.
  ASAN_UNPOISON_MEMORY_REGION(record, sizeof(Channel));
  delete record;
}

void SpareBufferDelete::operator()(uint8_t* buffer) const {
  ASAN_UNPOISON_MEMORY_REGION(buffer, kChannelBufferSize + kBufferSlack);
  delete[] buffer;
}

bool sharing_or_lock_violation(uint16_t ext) {
  return ext == kExtSharingViolation || ext == kExtLockViolation;
}

void raise_access_denied() {
  raise_error(sharing_or_lock_violation(platform().extended_error()) ? kPermissionDenied
                                                                     : kPathFileAccessError);
}

void raise_refusal(const Channel& ch) {
  // Noted before the raise, which does not return.
  channel_state.refused = ch.number;
  if (ch.char_device || ch.device != kFileSystem) raise_error(kDeviceIoError);
  raise_access_denied();
}

void close_while_giving_up(const Channel& ch) {
  if (!owns_handle(ch)) return;
  try {
    if (platform().close(ch.handle) != kDosOk) raise_refusal(ch);
  } catch (const RunTimeError& failure) {
    // Deferred, not thrown, so that discard_channel still reaches remove_channel.
    defer_failure(failure.code);
  }
}

void discard_channel(Channel& ch) {
  close_while_giving_up(ch);
  // From here on ch may be poisoned or freed, and callers must not touch it.
  remove_channel(&ch);
}

void write_output_buffer(Channel& ch) {
  uint32_t size = ch.position;
  ch.position = 0;  // the bytes are handed over, whatever becomes of them
  if (size == 0) return;
  IoResult r = platform().write(ch.handle, ch.buffer.get(), size);
  // Counted before settle_write, which may discard ch. If the host takes 200 of 512 bytes, 200 are
  // added.
  if (r.error == kDosOk) channel_state.host_bytes[ch.number] += r.count;
  settle_write(ch, r, size);
}

// A refused write leaves the channel open, while a short one discards it. Of 80 bytes, 79 taken
// pass on a console device; on a disk file they raise kDiskFull.
void settle_write(Channel& ch, IoResult r, uint32_t size) {
  if (r.error != kDosOk) raise_refusal(ch);
  if (r.count >= size) return;
  bool console_device =
      ch.char_device && r.count + 1 == size && platform().device_info(ch.handle).console_output;
  if (console_device) return;  // the console counts all but one byte as all
  // Copied because ch is gone after the discard.
  bool char_device = ch.char_device;
  discard_channel(ch);  // no longer the print target either
  raise_error(char_device ? kDeviceIoError : kDiskFull);
}

}  // namespace vexa
