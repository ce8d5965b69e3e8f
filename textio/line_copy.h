// Copying fields as lines: a run of an input's fields, each printed as a
// line of its own, up to a field that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "textio/channels.h"

namespace vexa {

// The fields that end a copy, each compared whole: a small table the caller
// makes once, when the program is built.
struct StopFields {
  static constexpr size_t kMaxFields = 4;
  std::string_view fields[kMaxFields] = {};
  size_t count = 0;
  uint32_t lengths = 0;  // a bit for each length of a field below 32

  consteval StopFields(std::initializer_list<std::string_view> list) {
    if (list.size() > kMaxFields) throw "more stop fields than the table holds";
    for (std::string_view field : list) {
      fields[count++] = field;
      if (field.size() < 32) lengths |= uint32_t{1} << field.size();
    }
  }
};

// Copies fields as lines: print_line(out, first), then, field by field,
// read_field_view(in) and print_line(out, field), all noting `site`, until a
// field equal to one of `stops`, which is read but not printed and is
// returned (a view valid as read_field_view's). The same bytes, columns and
// errors as those steps one after the other; but the common line, a short
// field alone on its line, goes from one buffer to the other in one move.
std::string_view copy_fields_as_lines(int16_t in, int16_t out, std::string_view first,
                                      const StopFields& stops, CallSite site = CallSite::here());

}  // namespace vexa
