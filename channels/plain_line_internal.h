// The plain line: the common field of a file, as the quick paths take it:
// a few spaces, bytes that a field simply stores, and the field's end (CR
// LF; LF or LF CR where an LF alone ends a line; a comma where commas
// separate), all waiting in a channel buffer. The field reader, the line
// copy and print share here the bytes that matter under each rule, the
// searches over them and the short copies. Whatever they take must be what
// scan_field and extract_text make of the same bytes; the rest is theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/bytes.h"
#include "text/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

// The bytes a plain field cannot simply store under a rule: the ones that
// end it (CR, and the comma where commas separate), the ones it drops (NUL)
// and 1Ah, which may end the data; and LF, which ends it where an LF alone
// ends a line and is dropped otherwise. A slot the rule does not use repeats
// the CR, so that every rule has the same number of them.
constexpr size_t kStopByteCount = 5;
struct StopBytes {
  uint8_t bytes[kStopByteCount];
};
constexpr StopBytes stop_bytes(FieldRule rule) {
  return StopBytes{{kCR, kLF, 0, kCtrlZ, rule.commas_separate ? uint8_t{','} : kCR}};
}

// The same bytes as a table, and the bytes a plain field does not start
// with: a tab, which the value loses, and a quote where it protects commas.
struct PlainBytes {
  bool stops[256] = {};
  bool odd_first[256] = {};

  constexpr explicit PlainBytes(FieldRule rule) {
    for (uint8_t b : stop_bytes(rule).bytes) stops[b] = true;
    odd_first[uint8_t{'\t'}] = true;
    if (rule.commas_separate) odd_first[kQuote] = true;
  }
};

// The first byte from p on that a plain field cannot simply store; a NUL
// must follow the bytes searched (the channel buffer keeps one there). Four
// bytes to a step: most fields are longer than that, and the position then
// moves once for four bytes.
inline size_t find_stop(const PlainBytes& plain, const uint8_t* bytes, size_t p) {
  for (;; p += 4) {
    if (plain.stops[bytes[p]]) return p;
    if (plain.stops[bytes[p + 1]]) return p + 1;
    if (plain.stops[bytes[p + 2]]) return p + 2;
    if (plain.stops[bytes[p + 3]]) return p + 3;
  }
}

// How many bytes a line end at p takes where an LF alone ends a line and
// CR LF is not at p: 2 for LF CR, 1 for an LF before any other byte, 0 for
// anything else. An LF before a NUL is left alone too: the NUL may be the
// stop byte after the valid input, with a CR to come in the next block.
[[gnu::always_inline]] inline size_t lone_lf_end_length(FieldRule rule, const uint8_t* bytes,
                                                        size_t p) {
  if (!rule.lone_lf_ends_line || bytes[p] != kLF) return 0;
  if (bytes[p + 1] == kCR) return 2;
  return bytes[p + 1] == 0 ? 0 : 1;
}

// How many bytes the end of a plain field at p takes: 1 for a comma where
// commas separate, 2 for CR LF, 1 for a CR before any other byte of a file,
// the length of an LF's line end where an LF alone ends a line, 0 for any
// other byte. The byte after a CR or LF must be readable (at worst the stop
// byte after the valid input). A CR before a NUL or a 1Ah is left alone: the
// NUL may be that stop byte, and a 1Ah ends the data there.
[[gnu::always_inline]] inline size_t plain_end_length(FieldRule rule, const uint8_t* bytes,
                                                      size_t p) {
  if (bytes[p] == kCR) {
    if (bytes[p + 1] == kLF) return 2;
    return bytes[p + 1] == 0 || bytes[p + 1] == kCtrlZ ? 0 : 1;
  }
  if (rule.commas_separate && bytes[p] == ',') return 1;
  return lone_lf_end_length(rule, bytes, p);
}

// The 16-byte look of the line copy: bit i of `stops` is set for a stop
// byte of the rule, bit i of `blanks` for a space.
constexpr size_t kLook = 16;
struct Marks {
  unsigned stops;
  unsigned blanks;
};

