// Stand-in, being written.
#include "textio/channels.h"

namespace vexa {

// Answers without reading any input: the field reads note the call site and raise kInputPastEnd,
// while the conversions clear their result and return 0.
void read_field(int16_t, Text&, CallSite site) { note_call_site(site); raise_error(kInputPastEnd); }
int16_t read_int16_field(int16_t, CallSite site) { note_call_site(site); raise_error(kInputPastEnd); }
void scan_field(Channel&, FieldKind, Text&) {}
size_t extract_text(const uint8_t*, size_t, Text& value) { value.clear(); return 0; }
size_t parse_number(const uint8_t*, size_t, int16_t& value) { value = 0; return 0; }

}  // namespace vexa
