// Copying fields as lines: a run of an input's fields, each printed as a
// line of its own, up to a field that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channels/channels.h"
#include "channels/stop_fields.h"

namespace vexa {

// Copies fields as lines: print_line(out, first), then, field by field,
// read_field_view(in) and print_line(out, field), all noting `site`, until a
// field equal to one of `stops`, which is read but not printed and is
// returned (a view valid as read_field_view's). The same bytes, columns and
// errors as those steps one after the other; but the common line, a short
// field alone on its line, goes from one buffer to the other in one move.
//
// With `replacements`, a stop field among them may be replaced by the copy:
// when the field, the fields it drops and the field after those wait whole
// in the input buffer, so that no read of them can fail, it adds one to
// *made, prints the line (print_line noting line_site), passes over the
// dropped fields, and goes on from the field after them. The caller's steps
// for a returned replacement field must be those, with that field after
// them taken as `first` of the next copy unless it is a stop field.
std::string_view copy_fields_as_lines(int16_t in, int16_t out, std::string_view first,
                                      const StopFields& stops,
                                      const Replacements* replacements = nullptr,
                                      CallSite site = CallSite::here());

// Reads fields into `field` up to one equal to a stop field, or to the end
// of the data: as `while (!at_end(in) && field is no stop field)
// read_field(in, field)`, with the same fields, errors and call sites.
void read_fields_until(int16_t in, const StopFields& stops, Text& field,
                       CallSite site = CallSite::here());

}  // namespace vexa
