#include "supervision/first_bytes.h"

namespace vexa {

// The lines of a file's first bytes, without their blanks at the ends.
std::vector<std::string_view> first_lines(std::string_view bytes, size_t count) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (lines.size() < count && start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++start;
  }
  return lines;
}

// Whether number text starts the field: a digit, after blanks, a sign and
// a point, or the & of a hexadecimal or octal number.
bool starts_a_number(std::string_view field) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  };
  blanks();
  if (i < field.size() && field[i] == '&') return true;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  blanks();
  if (i < field.size() && field[i] == '.') ++i;
  blanks();
  return i < field.size() && field[i] >= '0' && field[i] <= '9';
}

// The first field as the skip count's read took it: up to a blank, a comma
// or the line's end.
std::string_view first_field(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size() && bytes[start] == ' ') ++start;
  size_t end = bytes.find_first_of(" ,\r\n", start);
  if (end == std::string_view::npos) end = bytes.size();
  return bytes.substr(start, end - start);
}

}  // namespace vexa
