// Standard input as the console's lines are read from it when it is not a
// terminal. From a regular file the bytes are read a block at a time, and
// what a line did not take goes back (the file's offset is moved to just
// after the line's end) as soon as the line ends, so that whatever follows
// the answer stays for the next question or the next program, as it does
// when the bytes are read one by one. A pipe, a FIFO or a device is read a
// byte at a time: nothing read from it can be put back.
#pragma once

namespace vexa {

// The next byte of standard input, or kKeyEnd at its end or on a refusal.
int take_stdin_byte();

// Puts back the bytes read ahead that no line has taken; for the end of
// the process, where a line was left unfinished.
void give_back_stdin_bytes();

}  // namespace vexa
