/*
 * Draws terminal output into a grid of 80-column rows. feed_screen takes the bytes in order and
 * hands characters to put_character and ESC [ sequences to control_sequence; both change the
 * cursor and cells of the Screen passed along. A sequence or character cut off at the end of a
 * feed is kept in the Screen and put before the next one, so output may be split at any byte. The
 * text functions only read the grid.
 */
#include "support/screen_model.h"

#include <algorithm>
#include <cstdlib>

namespace vexa::test {
namespace {

constexpr int kColumns = 80;
constexpr unsigned char kEsc = 0x1B;  // the start of a control sequence

void ensure_row(Screen& s, int row) {
  while (static_cast<int>(s.cells.size()) <= row) s.cells.emplace_back(kColumns, " ");
}

void put_character(Screen& s, const std::string& character) {
  // After 80 characters the cursor is still in column 79; the 81st moves it to column 0 of the
  // next row first. A CR in between cancels the wrap, so a full line followed by CR LF leaves no
  // empty row.
  if (s.wrap_pending) {
    s.column = 0;
    ++s.row;
    s.wrap_pending = false;
  }
  ensure_row(s, s.row);
  s.cells[s.row][s.column] = character;
  if (s.column == kColumns - 1) {
    s.wrap_pending = true;
  } else {
    ++s.column;
  }
}

// atoi stops at the semicolon, so "5;10" gives 5; a missing or zero parameter gives the default.
int first_parameter(const std::string& parameters, int otherwise) {
  if (parameters.empty() || parameters[0] < '0' || parameters[0] > '9') return otherwise;
  int n = std::atoi(parameters.c_str());
  return n == 0 ? otherwise : n;
}

void erase(Screen& s, int row, int from, int to) {
  ensure_row(s, row);
  for (int c = from; c < to; ++c) s.cells[row][c].assign(1, ' ');
}

void control_sequence(Screen& s, const std::string& parameters, char final_byte) {
  int n = first_parameter(parameters, 1);
  s.wrap_pending = false;
  switch (final_byte) {
    case 'A': s.row = std::max(0, s.row - n); break;
    case 'B': s.row += n; break;
    case 'C': s.column = std::min(kColumns - 1, s.column + n); break;
    case 'D': s.column = std::max(0, s.column - n); break;
    case 'G': s.column = std::min(kColumns, n) - 1; break;
    case 'H': {
      size_t semicolon = parameters.find(';');
      // The sequence counts from 1 and the grid from 0: "5;10" goes to row 4, column 9.
      s.row = first_parameter(parameters, 1) - 1;
      s.column = semicolon == std::string::npos
                     ? 0
                     : first_parameter(parameters.substr(semicolon + 1), 1) - 1;
      break;
    }
    case 'K': erase(s, s.row, s.column, kColumns); break;
    case 'J':
      erase(s, s.row, s.column, kColumns);
      for (int r = s.row + 1; r < static_cast<int>(s.cells.size()); ++r) erase(s, r, 0, kColumns);
      break;
    default: break;
  }
  // B and H can lead below the last row, and the cursor's row must exist in the grid.
  ensure_row(s, s.row);
}

// The length of a complete escape sequence at the start of `bytes`, or 0
// when it is cut off.
size_t sequence_length(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] != '[') return 2;
  // The search starts after the bracket, which itself lies in the range of final bytes.
  for (size_t i = 2; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x40 && b <= 0x7E) return i + 1;
  }
  return 0;
}

size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A stray continuation byte or an invalid lead takes a cell by itself, so the feed goes on
  // instead of waiting for more bytes.
  return 1;
}

}  // namespace

void feed_screen(Screen& s, std::string_view fed) {
  std::string bytes;
  bytes.swap(s.unfinished);
  bytes.append(fed.data(), fed.size());
  ensure_row(s, s.row);
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    std::string_view rest(bytes.data() + i, bytes.size() - i);
    if (b == kEsc) {
      size_t length = sequence_length(rest);
      if (length == 0) break;
      // ESC [ 12 C has length 5, and the two bytes between the bracket and the C are its
      // parameters; an escape of two bytes has no effect.
      if (length > 2)
        control_sequence(s, std::string(rest.substr(2, length - 3)), rest[length - 1]);
      i += length;
      continue;
    }
    if (b == '\r') {
      s.column = 0;
      s.wrap_pending = false;
    } else if (b == '\n') {
      ++s.row;
      ensure_row(s, s.row);
    } else if (b == '\b') {
      if (s.column > 0) --s.column;
      s.wrap_pending = false;
    } else if (b == '\a') {
      ++s.beeps;
    } else if (b >= 0x20) {
      size_t length = utf8_length(b);
      if (rest.size() < length) break;
      put_character(s, std::string(rest.substr(0, length)));
      i += length;
      continue;
    }
    ++i;
  }
  s.unfinished = bytes.substr(i);
}

std::string screen_row(const Screen& s, int row) {
  if (row < 0 || row >= static_cast<int>(s.cells.size())) return "";
  std::string text;
  for (const std::string& cell : s.cells[row]) text += cell;
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string screen_text(const Screen& s) {
  std::string text;
  for (int r = 0; r < static_cast<int>(s.cells.size()); ++r) {
    if (r > 0) text += '\n';
    text += screen_row(s, r);
  }
  // Empty rows between written ones stay as line ends; only those after the last text go.
  size_t end = text.find_last_not_of('\n');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace vexa::test
