#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "channels/held_back_internal.h"
#include "channels/named_devices_internal.h"
#include "channels/plain_line_internal.h"

namespace vexa {

ChannelState channel_state;

void reset_channels() { channel_state = ChannelState{}; }

namespace {

// The record length of a Record channel when none is given.
constexpr uint16_t kRecordLength = 128;

bool prints_lines_into_buffer(const Channel& ch) {
  bool prints = ch.mode == ChannelMode::Output || ch.mode == ChannelMode::Append ||
                ch.mode == ChannelMode::Record;
  return prints && ch.device == kFileSystem && !ch.char_device && ch.line_width == kNoLineWidth;
}

// Files and printers hold a handle of their own; the other devices have
// none to close (CONS: borrows standard output's).
bool owns_handle(const Channel& ch) {
  return ch.device == kFileSystem || is_printer_device(ch.device);
}

std::vector<std::unique_ptr<Channel>>::iterator listed(const Channel* ch) {
  return std::find_if(channel_state.open.begin(), channel_state.open.end(),
                      [ch](const std::unique_ptr<Channel>& p) { return p.get() == ch; });
}

bool is_listed(const Channel* ch) { return listed(ch) != channel_state.open.end(); }

void remove_channel(Channel* ch) {
  auto it = listed(ch);
  if (it == channel_state.open.end()) return;
  forget_held_back(*ch);
  channel_state.by_number[ch->number] = nullptr;
  if (channel_state.print_target == ch) channel_state.print_target = nullptr;
  channel_state.open.erase(it);
}

bool sharing_or_lock_violation(uint16_t ext) {
  return ext == kExtSharingViolation || ext == kExtLockViolation;
}

[[noreturn]] void raise_access_denied() {
  raise_error(sharing_or_lock_violation(platform().extended_error()) ? kPermissionDenied
                                                                     : kPathFileAccessError);
}

[[noreturn]] void raise_open_error(ChannelMode mode, uint16_t error) {
  if (error == kDosPathNotFound) raise_error(kPathNotFound);
  if (error == kDosAccessDenied) raise_access_denied();
  raise_error(mode == ChannelMode::Input ? kFileNotFound : kTooManyFiles);
}

[[noreturn]] void raise_create_error(uint16_t error) {
  if (error == kDosAccessDenied) {
    if (platform().version().major < 3) raise_error(kTooManyFiles);
    uint16_t ext = platform().extended_error();
    if (ext == kExtNoDirectoryEntry) raise_error(kTooManyFiles);
    // A create that meets another run's lock is refused as an open that
    // meets it is: which of the two meets it is a matter of timing.
    raise_error(sharing_or_lock_violation(ext) ? kPermissionDenied : kPathFileAccessError);
  }
  raise_error(error == kDosFileNotFound ? kFileNotFound : kTooManyFiles);
}

[[noreturn]] void raise_reopen_error(uint16_t error) {
  if (error == kDosAccessDenied) raise_access_denied();
  raise_error(error == kDosFileNotFound ? kFileNotFound : kTooManyFiles);
}

// Two paths name one file when they differ at most in which separator
// stands between their components.
bool same_path(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    bool separators = (a[i] == '\\' || a[i] == '/') && (b[i] == '\\' || b[i] == '/');
    if (a[i] != b[i] && !separators) return false;
  }
  return true;
}

bool writes_to(ChannelMode mode) {
  return mode == ChannelMode::Output || mode == ChannelMode::Append;
}

void ask_identity(Channel& ch) {
  ch.identity_pending = false;
  ch.has_identity = platform().file_identity(ch.handle, ch.identity);
}

// Whether a new channel's file is the file of an open channel under another
// name: another spelling that the host takes for the same entry, a hard
// link or a symbolic link. Nothing of it has been cut yet.
bool reaches_an_open_file(const Channel& ch) {
  if (!ch.has_identity) return false;
  for (const auto& other : channel_state.open) {
    if (other->identity_pending) ask_identity(*other);
    if (other->has_identity && other->identity == ch.identity) return true;
  }
  return false;
}

Access access_for(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::Input: return Access::Read;
    case ChannelMode::Output: return Access::Write;
    default: return Access::ReadWrite;
  }
}

