// The error report and the supervision's own writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexa {

// Everything the supervision writes goes to standard output, one character
// at a time, through the platform's direct console output.
void write_console_text(std::string_view text);
void write_console_line_end();

// Writes the one-line report of run_state.error_key: a line end, the
// message, " in module VEXA13   at address AAAA:PPPP" and a line end, with
// the location of the last noted call site. A start-up failure's report is
// a line end, the text and a line end.
void report_error();

}  // namespace vexa
