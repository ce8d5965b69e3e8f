// Copying fields as lines: a run of an input's fields, each printed as a
// line of its own, up to a field that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channels/channels.h"
#include "channels/stop_fields.h"

namespace vexa {

// Copies fields as lines, with the bytes, columns and errors of
// print_line(out, first) and then read_field_view(in) and print_line(out,
// field), all noting `site`, up to a field equal to one of `stops`: that one
// is read, not printed, and returned (a view valid as read_field_view's).
// A stop field among `replacements` whose dropped fields and the field after
// them wait whole in the input, the copy replaces itself as the caller does
// with one returned: it adds one to *made, prints the line (noting
// line_site) and goes on after the dropped fields.
std::string_view copy_fields_as_lines(int16_t in, int16_t out, std::string_view first,
                                      const StopFields& stops,
                                      const Replacements* replacements = nullptr,
                                      CallSite site = CallSite::here());

// Reads fields into `field` up to one equal to a stop field, or to the end
// of the data: as `while (!at_end(in) && field is no stop field)
// read_field(in, field)`, with the same fields, errors and call sites. With
// `groups`, the stop fields that open and close a group may be taken and
// noted there instead (see GroupNotes): the caller looks at the notes
// before the field returned.
void read_fields_until(int16_t in, const StopFields& stops, Text& field,
                       CallSite site = CallSite::here(), GroupNotes* groups = nullptr);

}  // namespace vexa
