// Channels and field input: the system's files.
//
// A channel is an open file or named device on a file number 1..255.
// open_channel makes one, close_channel and close_all_channels end it,
// at_end tells whether an input channel has data left, and read_field and
// read_int16_field take the next field by fixed rules: a field ends at a
// line end (CR, with an LF after it used up), leading and trailing spaces
// are not part of it, an LF alone never ends a field, and 1Ah ends the data
// of a file. Under a channel's field rule a field also ends at a comma, and
// quotes protect commas and spaces; or it is the whole line, commas and
// quotes included; and an LF alone may end a line too (set_field_rule).
//
// Every failure raises a RunTimeError (supervision/failure.h); nothing here
// returns an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "supervision/failure.h"

namespace vexa {

// A text is a byte string of 0 to 32,767 bytes.
using Text = std::string;
constexpr size_t kMaxTextLength = 32767;

enum class ChannelMode : uint8_t {
  Input = 1,
  Output = 2,
  Record = 4,
  Append = 8,
  Bytes = 32,
};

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
// Bytes allocated after a channel buffer, beyond its stop byte: room for the
// fixed-size loads and stores of the line copy (print.h), which look at a
// few bytes past a short field and may store a few past a short line.
constexpr size_t kBufferSlack = 32;

// Letters a to z in upper case; every other byte as it is. Names and number
// text compare letters so; bytes from 80h up are never changed.
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool is_printer_device(int8_t device) { return device <= kLpt1 && device >= kLpt3; }

// Which bytes divide a channel's data into fields. Where commas separate
// (the batch file, the console's answer), a comma ends a field and a quote
// at its start makes it run to the next quote; otherwise (a drawing) a field
// is the whole line, and both are bytes like any other. Where an LF alone
// ends a line (files with LF line ends), an LF outside quotes ends the field
// as a CR does, and CR LF and LF CR are each one line end; otherwise an LF
// never ends a field. The bytes dropped and 1Ah are the same under every
// rule.
struct FieldRule {
  bool commas_separate = true;
  bool lone_lf_ends_line = false;
};
constexpr FieldRule kCommaFields{true, false};
constexpr FieldRule kWholeLines{false, false};

// A rule with the choice of LF made.
constexpr FieldRule with_lone_lf(FieldRule rule, bool lone_lf_ends_line) {
  rule.lone_lf_ends_line = lone_lf_ends_line;
  return rule;
}

struct PlainLine;  // textio/plain_line.h

struct Channel {
  int16_t number = 0;
  ChannelMode mode = ChannelMode::Input;
  Handle handle = -1;
  int8_t device = kFileSystem;
  uint8_t line_width = 255;    // 255: no limit
  bool char_device = false;    // the OS reports the handle as a character device
  bool data_pending = true;    // cleared for good at the end of the data
  bool truncate_pending = false;
  bool printer_raw = false;    // an LPT name with BIN after its colon
  // Set by open_channel: a disk file open for printing, with no line width,
  // so that a printed line simply goes into its buffer; a disk file open for
  // Input, whose fields may be found whole in its buffer.
  bool takes_lines = false;
  bool gives_fields = false;
  FieldRule rule = kCommaFields;  // Input: how its bytes divide into fields
  const PlainLine* plain = nullptr;  // the quick paths' tables of the rule
  uint16_t buffer_size = kChannelBufferSize;
  uint16_t count = 0;          // Input: valid bytes in the buffer
  uint16_t position = 0;       // Input: next byte; Output: bytes waiting
  uint8_t column = 0;
  std::unique_ptr<uint8_t[]> buffer;  // buffer_size bytes, and a NUL after the valid input bytes
  Text path;                   // normalize_path's result, file-system only
  Text name;                   // the name as open_channel was given it
  // Input: an LF not right after a CR has been read (a file with LF line
  // ends, read without the rule that lets an LF end a line).
  bool met_lone_lf = false;
  // The host file of a file-system channel that is no character device, so
  // that an output never reaches an open file by another name.
  bool has_identity = false;
  FileIdentity identity{};
};

// The operations the program calls. The file numbers are 16-bit values; a
// record length of -1 means none is given.
void open_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode,
                  CallSite site = CallSite::here());
void close_channel(std::initializer_list<int16_t> numbers, CallSite site = CallSite::here());
void close_all_channels();
int16_t at_end(int16_t number, CallSite site = CallSite::here());  // -1 true, 0 false
// The next field as a text, into `field` (its storage is reused).
void read_field(int16_t number, Text& field, CallSite site = CallSite::here());
// The next field as read_field takes it, without copying it out: a view of
// the bytes in the channel buffer, or of a text kept here when the field is
// not a plain run of the buffer. The view is valid until the next operation
// on any channel (a read may refill the buffer, a field read reuses the text).
std::string_view read_field_view(int16_t number, CallSite site = CallSite::here());
int16_t read_int16_field(int16_t number, CallSite site = CallSite::here());
// The field rule of an open channel from now on (a new one has kCommaFields);
// raises 52 "Bad file name or number" when no channel is open on `number`.
void set_field_rule(int16_t number, FieldRule rule, CallSite site = CallSite::here());

// The open channel on a number, or nullptr.
Channel* find_channel(int16_t number);
// The first channel of the list of open channels, or nullptr.
Channel* first_channel();
// Whether no channel but this one is open for anything other than Input.
bool is_only_writing_channel(const Channel& channel);

// The full path of a name: drive letter, colon, directory and 8.3 name, in
// upper case; raises 64 "Bad file name" or 68 "Device unavailable".
Text normalize_path(const Text& name);
// The same path with the letters in the case they were written: what the
// platform is given, so that a new file takes the user's case.
Text normalize_path_keeping_case(const Text& name);

// The bytes the field rules name: the line end, the quote, and 1Ah, which
// ends the data of a file.
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
constexpr uint8_t kQuote = 0x22;
constexpr uint8_t kCtrlZ = 0x1A;

// The buffered reader. next_byte returns a byte 0..255 or kEndOfData.
constexpr int kEndOfData = -1;
int next_byte(Channel& channel);
void unread_byte(Channel& channel);

// The error of a read, write or close that the system refused: 57 on a
// device, 70 for a sharing or lock violation, 75 otherwise.
[[noreturn]] void raise_refusal(const Channel& channel);

// Writes out the output buffer, cutting the file first when truncate_pending.
void flush_channel(Channel& channel);
// Ends one channel as close_channel does: flush, close the handle, remove.
// A channel whose close fails is removed all the same, before the failure
// goes on.
void close_one_channel(Channel& channel);
// Removes a channel from the list without writing anything (after a short
// write); the handle is closed, and a failure of that close is not raised
// but left for the end of the run to report (defer_failure).
void discard_channel(Channel& channel);

// Field scanning. The raw field is the sequence of bytes the scan stores.
enum class FieldKind : uint8_t { Text, Number };
void scan_field(Channel& channel, FieldKind kind, Text& raw);

// The value of a text item from raw bytes; returns the offset where it ended.
// Blanks at its start and spaces at its end are not part of it; where commas
// separate, it ends at a comma, and a quote at its start makes it the bytes
// up to the next quote.
size_t extract_text(const uint8_t* bytes, size_t size, Text& value, FieldRule rule = kCommaFields);
// A 16-bit integer from number text; returns the offset where it ended.
// Raises 6 "Overflow" or 13 "Type mismatch".
size_t parse_number(const uint8_t* bytes, size_t size, int16_t& value);

}  // namespace vexa
