// The block loop of the line copy, as templates over the two things that
// differ between the processors' ways (plain_blocks_internal.h): the marks
// of a block and the squeeze of its kept bytes; block_copy.cpp and
// block_copy_avx512.cpp make the loops of each way from them. A drawing is
// read by whole lines with CR LF ends, 64 bytes a step. The lines wholly in
// a block before its first odd byte go across in runs, less their leading
// spaces, into the output buffer or the held bytes; those that may be stop
// fields are compared. Branches whose way is known are marked likely or
// unlikely, so that the common paths keep their state in registers.
#pragma once

#include <string_view>

#include "channels/block_copy_internal.h"
#include "channels/block_copy_state_internal.h"
#include "channels/plain_blocks_internal.h"

namespace vexa {
namespace block_loop {
// Unnamed: each file that makes loops from these compiles its own, for the
// processor it is compiled for, and sees all their uses.
namespace {

// Moves the bytes of a block from `from` to `to` whose bits are set in
// `keep` together, to `out`; returns how many.
using Squeeze = size_t (*)(uint8_t* out, const uint8_t* block, uint64_t keep, size_t from,
                           size_t to);

// What the run moves read past a block and write past the output: slack.
static_assert(kRunSlack <= kBufferSlack);

// Where squeeze_lines left a block: at its end (the input at the next
// block), at a stop field, at a line for the steps, or at a replacement
// whose dropped fields go on after the block (in c.end and `f`).
enum class BlockStep { Next, Stopped, ToSteps, Onward };

static_assert(StopFields::kMaxFields == 4, "maybe_stops shifts by four");

// The ends of the lines whose length is that of a stop field (and of some
// other lines, which the compare then tells apart). The last two shifts
// only where they are needed: the rewrite's stop fields have two lengths.
inline uint64_t maybe_stops(const StopShifts& s, uint64_t fields, uint64_t ends) {
  uint64_t moved = (fields << s.by[0]) | (fields << s.by[1]);
  if (s.more_than_two) [[unlikely]]
    moved |= (fields << s.by[2]) | (fields << s.by[3]);
  return moved & ends;
}

inline uint64_t bits_from(size_t from) { return from < kBlock ? ~uint64_t{0} << from : 0; }
inline uint64_t bits_below(size_t to) { return ~bits_from(to); }

// The squeeze loop's own state: the input's next line, the output's next
// byte and the end of its room, by address (which is all the squeezes need),
// and the replacements it made, in locals that no store into a buffer can
// touch, so that they stay in registers; handed to the loop's BlockCopyState
// (and the job's count) around each call that uses them.
struct Squeezing {
  BlockCopyState& c;
  const uint8_t* const in;
  const uint8_t* next;  // the input's next line
  uint8_t* at;          // the output's next byte
  uint8_t* room_end;    // and the end of its room
  int64_t made = 0;     // replacements not yet counted in the job's count

  Squeezing(BlockCopyState& copy) : c(copy), in(copy.in) { take_back(); }

  // The input's and the output's positions.
  size_t p() const { return static_cast<size_t>(next - in); }
  size_t q() const { return static_cast<size_t>(at - c.out); }

  void hand_over() {
    c.p = p();
    c.q = q();
    if (made == 0) return;  // and no count where there are no replacements
    *c.job.replaced_count += made;
    made = 0;
  }
  void take_back() {
    next = in + c.p;
    at = c.out + c.q;
    room_end = c.out + c.room;
  }

  // Prints the lines of the block at `block` from `from` to `to`, less the
  // bytes not in `keep`, and consumes them.
  template <Squeeze kSqueeze>
  [[gnu::always_inline]] void put(const uint8_t* block, uint64_t keep, size_t from, size_t to) {
    if (from >= to) return;
    if (at + (to - from) <= room_end) [[likely]] {  // the moves' slack is the buffer's
      at += kSqueeze(at, block, keep, from, to);
      return;
    }
    uint8_t lines[kBlock + kRunSlack];
    size_t size = kSqueeze(lines, block, keep, from, to);
    next = block + to;
    hand_over();
    c.put_lines_filling(lines, size);
    take_back();
  }

