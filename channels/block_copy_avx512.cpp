// The block loops with AVX-512: a block's marks in one compare each, and
// its kept bytes squeezed together in one compress (block_loop_internal.h).
// Compiled for these functions alone, and called only where the processor
// has what they use (has_avx512).
#include "channels/block_loop_internal.h"

#if defined(__x86_64__)
namespace vexa::block_loop {
namespace {

[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,lzcnt,popcnt"), gnu::flatten]] bool
copy_blocks_avx512(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return squeeze_blocks<block_marks_avx512, squeeze_avx512>(src, dst, job, stop);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,lzcnt,popcnt"), gnu::flatten]] bool
copy_sampled_blocks_avx512(Channel& src, Channel& dst, const CopyJob& job, std::string_view& stop) {
  return squeeze_blocks<block_marks_avx512, squeeze_avx512, true>(src, dst, job, stop);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,lzcnt,popcnt")]] void skip_blocks_avx512(
    Channel& src, const StopFields& stops, GroupNotes* groups) {
  skip_blocks<block_marks_avx512>(src, stops, groups);
}

}  // namespace

const BlockLoops kAvx512Loops{copy_blocks_avx512, copy_sampled_blocks_avx512, skip_blocks_avx512};

}  // namespace vexa::block_loop
#endif
