#include "textio/channels.h"

#include <algorithm>
#include <new>
#include <vector>

#include "textio/channel_internals.h"
#include "textio/console_internals.h"
#include "textio/held_back.h"
#include "textio/plain_line.h"

namespace vexa {

ChannelState channel_state;

void reset_channels() { channel_state = ChannelState{}; }

namespace {

// The record length of a Record channel when none is given.
constexpr uint16_t kRecordLength = 128;

struct NamedDevice {
  char name[5];
  int8_t device;
};

constexpr NamedDevice kNamedDevices[] = {
    {"KYBD", kKeyboard}, {"SCRN", kScreen}, {"CONS", kConsole}, {"COM1", kCom1}, {"COM2", kCom2},
    {"LPT1", kLpt1},     {"LPT2", kLpt2},   {"LPT3", kLpt3},    {"PIPE", kPipe},
};

// The device a name selects: at least 5 characters, the fifth a colon, the
// first four a device name in either case; kFileSystem otherwise.
int8_t named_device_of(const Text& name) {
  if (name.size() < 5 || name[4] != ':') return kFileSystem;
  for (const NamedDevice& d : kNamedDevices) {
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && ascii_upper(name[i]) == d.name[i];
    if (same) return d.device;
  }
  return kFileSystem;
}

// What may follow "LPTn:": nothing, blanks, or BIN with blanks around it.
// Returns false for anything else; sets raw for BIN.
bool printer_options(const Text& name, bool& raw) {
  size_t i = 5;
  while (i < name.size() && name[i] == ' ') ++i;
  raw = false;
  if (i == name.size()) return true;
  if (name.size() - i < 3) return false;
  if (ascii_upper(name[i]) != 'B' || ascii_upper(name[i + 1]) != 'I' ||
      ascii_upper(name[i + 2]) != 'N')
    return false;
  i += 3;
  while (i < name.size() && name[i] == ' ') ++i;
  raw = true;
  return i == name.size();
}

std::unique_ptr<Channel> new_channel(int16_t number, ChannelMode mode, uint16_t buffer_size) {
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

void add_channel(std::unique_ptr<Channel> ch) {
  ch->takes_lines = prints_lines_into_buffer(*ch);
  ch->gives_fields =
      ch->mode == ChannelMode::Input && ch->device == kFileSystem && !ch->char_device;
  channel_state.by_number[ch->number] = ch.get();
  channel_state.open.push_back(std::move(ch));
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

[[noreturn]] void raise_access_denied() {
  uint16_t ext = platform().extended_error();
  raise_error(ext == kExtSharingViolation || ext == kExtLockViolation ? kPermissionDenied
                                                                      : kPathFileAccessError);
}

[[noreturn]] void raise_open_error(ChannelMode mode, uint16_t error) {
  if (error == kDosPathNotFound) raise_error(kPathNotFound);
  if (error == kDosAccessDenied) raise_access_denied();
  raise_error(mode == ChannelMode::Input ? kFileNotFound : kTooManyFiles);
}

[[noreturn]] void raise_create_error(uint16_t error) {
  if (error == kDosAccessDenied) {
    bool before_dos3 = platform().version().major < 3;
    if (before_dos3 || platform().extended_error() == kExtNoDirectoryEntry)
      raise_error(kTooManyFiles);
    raise_error(kPathFileAccessError);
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

// Whether a new channel's file is the file of an open channel under another
// name: another spelling that the host takes for the same entry, a hard
// link or a symbolic link. Nothing of it has been cut yet.
bool reaches_an_open_file(const Channel& ch) {
  if (!ch.has_identity) return false;
  for (const auto& other : channel_state.open) {
    if (other->has_identity && other->identity == ch.identity) return true;
  }
  return false;
}

// The checks after the name's: a free file number and a record length that
// is not given (-1) or 1 to 32767.
void require_free_number(int16_t number, int16_t record_length) {
  if (number < 1 || number > kMaxFileNumber) raise_error(kBadFileNameOrNumber);  // -1 is reserved
  if (find_channel(number) != nullptr) raise_error(kFileAlreadyOpen);
  if (record_length == 0 || record_length < -1) raise_error(kIllegalFunctionCall);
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

void open_file_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode) {
  Text path = normalize_path(name);
  Text host_path = normalize_path_keeping_case(name);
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
  if (!p.device_info(ch->handle).char_device) {
    ch->has_identity = p.file_identity(ch->handle, ch->identity);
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

bool device_accepts(int8_t device, ChannelMode mode) {
  switch (device) {
    case kKeyboard: return mode == ChannelMode::Input;
    case kScreen: return mode == ChannelMode::Output || mode == ChannelMode::Record;
    case kConsole: return mode == ChannelMode::Output;
    default:
      return is_printer_device(device) &&
             (mode == ChannelMode::Output || mode == ChannelMode::Record);
  }
}

void open_device_channel(const Text& name, int8_t device, int16_t number, int16_t record_length,
                         ChannelMode mode) {
  require_free_number(number, record_length);
  if (device == kPipe || device == kCom1 || device == kCom2) raise_error(kDeviceUnavailable);
  if (!device_accepts(device, mode)) raise_error(kBadFileMode);

  bool printer_raw = false;
  if (is_printer_device(device) && !printer_options(name, printer_raw)) raise_error(kBadFileName);
  Platform& p = platform();
  if ((device == kScreen || device == kKeyboard) && !p.has_display())
    raise_error(kDeviceUnavailable);

  Handle handle = -1;
  if (device == kConsole) handle = kStdoutHandle;
  if (is_printer_device(device)) {
    OpenResult r = p.open_printer(kLpt1 - device + 1);
    if (r.error != kDosOk) raise_error(kDeviceUnavailable);
    handle = r.handle;
  }
  std::unique_ptr<Channel> ch =
      new_channel(number, mode == ChannelMode::Record ? ChannelMode::Output : mode, 1);
  ch->device = device;
  ch->handle = handle;
  ch->printer_raw = printer_raw;
  ch->line_width = device == kScreen || is_printer_device(device) ? kConsoleWidth : kNoLineWidth;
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

bool has_met_lone_lf(int16_t number) {
  const Channel* ch = find_channel(number);
  return ch != nullptr && ch->met_lone_lf;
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

// A channel whose close fails is given up: removed from the list, its
// handle closed (unless the failing step was that close, which releases the
// handle too) without a further write.
void close_one_channel(Channel& ch) {
  // Before anything of the close: a held-back block that fails would have
  // failed before the close began.
  write_held_back();
  Platform& p = platform();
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
      if (p.close(ch.handle) != kDosOk) raise_refusal(ch);
    }
  } catch (...) {
    if (is_listed(&ch)) {  // a short write has discarded it already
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
