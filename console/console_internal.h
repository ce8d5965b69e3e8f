// The console's internals: its state, and the writing that printing, the
// question and its line editing do on it.
//
// Internal to console/ (and its tests).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

// The display's width, and that of the named devices that print lines.
constexpr int kConsoleWidth = 80;

// No byte: nothing read ahead is waiting.
constexpr int kNoKey = -100;

// The most bytes of a statement the console keeps for its one write; a
// longer statement goes out in writes of this size.
constexpr uint32_t kConsoleWaitingSize = 4096;

// Where the bytes waiting on the console go: the redirected standard output
// or the display.
enum class ConsoleSink : uint8_t { Output, Display };

// The state of the console: where its output stands, and the bytes of the
// keyboard or standard input read ahead of the key or answer they belong to.
struct ConsoleState {
  bool redirected = false;  // standard output is not the display
  int column = 0;           // the redirected stream's own count
  // The display: the terminal, with the system's own 80-column rule. At
  // column 80 the cursor waits at the end of the line; the next shown byte
  // goes to the start of the next line first.
  int display_column = 0;
  // A byte read while looking for the end of a key's sequence that turned
  // out not to belong to it: it is the next key.
  int pushed_back_key = kNoKey;
  // Where an LF alone ends a line, the second byte of the last redirected
  // answer's line end (CR LF or LF CR): passed over at the start of the next.
  int answer_line_end_pair = kNoKey;
  // The bytes of the statement being printed, not yet handed to the system,
  // all for one sink.
  uint8_t waiting[kConsoleWaitingSize];
  uint32_t waiting_size = 0;
  ConsoleSink waiting_sink = ConsoleSink::Output;
};
extern ConsoleState console_state;
// A console as it is before start_console, with nothing read ahead.
void reset_console();

// The console's column: the display's, or the redirected stream's own count.
int console_column();
// The console's writes keep their bytes until the statement ends or the
// platform is next used for anything (set_waiting_output_writer), and then
// hand them to the system in one write. This hands them over now: at the
// end of a print statement.
void write_console_waiting();
// Writes bytes to the console as printing does (the display's 80-column
// rule, or the redirected stream's rules), and moves its column.
void console_write_bytes(const uint8_t* bytes, size_t size);
void console_line_end();
// Writes bytes on the display only, keeping its own column (the echo of a
// typed line when standard output is redirected), and a line end there.
void display_write_bytes(const uint8_t* bytes, size_t size);
void display_line_end();
// The display's own column: 0..80, where 80 means the cursor waits at the
// end of a full line.
int display_column();
// Moves the display's cursor `rows` lines down (up when negative) and to
// `column` (0..79) of that line, which becomes the display's column. For
// the line editing of the typed line, which redraws the line in place; the
// lines moved to must be on the screen already.
void display_move_cursor(int rows, int column);

}  // namespace vexa
