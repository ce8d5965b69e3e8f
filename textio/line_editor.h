// The typed line on a terminal: keys read one at a time, echoed on the
// display and edited in place.
//
// The line is shown from where the display's cursor stands, wrapping at
// column 80 as all console output does, and the line on the display always
// equals the line in the buffer. Left and Right, Home and End move in it;
// Backspace and Delete take a byte out; Insert switches between inserting
// (the start) and overtyping; Esc clears the line. A key that would make
// the line longer than 255 bytes beeps (07h to standard output) and
// changes nothing. Enter ends the line with the cursor after its last
// byte and the terminal back in the mode it was found in. Ctrl-C puts the
// cursor after the last byte and ends the run through break_program. A
// terminal that goes away raises 62 "Input past end of file".
#pragma once

#include <cstdint>

#include "textio/channels.h"

namespace vexa {

// `byte_before` is the byte shown just before the line (the last byte of
// the prompt): a line that fills its last row exactly has its end after
// that row's last cell, and the cursor gets there only by showing the
// byte of that cell again.
void edit_typed_line(Text& line, uint8_t byte_before);

}  // namespace vexa
