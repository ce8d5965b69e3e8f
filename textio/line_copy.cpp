// Copying fields as lines: the inner loop of a drawing's conversion.
//
// Most lines of a drawing are a short field alone on its line: a few
// spaces, a group code or a value, CR LF. Such a line's field is the bytes
// between the spaces and the CR, and print_line writes exactly those bytes
// and CR LF: the line as it stands, without its leading spaces. So the copy
// finds it with one 16-byte look and moves it with one 16-byte store, and
// leaves every other line to read_field_view and print_line.
#include "textio/line_copy.h"

#include <cstring>

#include "textio/channel_internals.h"
#include "textio/plain_blocks.h"
#include "textio/plain_line.h"
#include "textio/print.h"

namespace vexa {
namespace {

// Most fields are told apart from the stop fields by the test of their
// length alone.
bool is_stop(const StopFields& stops, std::string_view field) {
  if (field.size() < 32 && !(stops.lengths >> field.size() & 1)) return false;
  for (size_t i = 0; i < stops.count; ++i) {
    if (field == stops.fields[i]) return true;
  }
  return false;
}

// Copies the short lines that wait whole in the input buffer, while the
// output buffer has room for them, into the output buffer. Stops before
// any other line, leaving it unread; or after a stop field, which it
// returns in `stop` (a view of the input buffer), true then.
//
// A short line, at the input position p: spaces, then at most 14 bytes
// that a field of the input's rule simply stores, not starting with a byte
// that a plain field does not start with and not ending with a space, then
// CR LF (or, where an LF alone ends a line, LF or LF CR), all in the
// buffer, the line end's first byte among the 16 bytes from p.
// read_field_view takes the bytes between the spaces and the line end as
// the field and the line end with it; print_line puts the field and CR LF
// in the output buffer, no write being due while it has room, and leaves
// the column at 0. Made for each choice of LF, so that the copy of CR LF
// lines pays nothing for the other line ends.
template <bool kLoneLfEndsLine>
bool copy_short_lines(Channel& src, Channel& dst, const StopFields& stops, std::string_view& stop) {
  const uint8_t* in = src.buffer.get();
  uint8_t* out = dst.buffer.get();
  size_t p = src.position;
  size_t q = dst.position;
  const size_t room_end = dst.buffer_size;
  const PlainBytes& plain = src.plain->bytes;
  const Classifier& look = src.plain->look;
  bool stopped = false;
  for (;;) {
    // At worst the stop byte after the valid input ends the look: a NUL.
    Marks m = marks_of(look, in + p);
    if (m.stops == 0) break;
    size_t end = p + static_cast<size_t>(__builtin_ctz(m.stops));
    size_t start = p + static_cast<size_t>(__builtin_ctz(~m.blanks));  // never past end
    size_t taken = 2;  // the input bytes of the line end
    if (in[end] != kCR || in[end + 1] != kLF) {
      if constexpr (!kLoneLfEndsLine) break;
      taken = lone_lf_end_length(src.rule, in, end);
      if (taken == 0) break;
    }
    if (start < end && (plain.odd_first[in[start]] || in[end - 1] == ' ')) break;
    size_t line = end + 2 - start;
    if (line > kLook) break;
    std::string_view field(reinterpret_cast<const char*>(in + start), end - start);
    if (is_stop(stops, field)) {
      p = end + taken;
      stop = field;
      stopped = true;
      break;
    }
    if (q + line > room_end) break;
    move16(out + q, in + start);
    if constexpr (kLoneLfEndsLine) {
      out[q + line - 2] = kCR;
      out[q + line - 1] = kLF;
    }
    q += line;
    p = end + taken;
  }
  src.position = static_cast<uint32_t>(p);
  if (q != dst.position) dst.column = 0;
  dst.position = static_cast<uint32_t>(q);
  return stopped;
}

// --- the block loop -----------------------------------------------------------
//
// A drawing read by whole lines with CR LF ends is copied 64 bytes a step:
// the marks of a block (plain_blocks.h) show where its lines end and where
// their fields start, and every line wholly in the block before its first
// odd byte goes across with one or two 16-byte moves. An odd byte is a
// control byte (NUL, 1Ah and tab among them), a CR without an LF after it,
// an LF without a CR before it, or a space before a CR; the line holding it
// and the ones after are left to the quick copy above and the steps.

struct CopyJob {
  const StopFields& stops;
  const Replacement* replaced[StopFields::kMaxFields];  // by stop field, or nullptr
  int64_t* replaced_count;
  CallSite line_site;
  CallSite site;
};

CopyJob copy_job(const StopFields& stops, const Replacements* replacements, CallSite site) {
  CopyJob job{stops, {}, nullptr, site, site};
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

// Which stop field the field of `length` bytes at `text` is, or -1; at
// least 8 bytes can be read from `text`.
int stop_index(const StopFields& stops, const uint8_t* text, size_t length) {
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

// Bits below the lowest set one: all of them when none is set.
inline uint64_t below_lowest(uint64_t bits) { return (bits - 1) & ~bits; }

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
// works with in locals, calls nothing, and leaves every line it cannot
// simply move to the loop: so it keeps all of it in registers.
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

  // Takes the line at which the block ended as it stands: consumed, printed.
  void take_line() {
    p = end + 2;
    size_t length = end - start;
    if (q + length + 2 <= room) {
      std::memcpy(out + q, in + start, length + 2);
      q += length + 2;
    } else {
      put_filling(in + start, length);
    }
  }
};

enum class BlockEnd { Moved, MaybeStop, Full, Stuck };

// The lines of a block, from the marks: `ends` the CRs of its whole plain
// lines, `fields` the first byte of each line's field.
struct BlockLines {
  uint64_t ends;
  uint64_t fields;
};

inline BlockLines block_lines(const BlockMarks& m) {
  // An odd byte: a control byte, an LF without a CR before it, a CR without
  // an LF after it (or at the block's end), a space before a CR.
  const uint64_t odd =
      m.control | (m.lf & ~(m.cr << 1)) | (m.cr & ~(m.lf >> 1)) | (m.space & (m.cr >> 1));
  // The block starts a line; so does each byte after an LF. A field starts
  // at the first byte of its line that is not one of its leading spaces.
  const uint64_t starts = 1 | (m.lf << 1);
  const uint64_t leading = ((m.space + (starts & m.space)) ^ m.space) & m.space;
  // The lines wholly before the first odd byte; the CR of each has its LF.
  return BlockLines{m.cr & below_lowest(odd), (starts | (leading << 1)) & ~leading};
}

// Moves the lines of a block; kRoomChecked where the output buffer may not
// have room for all of them. The fields that may be stop fields are those
// whose length has its bit in `look_at` (every length from 32 up has one).
template <bool kRoomChecked>
[[gnu::always_inline]] inline BlockEnd move_lines(BlockCopy& c, BlockLines lines,
                                                  uint64_t look_at) {
  const uint8_t* const block = c.in + c.p;
  uint8_t* out = c.out + c.q;
  uint8_t* const out_end = c.out + c.room;
  const uint8_t* next = block;  // the start of the next line
  uint64_t ends = lines.ends;
  uint64_t fields = lines.fields;
  BlockEnd result = BlockEnd::Moved;
  do {
    const uint8_t* end = block + __builtin_ctzll(ends);
    const uint8_t* start = block + __builtin_ctzll(fields);
    ends &= ends - 1;
    fields &= fields - 1;
    size_t length = static_cast<size_t>(end - start);
    if (look_at >> length & 1) [[unlikely]] {
      result = BlockEnd::MaybeStop;
    } else if (kRoomChecked && length + 2 > static_cast<size_t>(out_end - out)) [[unlikely]] {
      result = BlockEnd::Full;
    }
    if (result != BlockEnd::Moved) [[unlikely]] {
      c.start = static_cast<size_t>(start - c.in);
      c.end = static_cast<size_t>(end - c.in);
      c.later_ends = ends;
      c.block = static_cast<size_t>(block - c.in);
      break;
    }
    move_line(out, start, length + 2);
    out += length + 2;
    next = end + 2;
  } while (ends != 0);
  c.p = static_cast<size_t>(next - c.in);
  c.q = static_cast<size_t>(out - c.out);
  return result;
}

// One block from c.p: every whole plain line in it moved, up to a line that
// may be a stop field (MaybeStop), one that does not fit in the output
// buffer (Full), or an odd byte, before which the block has no whole line
// (Stuck).
template <BlockMarks (*kMarks)(const uint8_t*)>
[[gnu::always_inline]] inline BlockEnd copy_block(BlockCopy& c, uint64_t look_at) {
  BlockLines lines = block_lines(kMarks(c.in + c.p));
  if (lines.ends == 0) return BlockEnd::Stuck;
  // A block's lines come to at most its 64 bytes.
  if (c.q + kBlock <= c.room) return move_lines<false>(c, lines, look_at);
  return move_lines<true>(c, lines, look_at);
}

enum class Replaced { Yes, NotYet, No };

// Takes a replacement at the line where the block ended, when its dropped
// fields and the field after them are certain. NotYet when they may lie
// past the block: the next block then starts at the line. No, the line
// unread, when they are not certain.
Replaced replace(BlockCopy& c, const CopyJob& job, const Replacement& r) {
  const int32_t dropped = r.dropped > 0 ? r.dropped : 0;
  uint64_t ends = c.later_ends;
  size_t after = c.end + 2;
  size_t dropped_end = after;
  for (int32_t k = 0; k <= dropped; ++k) {
    if (k == dropped) dropped_end = after;
    if (ends != 0) {
      after = c.block + static_cast<size_t>(__builtin_ctzll(ends)) + 2;
      ends &= ends - 1;
    } else if (c.p != c.block) {
      return Replaced::NotYet;
    } else {
      after = certain_line_end(c.src, after);
      if (after == 0) return Replaced::No;
    }
  }
  ++*job.replaced_count;
  c.p = c.end + 2;
  const uint8_t* text = reinterpret_cast<const uint8_t*>(r.line.data());
  size_t length = r.line.size();
  if (c.q + length + 2 <= c.room) {
    copy_short(c.out + c.q, text, length);
    c.out[c.q + length] = kCR;
    c.out[c.q + length + 1] = kLF;
    c.q += length + 2;
  } else {
    // Its write is the caller's print, at the caller's place.
    note_call_site(job.line_site);
    c.put_filling(text, length);
    note_call_site(job.site);
  }
  c.p = dropped_end;
  return Replaced::Yes;
}

// Runs blocks while a whole one waits in the input buffer; true at a stop
// field, read and returned in `stop`.
template <BlockMarks (*kMarks)(const uint8_t*)>
[[gnu::always_inline]] inline bool copy_blocks(Channel& src, Channel& dst, const CopyJob& job,
                                               std::string_view& stop) {
  BlockCopy c{src,          dst,          src.buffer.get(), dst.buffer.get(),
              src.position, dst.position, dst.buffer_size};
  const size_t count = src.count;
  const uint64_t look_at = job.stops.lengths | ~uint64_t{0} << 32;
  bool stopped = false;
  while (c.p + kBlock <= count) {
    BlockEnd e = copy_block<kMarks>(c, look_at);
    if (e == BlockEnd::Moved) continue;
    if (e == BlockEnd::Stuck) break;
    if (e == BlockEnd::Full) {
      c.take_line();
      continue;
    }
    int i = stop_index(job.stops, c.in + c.start, c.end - c.start);
    if (i < 0) {
      c.take_line();
      continue;
    }
    const Replacement* r = job.replaced[i];
    if (r == nullptr) {
      c.p = c.end + 2;
      stop = std::string_view(reinterpret_cast<const char*>(c.in + c.start), c.end - c.start);
      stopped = true;
      break;
    }
    if (replace(c, job, *r) == Replaced::No) break;  // the steps take it
  }
  c.hand_back();
  return stopped;
}

#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2")]] bool copy_blocks_avx2(Channel& src, Channel& dst,
                                                       const CopyJob& job, std::string_view& stop) {
  return copy_blocks<block_marks_avx2>(src, dst, job, stop);
}

bool copy_blocks_sse2(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return copy_blocks<block_marks_sse2>(src, dst, job, stop);
}
#endif

bool copy_blocks_bytewise(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return copy_blocks<block_marks_bytewise>(src, dst, job, stop);
}

bool copy_plain_blocks(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  switch (channel_state.block_scan) {
    case BlockScan::Off: return false;
    case BlockScan::Bytewise: return copy_blocks_bytewise(src, dst, job, stop);
#if defined(__x86_64__)
    case BlockScan::Sse2: return copy_blocks_sse2(src, dst, job, stop);
    case BlockScan::Best:
      if (has_avx2()) return copy_blocks_avx2(src, dst, job, stop);
      return copy_blocks_sse2(src, dst, job, stop);
#else
    default: break;
#endif
  }
  return copy_blocks_bytewise(src, dst, job, stop);
}

// --- the copy ---------------------------------------------------------------------

bool copies_directly(const Channel* src, const Channel* dst) {
  return src != nullptr && dst != nullptr && src->gives_fields && src->data_pending &&
         dst->takes_lines;
}

// The fields after the first, for one choice of LF.
// Whole lines with CR LF ends: the rule of a drawing, and of the block loop.
bool copies_blocks(const Channel& src) {
  return !src.rule.commas_separate && !src.rule.lone_lf_ends_line;
}

template <bool kLoneLfEndsLine>
std::string_view copy_following_fields(int16_t in, int16_t out, const CopyJob& job) {
  for (;;) {
    // Looked up afresh: the steps below may end a channel (and raise).
    Channel* src = find_channel(in);
    Channel* dst = find_channel(out);
    std::string_view field;
    if (copies_directly(src, dst)) {
      if (!kLoneLfEndsLine && copies_blocks(*src) && copy_plain_blocks(*src, *dst, job, field))
        return field;
      if (copy_short_lines<kLoneLfEndsLine>(*src, *dst, job.stops, field)) return field;
    }
    field = read_field_view(in, job.site);
    if (is_stop(job.stops, field)) return field;
    print_line(out, field, job.site);
  }
}

// The copy of a file with LF line ends, kept out of the common one's way.
[[gnu::noinline]] std::string_view copy_following_lf_fields(int16_t in, int16_t out,
                                                            const CopyJob& job) {
  return copy_following_fields<true>(in, out, job);
}

}  // namespace

std::string_view copy_fields_as_lines(int16_t in, int16_t out, std::string_view first,
                                      const StopFields& stops, const Replacements* replacements,
                                      CallSite site) {
  print_line(out, first, site);
  const CopyJob job = copy_job(stops, replacements, site);
  // The rule is the input's for the whole copy; either copy is right under
  // either rule, the one for CR LF only slower on LF line ends.
  Channel* src = find_channel(in);
  if (src != nullptr && src->rule.lone_lf_ends_line) return copy_following_lf_fields(in, out, job);
  return copy_following_fields<false>(in, out, job);
}

}  // namespace vexa
