// The state of the line copy's block loop, and the steps it takes beside
// its blocks: the stop fields it compares, the replacements it prints, the
// dropped fields it finds after its block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "channels/channel_table_internal.h"
#include "channels/copy_job_internal.h"
#include "channels/held_back_internal.h"
#include "channels/plain_blocks_internal.h"
#include "channels/plain_line_internal.h"
#include "channels/print.h"

namespace vexa {

// The block loop's state as the channels see it: the input position (a
// line's start) and the output position, handed back to the channels
// before anything that may raise and whenever the loop ends; and the stop
// field at which a block ended, for the steps after it.
struct BlockCopyState {
  Channel& src;
  Channel& dst;
  const CopyJob& job;
  const uint8_t* in;
  uint8_t* out;
  size_t p;
  size_t q;
  size_t room;  // the output buffer's size, or the held window's room
  // The stop field at which the block ended: its end (its CR), the CRs
  // after it in its block, the block's field starts, and its start.
  size_t end = 0;
  uint64_t later_ends = 0;
  uint64_t fields = 0;
  size_t block = 0;
  // While `wide`, the output goes into a window of the held bytes
  // (held_back_internal.h), `out` its start and `q` its size; `line_blocks` the
  // blocks of it whose next byte a replacement's line put.
  bool wide = false;
  uint64_t line_blocks[kWindowMarkWords] = {};

  // Takes the output into a held window when it may; the waiting bytes go
  // with it.
  void widen() {
    HeldWindow window;
    if (!open_held_window(dst, window)) return;
    wide = true;
    out = window.bytes;
    room = window.room;
  }

  // Back to the output buffer.
  void narrow() {
    if (!wide) return;
    wide = false;
    close_held_window(dst, q, job.site, job.line_site, line_blocks);
    for (uint64_t& word : line_blocks) word = 0;
    out = dst.buffer.get();
    room = dst.buffer_size;
    q = dst.position;
  }

  void hand_back() {
    narrow();
    src.position = static_cast<uint32_t>(p);
    if (q != dst.position) dst.column = 0;
    dst.position = static_cast<uint32_t>(q);
  }

  // Prints a line of `length` bytes and CR LF that does not fit in the rest
  // of the output buffer, as print_line puts it.
  [[gnu::noinline]] void put_filling(const uint8_t* text, size_t length);

  // The same for lines, their CR LFs among them.
  [[gnu::noinline]] void put_lines_filling(const uint8_t* lines, size_t size);
};

// Which stop field the field of a plain line, `length` bytes at `text`, is,
// or -1; at least 8 bytes can be read from `text`.
inline int stop_index(const StopFields& stops, const uint8_t* text, size_t length) {
  if (length <= StopFields::kWordSize) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    word &= StopFields::low_bytes(length);
    for (size_t i = 0; i < StopFields::kMaxFields; ++i) {
      if (stops.plain_words[i] == word) return static_cast<int>(i);
    }
    return -1;
  }
  std::string_view field(reinterpret_cast<const char*>(text), length);
  for (size_t i = 0; i < stops.count; ++i) {
    if (field == stops.fields[i]) return static_cast<int>(i);
  }
  return -1;
}

// Replaces the field at which the block ended: counts it, and prints the
// line in its place.
[[gnu::always_inline]] inline void put_replacement(BlockCopyState& c, const ReplacedField& f) {
  const CopyJob& job = c.job;
  ++*job.replaced_count;
  c.p = c.end + 2;
  const uint8_t* text = reinterpret_cast<const uint8_t*>(f.replacement->line.data());
  size_t length = f.replacement->line.size();
  if (c.q + length + 2 <= c.room) {
    uint8_t* out = c.out + c.q;
    // In a held window, the block that the line makes go out keeps the call
    // site of the line's print.
    mark_block_ended(c.line_blocks, c.q, length + 2);
    c.q += length + 2;
    copy_short(out, text, length);
    out[length] = kCR;
    out[length + 1] = kLF;
  } else {
    // Its write is the caller's print, at the caller's place.
    note_call_site(job.line_site);
    c.put_filling(text, length);
    note_call_site(job.site);
  }
}

// The fields a replacement drops, when the block after its field does not
// hold them and the one after them: taken when they are certain all the
// same (false, the field unread, when not), and a sampled one only when
// none of them may be a code a note names.
bool replace_line_by_line(BlockCopyState& c, const ReplacedField& f);

// The lines of the block from `base`, less the first `count`, which a
// replacement drops: false when the block holds fewer than count + 1 whole
// plain lines (the dropped ones and the one after them). Their CRs leave
// lines.ends; their field starts may stay, as a line's field is found from
// its CR by the last field start before it.
inline bool drop_lines(BlockLines& lines, int32_t count, size_t base, size_t& dropped_end) {
  if (__builtin_popcountll(lines.ends) <= count) return false;
  dropped_end = base;
  if (count <= 0) return true;
  for (int32_t k = 1; k < count; ++k) lines.ends &= lines.ends - 1;
  dropped_end = base + static_cast<size_t>(__builtin_ctzll(lines.ends)) + 2;
  lines.ends &= lines.ends - 1;
  return true;
}

// Whether the `dropped` lines after a field, whose CRs are the lowest of
// `later_ends`, hold a group code that a note names. The field is a value:
// the lines after it are a group code, its value, and so on.
inline bool drops_noted_code(const uint8_t* const block, uint64_t fields, uint64_t later_ends,
                             int32_t dropped) {
  for (int32_t k = 0; k < dropped; k += 2) {
    const size_t end = static_cast<size_t>(__builtin_ctzll(later_ends));
    const size_t start = highest_bit(fields & ((uint64_t{2} << end) - 1));
    if (is_noted_code(reinterpret_cast<const char*>(block + start), end - start)) return true;
    later_ends &= later_ends - 1;
    later_ends &= later_ends - 1;
  }
  return false;
}

// Whether the copy takes a field whose dropped lines the block holds: where
// its replacement is sampled, only when they show no code a note names,
// and then it is counted.
inline bool takes_sampled(const CopyJob& job, const ReplacedField& f, const uint8_t* const block,
                          uint64_t fields, uint64_t later_ends) {
  const SampledField& sampled = sample_of(job, f);
  if (!sampled.sampling()) return true;
  if (drops_noted_code(block, fields, later_ends, f.dropped)) return false;
  ++*sampled.looked_at;
  return true;
}

// The same for a field whose dropped lines go on from its block (in c) to
// the one at `block`, whose lines are `lines`.
inline bool takes_sampled_onward(const BlockCopyState& c, const ReplacedField& f,
                                 const uint8_t* const block, const BlockLines& lines) {
  const SampledField& sampled = sample_of(c.job, f);
  if (!sampled.sampling()) return true;
  const int32_t before = __builtin_popcountll(c.later_ends);
  const int32_t left = f.dropped - before;
  // Too few lines: the copy takes them line by line, and looks there.
  if (__builtin_popcountll(lines.ends) <= left) return true;
  if (drops_noted_code(c.in + c.block, c.fields, c.later_ends, before)) return false;
  // The codes go on at the even places: past the block's first line when
  // it holds a value.
  uint64_t ends = lines.ends;
  if (before % 2 != 0) ends &= ends - 1;
  if (drops_noted_code(block, lines.fields, ends, left - before % 2)) return false;
  ++*sampled.looked_at;
  return true;
}

}  // namespace vexa
