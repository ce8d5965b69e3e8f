// What a file's first bytes look like, for the notes on a batch file that
// lacks its count or begins as a drawing does.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vexa {

// The first `count` lines of `bytes`, without their blanks at the ends.
std::vector<std::string_view> first_lines(std::string_view bytes, size_t count);
// Whether number text starts the field: a digit, after blanks, a sign and
// a point, or the & of a hexadecimal or octal number.
bool starts_a_number(std::string_view field);
// The first field as the skip count's read takes it: up to a blank, a comma
// or the line's end.
std::string_view first_field(std::string_view bytes);

}  // namespace vexa
