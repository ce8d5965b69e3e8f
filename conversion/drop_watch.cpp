#include "conversion/drop_watch.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;

// The group code a field holds, -1 when it is no group code: digits alone.
int group_code(std::string_view field) {
  if (field.empty() || field.size() > 4) return -1;
  int code = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return -1;
    code = code * 10 + (c - '0');
  }
  return code;
}

bool is_doubtful_code(int code) { return code == 0 || (code >= 10 && code <= 39); }

// The copy's replacements of the one entry for `field`.
Replacements only(const Replacements& all, std::string_view field) {
  Replacements one = all;
  one.count = 0;
  for (size_t i = 0; i < all.count; ++i) {
    if (all.entries[i].field == field) one.entries[one.count++] = all.entries[i];
  }
  return one;
}

void end_header(DropWatch& watch) {
  if (watch.current < 0) return;
  WatchedKind& kind = watch.kinds[watch.current];
  if (kind.doubtful == 0 && !kind.trusted && kind.looked_at >= kSampledHeaders) {
    if (!kind.ever_trusted) {
      Replacements& one = watch.current == 0 ? watch.lines_only : watch.faces_only;
      one = only(*watch.both, kind.field);
    }
    kind.trusted = true;
    kind.ever_trusted = true;
  }
  watch.current = -1;
}

}  // namespace

void start_watch(DropWatch& watch, int16_t skip_count, const Replacements& replacements) {
  watch.skip_count = skip_count;
  watch.kinds[0] = WatchedKind{};
  watch.kinds[1] = WatchedKind{};
  watch.current = -1;
  watch.current_doubtful = false;
  watch.both = &replacements;
  watch.kinds[0].field = "LINE"sv;
  watch.kinds[1].field = "3DFACE"sv;
  for (WatchedKind& kind : watch.kinds) {
    for (size_t i = 0; i < replacements.count; ++i) {
      const Replacement& r = replacements.entries[i];
      if (r.field == kind.field) kind.dropped = r.dropped;
    }
  }
}

const Replacements* copy_replacements(const DropWatch& watch) {
  const bool lines = watch.kinds[0].trusted;
  const bool faces = watch.kinds[1].trusted;
  if (lines && faces) return watch.both;
  if (lines) return &watch.lines_only;
  if (faces) return &watch.faces_only;
  return nullptr;
}

void watch_header(DropWatch& watch, std::string_view header) {
  end_header(watch);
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
    const int code = group_code(field);
    if (is_doubtful_code(code)) {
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
      // A kind left to the copy that shows one goes back to the steps.
      kind.trusted = false;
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
    if (!kind.ever_trusted) {
      d.total = kind.looked_at;
    } else if (!other.ever_trusted) {
      d.total = face_count - other.looked_at;
    }
    d.code = kind.code;
    d.fitting = kind.fitting;
    d.one_fitting = kind.one_fitting;
  }
  return findings;
}

}  // namespace vexa