// Opens the file, creating it for Output when it does not exist.
Handle open_handle(const Text& host_path, ChannelMode mode) {
  Platform& p = platform();
  OpenResult r = p.open_file(host_path, access_for(mode));
  if (r.error == kDosOk) return r.handle;
  if (mode != ChannelMode::Output || r.error != kDosFileNotFound) raise_open_error(mode, r.error);
  OpenResult created = p.create_file(host_path);
  if (created.error != kDosOk) raise_create_error(created.error);
  p.close(created.handle);
  r = p.open_file(host_path, Access::Write);
  if (r.error != kDosOk) raise_reopen_error(r.error);
  return r.handle;
}

// A disk file read as Input gets the large buffer in place of the 512
// bytes; where that much memory is not to be had, it keeps the small one.
void take_input_blocks(Channel& ch) {
  // Not cleared: the reads fill what is looked at. The NUL after the valid
  // bytes, none yet, is set here and at each read; the slack is cleared for
  // the fixed-size looks that reach into it.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kInputBlockSize + kBufferSlack]);
  if (!block) return;
  block[0] = 0;
  std::memset(block.get() + kInputBlockSize, 0, kBufferSlack);
  ch.buffer = std::move(block);
  ch.buffer_size = kInputBlockSize;
}

void open_file_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode) {
  Text path;
  Text host_path;
  normalize_both(name, path, host_path);
  require_free_number(number, record_length);

  if (writes_to(mode)) {
    for (const auto& other : channel_state.open) {
      if (other->device == kFileSystem && same_path(other->path, path))
        raise_error(kFileAlreadyOpen);
    }
  }

  uint16_t buffer_size = record_length > 0             ? static_cast<uint16_t>(record_length)
                         : mode == ChannelMode::Record ? kRecordLength
                         : mode == ChannelMode::Bytes  ? 1
                                                       : kChannelBufferSize;
  std::unique_ptr<Channel> ch = new_channel(number, mode, buffer_size);
  Platform& p = platform();
  ch->handle = open_handle(host_path, mode);
  ch->path = path;
  const DeviceInfo info = p.device_info(ch->handle);
  if (!info.char_device) {
    // A file the open made is the file of no open channel.
    if (info.made_by_open) {
      ch->identity_pending = true;
    } else {
      ask_identity(*ch);
    }
    if (mode == ChannelMode::Input && record_length < 0) take_input_blocks(*ch);
    if (writes_to(mode) && reaches_an_open_file(*ch)) {
      p.close(ch->handle);
      raise_error(kFileAlreadyOpen);
    }
  } else {
    ch->char_device = true;
    if (p.set_raw_mode(ch->handle) != kDosOk) {
      p.close(ch->handle);
      raise_error(kDeviceIoError);
    }
    // A device takes its bytes one at a time.
    if (mode != ChannelMode::Record && mode != ChannelMode::Bytes) ch->buffer_size = 1;
    if (mode == ChannelMode::Append) ch->mode = ChannelMode::Output;
  }
  ch->truncate_pending = ch->mode == ChannelMode::Output && !ch->char_device;
  if (ch->mode == ChannelMode::Append) p.seek_to_end(ch->handle);
  add_channel(std::move(ch));
}

// Closes the handle of a channel that is being given up, while the failure
// that gave it up may be unwinding: a close that fails here, refused or
// raised by the device-error handler, cannot be raised, and is left for the
// end of the run to report after that failure.
void close_while_giving_up(const Channel& ch) {
  if (!owns_handle(ch)) return;
  try {
    if (platform().close(ch.handle) != kDosOk) raise_refusal(ch);
  } catch (const RunTimeError& failure) {
    defer_failure(failure.code);
  }
}

}  // namespace

void require_free_number(int16_t number, int16_t record_length) {
  if (number < 1 || number > kMaxFileNumber) raise_error(kBadFileNameOrNumber);  // -1 is reserved
  if (find_channel(number) != nullptr) raise_error(kFileAlreadyOpen);
  if (record_length == 0 || record_length < -1) raise_error(kIllegalFunctionCall);
}

std::unique_ptr<Channel> new_channel(int16_t number, ChannelMode mode, uint32_t buffer_size) {
  std::unique_ptr<Channel> ch(new (std::nothrow) Channel);
  if (!ch) raise_error(kOutOfMemory);
  // More than the buffer holds: the stop byte of an input channel (see
  // next_byte), and the slack of the line copy.
  ch->buffer.reset(new (std::nothrow) uint8_t[buffer_size + kBufferSlack]());
  if (!ch->buffer) raise_error(kOutOfMemory);
  ch->number = number;
  ch->mode = mode;
  ch->buffer_size = buffer_size;
  ch->plain = &plain_line(ch->rule);
  return ch;
}

