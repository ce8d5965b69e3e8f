// The block loop of the line copy.
//
// A drawing read by whole lines with CR LF ends is copied 64 bytes a step:
// the marks of a block (plain_blocks.h) show where its lines end and where
// their fields start, and every line wholly in the block before its first
// odd byte goes across with one or two 16-byte moves. An odd byte is a
// control byte (NUL, 1Ah and tab among them), a CR without an LF after it,
// an LF without a CR before it, or a space before a CR; the line holding it
// and the ones after are left to the quick copy and the steps.
#include "textio/block_copy.h"

#include <cstring>

#include "textio/plain_blocks.h"
#include "textio/plain_line.h"

namespace vexa {

CopyJob copy_job(const StopFields& stops, const Replacements* replacements, CallSite site) {
  CopyJob job{stops, {}, nullptr, site, site, {}, 0};
  for (uint64_t lengths = stops.lengths; lengths != 0; lengths &= lengths - 1)
    job.lengths[job.length_count++] = static_cast<uint8_t>(__builtin_ctzll(lengths));
  if (replacements == nullptr) return job;
  job.replaced_count = replacements->made;
  job.line_site = replacements->line_site;
  for (size_t i = 0; i < stops.count; ++i) {
    for (size_t k = 0; k < replacements->count; ++k) {
      if (replacements->entries[k].field == stops.fields[i])
        job.replaced[i] = &replacements->entries[k];
    }
  }
  return job;
}

namespace {

// Which stop field the field of `length` bytes at `text` is, or -1; at
// least 8 bytes can be read from `text`.
inline int stop_index(const StopFields& stops, const uint8_t* text, size_t length) {
  if (length <= StopFields::kWordSize) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    word &= StopFields::low_bytes(length);
    for (size_t i = 0; i < stops.count; ++i) {
      if (stops.fields[i].size() == length && stops.words[i] == word) return static_cast<int>(i);
    }
    return -1;
  }
  std::string_view field(reinterpret_cast<const char*>(text), length);
  for (size_t i = 0; i < stops.count; ++i) {
    if (field == stops.fields[i]) return static_cast<int>(i);
  }
  return -1;
}

// The end of the line from `pos` when the reader is sure to take it as one
// field without fail: its bytes and its CR LF wait in the buffer, none of
// them NUL, 1Ah, LF or a CR alone, and they are not too many for a field
// (the NUL after the valid bytes stops the search first). 0 otherwise.
size_t certain_line_end(const Channel& ch, size_t pos) {
  const uint8_t* in = ch.buffer.get();
  size_t end = find_stop(ch.plain->bytes, in, pos);
  if (in[end] != kCR || in[end + 1] != kLF || end - pos > kMaxTextLength) return 0;
  return end + 2;
}

inline void move_line(uint8_t* to, const uint8_t* from, size_t length) {
  if (length <= kLook) {
    move16(to, from);
  } else if (length <= 2 * kLook) {
    move16(to, from);
    move16(to + kLook, from + kLook);
  } else {
    std::memcpy(to, from, length);
  }
}

// The block loop's state: the input position (a line's start) and the
// output position, handed back to the channels before anything that may
// raise and whenever the loop ends; and the line at which a block ended
// before its end, for the loop to deal with. The block itself keeps what it
// works with in locals, calls nothing before it ends, and leaves every line
// it cannot simply move to the loop: so it keeps all of it in registers.
struct BlockCopy {
  Channel& src;
  Channel& dst;
  const uint8_t* in;
  uint8_t* out;
  size_t p;
  size_t q;
  size_t room;  // the output buffer's size
  // The line at which the block ended: its field from start to end (its
  // CR), the CRs of the block after it, and the block's start.
  size_t start = 0;
  size_t end = 0;
  uint64_t later_ends = 0;
  size_t block = 0;

  void hand_back() {
    src.position = static_cast<uint32_t>(p);
    if (q != dst.position) dst.column = 0;
    dst.position = static_cast<uint32_t>(q);
  }

  // Prints a line of `length` bytes and CR LF that does not fit in the rest
  // of the output buffer, as print_line puts it.
  [[gnu::noinline]] void put_filling(const uint8_t* text, size_t length) {
    hand_back();
    put_line_filling_buffer(dst, text, length);
    q = dst.position;
  }

