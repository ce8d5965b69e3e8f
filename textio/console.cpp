// The console: the display, with the system's own 80-column rule, or the
// redirected standard output, with its own count of columns.
#include <string>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "textio/channel_internals.h"
#include "textio/console_internals.h"
#include "textio/held_back.h"
#include "textio/print.h"

namespace vexa {

// Turns output bytes into what the display or the redirected stream receives, while console_state
// tracks a column for each. start_console chooses the route that the console_ functions follow;
// the display_ functions go to the display on either route. Every write calls write_held_back
// before its platform call, so output held earlier keeps its place.
ConsoleState console_state;

void reset_console() { console_state = ConsoleState{}; }

namespace {

void display_put(std::string& out, uint8_t byte) {
  // CR and LF each make a whole line end, so a CR LF pair passed in gives two.
  if (byte == kCR || byte == kLF) {
    out += "\r\n";
    console_state.display_column = 0;
    return;
  }
  if (byte == kBell) {  // a beep moves nothing
    out += static_cast<char>(kBell);
    return;
  }
  // The wrap waits for the next byte that takes a column: after 80 characters the column stays 80,
  // and a CR then gives one line end, not two. An 81st character wraps first and leaves the column
  // at 1.
  if (console_state.display_column >= kConsoleWidth) {
    out += "\r\n";
    console_state.display_column = 0;
  }
  if (shows_as_itself(byte)) {
    out += static_cast<char>(byte);
  } else {
    char glyph[3];
    out.append(glyph, cp437_glyph(byte, glyph));
  }
  // One column per character, though its glyph may fill up to three bytes of out.
  ++console_state.display_column;
}

void display_show(const uint8_t* bytes, size_t size) {
  write_held_back();  // the files have what came before anything shown
  std::string out;
  out.reserve(size + 8);
  for (size_t i = 0; i < size; ++i) display_put(out, bytes[i]);
  platform().display_write(reinterpret_cast<const uint8_t*>(out.data()),
                           static_cast<uint32_t>(out.size()));
}

void redirected_write(const uint8_t* bytes, size_t size) {
  write_held_back();
  std::string out;
  out.reserve(size + 8);
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (b == kCR || b == kLF) {
      out += "\r\n";
      console_state.column = 0;
    } else if (b == 0) {
      continue;
    } else {
      out += static_cast<char>(b);
      if (b == kVerticalTab || b == kFormFeed) {
        console_state.column = 0;
      } else if (b == '\t') {
        // Goes to the next multiple of 8: column 3 becomes 8, and 8 becomes 16.
        console_state.column = (console_state.column / 8 + 1) * 8;
      } else {
        // No width limit applies here, so a long line counts on past 80.
        ++console_state.column;
      }
    }
  }
  platform().console_write(reinterpret_cast<const uint8_t*>(out.data()),
                           static_cast<uint32_t>(out.size()));
}

}  // namespace

void start_console(bool output_redirected, int starting_column) {
  console_state.redirected = output_redirected;
  console_state.column = 0;
  console_state.display_column = output_redirected ? 0 : starting_column;
}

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
  write_held_back();
  console_state.display_column = 0;
  platform().display_write(kCrLf, 2);
}

int display_column() { return console_state.display_column; }

void display_move_cursor(int rows, int column) {
  write_held_back();
  std::string move;
  // Rows of -2 give ESC [2A. Zero is left out because terminals take a count of 0 as 1.
  if (rows != 0) move += "\x1b[" + std::to_string(rows < 0 ? -rows : rows) + (rows < 0 ? 'A' : 'B');
  move += static_cast<char>(kCR);
  // The CR has put the cursor at column 0, so the count to the right equals the target column.
  if (column > 0) move += "\x1b[" + std::to_string(column) + 'C';
  platform().display_write(reinterpret_cast<const uint8_t*>(move.data()),
                           static_cast<uint32_t>(move.size()));
  console_state.display_column = column;
}

}  // namespace vexa
