#include "conversion/drop_watch.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;

// The copy's replacements of the one entry for `field`.
Replacements only(const Replacements& all, std::string_view field) {
  Replacements one = all;
  one.count = 0;
  for (size_t i = 0; i < all.count; ++i) {
    if (all.entries[i].field == field) one.entries[one.count++] = all.entries[i];
  }
  return one;
}

// A kind whose sample holds none that drops a noted code is left to the
// copy: its sample is whole once so many headers have been looked at, by
// the steps or by the copy.
bool sample_sound(const WatchedKind& kind) {
  return kind.doubtful == 0 && kind.looked_at >= kSampledHeaders;
}

void end_header(DropWatch& watch) {
  if (watch.current < 0) return;
  WatchedKind& kind = watch.kinds[watch.current];
  if (sample_sound(kind)) kind.ever_trusted = true;
  watch.current = -1;
}

// Whether the kind was ever left to the copy, its sample whole and sound.
bool left_to_copy(const WatchedKind& kind) { return kind.ever_trusted || sample_sound(kind); }

}  // namespace

void start_watch(DropWatch& watch, int16_t skip_count, const Replacements& replacements) {
  watch.skip_count = skip_count;
  watch.kinds[0] = WatchedKind{};
  watch.kinds[1] = WatchedKind{};
  watch.current = -1;
  watch.current_doubtful = false;
  watch.both = replacements;
  watch.kinds[0].field = "LINE"sv;
  watch.kinds[1].field = "3DFACE"sv;
  for (WatchedKind& kind : watch.kinds) {
    for (size_t i = 0; i < replacements.count; ++i) {
      Replacement& r = watch.both.entries[i];
      if (r.field != kind.field) continue;
      kind.dropped = r.dropped;
      r.looked_at = &kind.looked_at;
      r.sample = kSampledHeaders;
    }
  }
  watch.lines_only = only(watch.both, "LINE"sv);
  watch.faces_only = only(watch.both, "3DFACE"sv);
}

const Replacements* copy_replacements(const DropWatch& watch) {
  const bool lines = watch.kinds[0].doubtful == 0;
  const bool faces = watch.kinds[1].doubtful == 0;
  if (lines && faces) return &watch.both;
  if (lines) return &watch.lines_only;
  if (faces) return &watch.faces_only;
  return nullptr;
}

void watch_header(DropWatch& watch, std::string_view header) {
  end_header(watch);
  // The copy may have made a sample whole since the last header here.
  for (WatchedKind& kind : watch.kinds) {
    if (sample_sound(kind)) kind.ever_trusted = true;
  }
  watch.current = header == "3DFACE"sv ? 1 : 0;
  watch.current_doubtful = false;
  ++watch.kinds[watch.current].looked_at;
  // A header that drops nothing is done with at once.
  if (watch.kinds[watch.current].dropped < 1) end_header(watch);
}

void watch_dropped(DropWatch& watch, int32_t index, std::string_view field) {
  if (watch.current < 0) return;
  WatchedKind& kind = watch.kinds[watch.current];
  // The header is a value: the fields after it are a group code, its value,
  // and so on; the codes stand at the even places.
  if (!watch.current_doubtful && index % 2 == 0) {
    if (is_noted_code(field.data(), field.size())) {
      const int code = group_code(field.data(), field.size());
      watch.current_doubtful = true;
      ++kind.doubtful;
      // The fields before this code are the ones to drop: so many after a
      // 3DFACE, and two more in the count after a LINE.
      const int32_t fitting = index + (watch.current == 0 ? 2 : 0);
      if (kind.code < 0) {
        kind.code = code;
        kind.fitting = fitting;
      } else if (fitting != kind.fitting) {
        kind.one_fitting = false;
        if (fitting < kind.fitting) kind.fitting = fitting;
      }
      // From here on every header of the kind goes to the steps
      // (copy_replacements), left to the copy before or not.
    }
  }
  if (index + 1 >= kind.dropped) end_header(watch);
}

DropFindings watch_findings(const DropWatch& watch, int64_t face_count) {
  DropFindings findings;
  findings.skip_count = watch.skip_count;
  const WatchedKind& lines = watch.kinds[0];
  const WatchedKind& faces = watch.kinds[1];
  for (int k = 0; k < 2; ++k) {
    const WatchedKind& kind = watch.kinds[k];
    if (kind.doubtful == 0) continue;
    const WatchedKind& other = k == 0 ? faces : lines;
    DoubtfulDrops& d = findings.kinds[findings.count++];
    d.kind = k == 0 ? "LINE" : "3DFACE";
    d.doubtful = kind.doubtful;
    d.looked_at = kind.looked_at;
    // Every header of a kind never left to the copy was looked at; the
    // other kind's are then the rest of the count.
    if (!left_to_copy(kind)) {
      d.total = kind.looked_at;
    } else if (!left_to_copy(other)) {
      d.total = face_count - other.looked_at;
    }
    d.code = kind.code;
    d.fitting = kind.fitting;
    d.one_fitting = kind.one_fitting;
  }
  return findings;
}

}  // namespace vexa