  // The same in one move, where the output has room for it.
  void replace_by_move(const ReplacedField& f, size_t end) {
    if (f.line_size > static_cast<size_t>(room_end - at)) [[unlikely]]
      return replace(f, end);
    const size_t size = f.line_size;
    move_line(f, at, q(), size);
    at += size;
  }

  // A replacement's line of `size` bytes written at `line`, `at` in the
  // output, in one move (its slack is the buffer's), and counted.
  [[gnu::always_inline]] void move_line(const ReplacedField& f, uint8_t* line, size_t at,
                                        size_t size) {
    std::memcpy(line, f.line_move, sizeof f.line_move);
    mark_block_ended(c.line_blocks, at, size);
    ++made;
  }

  void replace(const ReplacedField& f, size_t end) {
    c.end = end;
    hand_over();
    put_replacement(c, f);
    take_back();
  }
};

// A stop field at `start` to `end` in the block whose dropped fields and
// the field after them the block holds (`later_ends`, the ends of its lines
// after the field's): the lines from `from` up to the dropped ones' end are
// put with the replacement's line in place of the field and the dropped
// ones. Returns the last dropped line's CR (the field's own, for none).
template <Squeeze kSqueeze>
[[gnu::always_inline]] inline size_t replace_in_block(Squeezing& s, const uint8_t* const block,
                                                      uint64_t keep, const ReplacedField& f,
                                                      size_t from, size_t start, size_t end,
                                                      uint64_t later_ends) {
  size_t last = end;
  if (f.dropped > 0) {
    for (int32_t k = 1; k < f.dropped; ++k) later_ends &= later_ends - 1;
    last = static_cast<size_t>(__builtin_ctzll(later_ends));
  }
  const size_t dropped_end = last + 2;
  const size_t size = f.line_size;
  if (start + size <= dropped_end && s.at + (dropped_end - from) <= s.room_end) [[likely]] {
    // One squeeze puts the lines up to the dropped ones' end, keeping of
    // the bytes of the field and the dropped ones as many as the line and
    // its CR LF have; one move then writes the line over them (its slack
    // is the buffer's).
    const uint64_t squeezed = (keep | ~bits_below(start)) & bits_below(start + size);
    s.at += kSqueeze(s.at, block, squeezed, from, dropped_end);
    s.move_line(f, s.at - size, s.q() - size, size);
  } else {
    s.put<kSqueeze>(block, keep, from, start);
    s.next = block + end + 2;
    s.replace(f, static_cast<size_t>(block - s.in) + end);
  }
  return last;
}

// Copies the lines of the block at `block`, its lines from `from` on, in
// squeezes of its bytes less the leading spaces, from one stop field to the
// next; replaces the stop fields whose dropped fields the block holds.
// `maybe`: the ends of the block's lines that may be stop fields.
template <Squeeze kSqueeze, bool kSampled>
[[gnu::always_inline]] inline BlockStep squeeze_lines(Squeezing& s, const CopyJob& job,
                                                      const uint8_t* const block,
                                                      const BlockLines& lines, uint64_t maybe,
                                                      size_t from, const ReplacedField*& f,
                                                      std::string_view& stop) {
  const uint64_t ends = lines.ends & bits_from(from);
  if (ends == 0) [[unlikely]] {
    s.next = block + from;
    return from == 0 ? BlockStep::ToSteps : BlockStep::Next;
  }
  const uint64_t keep = ~lines.leading;
  maybe &= ends;
  while (maybe != 0) {
    const size_t end = static_cast<size_t>(__builtin_ctzll(maybe));
    maybe &= maybe - 1;
    const uint64_t through_end = (uint64_t{2} << end) - 1;
    const size_t start = highest_bit(lines.fields & through_end);
    const int i = stop_index(job.stops, block + start, end - start);
    if (i < 0) [[unlikely]]
      continue;
    f = &job.replaced[i];
    const uint64_t later_ends = ends & ~through_end;
    if (f->replacement != nullptr && __builtin_popcountll(later_ends) > f->dropped &&
        (!kSampled || takes_sampled(job, *f, block, lines.fields, later_ends))) {
      const size_t last =
          replace_in_block<kSqueeze>(s, block, keep, *f, from, start, end, later_ends);
      maybe &= ~((uint64_t{2} << last) - 1);
      from = last + 2;
      continue;
    }
    s.put<kSqueeze>(block, keep, from, start);
    s.next = block + end + 2;
    // A sampled field that the block holds with its dropped lines and does
    // not take goes to the caller, which looks at what it drops.
    if (f->replacement == nullptr || (kSampled && __builtin_popcountll(later_ends) > f->dropped))
        [[unlikely]] {
      stop = std::string_view(reinterpret_cast<const char*>(block + start), end - start);
      return BlockStep::Stopped;
    }
    // The dropped fields go on after the block; the input stays at the
    // start of the field's line.
    const uint64_t before = ends & ((uint64_t{1} << end) - 1);
    s.next = block + (before != 0 ? highest_bit(before) + 2 : from);
    s.c.end = static_cast<size_t>(block - s.in) + end;
    s.c.block = static_cast<size_t>(block - s.in);
    s.c.later_ends = later_ends;
    if constexpr (kSampled) s.c.fields = lines.fields;
    return BlockStep::Onward;
  }
  const size_t to = highest_bit(ends) + 2;
  s.put<kSqueeze>(block, keep, from, to);
  s.next = block + to;
  return BlockStep::Next;
}

// A replacement whose dropped fields go on after its field's block (in c):
// true where the block after the field's lines holds the rest of them and
// the line after, which is then the block the copy goes on in, from `from`;
// otherwise the dropped fields are taken line by line where they are
// certain (`taken`), and false.
template <BlockMarks (*kMarks)(const uint8_t*), bool kSampled>
[[gnu::always_inline]] inline bool replace_onward(Squeezing& s, BlockCopyState& c,
                                                  const ReplacedField& f,
                                                  const uint8_t* const last_block,
                                                  const uint8_t*& block, BlockLines& lines,
                                                  size_t& from, bool& taken) {
  const size_t field_end = c.end;
  const int32_t left = f.dropped - __builtin_popcountll(c.later_ends);
  block = s.in + (c.later_ends != 0 ? c.block + highest_bit(c.later_ends) : field_end) + 2;
  if (block <= last_block) [[likely]] {
    lines = block_lines(kMarks(block));
    if (kSampled && !takes_sampled_onward(c, f, block, lines)) [[unlikely]] {
      s.hand_over();
      return false;
    }
    if (drop_lines(lines, left, 0, from)) [[likely]] {
      s.replace_by_move(f, field_end);
      s.next = block + from;
      return true;
    }
  }
  s.hand_over();
  taken = replace_line_by_line(c, f);
  s.take_back();
  return false;
}

// The blocks from the input's next line on, while a whole one waits in
// the `count` bytes of the input buffer; true at a stop field.
template <BlockMarks (*kMarks)(const uint8_t*), Squeeze kSqueeze, bool kSampled>
[[gnu::always_inline]] inline bool squeeze_whole_blocks(Squeezing& s, BlockCopyState& c,
                                                        const CopyJob& job, size_t count,
                                                        std::string_view& stop) {
  const StopShifts shifts = job.shifts;  // a copy that stays in registers
  if (count < kBlock) return false;
  const uint8_t* const last_block = s.in + count - kBlock;  // the last place one can start at
  while (s.next <= last_block) {
    const uint8_t* block = s.next;
    BlockLines lines = block_lines(kMarks(block));
    uint64_t maybe = 0;
    // The common block: plain lines, none of which may be a stop field,
    // with room for them in the output buffer. Its loop calls nothing, so
    // that all it works with stays in registers, and goes by the addresses
    // of the block and of the output, which are all its squeezes need.
    while (lines.ends != 0 && (maybe = maybe_stops(shifts, lines.fields, lines.ends)) == 0) {
      const size_t to = highest_bit(lines.ends) + 2;
      if (s.at + to > s.room_end) [[unlikely]]
        break;
      s.at += kSqueeze(s.at, block, ~lines.leading, 0, to);
      block += to;
      if (block > last_block) [[unlikely]] {
        s.next = block;
        return false;
      }
      lines = block_lines(kMarks(block));
    }
    s.next = block;
    size_t from = 0;
    for (;;) {
      const ReplacedField* f = nullptr;
      BlockStep step =
          squeeze_lines<kSqueeze, kSampled>(s, job, block, lines, maybe, from, f, stop);
      if (step == BlockStep::Next) break;
      if (step != BlockStep::Onward) return step == BlockStep::Stopped;
      // The replacement goes on in the block after the lines of its field's
      // block, all of them dropped ones; it shows the rest it drops.
      bool taken = false;
      if (replace_onward<kMarks, kSampled>(s, c, *f, last_block, block, lines, from, taken))
          [[likely]] {
        maybe = maybe_stops(shifts, lines.fields, lines.ends);
        continue;
      }
      if (!taken) return false;  // the steps take it
      break;
    }
  }
  return false;
}

// Runs blocks while a whole one waits in the input buffer; true at a stop
// field, read and returned in `stop`.
template <BlockMarks (*kMarks)(const uint8_t*), Squeeze kSqueeze, bool kSampled = false>
[[gnu::always_inline]] inline bool squeeze_blocks(Channel& src, Channel& dst, const CopyJob& job,
                                                  std::string_view& stop) {
  // No whole block waits, or the one at the input's next line holds no
  // whole plain line: nothing for the loop, and no window to open and close.
  if (src.position + kBlock > src.count) return false;
  if (block_lines(kMarks(src.buffer.get() + src.position)).ends == 0) return false;
  BlockCopyState c{src,
                   dst,
                   job,
                   src.buffer.get(),
                   dst.buffer.get(),
                   src.position,
                   dst.position,
                   dst.buffer_size};
  c.widen();
  Squeezing s(c);
  const bool stopped = squeeze_whole_blocks<kMarks, kSqueeze, kSampled>(s, c, job, src.count, stop);
  s.hand_over();
  c.hand_back();
  return stopped;
}

// Passes over lines as skip_plain_blocks does.
template <BlockMarks (*kMarks)(const uint8_t*)>
[[gnu::always_inline]] inline void skip_blocks(Channel& src, const StopFields& stops,
                                               GroupNotes* groups) {
  const uint8_t* in = src.buffer.get();
  const uint64_t look_at = stops.lengths;
  size_t p = src.position;
  while (p + kBlock <= src.count) {
    BlockLines lines = block_lines(kMarks(in + p));
    if (lines.ends == 0) break;
    // A line is passed over only when a whole plain line follows it, so that the
    // data does not end right after it (at a 1Ah, say): the steps keep its value.
    size_t next = 0, start, end;
    while (take_line(lines, start, end)) {
      const int stop =
          (look_at >> (end - start) & 1) ? stop_index(stops, in + p + start, end - start) : -1;
      if (stop >= 0) [[unlikely]] {
        BlockLines after = lines;  // a copy: the loop's own stay in registers
        end = groups != nullptr ? take_group_field(*groups, stops, stop, in + p, end, after) : 0;
        if (end == 0) break;
        lines = after;
      }
      next = end + 2;
    }
    p += next;
    if (next == 0) break;
  }
  src.position = static_cast<uint32_t>(p);
}

}  // namespace

// The block loops of one way to the marks: the copy and the pass.
struct BlockLoops {
  bool (*copy)(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop);
  // The copy while a replacement is sampled (copy_job_internal.h): loops
  // of its own, which look at what it drops, so that the others stay as
  // lean as without it.
  bool (*copy_sampled)(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop);
  void (*skip)(Channel& src, const StopFields& stops, GroupNotes* groups);
};

namespace {

template <BlockMarks (*kMarks)(const uint8_t*), Squeeze kSqueeze, bool kSampled = false>
bool copy_with(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return squeeze_blocks<kMarks, kSqueeze, kSampled>(src, dst, job, stop);
}

template <BlockMarks (*kMarks)(const uint8_t*)>
void skip_with(Channel& src, const StopFields& stops, GroupNotes* groups) {
  skip_blocks<kMarks>(src, stops, groups);
}

}  // namespace

#if defined(__x86_64__)
// The loops with AVX-512 (block_copy_avx512.cpp), for a processor that
// has_avx512.
extern const BlockLoops kAvx512Loops;
#endif

}  // namespace block_loop
}  // namespace vexa