void add_channel(std::unique_ptr<Channel> ch) {
  ch->takes_lines = prints_lines_into_buffer(*ch);
  ch->gives_fields =
      ch->mode == ChannelMode::Input && ch->device == kFileSystem && !ch->char_device;
  channel_state.by_number[ch->number] = ch.get();
  channel_state.open.push_back(std::move(ch));
}

void raise_refusal(const Channel& ch) {
  if (ch.char_device || ch.device != kFileSystem) raise_error(kDeviceIoError);
  raise_access_denied();
}

void open_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode,
                  CallSite site) {
  note_call_site(site);
  write_held_back();  // a new file, or a file read, shows what came before
  if (name.empty()) raise_error(kBadFileNameOrNumber);
  int8_t device = named_device_of(name);
  if (device != kFileSystem) {
    open_device_channel(name, device, number, record_length, mode);
  } else {
    open_file_channel(name, number, record_length, mode);
  }
  find_channel(number)->name = name;  // for the notes at the end of a run
}

Channel* find_channel(int16_t number) {
  if (number < 1 || number > kMaxFileNumber) return nullptr;
  return channel_state.by_number[number];
}

Channel* first_channel() {
  return channel_state.open.empty() ? nullptr : channel_state.open.front().get();
}

bool is_only_writing_channel(const Channel& ch) {
  for (const auto& other : channel_state.open) {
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

namespace {

// The close of a disk file read as Input shows nothing: what another
// channel holds back may wait past it, most often for that channel's own
// close, whose last block then goes out in the same write. But for a file
// that met a lone LF: the notes of a run that fails name the inputs open
// at its end, so what was held goes out before such a file's close.
bool close_shows_nothing(const Channel& ch) {
  return ch.mode == ChannelMode::Input && ch.device == kFileSystem && !ch.char_device &&
         !ch.met_lone_lf;
}

// Closes the handle of an input whose close shows nothing. Where the close
// fails, what is held back goes out first, as it would have gone before
// the close began: when that write fails, its failure is the one raised,
// and the input stays listed with its close's failure, for the end of the
// run to report when it closes the input, as it would have.
void close_input_handle(Channel& ch) {
  uint8_t refusal;
  try {
    if (platform().close(ch.handle) == kDosOk) return;
    raise_refusal(ch);
  } catch (const RunTimeError& failure) {
    refusal = failure.code;
  }
  try {
    write_held_back();
  } catch (...) {
    ch.close_failure = refusal;
    throw;
  }
  raise_error(refusal);
}

}  // namespace

// A channel whose close fails is given up: removed from the list, its
// handle closed (unless the failing step was that close, which releases the
// handle too) without a further write.
void close_one_channel(Channel& ch) {
  if (ch.close_failure != 0) {  // its handle is closed already
    const uint8_t code = ch.close_failure;
    remove_channel(&ch);
    raise_error(code);
  }
  // Before anything of the close: a held-back block that fails would have
  // failed before the close began. The channel's own blocks go out with its
  // last one.
  const bool shows_nothing = close_shows_nothing(ch);
  if (!shows_nothing && !holds_back(ch)) write_held_back();
  bool handle_closed = false;
  try {
    // The move to the file's end that a DOS close makes before the handle
    // goes changes nothing in the file, and nothing uses the position after
    // it: it is left out.
    if (ch.device == kFileSystem && writes_to(ch.mode) && !ch.char_device) {
      flush_channel(ch);
      write_held_back();
    }
    if (owns_handle(ch)) {
      handle_closed = true;
      if (shows_nothing) {
        close_input_handle(ch);
      } else if (platform().close(ch.handle) != kDosOk) {
        raise_refusal(ch);
      }
    }
  } catch (...) {
    // A short write has discarded the channel already; a failed close kept
    // for the end of the run keeps it.
    if (is_listed(&ch) && ch.close_failure == 0) {
      if (!handle_closed) close_while_giving_up(ch);
      remove_channel(&ch);
    }
    throw;
  }
  remove_channel(&ch);
}

void discard_channel(Channel& ch) {
  close_while_giving_up(ch);
  remove_channel(&ch);
}

void close_channel(std::initializer_list<int16_t> numbers, CallSite site) {
  note_call_site(site);
  if (numbers.size() == 0) {
    close_all_channels();
    return;
  }
  for (int16_t number : numbers) {
    if (Channel* ch = find_channel(number)) close_one_channel(*ch);
  }
}

void close_all_channels() {
  while (Channel* ch = first_channel()) close_one_channel(*ch);
}

}  // namespace vexa
