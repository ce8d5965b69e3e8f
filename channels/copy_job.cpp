/*
 * Gathers stop fields and their optional replacements into one job, with line lengths as shifts
 * and each replacement filed under its stop field's index.
 */
#include <cstring>

#include "channels/copy_job_internal.h"
#include "text/bytes.h"

namespace vexa {

CopyJob copy_job(const StopFields& stops, const Replacements* replacements, CallSite site) {
  // The job refers to stops and points into replacements, so both must outlive it.
  CopyJob job{stops, {}, nullptr, site, site, {{63, 63, 63, 63}, false}, {}};
  size_t shifts = 0;
  // Each set bit's position becomes a shift, lowest first: 0b10100 gives 2 and 4, and the spare
  // slots then repeat 2.
  for (uint64_t lengths = stops.lengths; lengths != 0; lengths &= lengths - 1)
    job.shifts.by[shifts++] = static_cast<unsigned>(__builtin_ctzll(lengths));
  for (size_t k = shifts; shifts > 0 && k < StopFields::kMaxFields; ++k)
    job.shifts.by[k] = job.shifts.by[0];
  job.shifts.more_than_two = shifts > 2;
  if (replacements == nullptr) return job;
  job.replaced_count = replacements->made;
  job.line_site = replacements->line_site;
  for (size_t i = 0; i < stops.count; ++i) {
    for (size_t k = 0; k < replacements->count; ++k) {
      const Replacement& r = replacements->entries[k];
      if (r.field != stops.fields[i]) continue;
      ReplacedField& f = job.replaced[i];
      f.replacement = &r;
      f.dropped = r.dropped > 0 ? r.dropped : 0;
      // A sample already full is not recorded, so sampling() stays false for it.
      if (r.looked_at != nullptr && *r.looked_at < r.sample)
        job.sampled[i] = {r.looked_at, r.sample};
      // With CR LF, a 14-byte line just fills the 16 bytes; a 15-byte one is not stored.
      if (r.line.size() + 2 > sizeof f.line_move) continue;
      f.line_size = r.line.size() + 2;
      std::memcpy(f.line_move, r.line.data(), r.line.size());
      f.line_move[r.line.size()] = kCR;
      f.line_move[r.line.size() + 1] = kLF;
    }
  }
  return job;
}

}  // namespace vexa
