#include "textio/print.h"

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "textio/held_back.h"
#include "textio/number_text.h"
#include "textio/plain_line.h"

namespace vexa {
namespace {

constexpr int kConsoleWidth = 80;
constexpr int kZoneWidth = 14;
constexpr uint8_t kNoWidth = 255;

// The display: the terminal, with the system's own 80-column rule. At column
// 80 the cursor waits at the end of the line; the next shown byte goes to
// the start of the next line first.
struct Display {
  int column = 0;
};

struct Console {
  bool redirected = false;
  int column = 0;  // the redirected stream's own count
};

Display display;
Console console;
Channel* target = nullptr;  // nullptr: the console
int printer_columns[3] = {0, 0, 0};

void display_put(std::string& out, uint8_t byte) {
  if (byte == '\r' || byte == '\n') {
    out += "\r\n";
    display.column = 0;
    return;
  }
  if (byte == '\a') {  // a beep moves nothing
    out += '\a';
    return;
  }
  if (display.column >= kConsoleWidth) {
    out += "\r\n";
    display.column = 0;
  }
  if (shows_as_itself(byte)) {
    out += static_cast<char>(byte);
  } else {
    char glyph[3];
    out.append(glyph, cp437_glyph(byte, glyph));
  }
  ++display.column;
}

void display_show(const uint8_t* bytes, size_t size) {
  write_held_back();  // the files have what came before anything shown
  std::string out;
  out.reserve(size + 8);
  for (size_t i = 0; i < size; ++i) display_put(out, bytes[i]);
  platform().display_write(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
}

void redirected_write(const uint8_t* bytes, size_t size) {
  write_held_back();
  std::string out;
  out.reserve(size + 8);
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (b == '\r' || b == '\n') {
      out += "\r\n";
      console.column = 0;
    } else if (b == 0) {
      continue;
    } else {
      out += static_cast<char>(b);
      if (b == 11 || b == 12) {
        console.column = 0;
      } else if (b == '\t') {
        console.column = (console.column / 8 + 1) * 8;
      } else {
        ++console.column;
      }
    }
  }
  platform().console_write(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
}

// --- file-system channels -------------------------------------------------

void channel_put(Channel& ch, uint8_t byte) {
  if (ch.char_device && byte == kCtrlZ) return;
  if (ch.position == ch.buffer_size) flush_channel(ch);
  ch.buffer[ch.position++] = byte;
  if (byte == '\r') {
    ch.column = 0;
  } else if (byte >= 32) {
    ++ch.column;  // modulo 256
  }
}

// The common case of a disk file: runs of bytes copied into the buffer.
// The column is worked out only when a later Comma could need it.
void channel_write_disk(Channel& ch, const uint8_t* bytes, size_t size, bool need_column) {
  if (need_column) {
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\r') {
        ch.column = 0;
      } else if (bytes[i] >= 32) {
        ++ch.column;
      }
    }
  }
  while (size > 0) {
    if (ch.position == ch.buffer_size) flush_channel(ch);
    size_t room = ch.buffer_size - ch.position;
    size_t n = size < room ? size : room;
    std::memcpy(ch.buffer.get() + ch.position, bytes, n);
    ch.position = static_cast<uint16_t>(ch.position + n);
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
  int& column = printer_columns[kLpt1 - ch.device];
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    printer_send(ch, b);
    if (b == '\r') {
      column = 0;
      if (!ch.printer_raw) printer_send(ch, '\n');
    } else if (b == 8) {
      if (column > 0) --column;
    } else if (b >= 32) {
      ++column;
      if (column == kConsoleWidth && !ch.printer_raw) {
        printer_send(ch, '\r');
        printer_send(ch, '\n');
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
    if (b == 255) continue;
    if (console.redirected || shows_as_itself(b) || b == '\r' || b == '\n') {
      platform().console_write(&b, 1);
    } else {
      char glyph[3];
      platform().console_write(reinterpret_cast<const uint8_t*>(glyph), static_cast<uint32_t>(cp437_glyph(b, glyph)));
    }
  }
}

// --- the target of the current print statement -------------------------------

void require_printable(const Channel& ch) {
  if (ch.mode == ChannelMode::Bytes) raise_error(kBadFileMode);
}

int target_column() {
  if (target == nullptr) return console.redirected ? console.column : display.column;
  if (target->device == kScreen) return display.column;
  if (target->device == kConsole) return 0;
  if (is_printer_device(target->device)) return printer_columns[kLpt1 - target->device];
  return target->column;
}

int target_width() {
  if (target == nullptr) return kConsoleWidth;
  if (target->device == kScreen || is_printer_device(target->device)) return kConsoleWidth;
  if (target->device == kConsole) return kNoWidth;
  return target->line_width;
}

void target_write(const uint8_t* bytes, size_t size, bool need_column) {
  if (target == nullptr) {
    console_write_bytes(bytes, size);
    return;
  }
  Channel& ch = *target;
  if (size > 0) require_printable(ch);
  switch (ch.device) {
    case kScreen: display_show(bytes, size); return;
    case kConsole: cons_write(bytes, size); return;
    case kLpt1: case kLpt2: case kLpt3: printer_write(ch, bytes, size); return;
    default: break;
  }
  if (ch.char_device) {
    for (size_t i = 0; i < size; ++i) channel_put(ch, bytes[i]);
  } else {
    channel_write_disk(ch, bytes, size, need_column);
  }
}

const uint8_t kCrLf[2] = {'\r', '\n'};

void target_line_end() {
  if (target == nullptr) {
    console_line_end();
    return;
  }
  Channel& ch = *target;
  require_printable(ch);
  switch (ch.device) {
    case kScreen: display_line_end(); return;
    case kConsole: cons_write(kCrLf, 2); return;
    case kLpt1: case kLpt2: case kLpt3:
      printer_send(ch, '\r');
      printer_send(ch, '\n');
      printer_columns[kLpt1 - ch.device] = 0;
      return;
    default: break;
  }
  if (ch.char_device) {
    channel_put(ch, '\r');
    channel_put(ch, '\n');
  } else {
    channel_write_disk(ch, kCrLf, 2, false);
    ch.column = 0;
  }
}

void end_print_statement() {
  Channel* ch = target;
  target = nullptr;
  if (ch != nullptr && ch->device == kFileSystem && ch->char_device) flush_channel(*ch);
}

void next_zone() {
  int c = target_column();
  int w = target_width();
  int p = kZoneWidth - c % kZoneWidth;
  if (w != kNoWidth && w - c < p + kZoneWidth) {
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
  if (!ch.takes_lines || length + 2 > static_cast<size_t>(ch.buffer_size - ch.position)) return false;
  uint8_t* out = ch.buffer.get() + ch.position;
  copy_short(out, text, length);
  out[length] = '\r';
  out[length + 1] = '\n';
  ch.position = static_cast<uint16_t>(ch.position + length + 2);
  ch.column = 0;
  return true;
}

void print_item(const uint8_t* text, size_t length, PrintSep sep) {
  if (sep == PrintSep::EndLine && target != nullptr && put_line_in_buffer(*target, text, length)) {
    target = nullptr;  // the statement ends; a disk file has nothing to write out now
    return;
  }
  int w = target_width();
  if (w != kNoWidth) {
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
  target = nullptr;
  if (number < 1 || number > 255) raise_error(kBadFileNameOrNumber);
  Channel* ch = find_channel(number);
  if (ch == nullptr) raise_error(kBadFileNameOrNumber);
  if (ch->mode == ChannelMode::Input) raise_error(kBadFileMode);
  target = ch;
}

void print_text(const Text& text, PrintSep sep, CallSite site) {
  note_call_site(site);
  print_item(reinterpret_cast<const uint8_t*>(text.data()), text.size(), sep);
}

namespace {

// print_line's statement taken step by step: kept apart so that the common
// case does not pay for what this one needs.
[[gnu::noinline]] void print_line_by_statement(int16_t number, std::string_view text, CallSite site) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  Channel* ch = find_channel(number);
  if (ch != nullptr && ch->takes_lines) {
    // The line that fills the buffer: its bytes and the line end go in as
    // the statement would put them, the full buffer written out on the way,
    // with the file the target meanwhile, as a failed write leaves it.
    target = ch;
    channel_write_disk(*ch, bytes, text.size(), false);
    channel_write_disk(*ch, kCrLf, 2, false);
    ch->column = 0;
    target = nullptr;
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
  if (ch != nullptr && put_line_in_buffer(*ch, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    target = nullptr;
    return;
  }
  print_line_by_statement(number, text, site);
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

void start_console(bool output_redirected, int starting_column) {
  console.redirected = output_redirected;
  console.column = 0;
  display.column = output_redirected ? 0 : starting_column;
  target = nullptr;
}

int console_column() { return console.redirected ? console.column : display.column; }

void console_write_bytes(const uint8_t* bytes, size_t size) {
  if (console.redirected) {
    redirected_write(bytes, size);
  } else {
    display_show(bytes, size);
  }
}

void console_line_end() {
  if (console.redirected) {
    redirected_write(kCrLf, 1);  // a CR comes out as CR LF
  } else {
    display_line_end();
  }
}

void display_write_bytes(const uint8_t* bytes, size_t size) { display_show(bytes, size); }

void display_line_end() {
  write_held_back();
  display.column = 0;
  platform().display_write(kCrLf, 2);
}

int display_column() { return display.column; }

void display_move_cursor(int rows, int column) {
  write_held_back();
  std::string move;
  if (rows != 0) move += "\x1b[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? 'A' : 'B');
  move += '\r';
  if (column > 0) move += "\x1b[" + std::to_string(column) + 'C';
  platform().display_write(reinterpret_cast<const uint8_t*>(move.data()), static_cast<uint32_t>(move.size()));
  display.column = column;
}

void write_output_buffer(Channel& ch) {
  uint16_t size = ch.position;
  ch.position = 0;  // the bytes are handed over, whatever becomes of them
  if (size == 0) return;
  settle_write(ch, platform().write(ch.handle, ch.buffer.get(), size), size);
}

void settle_write(Channel& ch, IoResult r, uint32_t size) {
  if (r.error != kDosOk) raise_refusal(ch);
  if (r.count >= size) return;
  bool console_device = ch.char_device && r.count + 1 == size && platform().device_info(ch.handle).console_output;
  if (console_device) return;  // the console counts all but one byte as all
  bool char_device = ch.char_device;
  if (target == &ch) target = nullptr;
  discard_channel(ch);
  raise_error(char_device ? kDeviceIoError : kDiskFull);
}

}  // namespace vexa