  // The same for an input line, its CR LF after it.
  [[gnu::noinline]] void put_input_line_filling(const uint8_t* line, size_t length) {
    hand_back();
    put_line_with_end_filling_buffer(dst, line, length + 2);
    q = dst.position;
  }

  // The same for lines, their CR LFs among them.
  [[gnu::noinline]] void put_lines_filling(const uint8_t* lines, size_t size) {
    hand_back();
    put_line_with_end_filling_buffer(dst, lines, size);
    q = dst.position;
  }

  // Takes the line at which the block ended as it stands: consumed, printed.
  void take_line() {
    p = end + 2;
    size_t length = end - start;
    if (q + length + 2 <= room) {
      std::memcpy(out + q, in + start, length + 2);
      q += length + 2;
    } else {
      put_input_line_filling(in + start, length);
    }
  }
};

enum class BlockEnd { Moved, MaybeStop, Full, Stuck };

// The end of move_lines before the end of its lines, at the line whose
// field is from `start` to `end` (from the block's start): every line before
// it moved, the output up to `out`.
[[gnu::noinline]] BlockEnd end_lines_early(BlockCopy& c, size_t base, uint64_t moved_ends,
                                           size_t start, size_t end, uint64_t later_ends,
                                           uint8_t* out, BlockEnd why) {
  uint64_t before = moved_ends & ((uint64_t{1} << end) - 1);
  if (before != 0) c.p = base + static_cast<size_t>(63 - __builtin_clzll(before)) + 2;
  c.q = static_cast<size_t>(out - c.out);
  c.block = base;
  c.start = base + start;
  c.end = base + end;
  c.later_ends = later_ends;
  return why;
}

// Moves the lines of a block from c.p; kRoomChecked where the output buffer
// may not have room for all of them. The fields that may be stop fields
// are those whose length has its bit in `look_at`.
template <bool kRoomChecked>
[[gnu::always_inline]] inline BlockEnd move_lines(BlockCopy& c, size_t base, BlockLines lines,
                                                  uint64_t look_at) {
  const uint8_t* const block = c.in + base;
  uint8_t* out = c.out + c.q;
  uint8_t* const out_end = c.out + c.room;
  uint64_t ends = lines.ends;
  uint64_t fields = lines.fields;
  size_t end;
  do {
    end = static_cast<size_t>(__builtin_ctzll(ends));
    size_t start = static_cast<size_t>(__builtin_ctzll(fields));
    ends &= ends - 1;
    fields &= fields - 1;
    size_t length = end - start;
    if (look_at >> length & 1) [[unlikely]]
      return end_lines_early(c, base, lines.ends, start, end, ends, out, BlockEnd::MaybeStop);
    if (kRoomChecked && length + 2 > static_cast<size_t>(out_end - out)) [[unlikely]]
      return end_lines_early(c, base, lines.ends, start, end, ends, out, BlockEnd::Full);
    move_line(out, block + start, length + 2);
    out += length + 2;
  } while (ends != 0);
  c.p = base + end + 2;
  c.q = static_cast<size_t>(out - c.out);
  return BlockEnd::Moved;
}

// Replaces the field at which the block ended: counts it, and prints the
// line in its place.
[[gnu::always_inline]] inline void put_replacement(BlockCopy& c, const CopyJob& job,
                                                   const Replacement& r) {
  ++*job.replaced_count;
  c.p = c.end + 2;
  const uint8_t* text = reinterpret_cast<const uint8_t*>(r.line.data());
  size_t length = r.line.size();
  if (c.q + length + 2 <= c.room) {
    uint8_t* out = c.out + c.q;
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
// same (false, the field unread, when not).
bool replace_line_by_line(BlockCopy& c, const CopyJob& job, const Replacement& r) {
  const int32_t dropped = r.dropped > 0 ? r.dropped : 0;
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
  put_replacement(c, job, r);
  c.p = dropped_end;
  return true;
}

// The lines of the block from `base`, less the first `count`, which a
// replacement drops: false when the block holds fewer than count + 1 whole
// plain lines (the dropped ones and the one after them).
inline bool drop_lines(BlockLines& lines, int32_t count, size_t base, size_t& dropped_end) {
  if (__builtin_popcountll(lines.ends) <= count) return false;
  size_t end = base;
  for (int32_t k = 0; k < count; ++k) {
    end = base + static_cast<size_t>(__builtin_ctzll(lines.ends)) + 2;
    lines.ends &= lines.ends - 1;
    lines.fields &= lines.fields - 1;
  }
  dropped_end = end;
  return true;
}

using Squeeze = size_t (*)(uint8_t* out, const uint8_t* block, uint64_t keep, size_t from,
                           size_t to);

// Where squeeze_lines left a block: at its end (the input at the next
// block), at a stop field, at a line for the steps, or at a replacement
// whose dropped fields go on after the block (in c.end and `r`).
enum class BlockStep { Next, Stopped, ToSteps, Onward };

// The lengths of the stop fields a block's line can have, as the shifts
// that take a field's first byte to its CR: four of them, the missing ones
// repeating the first. With none, a shift that finds nothing (a CR at the
// block's last byte is no line end).
struct StopShifts {
  unsigned by[4];
};

inline StopShifts stop_shifts(const CopyJob& job) {
  StopShifts s{{63, 63, 63, 63}};
  for (size_t k = 0; k < 4; ++k) {
    if (job.length_count > 0) s.by[k] = job.lengths[k < job.length_count ? k : 0];
  }
  return s;
}

// The ends of the lines whose length is that of a stop field (and of some
// other lines, which the compare then tells apart).
inline uint64_t maybe_stops(const StopShifts& s, uint64_t fields, uint64_t ends) {
  return ((fields << s.by[0]) | (fields << s.by[1]) | (fields << s.by[2]) | (fields << s.by[3])) &
         ends;
}

inline uint64_t bits_from(size_t from) { return from < kBlock ? ~uint64_t{0} << from : 0; }

// The squeeze loop's own state: the input and output positions, in locals
// that no store into a buffer can touch, so that they stay in registers;
// handed to the loop's BlockCopy around each call that uses it.
struct Squeezing {
  BlockCopy& c;
  const uint8_t* const in;
  uint8_t* const out;
  const size_t room;
  size_t p;
  size_t q;

  void hand_over() {
    c.p = p;
    c.q = q;
  }
  void take_back() {
    p = c.p;
    q = c.q;
  }

  // Prints the lines of the block at `base` from `from` to `to`, less the
  // bytes not in `keep`, and consumes them.
  template <Squeeze kSqueeze>
  [[gnu::always_inline]] void put(size_t base, uint64_t keep, size_t from, size_t to) {
    if (from >= to) return;
    if (q + (to - from) <= room) {  // the moves' slack is the buffer's
      q += kSqueeze(out + q, in + base, keep, from, to);
      return;
    }
    uint8_t lines[kBlock + 32];
    size_t size = kSqueeze(lines, in + base, keep, from, to);
    p = base + to;
    hand_over();
    c.put_lines_filling(lines, size);
    take_back();
  }

  void replace(const CopyJob& job, const Replacement& r, size_t end) {
    c.end = end;
    hand_over();
    put_replacement(c, job, r);
    take_back();
  }
};

// Copies the lines of the block from `base`, its lines from `from` on, in
// squeezes of its bytes less the leading spaces, from one stop field to the
// next; replaces the stop fields whose dropped fields the block holds.
template <Squeeze kSqueeze>
[[gnu::always_inline]] inline BlockStep squeeze_lines(Squeezing& s, const CopyJob& job,
                                                      const StopShifts& shifts, size_t base,
                                                      const BlockLines& lines, size_t from,
                                                      const Replacement*& r,
                                                      std::string_view& stop) {
  const uint8_t* const block = s.in + base;
  const uint64_t ends = lines.ends & bits_from(from);
  if (ends == 0) {
    s.p = base + from;
    return from == 0 ? BlockStep::ToSteps : BlockStep::Next;
  }
  const uint64_t keep = ~lines.leading;
  uint64_t maybe = maybe_stops(shifts, lines.fields, ends);
  while (maybe != 0) {
    const size_t end = static_cast<size_t>(__builtin_ctzll(maybe));
    maybe &= maybe - 1;
    const uint64_t through_end = (uint64_t{2} << end) - 1;
    const size_t start = static_cast<size_t>(63 - __builtin_clzll(lines.fields & through_end));
    const int i = stop_index(job.stops, block + start, end - start);
    if (i < 0) continue;
    s.put<kSqueeze>(base, keep, from, start);
    s.p = base + end + 2;
    r = job.replaced[i];
    if (r == nullptr) {
      stop = std::string_view(reinterpret_cast<const char*>(block + start), end - start);
      return BlockStep::Stopped;
    }
    uint64_t later_ends = ends & ~through_end;
    const int32_t dropped = r->dropped > 0 ? r->dropped : 0;
    if (__builtin_popcountll(later_ends) <= dropped) {
      // The input stays at the start of its line.
      const uint64_t before = ends & ((uint64_t{1} << end) - 1);
      s.p = base + (before != 0 ? static_cast<size_t>(63 - __builtin_clzll(before)) + 2 : from);
      s.c.end = base + end;
      s.c.block = base;
      s.c.start = base + start;
      s.c.later_ends = later_ends;
      return BlockStep::Onward;
    }
    size_t last = end;
    for (int32_t k = 0; k < dropped; ++k) {
      last = static_cast<size_t>(__builtin_ctzll(later_ends));
      later_ends &= later_ends - 1;
    }
    s.replace(job, *r, base + end);
    maybe &= ~((uint64_t{2} << last) - 1);
    from = last + 2;
  }
  const size_t to = static_cast<size_t>(63 - __builtin_clzll(ends)) + 2;
  s.put<kSqueeze>(base, keep, from, to);
  s.p = base + to;
  return BlockStep::Next;
}

// Runs blocks as copy_blocks does, each in squeezes.
template <BlockMarks (*kMarks)(const uint8_t*), Squeeze kSqueeze>
[[gnu::always_inline]] inline bool squeeze_blocks(Channel& src, Channel& dst, const CopyJob& job,
                                                  std::string_view& stop) {
  BlockCopy c{src,          dst,          src.buffer.get(), dst.buffer.get(),
              src.position, dst.position, dst.buffer_size};
  Squeezing s{c, c.in, c.out, c.room, c.p, c.q};
  const StopShifts shifts = stop_shifts(job);
  const size_t count = src.count;
  bool stopped = false;
  while (s.p + kBlock <= count) {
    size_t base = s.p;
    BlockLines lines = block_lines(kMarks(s.in + base));
    size_t from = 0;
    for (;;) {
      const Replacement* r = nullptr;
      BlockStep step = squeeze_lines<kSqueeze>(s, job, shifts, base, lines, from, r, stop);
      if (step == BlockStep::Next) break;
      if (step != BlockStep::Onward) {
        stopped = step == BlockStep::Stopped;
        goto done;
      }
      // The replacement goes on in the block after its field, which shows
      // the fields it drops.
      const size_t field_end = c.end;
      base = field_end + 2;
      size_t dropped_end = base;
      if (base + kBlock <= count) {
        lines = block_lines(kMarks(s.in + base));
        if (drop_lines(lines, r->dropped > 0 ? r->dropped : 0, base, dropped_end)) {
          s.replace(job, *r, field_end);
          s.p = dropped_end;
          from = dropped_end - base;
          continue;
        }
      }
      s.hand_over();
      bool taken = replace_line_by_line(c, job, *r);
      s.take_back();
      if (!taken) goto done;  // the steps take it
      break;
    }
  }
done:
  s.hand_over();
  c.hand_back();
  return stopped;
}

// Runs blocks while a whole one waits in the input buffer; true at a stop
// field, read and returned in `stop`.
template <BlockMarks (*kMarks)(const uint8_t*)>
[[gnu::always_inline]] inline bool copy_blocks(Channel& src, Channel& dst, const CopyJob& job,
                                               std::string_view& stop) {
  BlockCopy c{src,          dst,          src.buffer.get(), dst.buffer.get(),
              src.position, dst.position, dst.buffer_size};
  const size_t count = src.count;
  const uint64_t look_at = job.stops.lengths;
  bool stopped = false;
  while (c.p + kBlock <= count) {
    size_t base = c.p;
    BlockLines lines = block_lines(kMarks(c.in + base));
    for (;;) {
      if (lines.ends == 0) goto done;  // the steps take the line
      // A block's lines come to at most its 64 bytes.
      BlockEnd e = c.q + kBlock <= c.room ? move_lines<false>(c, base, lines, look_at)
                                          : move_lines<true>(c, base, lines, look_at);
      if (e == BlockEnd::Moved) break;
      int i = e == BlockEnd::Full ? -1 : stop_index(job.stops, c.in + c.start, c.end - c.start);
      if (i < 0) {
        c.take_line();
        break;
      }
      const Replacement* r = job.replaced[i];
      if (r == nullptr) {
        c.p = c.end + 2;
        stop = std::string_view(reinterpret_cast<const char*>(c.in + c.start), c.end - c.start);
        stopped = true;
        goto done;
      }
      // A replacement goes on in the block after its field, which shows
      // the fields it drops.
      base = c.end + 2;
      size_t dropped_end = base;
      if (base + kBlock <= count) {
        lines = block_lines(kMarks(c.in + base));
        if (drop_lines(lines, r->dropped > 0 ? r->dropped : 0, base, dropped_end)) {
          put_replacement(c, job, *r);
          c.p = dropped_end;
          continue;
        }
      }
      if (!replace_line_by_line(c, job, *r)) goto done;  // the steps take it
      break;
    }
  }
done:
  c.hand_back();
  return stopped;
}

// Passes over lines as skip_plain_blocks does.
template <BlockMarks (*kMarks)(const uint8_t*)>
[[gnu::always_inline]] inline void skip_blocks(Channel& src, const StopFields& stops) {
  const uint8_t* in = src.buffer.get();
  const uint64_t look_at = stops.lengths;
  size_t p = src.position;
  while (p + kBlock <= src.count) {
    BlockLines lines = block_lines(kMarks(in + p));
    if (lines.ends == 0) break;
    // A line is passed over only when a whole plain line follows it, so
    // that the data does not end right after it (at a 1Ah, say): the
    // steps would keep its value then.
    size_t next = 0;
    for (;;) {
      size_t end = static_cast<size_t>(__builtin_ctzll(lines.ends));
      size_t start = static_cast<size_t>(__builtin_ctzll(lines.fields));
      lines.ends &= lines.ends - 1;
      lines.fields &= lines.fields - 1;
      if (lines.ends == 0) break;
      if ((look_at >> (end - start) & 1) && stop_index(stops, in + p + start, end - start) >= 0)
        break;
      next = end + 2;
    }
    p += next;
    if (next == 0) break;
  }
  src.position = static_cast<uint32_t>(p);
}

// The block loops of one way to the marks: the copy and the pass.
struct BlockLoops {
  bool (*copy)(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop);
  void (*skip)(Channel& src, const StopFields& stops);
};

template <BlockMarks (*kMarks)(const uint8_t*)>
bool copy_with(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return copy_blocks<kMarks>(src, dst, job, stop);
}

template <BlockMarks (*kMarks)(const uint8_t*)>
void skip_with(Channel& src, const StopFields& stops) {
  skip_blocks<kMarks>(src, stops);
}

constexpr BlockLoops kBytewiseLoops{copy_with<block_marks_bytewise>,
                                    skip_with<block_marks_bytewise>};

#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::flatten]] bool copy_blocks_avx2(Channel& src, Channel& dst,
                                                              const CopyJob& job,
                                                              std::string_view& stop) {
  return squeeze_blocks<block_marks_avx2, move_runs_avx2>(src, dst, job, stop);
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] void skip_blocks_avx2(Channel& src,
                                                              const StopFields& stops) {
  skip_blocks<block_marks_avx2>(src, stops);
}

constexpr BlockLoops kSse2Loops{copy_with<block_marks_sse2>, skip_with<block_marks_sse2>};
constexpr BlockLoops kAvx2Loops{copy_blocks_avx2, skip_blocks_avx2};
#endif

// The loops of the way the channels are set to; nullptr when it is Off.
const BlockLoops* block_loops() {
  switch (channel_state.block_scan) {
    case BlockScan::Off: return nullptr;
    case BlockScan::Bytewise: return &kBytewiseLoops;
#if defined(__x86_64__)
    case BlockScan::Sse2: return &kSse2Loops;
    case BlockScan::Best: return has_avx2() ? &kAvx2Loops : &kSse2Loops;
#else
    default: break;
#endif
  }
  return &kBytewiseLoops;
}

}  // namespace

void skip_plain_blocks(Channel& src, const StopFields& stops) {
  if (const BlockLoops* loops = block_loops()) loops->skip(src, stops);
}

bool copy_plain_blocks(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  const BlockLoops* loops = block_loops();
  return loops != nullptr && loops->copy(src, dst, job, stop);
}

}  // namespace vexa
