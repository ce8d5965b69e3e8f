#include "channels/block_copy_state_internal.h"
#include "channels/print_internal.h"

namespace vexa {
namespace {

// The end of the line from `pos` when the reader is sure to take it as one
// field without fail: its bytes and its CR LF wait in the buffer, none of
// them NUL, 1Ah, LF or a CR alone, and they are not too many for a field
// (the NUL after the valid bytes stops the search first). 0 otherwise.
size_t certain_line_end(const Channel& ch, size_t pos) {
  const uint8_t* in = ch.buffer.get();
  size_t end = find_stop(ch.rule_tables->bytes, in, pos);
  if (in[end] != kCR || in[end + 1] != kLF || end - pos > kMaxTextLength) return 0;
  return end + 2;
}

}  // namespace

void BlockCopyState::put_filling(const uint8_t* text, size_t length) {
  hand_back();
  put_line_filling_buffer(dst, text, length);
  q = dst.position;
  widen();
}

void BlockCopyState::put_lines_filling(const uint8_t* lines, size_t size) {
  hand_back();
  put_line_with_end_filling_buffer(dst, lines, size);
  q = dst.position;
  widen();
}

bool replace_line_by_line(BlockCopyState& c, const ReplacedField& f) {
  const int32_t dropped = f.dropped;
  uint64_t ends = c.later_ends;
  size_t after = c.end + 2;
  size_t dropped_end = after;
  for (int32_t k = 0; k <= dropped; ++k) {
    if (k == dropped) dropped_end = after;
    if (ends != 0) {
      after = c.block + static_cast<size_t>(__builtin_ctzll(ends)) + 2;
      ends &= ends - 1;
    } else {
      after = certain_line_end(c.src, after);
      if (after == 0) return false;
    }
  }
  put_replacement(c, f);
  c.p = dropped_end;
  return true;
}

}  // namespace vexa
