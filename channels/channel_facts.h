// What the channels can tell about themselves, for the notes that explain a
// run beside its screen: where a reader stands in its file (the line, the
// file's first bytes), the DOS path of an open file, the bytes an output
// file has been given, and which channel the system refused last. Asking
// changes nothing in a channel: its fields, its errors and its writes stay
// as they are.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace vexa {

// Counts the lines of the open input channel on `number` from its start on,
// so that line_of_next_byte can tell them; call it right after the open. A
// line ends at an LF, and at a CR that no LF follows.
void count_lines(int16_t number);
// The line, from 1, that the channel's next byte stands on; 0 when the
// channel is not open or its lines are not counted.
uint64_t line_of_next_byte(int16_t number);

// The bytes of the open input channel's first buffer, while it holds them
// (the start of its data, up to 64 KiB of a disk file); empty before the
// first read, after the next one, and when no input channel is open there.
std::string_view data_start(int16_t number);

// The full DOS path of the file open on `number` ("C:\SUB\NAME.EXT", in
// upper case, 8.3), while it stays open; empty for a named device or when
// none is open there.
std::string_view channel_path(int16_t number);

// Whether the channel on `number` is open on a disk file (no device).
bool is_disk_file(int16_t number);

// The same path for a name, as open_channel would make it; empty for a name
// it would refuse and for a named device. Nothing is opened.
Text dos_path_of(const Text& name);

// The bytes the file of the channel on `number` holds, or will hold when
// its close has written what waits in its buffer and what is held back: what
// the host took for it since its open, kept after its close.
uint64_t output_bytes(int16_t number);

// The number of the channel whose read, write or close the system refused
// last, 0 for none since forget_refused_channel.
int16_t refused_channel();
void forget_refused_channel();

}  // namespace vexa
