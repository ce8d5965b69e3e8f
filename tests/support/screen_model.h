// What an 80-column terminal shows, worked out from the bytes written to
// it: each UTF-8 character takes one cell; CR, LF, BS and BEL act as on a
// terminal; a character written in the last column leaves the cursor
// there until the next character, which goes to the start of the next
// row; the cursor moves ESC [ n A, B, C, D, G, H and the erasing ESC [ K
// and ESC [ J are obeyed, any other escape sequence is passed over. The
// screen grows downward instead of scrolling, so no row is ever lost.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::test {

struct Screen {
  std::vector<std::vector<std::string>> cells;  // rows of 80 cells
  int row = 0;
  int column = 0;
  bool wrap_pending = false;  // a character was written in the last column
  int beeps = 0;
  std::string unfinished;  // a sequence or character cut off by the end of a feed
};

void feed_screen(Screen& screen, std::string_view bytes);

// One row without its trailing blanks ("" for a row never written).
std::string screen_row(const Screen& screen, int row);
// All rows joined by "\n", without trailing blanks and empty last rows.
std::string screen_text(const Screen& screen);

}  // namespace vexa::test
