// The marks of a 64-byte block of input: one bit a byte for each class of
// byte that the line copy's block loop tells apart (block_copy.cpp), the
// lines they show, and the moves of the bytes a block keeps: 16 bytes a step
// (SSE2, on every x86-64 processor), 32 where the processor has AVX2, all
// of a block's in one compress where it has AVX-512 VBMI2, or byte by byte
// elsewhere. The AVX2 and AVX-512 code is compiled for its functions alone
// and called only where the processor says it has what they use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/bytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vexa {

constexpr size_t kBlock = 64;

// Bit i stands for byte i of the block.
struct BlockMarks {
  uint64_t cr;
  uint64_t lf;
  uint64_t space;
  // Control bytes other than CR and LF (NUL, 1Ah and tab among them), and the
  // bytes from 80h on, which one signed compare finds with them: a line
  // holding one is left to the byte-by-byte reader (lines of other bytes
  // than ASCII are few in drawings, and are read as well that way).
  uint64_t control;
};

// Bytes 0 to 1Fh are control bytes.
constexpr uint8_t kLastControl = 0x1F;
constexpr uint8_t kFirstHigh = 0x80;

inline BlockMarks block_marks_bytewise(const uint8_t* p) {
  BlockMarks m{0, 0, 0, 0};
  for (size_t i = 0; i < kBlock; ++i) {
    uint64_t bit = uint64_t{1} << i;
    if (p[i] == kCR) {
      m.cr |= bit;
    } else if (p[i] == kLF) {
      m.lf |= bit;
    } else if (p[i] == kBlank) {
      m.space |= bit;
    } else if (p[i] <= kLastControl || p[i] >= kFirstHigh) {
      m.control |= bit;
    }
  }
  return m;
}

// The highest set bit's place; `bits` is not 0. (The exclusive or, not a
// subtraction, so that the compiler sees the one instruction it is.)
inline size_t highest_bit(uint64_t bits) { return static_cast<size_t>(63 ^ __builtin_clzll(bits)); }

// Bits below the lowest set one: all of them when none is set.
inline uint64_t below_lowest(uint64_t bits) { return (bits - 1) & ~bits; }

// The lines of a block, from the marks: `ends` the CRs of its whole plain
// lines, `fields` the first byte of each line's field, `leading` the
// leading spaces of every line.
struct BlockLines {
  uint64_t ends;
  uint64_t fields;
  uint64_t leading;
};

inline BlockLines block_lines(const BlockMarks& m) {
  // An odd byte: a control byte, an LF without a CR before it, a space
  // before a CR; or the byte after a CR, when it is no LF. Each is in the
  // line it marks as odd but the last, which is the line after its CR's.
  const uint64_t odd = m.control | ((m.cr << 1) ^ m.lf) | (m.space & (m.cr >> 1));
  // The block starts a line; so does each byte after an LF. A field starts
  // at the first byte of its line that is not one of its leading spaces.
  const uint64_t starts = 1 | (m.lf << 1);
  const uint64_t leading = ((m.space + (starts & m.space)) ^ m.space) & m.space;
  // The lines wholly before the first odd byte, less the byte before it:
  // the CR of each has its LF, and a CR at the block's last byte is none.
  return BlockLines{m.cr & (below_lowest(odd) >> 1), (starts | (leading << 1)) & ~leading, leading};
}

// The next line of `lines`, taken from them: its field's start and its end;
// false when no line end follows it (the line is then not to be passed
// over: the data may end right after it).
inline bool take_line(BlockLines& lines, size_t& start, size_t& end) {
  end = static_cast<size_t>(__builtin_ctzll(lines.ends));
  start = static_cast<size_t>(__builtin_ctzll(lines.fields));
  lines.ends &= lines.ends - 1;
  lines.fields &= lines.fields - 1;
  return lines.ends != 0;
}

// The bytes of a block from `from` to `to` whose bits are set in `keep`,
// moved together to `out`, a run of them at a time; returns how many. The
// run moves may write up to kRunSlack bytes after the last byte moved, and
// read as many after the block.
constexpr size_t kRunSlack = 32;

inline void move_run_bytewise(uint8_t* out, const uint8_t* from, size_t size) {
  std::memcpy(out, from, size);
}

// `from` below `to`, `to` at most kBlock.
template <void (*kMoveRun)(uint8_t* out, const uint8_t* from, size_t size)>
inline size_t move_runs(uint8_t* out, const uint8_t* block, uint64_t keep, size_t from, size_t to) {
  keep &= (~uint64_t{0} >> (kBlock - to)) & (~uint64_t{0} << from);
  uint64_t starts = keep & ~(keep << 1);
  uint64_t ends = keep & ~(keep >> 1);  // the last byte of each run
  uint8_t* const first = out;
  while (starts != 0) {
    const size_t start = static_cast<size_t>(__builtin_ctzll(starts));
    const size_t size = static_cast<size_t>(__builtin_ctzll(ends)) + 1 - start;
    starts &= starts - 1;
    ends &= ends - 1;
    kMoveRun(out, block + start, size);
    out += size;
  }
  return static_cast<size_t>(out - first);
}

