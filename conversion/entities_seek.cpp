#include "conversion/entities_seek.h"

#include <string_view>

#include "channels/channel_facts.h"
#include "channels/line_copy.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;

// The headers, and the lines that begin and end a section.
constexpr StopFields kSeekStops{"LINE"sv, "3DFACE"sv, "SECTION"sv, "ENDSEC"sv};
// The places of the fields that open and close a section among them.
constexpr int kSectionOpens = 2;
constexpr int kSectionCloses = 3;
static_assert(kSeekStops.fields[kSectionOpens] == "SECTION"sv);
static_assert(kSeekStops.fields[kSectionCloses] == "ENDSEC"sv);

bool is_header(std::string_view field) { return field == "LINE"sv || field == "3DFACE"sv; }

bool in_entities(const FirstHeader& h) { return !h.in_section || h.section == "ENTITIES"; }

// The sections that the pass went into and out of itself: the last of them.
void take_sections(GroupNotes& sections, FirstHeader& h) {
  if (!sections.taken) return;
  sections.taken = false;
  h.in_section = sections.open;
  h.named = sections.open;
  h.section.assign(sections.name, sections.name_size);
}

}  // namespace

FirstHeader seek_first_header(int16_t in, Text& field, bool entities_only, CallSite site) {
  FirstHeader h;
  // The pass over the fields takes the plain SECTION lines, with the "2"
  // and the name after them, and the plain ENDSEC lines itself.
  GroupNotes sections;
  sections.opens = kSectionOpens;
  sections.closes = kSectionCloses;
  sections.key = "2"sv;
  // The seek's first look reads the first block of the data, which tells
  // a binary drawing from one of text.
  if (!at_end(in, site)) h.binary = data_start(in).starts_with(kBinaryDxfStart);
  for (;;) {
    read_fields_until(in, kSeekStops, field, site, &sections);
    take_sections(sections, h);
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
