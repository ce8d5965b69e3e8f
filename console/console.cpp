#include "console/console.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console_internal.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "text/bytes.h"

namespace vexa {

ConsoleState console_state;

void reset_console() {
  set_waiting_output_writer(nullptr);
  console_state = ConsoleState{};
}

namespace {

void (*held_output_writer)() = nullptr;
ConsoleHandlers handlers;

// The most bytes one shown byte takes: the line end of a full line, then
// the glyph.
constexpr uint32_t kMostShownPerByte = 2 + 3;

// The writer of the waiting bytes, which platform() calls, once, before the
// next service: the bytes are handed over whatever becomes of them.
void write_waiting_bytes() {
  uint32_t size = console_state.waiting_size;
  console_state.waiting_size = 0;
  if (size == 0) return;
  if (console_state.waiting_sink == ConsoleSink::Display) {
    platform().display_write(console_state.waiting, size);
  } else {
    platform().console_write(console_state.waiting, size);
  }
}

// Where the next `size` bytes for `sink` go: what waits for the other sink,
// or fills the room, is written first.
uint8_t* waiting_room(ConsoleSink sink, uint32_t size) {
  ConsoleState& c = console_state;
  if (c.waiting_size > 0 && (c.waiting_sink != sink || kConsoleWaitingSize - c.waiting_size < size))
    write_waiting_output();
  c.waiting_sink = sink;
  return c.waiting + c.waiting_size;
}

// The `size` bytes just put at waiting_room wait with the others. They count
// only once they are all in place, for a signal handler that writes them.
void keep_waiting(uint32_t size) {
  console_state.waiting_size += size;
  set_waiting_output_writer(write_waiting_bytes);
}

void wait_bytes(ConsoleSink sink, const uint8_t* bytes, uint32_t size) {
  while (size > 0) {
    uint32_t n = size < kConsoleWaitingSize ? size : kConsoleWaitingSize;
    std::memcpy(waiting_room(sink, n), bytes, n);
    keep_waiting(n);
    bytes += n;
    size -= n;
  }
}

void display_put(uint8_t byte) {
  uint8_t* out = waiting_room(ConsoleSink::Display, kMostShownPerByte);
  uint32_t n = 0;
  if (byte == kCR || byte == kLF) {
    out[n++] = kCR;
    out[n++] = kLF;
    console_state.display_column = 0;
  } else if (byte == kBell) {  // a beep moves nothing
    out[n++] = kBell;
  } else {
    if (console_state.display_column >= kConsoleWidth) {
      out[n++] = kCR;
      out[n++] = kLF;
      console_state.display_column = 0;
    }
    if (shows_as_itself(byte)) {
      out[n++] = byte;
    } else {
      char glyph[3];
      size_t length = cp437_glyph(byte, glyph);
      std::memcpy(out + n, glyph, length);
      n += static_cast<uint32_t>(length);
    }
    ++console_state.display_column;
  }
  keep_waiting(n);
}

void display_show(const uint8_t* bytes, size_t size) {
  write_held_output();  // the files have what came before anything shown
  for (size_t i = 0; i < size; ++i) display_put(bytes[i]);
}

void redirected_put(uint8_t b) {
  uint8_t* out = waiting_room(ConsoleSink::Output, 2);
  uint32_t n = 0;
  if (b == kCR || b == kLF) {
    out[n++] = kCR;
    out[n++] = kLF;
    console_state.column = 0;
  } else if (b == 0) {
    return;
  } else {
    out[n++] = b;
    if (b == kVerticalTab || b == kFormFeed) {
      console_state.column = 0;
    } else if (b == '\t') {
      console_state.column = (console_state.column / 8 + 1) * 8;
    } else {
      ++console_state.column;
    }
  }
  keep_waiting(n);
}

void redirected_write(const uint8_t* bytes, size_t size) {
  write_held_output();
  size_t i = 0;
  while (i < size) {
    // A run of bytes from the blank up goes out as it is, a column each.
    size_t run = i;
    while (run < size && bytes[run] >= kBlank) ++run;
    if (run > i) {
      wait_bytes(ConsoleSink::Output, bytes + i, static_cast<uint32_t>(run - i));
      console_state.column += static_cast<int>(run - i);
      i = run;
      continue;
    }
    redirected_put(bytes[i++]);
  }
}

}  // namespace

void set_held_output_writer(void (*write_out)()) { held_output_writer = write_out; }

void write_held_output() {
  if (held_output_writer != nullptr) held_output_writer();
}

void set_console_handlers(ConsoleHandlers installed) { handlers = installed; }

void hand_over_break() {
  if (handlers.on_break != nullptr) handlers.on_break();
  std::abort();  // a break handler never returns
}

void hand_over_lf_answer(const std::string& line) {
  if (handlers.on_lf_answer != nullptr) handlers.on_lf_answer(line);
}

void start_console(bool output_redirected, int starting_column) {
  console_state.redirected = output_redirected;
  console_state.column = 0;
  console_state.display_column = output_redirected ? 0 : starting_column;
}

bool console_output_redirected() { return console_state.redirected; }

int console_column() {
  return console_state.redirected ? console_state.column : console_state.display_column;
}

void console_write_bytes(const uint8_t* bytes, size_t size) {
  if (console_state.redirected) {
    redirected_write(bytes, size);
  } else {
    display_show(bytes, size);
  }
}

void console_line_end() {
  if (console_state.redirected) {
    redirected_write(kCrLf, 1);  // a CR comes out as CR LF
  } else {
    display_line_end();
  }
}

void display_write_bytes(const uint8_t* bytes, size_t size) { display_show(bytes, size); }

void display_line_end() {
  write_held_output();
  console_state.display_column = 0;
  wait_bytes(ConsoleSink::Display, kCrLf, 2);
}

int display_column() { return console_state.display_column; }

void display_move_cursor(int rows, int column) {
  write_held_output();
  std::string move;
  if (rows != 0) move += "\x1b[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? 'A' : 'B');
  move += static_cast<char>(kCR);
  if (column > 0) move += "\x1b[" + std::to_string(column) + 'C';
  wait_bytes(ConsoleSink::Display, reinterpret_cast<const uint8_t*>(move.data()),
             static_cast<uint32_t>(move.size()));
  console_state.display_column = column;
}

}  // namespace vexa
