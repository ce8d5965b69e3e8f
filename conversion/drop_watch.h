// The watch on the skip count's drops: the fields dropped after a header
// are looked at for a coordinate's group code (10 to 39) or an entity's end
// (0), which the drop should not take. The drop itself stays as it is.
//
// The copy converts most headers itself, in its block loop, where nothing
// more may be done for them: so the headers of a kind go to the rewrite's
// own steps, which look at their dropped fields, until a sample of them
// has been looked at. A kind whose sample holds none that drops such a code
// is left to the copy from then on; a kind with one stays with the steps,
// so that every header of it is looked at and counted.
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
  bool trusted = false;  // left to the copy
  bool ever_trusted = false;
};

struct DropWatch {
  int16_t skip_count = 0;
  WatchedKind kinds[2];  // LINE, 3DFACE
  int current = -1;      // the kind of the header whose fields are being dropped
  bool current_doubtful = false;
  // The copy's replacements: of both kinds (the drawing's own, which
  // outlive the watch), of one (made when that kind is first left to the
  // copy), of none (nullptr).
  const Replacements* both = nullptr;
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
