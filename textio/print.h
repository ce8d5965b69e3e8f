// Print output: the bytes of every line on the console and in files.
//
// A print statement is an optional select_print_channel and one or more
// items; each item is followed by its separator: nothing (Semicolon), a move
// to the next 14-column zone (Comma) or a line end (EndLine), which also
// ends the statement and makes the console the target again. The console
// and the named devices SCRN: and LPT1:..LPT3: have a line width of 80: an
// item that does not fit in the rest of the line gets a line end first.
// Files have none, and their line end is CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "textio/channels.h"

namespace vexa {

enum class PrintSep : uint8_t { Semicolon, Comma, EndLine };

void select_print_channel(int16_t number, CallSite site = CallSite::here());
void print_text(const Text& text, PrintSep sep, CallSite site = CallSite::here());
// A whole statement of one text item: select_print_channel(number), then
// print_text(text, EndLine), both noting `site`, with the same bytes, column
// and errors, but the text taken as a view (no copy of it is made).
void print_line(int16_t number, std::string_view text, CallSite site = CallSite::here());
// Copies fields as lines: print_line(out, first), then, field by field,
// read_field_view(in) and print_line(out, field), all noting `site`, until a
// field equal to one of `stops`, which is read but not printed and is
// returned (a view valid as read_field_view's). The same bytes, columns and
// errors as those steps one after the other; but the common line, a short
// field alone on its line, goes from one buffer to the other in one move.
std::string_view copy_fields_as_lines(int16_t in, int16_t out, std::string_view first,
                                      std::initializer_list<std::string_view> stops,
                                      CallSite site = CallSite::here());
void print_int16(int16_t value, PrintSep sep, CallSite site = CallSite::here());
// A count in the form of print_int16 (sign position, digits, one blank), but
// 64-bit, so that counts past 32767 print their true value.
void print_count(int64_t value, PrintSep sep, CallSite site = CallSite::here());
void print_single(float value, PrintSep sep, CallSite site = CallSite::here());

// The console. It is the display unless standard output is redirected; set
// up once at start with the cursor's column.
void start_console(bool output_redirected, int starting_column);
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

// Writes out the output buffer of a file-system channel: the waiting bytes
// in one write. A refusal or a short write raises its error; a short write
// discards the channel first.
void write_output_buffer(Channel& channel);
// The outcome of one write of `size` bytes of a channel's output, as
// write_output_buffer takes it: raises for a refusal or a short count.
void settle_write(Channel& channel, IoResult result, uint32_t size);

}  // namespace vexa