#if defined(__x86_64__)
inline uint64_t mask16(__m128i v, size_t i) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << (16 * i);
}

inline BlockMarks block_marks_sse2(const uint8_t* p) {
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i space = _mm_set1_epi8(kBlank);
  const __m128i last_control = _mm_set1_epi8(kLastControl);
  BlockMarks m{0, 0, 0, 0};
  uint64_t plain = 0;  // from 20h to 7Fh
  for (size_t i = 0; i < kBlock / 16; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    __m128i is_cr = _mm_cmpeq_epi8(v, cr);
    __m128i is_lf = _mm_cmpeq_epi8(v, lf);
    __m128i above_control = _mm_cmpgt_epi8(v, last_control);  // signed: none from 80h
    m.cr |= mask16(is_cr, i);
    m.lf |= mask16(is_lf, i);
    m.space |= mask16(_mm_cmpeq_epi8(v, space), i);
    plain |= mask16(above_control, i);
  }
  m.control = ~(plain | m.cr | m.lf);
  return m;
}

[[gnu::target("avx2")]] inline uint64_t mask32(__m256i v, size_t i) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v))) << (32 * i);
}

[[gnu::target("avx2")]] inline BlockMarks block_marks_avx2(const uint8_t* p) {
  const __m256i cr = _mm256_set1_epi8(kCR);
  const __m256i lf = _mm256_set1_epi8(kLF);
  const __m256i space = _mm256_set1_epi8(kBlank);
  const __m256i last_control = _mm256_set1_epi8(kLastControl);
  BlockMarks m{0, 0, 0, 0};
  uint64_t plain = 0;  // from 20h to 7Fh
  for (size_t i = 0; i < kBlock / 32; ++i) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    __m256i is_cr = _mm256_cmpeq_epi8(v, cr);
    __m256i is_lf = _mm256_cmpeq_epi8(v, lf);
    __m256i above_control = _mm256_cmpgt_epi8(v, last_control);  // signed: none from 80h
    m.cr |= mask32(is_cr, i);
    m.lf |= mask32(is_lf, i);
    m.space |= mask32(_mm256_cmpeq_epi8(v, space), i);
    plain |= mask32(above_control, i);
  }
  m.control = ~(plain | m.cr | m.lf);
  return m;
}

inline void move_run_sse2(uint8_t* out, const uint8_t* from, size_t size) {
  for (size_t k = 0; k < size; k += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
  }
}

// A run of up to 64 bytes in one 32-byte move, or two that overlap.
[[gnu::target("avx2")]] inline void move_run_avx2(uint8_t* out, const uint8_t* from, size_t size) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  if (size > 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size - 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + size - 32)));
  }
}

// move_runs with 32-byte moves, the bits from `from` to `to` found in one
// step each. A run's size is from its first byte to the byte after it, whose
// bit count is 64 for a run that ends the block. No test before the first
// run: when no byte is kept, that run is of 0 bytes at the block's end (a
// move within the slack), which costs less than a test at every call.
[[gnu::target("avx2,bmi,bmi2")]] inline size_t move_runs_avx2(uint8_t* out, const uint8_t* block,
                                                              uint64_t keep, size_t from,
                                                              size_t to) {
  keep = _bzhi_u64(keep, static_cast<unsigned>(to)) &
         ~_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(from));
  uint64_t starts = keep & ~(keep << 1);
  uint64_t afters = ~keep & (keep << 1);
  uint8_t* const first = out;
  do {
    const size_t start = _tzcnt_u64(starts);
    const size_t size = _tzcnt_u64(afters) - start;
    afters = _blsr_u64(afters);
    move_run_avx2(out, block + start, size);
    out += size;
    starts = _blsr_u64(starts);
  } while (starts != 0);
  return static_cast<size_t>(out - first);
}

// A block's marks with AVX-512: one compare a class gives its 64 bits.
[[gnu::target("avx512f,avx512bw")]] inline BlockMarks block_marks_avx512(const uint8_t* p) {
  const __m512i v = _mm512_loadu_si512(p);
  BlockMarks m;
  m.cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCR));
  m.lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kLF));
  m.space = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kBlank));
  // From 20h to 7Fh: the compare is signed, so none from 80h.
  const uint64_t plain = _mm512_cmpgt_epi8_mask(v, _mm512_set1_epi8(kLastControl));
  m.control = ~(plain | m.cr | m.lf);
  return m;
}

// move_runs in one step: the kept bytes from `from` to `to` compressed to
// the low end of a register, and as many of them stored, which writes
// nothing after the last byte moved (and reads nothing after the block).
[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")]] inline size_t squeeze_avx512(
    uint8_t* out, const uint8_t* block, uint64_t keep, size_t from, size_t to) {
  keep = _bzhi_u64(keep, static_cast<unsigned>(to)) &
         ~_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(from));
  const __m512i packed = _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(block));
  const size_t size = static_cast<size_t>(_mm_popcnt_u64(keep));
  _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(size)), packed);
  return size;
}
#endif

}  // namespace vexa
