#include <cstring>
#include <memory>
#include <new>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "channels/held_back.h"
#include "channels/host_channels_internal.h"
#include "channels/named_devices_internal.h"
#include "channels/normalize_path_internal.h"
#include "platform/host_paths.h"

namespace vexa {

namespace {

// The record length of a Record channel when none is given.
constexpr uint16_t kRecordLength = 128;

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

// A host path as it was written: the handle handed over for it, or the
// file it names, made for Output when missing.
Handle open_host_handle(const Text& name, ChannelMode mode) {
  Handle handed = take_handed_handle(name, mode);
  if (handed >= 0) return handed;
  OpenResult r = open_host_path(name, access_for(mode));
  if (r.error != kDosOk) raise_open_error(mode, r.error);
  return r.handle;
}

// A disk file read as Input gets the large buffer in place of the 512
// bytes, and the storage of the scratch texts, that a closed input left,
// if any; where no buffer is left and that much memory is not to be had,
// it keeps the small one.
void take_input_blocks(Channel& ch) {
  SpareInput& spare = channel_state.spare_input;
  std::unique_ptr<uint8_t[]> block = std::move(spare.block);
  if (block) {
    ch.scanned_field = std::move(spare.scanned_field);
    ch.field_value = std::move(spare.field_value);
    ch.scanned_field.clear();
    ch.field_value.clear();
  } else {
    block.reset(new (std::nothrow) uint8_t[kInputBlockSize + kBufferSlack]);
    if (!block) return;
  }
  // Not cleared: the reads fill what is looked at. The NUL after the valid
  // bytes, none yet, is set here and at each read; the slack is cleared for
  // the fixed-size looks that reach into it.
  block[0] = 0;
  std::memset(block.get() + kInputBlockSize, 0, kBufferSlack);
  if (ch.buffer_size == kChannelBufferSize) give_back_buffer(std::move(ch.buffer));
  ch.buffer = std::move(block);
  ch.buffer_size = kInputBlockSize;
}

void open_file_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode) {
  Text path;
  Text host_path;
  if (host_names()) {
    // Standard input and output are no path that another name could equal.
    if (name != "-") path = name;
  } else {
    normalize_both(name, path, host_path);
  }
  require_free_number(number, record_length);

  if (writes_to(mode) && !path.empty()) {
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
  ch->handle = host_names() ? open_host_handle(name, mode) : open_handle(host_path, mode);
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
    // A device named by its host path is a file like any other: it has no
    // raw mode to be put in.
    if (!host_names() && p.set_raw_mode(ch->handle) != kDosOk) {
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

}  // namespace

void open_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode,
                  CallSite site) {
  note_call_site(site);
  write_held_back();  // a new file, or a file read, shows what came before
  if (name.empty()) raise_error(kBadFileNameOrNumber);
  int8_t device = host_names() ? int8_t{kFileSystem} : named_device_of(name);
  if (device != kFileSystem) {
    open_device_channel(name, device, number, record_length, mode);
  } else {
    open_file_channel(name, number, record_length, mode);
  }
  find_channel(number)->name = name;  // for the notes at the end of a run
}

}  // namespace vexa
