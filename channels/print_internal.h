// The lines the line copy prints when they do not fit in the rest of the
// output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "channels/channel_table_internal.h"

namespace vexa {

// Prints a line, the text and CR LF, to a channel that prints into its
// buffer (prints_into_buffer) as print_line does when the line does not fit
// in the rest of the output buffer: the full buffer is written out on the
// way.
void put_line_filling_buffer(Channel& channel, const uint8_t* text, size_t length);
// The same for a line whose `size` bytes end with their CR LF.
void put_line_with_end_filling_buffer(Channel& channel, const uint8_t* line, size_t size);

}  // namespace vexa
