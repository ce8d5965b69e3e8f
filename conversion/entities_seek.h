// The seek of a drawing's first header, following the sections it passes:
// the fields before the first LINE or 3DFACE are passed over, as they
// always are, and the SECTION lines among them tell in which section that
// header stands. With --entities the seek also passes over every header
// that stands in a section other than ENTITIES, so that the conversion is
// the drawing's own entities.
#pragma once

#include <cstdint>

#include "channels/channels.h"
#include "supervision/explain.h"

namespace vexa {

// Reads fields of the input on `in` into `field` as
// `while (!at_end(in) && field is neither LINE nor 3DFACE) read_field(in,
// field)` does, with the same fields, errors and call site (`site`); with
// `entities_only`, a header in a section other than ENTITIES does not stop
// it. A header stands in the section of the last "SECTION" before it, whose
// name is the field after the "2" that follows it, until an "ENDSEC".
FirstHeader seek_first_header(int16_t in, Text& field, bool entities_only, CallSite site);

}  // namespace vexa
