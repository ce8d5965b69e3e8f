// Field input: the next field of an input channel, as a text or a number.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "channels/channel_reader_internal.h"
#include "channels/channel_table_internal.h"
#include "channels/held_back.h"
#include "channels/plain_line_internal.h"
#include "text/bytes.h"
#include "text/parse_number.h"

namespace vexa {
namespace {

// What ended a field; it decides what the scan uses up after it.
enum class FieldEnd { Comma, LineEnd, Other };

// No memory for a field's text is 14 "Out of string space", where any other
// allocation that fails is 7 "Out of memory": as the field is scanned, and
// where its value is kept.
template <typename Keep>
void keep_text(Keep keep) {
  try {
    keep();
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfStringSpace);
  }
}

void store(Text& raw, const uint8_t* bytes, size_t size) {
  if (raw.size() + size > kMaxTextLength) raise_error(kIllegalFunctionCall);
  keep_text([&] { raw.append(reinterpret_cast<const char*>(bytes), size); });
}

[[gnu::always_inline]] inline void store(Text& raw, int byte) {
  if (raw.size() + 1 > kMaxTextLength) raise_error(kIllegalFunctionCall);
  // Within the storage the text has, a byte's store cannot fail.
  if (raw.size() < raw.capacity()) {
    raw.push_back(static_cast<char>(byte));
    return;
  }
  keep_text([&] { raw.push_back(static_cast<char>(byte)); });
}

// Takes the run of bytes that waits in the channel buffer, in one copy.
// Equal to storing them one at a time: none of them ends the field, is
// dropped, or ends the data (a space ends a number).
void store_plain_run(Channel& ch, Text& raw, bool text) {
  const uint8_t* bytes = ch.buffer.get();
  const size_t start = ch.position;
  const size_t end = find_run_end(*ch.rule_tables, bytes, start, !text);
  if (end > start) {
    store(raw, bytes + start, end - start);
    ch.position = static_cast<uint32_t>(end);
  }
}

// After a CR that ends a field: on a file (and PIPE:) an LF after it is
// used up too; other devices deliver line ends without one. After an LF
// that ends a field (where an LF alone ends a line), a CR after it is so.
void finish_line_end(Channel& ch, int end_byte) {
  if (ch.device != kFileSystem && ch.device != kPipe) return;
  int pair = end_byte == kCR ? kLF : kCR;
  int b = next_byte(ch);
  if (b != pair && b != kEndOfData) unread_byte(ch);
}

// The first lone LF of a file whose LF alone ends a line, read until then
// as CR LF lines.
void take_lone_lf_rule(Channel& ch) {
  ch.lone_lf_when_met = false;
  ch.rule.lone_lf_ends_line = true;
  ch.rule_tables = &plain_line(ch.rule);
}

bool ends_line(const Channel& ch, int b) {
  return b == kCR || (b == kLF && ch.rule.lone_lf_ends_line);
}

// After a closing quote, a space that ends a number, or the end of the data:
// spaces, then one line end, or one comma where commas separate.
void finish_after_value(Channel& ch) {
  int b = next_byte(ch);
  while (b == ' ') b = next_byte(ch);
  if ((b == ',' && ch.rule.commas_separate) || b == kEndOfData) return;
  if (b == kLF && ch.lone_lf_when_met) take_lone_lf_rule(ch);
  if (ends_line(ch, b)) {
    finish_line_end(ch, b);
    return;
  }
  unread_byte(ch);
}

Channel& select_input_channel(int16_t number) {
  Channel* ch = find_channel(number);
  if (ch == nullptr) raise_error(kBadFileNameOrNumber);
  if (ch->mode == ChannelMode::Input) return *ch;  // the common case, tested once
  if (ch->mode == ChannelMode::Output || ch->mode == ChannelMode::Append)
    raise_error(kInputPastEnd);
  if (ch->mode == ChannelMode::Bytes) raise_error(kBadFileMode);
  return *ch;
}

// Where a plain field of the buffer lies, from the channel's place: past
// its leading spaces, `start` to the stop byte at `stop`, and the length of
// the line end there. False where the field does not end within the
// buffer as a plain field ends, is too long for a text (the scan's to
// refuse), or, for a text, starts with an odd byte, or, for a number,
// holds a space (a space ends a number, and its finish is the scan's).
struct PlainSpan {
  size_t start;
  size_t stop;
  size_t end_length;
};
[[gnu::always_inline]] inline bool find_plain_span(const Channel& ch, bool number,
                                                   PlainSpan& span) {
  if (!ch.fields_in_buffer || !ch.data_pending) return false;
  const PlainBytes& plain = ch.rule_tables->bytes;
  const uint8_t* bytes = ch.buffer.get();
  size_t p = ch.position;
  // The NUL after the valid bytes stops both searches; ending there, the
  // field is not wholly in the buffer.
  while (bytes[p] == ' ') ++p;
  if (!number && plain.odd_first[bytes[p]]) return false;
  span.start = p;
  p = find_stop(plain, bytes, p);
  if (p == ch.count || p - span.start > kMaxTextLength) return false;
  if (number && std::memchr(bytes + span.start, ' ', p - span.start) != nullptr) return false;
  span.end_length = plain_end_length(ch.rule, bytes, p);
  span.stop = p;
  return span.end_length != 0;
}

// The common field of a file, found in the channel buffer and given as a
// view of its bytes there, without the scratch copy: a plain field
// (channels/plain_line_internal.h). Such a field's value is its bytes without the
// trailing spaces, which is what scan_field and extract_text make of it.
// Anything else (a tab at its start, or a quote where commas separate; an
// LF, NUL or 1Ah; a line end on a device; the end of the buffered bytes) is
// left to them: the channel is then untouched.
bool take_plain_field(Channel& ch, std::string_view& field) {
  PlainSpan span;
  if (!find_plain_span(ch, false, span)) return false;
  const uint8_t* bytes = ch.buffer.get();
  size_t end = span.stop;
  while (end > span.start && bytes[end - 1] == ' ') --end;
  field = std::string_view(reinterpret_cast<const char*>(bytes + span.start), end - span.start);
  ch.position = static_cast<uint32_t>(span.stop + span.end_length);
  return true;
}

// The common number of a file, found in the channel buffer: a few spaces,
// bytes that a field simply stores, with no space among them, and the end
// of a plain field. Its raw field is those bytes, as scan_field stores
// them: a number keeps a tab or a quote. Anything else is left to
// scan_field, as take_plain_field leaves it (the channel is then
// untouched).
bool take_plain_number(Channel& ch, std::string_view& raw) {
  PlainSpan span;
  if (!find_plain_span(ch, true, span)) return false;
  raw = std::string_view(reinterpret_cast<const char*>(ch.buffer.get() + span.start),
                         span.stop - span.start);
  ch.position = static_cast<uint32_t>(span.stop + span.end_length);
  return true;
}

// From its first lone LF on, a file is named by the notes of a run that
// fails while it is open. What is held back goes out before: a failure of
// that write would have ended the run before the file met it.
void note_lone_lf(Channel& ch) {
  if (ch.met_lone_lf) return;
  write_held_back();
  ch.met_lone_lf = true;
}

// In quotes, after the opening one: the bytes up to the closing quote,
// which is not stored, or to the end of the data; a NUL is dropped.
void scan_quoted(Channel& ch, Text& raw) {
  int before = -1;  // the byte before b
  for (int b = next_byte(ch); b != kEndOfData && b != kQuote; b = next_byte(ch)) {
    if (b == kLF && before != kCR) note_lone_lf(ch);
    before = b;
    if (b != 0) store(raw, b);
  }
}

// Outside quotes, from `b` on: the bytes of the field up to what ends it,
// which is returned, with its byte left in `b`. A NUL, and a CR right after
// an LF, are dropped; a text drops an LF too, a number keeps it.
FieldEnd scan_unquoted(Channel& ch, bool text, Text& raw, int& b) {
  const bool commas = ch.rule.commas_separate;
  bool after_lf = false;
  for (; b != kEndOfData; b = next_byte(ch)) {
    if (b == kCR) {
      if (!after_lf) return FieldEnd::LineEnd;
      after_lf = false;
      continue;
    }
    if (b == kLF) {
      if (ch.lone_lf_when_met) take_lone_lf_rule(ch);
      if (ch.rule.lone_lf_ends_line) return FieldEnd::LineEnd;
      note_lone_lf(ch);
      after_lf = true;
      if (text) continue;
    } else {
      after_lf = false;
      if (b == ',' && commas) return FieldEnd::Comma;
      if (b == ' ' && !text) return FieldEnd::Other;
      if (b == 0) continue;
    }
    store(raw, b);
    // A number keeps an LF, and the bytes after it are not those of a run;
    // a buffer used up holds no run (a device's, read a byte at a time).
    if (b != kLF && ch.position != ch.count) store_plain_run(ch, raw, text);
  }
  return FieldEnd::Other;
}

// The raw field is the sequence of bytes the scan stores.
enum class FieldKind : uint8_t { Text, Number };

// A lone LF (one not right after a CR) is noticed as the field is scanned.
// The quick paths stop at every LF they do not take with the CR before it,
// so noticing costs them nothing. Outside quotes an LF is never right after
// a CR: a CR there ends the field, or is dropped right after an LF.
void scan_field(Channel& ch, FieldKind kind, Text& raw) {
  raw.clear();
  int b = next_byte(ch);
  while (b == ' ') b = next_byte(ch);
  if (b == kEndOfData) raise_error(kInputPastEnd);

  const bool text = kind == FieldKind::Text;
  FieldEnd ended = FieldEnd::Other;
  if (text && ch.rule.commas_separate && b == kQuote) {
    store(raw, b);
    scan_quoted(ch, raw);
  } else {
    ended = scan_unquoted(ch, text, raw, b);
  }
  switch (ended) {
    case FieldEnd::Comma: break;
    case FieldEnd::LineEnd: finish_line_end(ch, b); break;
    case FieldEnd::Other: finish_after_value(ch); break;
  }
}

// Any other field: scanned into the scratch text, its value taken from it.
// Kept apart so that the common case does not pay for what this one needs.
[[gnu::noinline]] std::string_view read_field_view_scanned(Channel& ch) {
  scan_field(ch, FieldKind::Text, ch.scanned_field);
  keep_text([&ch] {
    extract_text(reinterpret_cast<const uint8_t*>(ch.scanned_field.data()), ch.scanned_field.size(),
                 ch.field_value, ch.rule);
  });
  return ch.field_value;
}

}  // namespace

