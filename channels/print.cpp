#include "channels/print.h"

#include <cstring>

#include "channels/channel_table_internal.h"
#include "channels/held_back_internal.h"
#include "channels/plain_line_internal.h"
#include "channels/print_internal.h"
#include "console/console.h"
#include "platform/cp437.h"
#include "text/number_text.h"

namespace vexa {
namespace {

constexpr int kZoneWidth = 14;
// The byte that the direct console output takes for a read: CONS: never
// writes it.
constexpr uint8_t kConsoleReadRequest = 255;

// --- file-system channels -------------------------------------------------

void channel_put(Channel& ch, uint8_t byte) {
  if (ch.char_device && byte == kCtrlZ) return;
  if (ch.position == ch.buffer_size) flush_channel(ch);
  ch.buffer[ch.position++] = byte;
  if (byte == kCR) {
    ch.column = 0;
  } else if (byte >= kBlank) {
    ++ch.column;  // modulo 256
  }
}

// The common case of a disk file: runs of bytes copied into the buffer.
// The column is worked out only when a later Comma could need it.
void channel_write_disk(Channel& ch, const uint8_t* bytes, size_t size, bool need_column) {
  if (need_column) {
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == kCR) {
        ch.column = 0;
      } else if (bytes[i] >= kBlank) {
        ++ch.column;
      }
    }
  }
  while (size > 0) {
    if (ch.position == ch.buffer_size) flush_channel(ch);
    size_t room = ch.buffer_size - ch.position;
    size_t n = size < room ? size : room;
    copy_short(ch.buffer.get() + ch.position, bytes, n);
    ch.position += static_cast<uint32_t>(n);
    bytes += n;
    size -= n;
  }
}

// --- named devices ----------------------------------------------------------

void printer_send(Channel& ch, uint8_t byte) {
  IoResult r = platform().write(ch.handle, &byte, 1);
  if (r.error != kDosOk || r.count != 1) raise_error(kDeviceUnavailable);
}

void printer_write(Channel& ch, const uint8_t* bytes, size_t size) {
  int& column = channel_state.printer_columns[kLpt1 - ch.device];
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    printer_send(ch, b);
    if (b == kCR) {
      column = 0;
      if (!ch.printer_raw) printer_send(ch, kLF);
    } else if (b == kBackspace) {
      if (column > 0) --column;
    } else if (b >= kBlank) {
      ++column;
      if (column == kConsoleWidth && !ch.printer_raw) {
        printer_send(ch, kCR);
        printer_send(ch, kLF);
        column = 0;
      }
    }
  }
}

// CONS: is the standard output, one byte at a time. When that is the
// terminal, a byte is shown as the display shows it, never obeyed, so that
// no DXF field drives the terminal; redirected, bytes go as they are.
void cons_write(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (b == kConsoleReadRequest) continue;
    if (console_output_redirected() || shows_as_itself(b) || b == kCR || b == kLF) {
      platform().console_write(&b, 1);
    } else {
      char glyph[3];
      platform().console_write(reinterpret_cast<const uint8_t*>(glyph),
                               static_cast<uint32_t>(cp437_glyph(b, glyph)));
    }
  }
}

// --- the target of the current print statement -------------------------------

void require_printable(const Channel& ch) {
  if (ch.mode == ChannelMode::Bytes) raise_error(kBadFileMode);
}

int target_column() {
  if (channel_state.print_target == nullptr) return console_column();
  if (channel_state.print_target->device == kScreen) return display_column();
  if (channel_state.print_target->device == kConsole) return 0;
  if (is_printer_device(channel_state.print_target->device))
    return channel_state.printer_columns[kLpt1 - channel_state.print_target->device];
  return channel_state.print_target->column;
}

int target_width() {
  if (channel_state.print_target == nullptr) return kConsoleWidth;
  if (channel_state.print_target->device == kScreen ||
      is_printer_device(channel_state.print_target->device))
    return kConsoleWidth;
  if (channel_state.print_target->device == kConsole) return kNoLineWidth;
  return channel_state.print_target->line_width;
}

void target_write(const uint8_t* bytes, size_t size, bool need_column) {
  if (channel_state.print_target == nullptr) {
    console_write_bytes(bytes, size);
    return;
  }
  Channel& ch = *channel_state.print_target;
  if (size > 0) require_printable(ch);
  switch (ch.device) {
    case kScreen: display_write_bytes(bytes, size); return;
    case kConsole: cons_write(bytes, size); return;
    case kLpt1:
    case kLpt2:
    case kLpt3: printer_write(ch, bytes, size); return;
    default: break;
  }
  if (ch.char_device) {
    for (size_t i = 0; i < size; ++i) channel_put(ch, bytes[i]);
  } else {
    channel_write_disk(ch, bytes, size, need_column);
  }
}

void target_line_end() {
  if (channel_state.print_target == nullptr) {
    console_line_end();
    return;
  }
  Channel& ch = *channel_state.print_target;
  require_printable(ch);
  switch (ch.device) {
    case kScreen: display_line_end(); return;
    case kConsole: cons_write(kCrLf, 2); return;
    case kLpt1:
    case kLpt2:
    case kLpt3:
      printer_send(ch, kCR);
      printer_send(ch, kLF);
      channel_state.printer_columns[kLpt1 - ch.device] = 0;
      return;
    default: break;
  }
  if (ch.char_device) {
    channel_put(ch, kCR);
    channel_put(ch, kLF);
  } else {
    channel_write_disk(ch, kCrLf, 2, false);
    ch.column = 0;
  }
}

