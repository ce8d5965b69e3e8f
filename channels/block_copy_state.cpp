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

// Whether a line of `size` bytes, not yet known to be plain, may be read
// as a group code that a note names: its spaces at either end aside, it is
// one, or it holds a control byte whose reading is not looked into here.
bool may_be_noted_code(const uint8_t* line, size_t size) {
  size_t from = 0;
  while (from < size && line[from] == ' ') ++from;
  while (size > from && line[size - 1] == ' ') --size;
  for (size_t i = from; i < size; ++i) {
    if (line[i] < 0x20 || line[i] == 0x7F) return true;
  }
  return is_noted_code(reinterpret_cast<const char*>(line + from), size - from);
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
  const SampledField& sample = sample_of(c.job, f);
  const bool sampled = sample.sampling();
  uint64_t ends = c.later_ends;
  size_t after = c.end + 2;
  size_t dropped_end = after;
  for (int32_t k = 0; k <= dropped; ++k) {
    if (k == dropped) dropped_end = after;
    const size_t line = after;
    if (ends != 0) {
      after = c.block + static_cast<size_t>(__builtin_ctzll(ends)) + 2;
      ends &= ends - 1;
    } else {
      after = certain_line_end(c.src, after);
      if (after == 0) return false;
    }
    // The codes stand at the even places among the dropped lines.
    if (sampled && k < dropped && k % 2 == 0 && may_be_noted_code(c.in + line, after - 2 - line))
      return false;
  }
  if (sampled) ++*sample.looked_at;
  put_replacement(c, f);
  c.p = dropped_end;
  return true;
}

}  // namespace vexa
