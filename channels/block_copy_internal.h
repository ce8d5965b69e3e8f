// The block loop of the line copy: a drawing read by whole lines with CR LF
// ends, taken 64 bytes a step.
#pragma once

#include <string_view>

#include "channels/channel_table_internal.h"
#include "channels/copy_job_internal.h"
#include "channels/plain_blocks_internal.h"

namespace vexa {

// Copies the whole plain lines that wait in the input buffer, as
// copy_fields_as_lines would copy them, and takes the replacements whose
// fields are certain; stops at a line it leaves to the steps, or after a
// stop field, returned in `stop` (a view of the input buffer), true then.
bool copy_plain_blocks(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop);

// Passes over the whole plain lines that wait in the input buffer, are no
// stop fields and have another such line after them, as reading them one
// by one would: the input position moves to the start of the first line
// that is not one. With `groups`, the stop fields that open and close a
// group are passed over too where GroupNotes says, and noted there.
void skip_plain_blocks(Channel& src, const StopFields& stops, GroupNotes* groups);

// The stop field `stop` (its index), a plain line of the block at `block`
// that ends at `end`, taken as GroupNotes says and noted in `g`, with the
// key and the name after it, which `lines` holds: returns the end of the
// last line taken, `lines` then past it; 0, with nothing changed, for any
// other.
size_t take_group_field(GroupNotes& g, const StopFields& stops, int stop, const uint8_t* block,
                        size_t end, BlockLines& lines);

// Whether the processor has what the block scan uses; the tests ask it of
// each way they hold to the steps.
bool block_scan_runs_here(BlockScan scan);

}  // namespace vexa
