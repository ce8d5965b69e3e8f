// The held window's marks: which block a put into the window ends, and
// the call site that a failing write of a marked block names, however far
// into the window the block is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "channels/channel_table_internal.h"
#include "channels/held_back_internal.h"
#include "support/fake_platform.h"

namespace vexa::test {
namespace {

// The call sites the window's writes name.
CallSite site_number(int k) {
  return CallSite{"held_window_test.cpp", static_cast<uint32_t>(0x100 + k)};
}

// A put marks the block it makes go out: the one before the block of its
// last byte, where the put holds that block's first byte; none at the
// window's first byte, where no block is before it.
TEST(HeldBack, APutMarksTheBlockItEnds) {
  struct Case {
    size_t at;
    size_t size;
    int marked;  // the block, or -1 for none
  };
  const Case kCases[] = {{0, 8, -1},      {0, 512, -1},     {504, 8, -1},     {505, 8, 0},
                         {511, 1, -1},    {511, 2, 0},      {512, 1, 0},      {512, 8, 0},
                         {513, 8, -1},    {1020, 8, 1},     {1024, 1, 1},     {8191, 2, 15},
                         {32767, 2, 63},  {32768, 8, 63},   {32769, 16, -1},  {65535, 2, 127},
                         {65536, 8, 127}, {131071, 2, 255}, {200000, 16, -1}, {261632, 1, 510},
                         {262136, 8, -1}};
  for (const Case& c : kCases) {
    uint64_t marked[kWindowMarkWords] = {};
    mark_block_ended(marked, c.at, c.size);
    uint64_t expected[kWindowMarkWords] = {};
    if (c.marked >= 0) expected[c.marked / 64] = uint64_t{1} << (c.marked % 64);
    for (uint32_t w = 0; w < kWindowMarkWords; ++w)
      EXPECT_EQ(marked[w], expected[w]) << "put of " << c.size << " at " << c.at << ", word " << w;
  }
}

// A window's blocks keep their marks however far into it they are: the
// disk full in a marked block names the marked call site, in the block
// after it the other.
TEST(HeldBack, AWindowMarksItsBlocksFarIntoIt) {
  for (uint32_t block : {3u, 130u, 300u, kMaxHeldBlocks - 3}) {
    for (uint32_t full : {block, block + 1}) {
      FakePlatform fake;
      ScopedPlatform use(fake);
      fake.behaviour("C:\\OUT.DXF").capacity = full * kChannelBufferSize + 100;
      uint32_t failed_at = 0;
      try {
        open_channel("OUT.DXF", 3, -1, ChannelMode::Output, site_number(0));
        Channel* ch = find_channel(3);
        HeldWindow window{};
        ASSERT_TRUE(open_held_window(*ch, window));
        const size_t size = window.room - 100;
        std::memset(window.bytes, 'x', size);
        uint64_t marked[kWindowMarkWords] = {};
        marked[block / 64] |= uint64_t{1} << (block % 64);
        close_held_window(*ch, size, site_number(1), site_number(2), marked);
        close_channel({3}, site_number(5));
      } catch (const RunTimeError&) {
        failed_at = last_call_site().line;
      }
      EXPECT_EQ(failed_at, site_number(full == block ? 2 : 1).line)
          << "block " << block << " marked, the disk full in block " << full;
      close_all_channels();
    }
  }
}

}  // namespace
}  // namespace vexa::test
