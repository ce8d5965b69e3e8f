// The console's internals: its state, and the writing that printing, the
// question and its line editing do on it.
//
// Internal to textio (and its tests).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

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

}  // namespace vexa
