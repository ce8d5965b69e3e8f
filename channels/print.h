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
#include <string_view>

#include "channels/channels.h"

namespace vexa {

enum class PrintSep : uint8_t { Semicolon, Comma, EndLine };

void select_print_channel(int16_t number, CallSite site = CallSite::here());
void print_text(const Text& text, PrintSep sep, CallSite site = CallSite::here());
// A whole statement of one text item: select_print_channel(number), then
// print_text(text, EndLine), both noting `site`, with the same bytes, column
// and errors, but the text taken as a view (no copy of it is made).
void print_line(int16_t number, std::string_view text, CallSite site = CallSite::here());
void print_int16(int16_t value, PrintSep sep, CallSite site = CallSite::here());
// A count in the form of print_int16 (sign position, digits, one blank), but
// 64-bit, so that counts past 32767 print their true value.
void print_count(int64_t value, PrintSep sep, CallSite site = CallSite::here());
void print_single(float value, PrintSep sep, CallSite site = CallSite::here());

}  // namespace vexa
