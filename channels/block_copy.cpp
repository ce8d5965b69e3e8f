// The block loops of the line copy (block_loop_internal.h) of each way to a
// block's marks, and the one the channels are set to.
#include "channels/block_loop_internal.h"

#if defined(__x86_64__)
// The C library's header spells its bool as C does, which clang's C++ does
// not take.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

namespace vexa {
namespace block_loop {
namespace {

#if defined(__x86_64__)
// What the processor has, as the C library found it at start-up (without
// a probe of the program's own): AVX2 with the bit instructions that come
// with it, and AVX-512 with byte compares and compresses.
bool has_avx2() {
  static const bool kHas = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) &&
                           CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(LZCNT) &&
                           CPU_FEATURE_ACTIVE(POPCNT);
  return kHas;
}

bool has_avx512() {
  static const bool kHas = has_avx2() && CPU_FEATURE_ACTIVE(AVX512F) &&
                           CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512_VBMI2);
  return kHas;
}
#endif

constexpr BlockLoops kBytewiseLoops{
    copy_with<block_marks_bytewise, move_runs<move_run_bytewise>>,
    copy_with<block_marks_bytewise, move_runs<move_run_bytewise>, true>,
    skip_with<block_marks_bytewise>};

#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt"), gnu::flatten]] bool copy_blocks_avx2(
    Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return squeeze_blocks<block_marks_avx2, move_runs_avx2>(src, dst, job, stop);
}

[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt"), gnu::flatten]] bool copy_sampled_blocks_avx2(
    Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return squeeze_blocks<block_marks_avx2, move_runs_avx2, true>(src, dst, job, stop);
}

[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt")]] void skip_blocks_avx2(Channel& src,
                                                                    const StopFields& stops,
                                                                    GroupNotes* groups) {
  skip_blocks<block_marks_avx2>(src, stops, groups);
}

constexpr BlockLoops kSse2Loops{copy_with<block_marks_sse2, move_runs<move_run_sse2>>,
                                copy_with<block_marks_sse2, move_runs<move_run_sse2>, true>,
                                skip_with<block_marks_sse2>};
constexpr BlockLoops kAvx2Loops{copy_blocks_avx2, copy_sampled_blocks_avx2, skip_blocks_avx2};

// The fastest way this processor has.
const BlockLoops* best_loops() {
  if (has_avx512()) return &kAvx512Loops;
  return has_avx2() ? &kAvx2Loops : &kSse2Loops;
}
#endif

// The loops of the way the channels are set to; nullptr when it is Off. A
// way the processor lacks is never chosen (block_scan_runs_here): the best
// one stands in for it.
const BlockLoops* block_loops() {
  switch (channel_state.block_scan) {
    case BlockScan::Off: return nullptr;
    case BlockScan::Bytewise: return &kBytewiseLoops;
#if defined(__x86_64__)
    case BlockScan::Sse2: return &kSse2Loops;
    case BlockScan::Avx2: return has_avx2() ? &kAvx2Loops : best_loops();
    case BlockScan::Avx512: return has_avx512() ? &kAvx512Loops : best_loops();
    case BlockScan::Best: return best_loops();
#else
    default: break;
#endif
  }
  return &kBytewiseLoops;
}

}  // namespace
}  // namespace block_loop

bool block_scan_runs_here(BlockScan scan) {
#if defined(__x86_64__)
  if (scan == BlockScan::Avx2) return block_loop::has_avx2();
  if (scan == BlockScan::Avx512) return block_loop::has_avx512();
  return true;
#else
  return scan != BlockScan::Avx2 && scan != BlockScan::Avx512;
#endif
}

void skip_plain_blocks(Channel& src, const StopFields& stops, GroupNotes* groups) {
  if (src.position + kBlock > src.count) return;  // no whole block waits
  if (const block_loop::BlockLoops* loops = block_loop::block_loops())
    loops->skip(src, stops, groups);
}

bool copy_plain_blocks(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  const block_loop::BlockLoops* loops = block_loop::block_loops();
  if (loops == nullptr) return false;
  return (samples(job) ? loops->copy_sampled : loops->copy)(src, dst, job, stop);
}

}  // namespace vexa
