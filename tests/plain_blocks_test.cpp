// The marks and squeezes of each processor's way against the byte-by-byte
// ones, on random blocks of every byte value and of the bytes drawings
// hold, with random bytes kept, from and to every place of the block. A way
// the processor lacks is skipped, and said so: the line copy's tests leave
// it out too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "channels/block_copy_internal.h"
#include "channels/plain_blocks_internal.h"

namespace vexa::test {
namespace {

#if defined(__x86_64__)
using Marks = BlockMarks (*)(const uint8_t*);
using Squeeze = size_t (*)(uint8_t* out, const uint8_t* block, uint64_t keep, size_t from,
                           size_t to);

struct ScanWay {
  const char* name;
  BlockScan scan;
  Marks marks;
  Squeeze squeeze;
  const char* lacking;  // what a processor without it lacks
};

void PrintTo(const ScanWay& way, std::ostream* out) { *out << way.name; }

class BlockScans : public testing::TestWithParam<ScanWay> {
 protected:
  void SetUp() override {
    if (!block_scan_runs_here(GetParam().scan))
      GTEST_SKIP() << "this processor has no " << GetParam().lacking << ": the " << GetParam().name
                   << " block scan is left out of every test here";
  }
};

// A block of random bytes: of every value, or mostly those of drawings
// (digits, letters, spaces, CR and LF).
void random_block(std::mt19937& random, uint8_t* block, size_t size) {
  static const char kDrawing[] = "0123456789.-ABCDEFLINE   \r\n\r\n";
  const bool any = random() % 3 == 0;
  for (size_t i = 0; i < size; ++i) {
    block[i] = any ? static_cast<uint8_t>(random())
                   : static_cast<uint8_t>(kDrawing[random() % (sizeof kDrawing - 1)]);
  }
}

TEST_P(BlockScans, MarkAsByteByByte) {
  std::mt19937 random(7);
  alignas(64) uint8_t bytes[kBlock + 64];
  for (int round = 0; round < 20000; ++round) {
    random_block(random, bytes, sizeof bytes);
    const uint8_t* block = bytes + random() % 64;  // at any alignment
    const BlockMarks want = block_marks_bytewise(block);
    const BlockMarks got = GetParam().marks(block);
    ASSERT_EQ(got.cr, want.cr) << "round " << round;
    ASSERT_EQ(got.lf, want.lf) << "round " << round;
    ASSERT_EQ(got.space, want.space) << "round " << round;
    ASSERT_EQ(got.control, want.control) << "round " << round;
  }
}

// The bytes moved, their count, and no byte written before the output or
// past what the moves may write after the last byte moved.
TEST_P(BlockScans, SqueezeAsByteByByte) {
  std::mt19937 random(11);
  uint8_t input[kBlock + kRunSlack];
  uint8_t want[kBlock + kRunSlack + 16];
  uint8_t got[kBlock + kRunSlack + 16];
  for (int round = 0; round < 50000; ++round) {
    random_block(random, input, sizeof input);
    // Mostly runs of kept bytes, as leading spaces leave them; some masks
    // of random bits, and some of none or all.
    uint64_t keep = (uint64_t{random()} << 32) | random();
    if (round % 4 == 0) keep = 0;
    if (round % 4 == 1) keep = ~uint64_t{0};
    if (round % 4 == 2) keep |= keep << 1 | keep << 2 | keep << 3;
    const size_t from = random() % kBlock;
    const size_t to = from + 1 + random() % (kBlock - from);
    std::memset(want, 0xEE, sizeof want);
    std::memset(got, 0xEE, sizeof got);
    const size_t want_size = move_runs<move_run_bytewise>(want + 8, input, keep, from, to);
    const size_t got_size = GetParam().squeeze(got + 8, input, keep, from, to);
    ASSERT_EQ(got_size, want_size) << "round " << round << ", from " << from << " to " << to;
    ASSERT_EQ(std::memcmp(got, want, 8 + want_size), 0) << "round " << round;
    // What may be written after the last byte moved is left to the caller.
    ASSERT_EQ(std::memcmp(got + 8 + want_size + kRunSlack, want + 8 + want_size + kRunSlack,
                          sizeof got - 8 - want_size - kRunSlack),
              0)
        << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, BlockScans,
                         testing::Values(ScanWay{"SSE2", BlockScan::Sse2, block_marks_sse2,
                                                 move_runs<move_run_sse2>, "SSE2"},
                                         ScanWay{"AVX2", BlockScan::Avx2, block_marks_avx2,
                                                 move_runs_avx2, "AVX2 and BMI2"},
                                         ScanWay{"AVX-512", BlockScan::Avx512, block_marks_avx512,
                                                 squeeze_avx512, "AVX-512 with BW and VBMI2"}),
                         [](const testing::TestParamInfo<ScanWay>& info) {
                           return std::string(info.param.scan == BlockScan::Sse2   ? "Sse2"
                                              : info.param.scan == BlockScan::Avx2 ? "Avx2"
                                                                                   : "Avx512");
                         });
#endif

}  // namespace
}  // namespace vexa::test
