// The channel record and the table of open channels: the making and the
// removal of a channel, and the write of its output buffer with what comes
// of it. Internal to channels/ (and its tests); the program goes through
// channels.h, print.h and line_copy.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "channels/channels.h"
#include "platform/platform.h"
#include "text/bytes.h"

namespace vexa {

// Device numbers of the named devices, in the order of their table.
enum DeviceNumber : int8_t {
  kFileSystem = 0,
  kKeyboard = -1,  // "KYBD:"
  kScreen = -2,    // "SCRN:"
  kConsole = -3,   // "CONS:"
  kCom1 = -4,
  kCom2 = -5,
  kLpt1 = -6,
  kLpt2 = -7,
  kLpt3 = -8,
  kPipe = -9,
};

constexpr uint16_t kChannelBufferSize = 512;
// The buffer of a disk file read as Input: a file's fields come to the same
// whatever the size of the reads that bring its bytes, so the reader takes
// them in large blocks, which the quick paths then run over without a stop.
constexpr uint32_t kInputBlockSize = 64 * 1024;
// Bytes allocated after a channel buffer, beyond its stop byte: room for the
// fixed-size loads and stores of the line copy (line_copy.h), which look at a
// few bytes past a short field and may store a few past a short line.
constexpr size_t kBufferSlack = 32;

inline bool is_printer_device(int8_t device) { return device <= kLpt1 && device >= kLpt3; }

constexpr int16_t kMaxFileNumber = 255;
constexpr uint8_t kNoLineWidth = 255;

struct PlainLine;  // channels/plain_line_internal.h

// Where an input channel's reader stands in its data, for the notes beside
// the screen (channels/channel_facts.h): the buffers read so far and, where
// its lines are counted, the line ends before the buffer and before the
// byte up to which they have been counted in it.
struct ReadPlace {
  uint32_t buffers = 0;
  bool counts_lines = false;
  bool buffer_ends_with_cr = false;  // a CR whose LF, if any, is in the next buffer
  uint64_t lines_before_buffer = 0;
  uint32_t counted_to = 0;
  uint64_t lines_counted = 0;  // in the buffer, before counted_to
};

struct Channel {
  int16_t number = 0;
  ChannelMode mode = ChannelMode::Input;
  Handle handle = -1;
  int8_t device = kFileSystem;
  uint8_t line_width = kNoLineWidth;
  bool char_device = false;  // the OS reports the handle as a character device
  bool data_pending = true;  // cleared for good at the end of the data
  bool truncate_pending = false;
  bool printer_raw = false;  // an LPT name with BIN after its colon
  // Set as the channel is opened: a disk file open for printing, with no
  // line width, so that a printed line simply goes into its buffer; a disk
  // file open for Input, whose fields may be found whole in its buffer.
  bool prints_into_buffer = false;
  bool fields_in_buffer = false;
  FieldRule rule = kCommaFields;           // Input: how its bytes divide into fields
  const PlainLine* rule_tables = nullptr;  // the quick paths' tables of the rule
  uint32_t buffer_size = kChannelBufferSize;
  uint32_t count = 0;     // Input: valid bytes in the buffer
  uint32_t position = 0;  // Input: next byte; Output: bytes waiting
  uint8_t column = 0;
  std::unique_ptr<uint8_t[]> buffer;  // buffer_size bytes, and a NUL after the valid input bytes
  Text path;                          // normalize_path's result, file-system only
  Text name;                          // the name as open_channel was given it
  // Input: an LF not right after a CR has been read (a file with LF line
  // ends, read without the rule that lets an LF end a line).
  bool met_lone_lf = false;
  // Input: the last number read ran over such an LF into bytes that would
  // have been a field's value had the LF ended the line.
  bool number_ran_over_lf = false;
  ReadPlace place;  // Input
  // Input: read as CR LF lines until the first lone LF, which puts the
  // rule's lone_lf_ends_line in force from there on (set_field_rule).
  bool lone_lf_when_met = false;
  // Input: the failure of a close that came while held-back output went
  // out and failed (see close_one_channel), raised when it is closed again.
  uint8_t close_failure = 0;
  // The host file of a file-system channel that is no character device, so
  // that an output never reaches an open file by another name. A file the
  // channel's open made is asked for it only when another open compares.
  bool has_identity = false;
  bool identity_pending = false;
  FileIdentity identity{};
  // Input: the last field that was not a plain run of the buffer, or the
  // last number, as the scan stored it, and the text's value; kept so that
  // their storage is reused.
  Text scanned_field;
  Text field_value;
};

// Output held back (held_back_internal.h): a disk file's blocks waiting to
// go out together, each with the call site its own write would have
// reported. 256 KiB a write: fewer and larger writes cost the system less.
constexpr size_t kHeldBackSize = 256 * 1024;
constexpr uint32_t kMaxHeldBlocks = kHeldBackSize / kChannelBufferSize;
// A held window marks its blocks a bit each (held_back_internal.h).
constexpr uint32_t kWindowMarkWords = kMaxHeldBlocks / 64;
static_assert(kMaxHeldBlocks % 64 == 0, "a window's marks fill their words");
struct HeldBlock {
  uint32_t end;  // where the block ends in the held bytes
  CallSite site;
};
struct HeldBack {
  bool enabled = true;
  Channel* channel = nullptr;  // the one channel holding back, or nullptr
  // kHeldBackSize and kBufferSlack: storage of the program's own
  // (held_back.cpp), pointed to from its first use.
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint32_t block_count = 0;
  HeldBlock blocks[kMaxHeldBlocks];
};

struct SpareInput {
  std::unique_ptr<uint8_t[]> block;  // nullptr when none is kept
  Text scanned_field;
  Text field_value;
};

// The records of channels gone and their buffers of the common size, kept
// for the next opens: a run opens and closes the same few channels again
// and again. A kept one is marked unusable for AddressSanitizer until it is
// taken, so that a use of a channel after its removal is still found; the
// deleters clear the mark before they free it.
constexpr size_t kSpareChannels = 2;
struct SpareRecordDelete {
  void operator()(Channel* record) const;
};
struct SpareBufferDelete {
  void operator()(uint8_t* buffer) const;
};
struct SpareChannels {
  std::unique_ptr<Channel, SpareRecordDelete> records[kSpareChannels];
  // kChannelBufferSize bytes and the slack each.
  std::unique_ptr<uint8_t[], SpareBufferDelete> buffers[kSpareChannels];
};

// How the line copy finds the lines of a block (block_copy.cpp): the best
// way the processor has, or one chosen by a test that compares them; Off,
// the copy takes no blocks (nor does it replace fields itself).
enum class BlockScan : uint8_t { Best, Avx512, Avx2, Sse2, Bytewise, Off };

// A handle that a caller opened itself, for the next open of its name
// (host_channels.h).
struct HandedHandle {
  Text name;
  ChannelMode mode = ChannelMode::Input;
  Handle handle = -1;
};

// The state of the channels: the open ones in the order they were opened,
// the same by number, the target of the print statement under way (nullptr
// for the console, an open channel otherwise), the column of each printer,
// which outlives its channels, and the names taken as host paths or not.
struct ChannelState {
  std::vector<std::unique_ptr<Channel>> open;
  Channel* by_number[kMaxFileNumber + 1] = {};
  Channel* print_target = nullptr;
  int printer_columns[kLpt1 - kLpt3 + 1] = {};
  HeldBack held_back;
  // What the last disk file read as Input that was closed leaves for the
  // next such open: its large buffer and the storage of its scratch texts.
  // One at most, so that the channels never hold more memory than they did
  // while that file was open.
  SpareInput spare_input;
  SpareChannels spare_channels;
  BlockScan block_scan = BlockScan::Best;
  // The bytes the host has taken for the file on each number since its
  // channel was opened, kept after the channel is gone; and the number of
  // the channel whose read, write or close the system refused last.
  uint64_t host_bytes[kMaxFileNumber + 1] = {};
  int16_t refused = 0;
  bool host_names = false;
  HandedHandle handed[2];  // an input and an output at most
};
extern ChannelState channel_state;
// Forgets every channel without writing or closing anything: a fresh state
// for a test, whose platform double may be gone with the handles.
void reset_channels();

// The making of a channel, for the opens of files and of named devices:
// the checks after the name's (a free file number, and a record length that
// is not given (-1) or 1 to 32767); a new channel record with its buffer;
// the channel taken into the table of open channels.
void require_free_number(int16_t number, int16_t record_length);
std::unique_ptr<Channel> new_channel(int16_t number, ChannelMode mode, uint32_t buffer_size);
void add_channel(std::unique_ptr<Channel> channel);
// Keeps a buffer of kChannelBufferSize bytes (and the slack) that its
// channel no longer uses for a later channel, or frees it.
void give_back_buffer(std::unique_ptr<uint8_t[]> buffer);
// A read is to replace the buffer of input, whose bytes are all taken; a
// new buffer has come: the channel's place in its data.
void leaving_buffer(Channel& channel);
void took_buffer(Channel& channel);

// The open channel on a number, or nullptr; inline, as every field asks
// it.
inline Channel* find_channel(int16_t number) {
  if (number < 1 || number > kMaxFileNumber) return nullptr;
  return channel_state.by_number[number];
}
// The first channel of the list of open channels, or nullptr.
Channel* first_channel();
// Whether no channel but this one is open for anything other than Input.
bool is_only_writing_channel(const Channel& channel);

// Whether a mode writes to its file.
inline bool writes_to(ChannelMode mode) {
  return mode == ChannelMode::Output || mode == ChannelMode::Append;
}

// Files and printers hold a handle of their own; the other devices have
// none to close (CONS: borrows standard output's).
inline bool owns_handle(const Channel& ch) {
  return ch.device == kFileSystem || is_printer_device(ch.device);
}

// Nothing held back any more; the held bytes stay for what comes next.
inline void clear_held_back(HeldBack& held) {
  held.channel = nullptr;
  held.size = 0;
  held.block_count = 0;
}

// Whether a channel is in the list of open channels.
bool is_listed(const Channel* channel);
// Takes a channel out of the table, with what it holds back; nothing is
// written or closed.
void remove_channel(Channel* channel);

// The error of a read, write or close that the system refused: 57 on a
// device, 70 for a sharing or lock violation, 75 otherwise.
[[noreturn]] void raise_refusal(const Channel& channel);
// Whether an extended error tells of another run's hold on the file.
bool sharing_or_lock_violation(uint16_t ext);
// The error of a file access the system denied: 70 for a sharing or lock
// violation, 75 otherwise.
[[noreturn]] void raise_access_denied();
// Closes the handle of a channel that is being given up, while the failure
// that gave it up may be unwinding: a close that fails here, refused or
// raised by the device-error handler, cannot be raised, and is left for the
// end of the run to report after that failure.
void close_while_giving_up(const Channel& channel);

// Removes a channel from the list without writing anything (after a short
// write); the handle is closed, and a failure of that close is not raised
// but left for the end of the run to report (defer_failure).
void discard_channel(Channel& channel);

// Writes out the output buffer of a file-system channel: the waiting bytes
// in one write. A refusal or a short write raises its error; a short write
// discards the channel first.
void write_output_buffer(Channel& channel);
// The outcome of one write of `size` bytes of a channel's output, as
// write_output_buffer takes it: raises for a refusal or a short count.
void settle_write(Channel& channel, IoResult result, uint32_t size);

}  // namespace vexa
