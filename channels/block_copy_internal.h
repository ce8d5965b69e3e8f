// The block loop of the line copy: a drawing read by whole lines with CR LF
// ends, taken 64 bytes a step.
//
// Internal to channels/.
#pragma once

#include <string_view>

#include "channels/channel_table_internal.h"
#include "channels/line_copy.h"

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

// What a copy is to do: its stop fields, the replacement of each, where it
// counts them, and the call sites of its prints.
struct CopyJob {
  const StopFields& stops;
  ReplacedField replaced[StopFields::kMaxFields];  // by stop field
  int64_t* replaced_count;
  CallSite line_site;
  CallSite site;
  StopShifts shifts;
};

CopyJob copy_job(const StopFields& stops, const Replacements* replacements, CallSite site);

// Copies the whole plain lines that wait in the input buffer, as
// copy_fields_as_lines would copy them, and takes the replacements whose
// fields are certain; stops at a line it leaves to the steps, or after a
// stop field, returned in `stop` (a view of the input buffer), true then.
bool copy_plain_blocks(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop);

// Passes over the whole plain lines that wait in the input buffer, are no
// stop fields and have another such line after them, as reading them one
// by one would: the input position moves to the start of the first line
// that is not one.
void skip_plain_blocks(Channel& src, const StopFields& stops);

}  // namespace vexa
