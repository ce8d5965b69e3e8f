#include <string>

#include "console/console.h"
#include "console/console_input.h"
#include "console/console_internal.h"
#include "errors/failure.h"
#include "platform/platform.h"
#include "text/bytes.h"

namespace vexa {
namespace {

// Cells count the display's positions from the start of the row the line
// starts on: cell c is column c % 80 of row c / 80. Rows are counted from
// that row too.
struct Editor {
  Text& line;
  uint8_t byte_before;
  int start_cell = 0;  // the cell of the line's first byte
  int row = 0;         // the row the display's cursor is on
  size_t cursor = 0;   // where in the line the next byte goes
  bool overtype = false;
};

const uint8_t* bytes_of(const Text& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Shows bytes from the display's cursor on and follows the cursor's row:
// the display puts a byte that would fall in column 81 on the next row, so
// the waiting cursor at column 80 is the first cell of the next row.
void show(Editor& e, const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  int first = e.row * kConsoleWidth + display_column();
  display_write_bytes(bytes, size);
  e.row = (first + static_cast<int>(size) - 1) / kConsoleWidth;
}

void show_blanks(Editor& e, size_t count) {
  std::string blanks(count, ' ');
  show(e, bytes_of(blanks), count);
}

// The cell must be on the screen already: one that holds a byte of the
// line or of the prompt.
void move_to_cell(Editor& e, int cell) {
  int row = cell / kConsoleWidth;
  int column = cell % kConsoleWidth;
  if (row == e.row && column == display_column()) return;
  display_move_cursor(row - e.row, column);
  e.row = row;
}

// Puts the display's cursor where byte `index` of the line goes. The end
// of a line that fills its last row exactly lies after that row's last
// cell, on a row that may not exist yet: the cursor gets there by showing
// the byte of that last cell again.
void place_cursor(Editor& e, size_t index) {
  int cell = e.start_cell + static_cast<int>(index);
  bool after_full_row = index == e.line.size() && cell > 0 && cell % kConsoleWidth == 0;
  if (!after_full_row) {
    move_to_cell(e, cell);
    return;
  }
  if (e.row == cell / kConsoleWidth - 1 && display_column() == kConsoleWidth) return;
  move_to_cell(e, cell - 1);
  uint8_t last = index > 0 ? static_cast<uint8_t>(e.line[index - 1]) : e.byte_before;
  show(e, &last, 1);
}

void beep() {
  write_held_output();
  platform().console_write(&kBell, 1);
}

void put_byte(Editor& e, uint8_t byte) {
  if (e.overtype && e.cursor < e.line.size()) {
    e.line[e.cursor] = static_cast<char>(byte);
    show(e, &byte, 1);
    place_cursor(e, ++e.cursor);
    return;
  }
  if (e.line.size() >= kMaxTypedLine) {
    beep();
    return;
  }
  e.line.insert(e.cursor, 1, static_cast<char>(byte));
  show(e, bytes_of(e.line) + e.cursor, e.line.size() - e.cursor);
  place_cursor(e, ++e.cursor);
}

// Takes out byte `index` and shows the rest of the line one cell earlier,
// blanking the cell the last byte leaves.
void delete_at(Editor& e, size_t index) {
  move_to_cell(e, e.start_cell + static_cast<int>(index));
  e.line.erase(index, 1);
  show(e, bytes_of(e.line) + index, e.line.size() - index);
  show_blanks(e, 1);
  e.cursor = index;
  place_cursor(e, index);
}

void clear_line(Editor& e) {
  if (e.line.empty()) return;
  move_to_cell(e, e.start_cell);
  show_blanks(e, e.line.size());
  e.line.clear();
  e.cursor = 0;
  place_cursor(e, 0);
}

}  // namespace

void edit_typed_line(Text& line, uint8_t byte_before) {
  line.clear();
  Editor e{line, byte_before};
  e.start_cell = display_column();
  for (;;) {
    Key key = read_line_key();
    switch (key.kind) {
      case KeyKind::Character: put_byte(e, key.byte); break;
      case KeyKind::Backspace:
        if (e.cursor > 0) delete_at(e, e.cursor - 1);
        break;
      case KeyKind::Delete:
        if (e.cursor < line.size()) delete_at(e, e.cursor);
        break;
      case KeyKind::Left:
        if (e.cursor > 0) place_cursor(e, --e.cursor);
        break;
      case KeyKind::Right:
        if (e.cursor < line.size()) place_cursor(e, ++e.cursor);
        break;
      case KeyKind::Home: place_cursor(e, e.cursor = 0); break;
      case KeyKind::End: place_cursor(e, e.cursor = line.size()); break;
      case KeyKind::Insert: e.overtype = !e.overtype; break;
      case KeyKind::Escape: clear_line(e); break;
      case KeyKind::Ignored: break;
      case KeyKind::Enter:
        place_cursor(e, line.size());
        platform().end_key_input();
        return;
      case KeyKind::Break:
        // "*Break*" follows the text typed so far.
        place_cursor(e, line.size());
        hand_over_break();
      case KeyKind::InputEnd:
        place_cursor(e, line.size());
        platform().end_key_input();
        raise_error(kInputPastEnd);
    }
  }
}

}  // namespace vexa
