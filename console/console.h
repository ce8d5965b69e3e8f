// The console: the display, with the system's own 80-column rule, or the
// redirected standard output, with its own count of columns. Print and
// the question write to it; each print statement goes to the system in
// one write (the platform's waiting output), at its end or before the
// next service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa {

// The display's width, and that of the named devices that print lines.
constexpr int kConsoleWidth = 80;

// The console is the display unless standard output is redirected; set up
// once at start with the cursor's column.
void start_console(bool output_redirected, int starting_column);
bool console_output_redirected();

// The console's column: the display's, or the redirected stream's own count.
int console_column();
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

// What the files hold back reaches the system before anything the console
// shows: the channels set the writer of it, which the console calls first
// (it may raise as their writes would).
void set_held_output_writer(void (*write_out)());

// Where the console hands over to the run's supervision, which installs
// them at start-up: the break key while the question's line is typed (the
// handler ends the run and does not return), and an answer read from a
// redirected standard input that ended without a CR but held an LF (`line`,
// the answer up to the LF), which the end of a failed run names in a note.
struct ConsoleHandlers {
  void (*on_break)() = nullptr;
  void (*on_lf_answer)(const std::string& line) = nullptr;
};
void set_console_handlers(ConsoleHandlers handlers);

}  // namespace vexa
