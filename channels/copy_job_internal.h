// What a copy of fields as lines is to do, as its block loop takes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "channels/stop_fields.h"
#include "errors/failure.h"

namespace vexa {

// The lengths of the stop fields a block's line can have, as the shifts
// that take a field's first byte to its CR: one for each length, the missing
// ones repeating the first. With none, a shift that finds nothing (a CR at
// a block's last byte is no line end).
struct StopShifts {
  unsigned by[StopFields::kMaxFields];
  bool more_than_two;  // lengths: without them the last two shifts repeat the first
};

// A stop field's replacement as the copy makes it: the count of the fields
// it drops (0 for none), and its line with CR LF as one 16-byte move puts
// them, when they fit (line_size kNoMove when not: more than any room or
// block holds).
struct ReplacedField {
  const Replacement* replacement = nullptr;  // nullptr: the field is not replaced
  int32_t dropped = 0;
  static constexpr size_t kNoMove = size_t{1} << 40;
  size_t line_size = kNoMove;
  uint8_t line_move[16] = {};
};

// A replacement's sample (Replacement), while it is taken: nullptr when it
// is not.
struct SampledField {
  int64_t* looked_at = nullptr;
  int64_t sample = 0;

  bool sampling() const { return looked_at != nullptr && *looked_at < sample; }
};

// What a copy is to do: its stop fields, the replacement of each, where it
// counts them, and the call sites of its prints.
struct CopyJob {
  const StopFields& stops;
  ReplacedField replaced[StopFields::kMaxFields];  // by stop field
  int64_t* replaced_count;
  CallSite line_site;
  CallSite site;
  StopShifts shifts;
  SampledField sampled[StopFields::kMaxFields];  // by stop field
};

CopyJob copy_job(const StopFields& stops, const Replacements* replacements, CallSite site);

// Whether a replacement of the job is sampled now.
inline bool samples(const CopyJob& job) {
  for (const SampledField& f : job.sampled) {
    if (f.sampling()) return true;
  }
  return false;
}

// The sample of the job's replacement `f`.
inline const SampledField& sample_of(const CopyJob& job, const ReplacedField& f) {
  return job.sampled[&f - job.replaced];
}

}  // namespace vexa