std::string_view read_field_view(int16_t number, CallSite site) {
  note_call_site(site);
  // An input file's field whole in its buffer asks nothing more of the channel.
  Channel* file = find_channel(number);
  std::string_view plain;
  if (file != nullptr && take_plain_field(*file, plain)) return plain;
  return read_field_view_scanned(select_input_channel(number));
}

void set_field_rule(int16_t number, FieldRule rule, CallSite site) {
  note_call_site(site);
  Channel* ch = find_channel(number);
  if (ch == nullptr) raise_error(kBadFileNameOrNumber);
  // Whole lines where an LF alone ends a line are read as CR LF lines up to
  // the first lone LF, which every way of reading gives to scan_unquoted: the
  // two rules read such lines alike, and the block loop takes CR LF lines
  // only. (Where commas separate, an LF in quotes is kept either way.)
  ch->lone_lf_when_met = rule.lone_lf_ends_line && !rule.commas_separate;
  if (ch->lone_lf_when_met) rule.lone_lf_ends_line = false;
  ch->rule = rule;
  ch->rule_tables = &plain_line(rule);
}

void read_field(int16_t number, Text& field, CallSite site) {
  std::string_view value = read_field_view(number, site);
  keep_text([&] { field.assign(value); });
}

int16_t read_int16_field(int16_t number, CallSite site) {
  note_call_site(site);
  int16_t value = 0;
  // A number whole in an input file's buffer holds no LF.
  Channel* file = find_channel(number);
  std::string_view plain;
  if (file != nullptr && take_plain_number(*file, plain)) {
    file->number_ran_over_lf = false;
    parse_number(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), value);
    return value;
  }
  Channel& ch = select_input_channel(number);
  Text& raw = ch.scanned_field;
  scan_field(ch, FieldKind::Number, raw);
  // A number field keeps the LFs it runs over (a CR right after one is
  // dropped); what follows the first of them, but for blanks, would have
  // been the next field's value.
  size_t lf = raw.find(static_cast<char>(kLF));
  ch.number_ran_over_lf = false;
  if (lf != std::string::npos) {
    for (size_t i = lf + 1; i < raw.size(); ++i) {
      if (!is_blank(static_cast<uint8_t>(raw[i]))) ch.number_ran_over_lf = true;
    }
  }
  parse_number(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), value);
  return value;
}

}  // namespace vexa
