// The watch on the skip count's drops: the fields dropped after a header
// are looked at for a coordinate's group code (10 to 39) or an entity's end
// (0), which the drop should not take. The drop itself stays as it is.
//
// The copy converts most headers itself, in its block loop, where nothing
// more may be done for them than a glance: so a sample of the headers of a
// kind is looked at first, the ones the copy takes by the copy (which takes
// only those whose dropped fields it sees and finds sound, and counts them
// here) and every other by the rewrite's own steps, which look at their
// dropped fields. A kind whose sample holds none that drops such a code is
// left to the copy from then on; a kind with one goes to the steps, so that
// every header of it after is looked at and counted.
#pragma once

#include <cstdint>
#include <string_view>

#include "channels/line_copy.h"
#include "supervision/explain.h"

namespace vexa {

struct WatchedKind {
  std::string_view field;  // "LINE" or "3DFACE"
  int32_t dropped = 0;     // fields dropped after each
  int64_t looked_at = 0;
  int64_t doubtful = 0;
  int code = -1;  // the code the first doubtful header dropped
  int32_t fitting = 0;
  bool one_fitting = true;
  bool ever_trusted = false;  // its sample was once whole and sound
};

struct DropWatch {
  int16_t skip_count = 0;
  WatchedKind kinds[2];  // LINE, 3DFACE
  int current = -1;      // the kind of the header whose fields are being dropped
  bool current_doubtful = false;
  // The copy's replacements, sampled by the kinds' counts: of both kinds,
  // of one, of none (nullptr), for the kinds none of whose headers looked
  // at dropped a noted code.
  Replacements both;
  Replacements lines_only;
  Replacements faces_only;
};

// The headers a kind's sample holds.
constexpr int64_t kSampledHeaders = 64;

// A watch for a drawing converted with `replacements` (a LINE's and a
// 3DFACE's), which stay while it watches.
void start_watch(DropWatch& watch, int16_t skip_count, const Replacements& replacements);
// The replacements the copy may make now.
const Replacements* copy_replacements(const DropWatch& watch);
// A header that the rewrite's steps convert, then each field it drops, in
// order (index 0 is the field right after the header).
void watch_header(DropWatch& watch, std::string_view header);
void watch_dropped(DropWatch& watch, int32_t index, std::string_view field);
// The drawing converted, with `face_count` headers in all: what the watch
// found.
DropFindings watch_findings(const DropWatch& watch, int64_t face_count);

}  // namespace vexa
