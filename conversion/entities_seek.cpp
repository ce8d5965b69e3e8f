#include "conversion/entities_seek.h"

#include <string_view>

#include "channels/channel_facts.h"
#include "channels/line_copy.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;

// The headers, and the lines that begin and end a section.
constexpr StopFields kSeekStops{"LINE"sv, "3DFACE"sv, "SECTION"sv, "ENDSEC"sv};

bool is_header(std::string_view field) { return field == "LINE"sv || field == "3DFACE"sv; }

bool in_entities(const FirstHeader& h) { return !h.in_section || h.section == "ENTITIES"; }

}  // namespace

FirstHeader seek_first_header(int16_t in, Text& field, bool entities_only, CallSite site) {
  FirstHeader h;
  // The seek's first look reads the first block of the data, which tells
  // a binary drawing from one of text.
  if (!at_end(in, site)) h.binary = data_start(in).starts_with(kBinaryDxfStart);
  for (;;) {
    read_fields_until(in, kSeekStops, field, site);
    // Where the data ends, the field read last stays, whatever it is.
    const bool ended = at_end(in, site);
    if (is_header(field) && (ended || !entities_only || in_entities(h))) {
      h.found = true;
      return h;
    }
    if (ended) return h;
    if (field == "SECTION"sv) {
      h.in_section = true;
      h.named = false;
      h.section.clear();
      read_field(in, field, site);
      if (field == "2"sv) {
        if (at_end(in, site)) return h;
        read_field(in, field, site);
        h.named = true;
        h.section = field;
      }
      continue;  // the field read is looked at as any other
    }
    if (field == "ENDSEC"sv) {
      h.in_section = false;
      h.named = false;
      h.section.clear();
    } else {
      ++h.passed_over;
    }
    read_field(in, field, site);
  }
}

}  // namespace vexa