// The console's statement goes to the system in one write; a character
// device gets its bytes at the end of each statement.
void end_print_statement() {
  Channel* ch = channel_state.print_target;
  channel_state.print_target = nullptr;
  if (ch == nullptr || ch->device == kScreen) {
    write_waiting_output();
  } else if (ch->device == kFileSystem && ch->char_device) {
    flush_channel(*ch);
  }
}

void next_zone() {
  int c = target_column();
  int w = target_width();
  int p = kZoneWidth - c % kZoneWidth;
  if (w != kNoLineWidth && w - c < p + kZoneWidth) {
    if (c > 0) target_line_end();
    return;
  }
  static const uint8_t kBlanks[kZoneWidth] = {' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                              ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  target_write(kBlanks, static_cast<size_t>(p), true);
}

// A line printed to a disk file that fits in the rest of its output buffer,
// as every line of a converted drawing does but the one that fills the
// buffer: the text and the line end go in with one copy. Byte by byte it
// would come to the same: no write is due, no width applies, and the CR
// leaves the column at 0.
bool put_line_in_buffer(Channel& ch, const uint8_t* text, size_t length) {
  if (!ch.prints_into_buffer || length + 2 > static_cast<size_t>(ch.buffer_size - ch.position))
    return false;
  uint8_t* out = ch.buffer.get() + ch.position;
  copy_short(out, text, length);
  out[length] = kCR;
  out[length + 1] = kLF;
  ch.position += static_cast<uint32_t>(length + 2);
  ch.column = 0;
  return true;
}

void print_item(const uint8_t* text, size_t length, PrintSep sep) {
  if (sep == PrintSep::EndLine && channel_state.print_target != nullptr &&
      put_line_in_buffer(*channel_state.print_target, text, length)) {
    channel_state.print_target =
        nullptr;  // the statement ends; a disk file has nothing to write out now
    return;
  }
  int w = target_width();
  if (w != kNoLineWidth) {
    int c = target_column();
    if (c > 0 && static_cast<long>(length) > w - c) target_line_end();
  }
  // The line end of EndLine sets the column to 0; after any other separator
  // a later Comma of the statement zones from it.
  target_write(text, length, sep != PrintSep::EndLine);
  switch (sep) {
    case PrintSep::Semicolon: break;
    case PrintSep::Comma: next_zone(); break;
    case PrintSep::EndLine:
      target_line_end();
      end_print_statement();
      break;
  }
}

void print_number(const char* digits, size_t length, PrintSep sep) {
  char item[kCountTextSize + 1];
  std::memcpy(item, digits, length);
  item[length] = ' ';
  print_item(reinterpret_cast<const uint8_t*>(item), length + 1, sep);
}

}  // namespace

void select_print_channel(int16_t number, CallSite site) {
  note_call_site(site);
  channel_state.print_target = nullptr;
  if (number < 1 || number > kMaxFileNumber) raise_error(kBadFileNameOrNumber);
  Channel* ch = find_channel(number);
  if (ch == nullptr) raise_error(kBadFileNameOrNumber);
  if (ch->mode == ChannelMode::Input) raise_error(kBadFileMode);
  channel_state.print_target = ch;
}

void print_text(const Text& text, PrintSep sep, CallSite site) {
  note_call_site(site);
  print_item(reinterpret_cast<const uint8_t*>(text.data()), text.size(), sep);
}

namespace {

// print_line's statement taken step by step: kept apart so that the common
// case does not pay for what this one needs.
[[gnu::noinline]] void print_line_by_statement(int16_t number, std::string_view text,
                                               CallSite site) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  Channel* ch = find_channel(number);
  if (ch != nullptr && ch->prints_into_buffer) {
    put_line_filling_buffer(*ch, bytes, text.size());
    return;
  }
  select_print_channel(number, site);
  print_item(bytes, text.size(), PrintSep::EndLine);
}

}  // namespace

void print_line(int16_t number, std::string_view text, CallSite site) {
  note_call_site(site);
  // The line of a drawing: an open disk file with room for it, where the
  // statement comes to one copy and leaves the console as the target.
  Channel* ch = find_channel(number);
  if (ch != nullptr &&
      put_line_in_buffer(*ch, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    channel_state.print_target = nullptr;
    return;
  }
  print_line_by_statement(number, text, site);
}

// The bytes of a line and its end go in as the statement would put them,
// the full buffer written out on the way, with the file the target
// meanwhile, as a failed write leaves it.
void put_line_filling_buffer(Channel& ch, const uint8_t* text, size_t length) {
  channel_state.print_target = &ch;
  channel_write_disk(ch, text, length, false);
  channel_write_disk(ch, kCrLf, 2, false);
  ch.column = 0;
  channel_state.print_target = nullptr;
}

void put_line_with_end_filling_buffer(Channel& ch, const uint8_t* line, size_t size) {
  channel_state.print_target = &ch;
  channel_write_disk(ch, line, size, false);
  ch.column = 0;
  channel_state.print_target = nullptr;
}

void print_int16(int16_t value, PrintSep sep, CallSite site) {
  note_call_site(site);
  char digits[kNumberTextSize];
  print_number(digits, int16_text(value, digits), sep);
}

void print_count(int64_t value, PrintSep sep, CallSite site) {
  note_call_site(site);
  char digits[kCountTextSize];
  print_number(digits, count_text(value, digits), sep);
}

void print_single(float value, PrintSep sep, CallSite site) {
  note_call_site(site);
  char digits[kNumberTextSize];
  print_number(digits, single_text(value, digits), sep);
}

}  // namespace vexa