#if defined(__SSE2__)
// Each stop byte and the space, 16 times over: what the look compares with.
struct Classifier {
  alignas(16) uint8_t stop[kStopByteCount][kLook] = {};
  alignas(16) uint8_t space[kLook] = {};

  constexpr explicit Classifier(FieldRule rule) {
    StopBytes s = stop_bytes(rule);
    for (size_t i = 0; i < kLook; ++i) {
      for (size_t k = 0; k < kStopByteCount; ++k) stop[k][i] = s.bytes[k];
      space[i] = ' ';
    }
  }
};

[[gnu::always_inline]] inline __m128i same_bytes(__m128i v, const uint8_t* pattern) {
  return _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(pattern)));
}

[[gnu::always_inline]] inline Marks marks_of(const Classifier& c, const uint8_t* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i stops = _mm_or_si128(_mm_or_si128(same_bytes(v, c.stop[0]), same_bytes(v, c.stop[1])),
                               _mm_or_si128(same_bytes(v, c.stop[2]), same_bytes(v, c.stop[3])));
  stops = _mm_or_si128(stops, same_bytes(v, c.stop[4]));
  return Marks{static_cast<unsigned>(_mm_movemask_epi8(stops)),
               static_cast<unsigned>(_mm_movemask_epi8(same_bytes(v, c.space)))};
}

// Moves 16 bytes: a short line and whatever follows it, the output buffer's
// slack taking what lies past the line.
inline void move16(uint8_t* to, const uint8_t* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}
#else
using Classifier = PlainBytes;

inline Marks marks_of(const Classifier& c, const uint8_t* p) {
  Marks m{0, 0};
  for (size_t i = 0; i < kLook; ++i) {
    if (c.stops[p[i]]) m.stops |= 1u << i;
    if (p[i] == ' ') m.blanks |= 1u << i;
  }
  return m;
}

inline void move16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, kLook); }
#endif

// What the quick paths of a rule look at, made when the program is built.
// A channel keeps the one of its rule (open_channel, set_field_rule). The
// bytes are the same whether an LF alone ends a line or not: an LF stops
// the searches under every rule, and plain_end_length tells the two apart.
struct PlainLine {
  PlainBytes bytes;
  Classifier look;

  constexpr explicit PlainLine(FieldRule rule) : bytes(rule), look(rule) {}
};

inline const PlainLine& plain_line(FieldRule rule) {
  static constexpr PlainLine kLines[2] = {PlainLine(kWholeLines), PlainLine(kCommaFields)};
  return kLines[rule.commas_separate];
}

// The end of a run of bytes a field simply stores, from p on: the first
// stop byte of the line's rule, or a space where `at_space` (a space ends
// a number). For the runs of the field scan, which may be long: sixteen
// bytes to a look, which may reach past the stop byte after the valid
// bytes into the buffer's slack.
inline size_t find_run_end(const PlainLine& line, const uint8_t* bytes, size_t p, bool at_space) {
  for (;; p += kLook) {
    const Marks m = marks_of(line.look, bytes + p);
    const unsigned ends = at_space ? m.stops | m.blanks : m.stops;
    if (ends != 0) return p + static_cast<size_t>(__builtin_ctz(ends));
  }
}

// Copies a line's bytes. Most lines of a drawing are a few bytes long, where
// two fixed-size copies that may overlap (and read nothing outside the
// text) cost less than a call of the general copy.
inline void copy_short(uint8_t* out, const uint8_t* text, size_t length) {
  if (length >= 8 && length <= 16) {
    std::memcpy(out, text, 8);
    std::memcpy(out + length - 8, text + length - 8, 8);
  } else if (length >= 4 && length < 8) {
    std::memcpy(out, text, 4);
    std::memcpy(out + length - 4, text + length - 4, 4);
  } else if (length < 4) {
    for (size_t i = 0; i < length; ++i) out[i] = text[i];
  } else {
    std::memcpy(out, text, length);
  }
}

}  // namespace vexa
