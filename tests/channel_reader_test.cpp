// The reader of a file's bytes: where the data ends, at_end, the blocks it
// reads the file in, and 1Ah on a device. Every case but the device's
// reads a real file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channels.h"
#include "support/fake_platform.h"
#include "support/raised.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

using ChannelReader = ChannelFileTest;

// One step of reading a file, with what it must give.
struct Step {
  enum Kind { Field, AtEnd, ReadFails } kind;
  std::string field;  // Field
  int value;          // AtEnd: whether at the end; ReadFails: the code
};

Step field(const std::string& text) { return Step{Step::Field, text, 0}; }
Step at_end_is(bool truth) { return Step{Step::AtEnd, "", truth}; }
Step read_fails(int code) { return Step{Step::ReadFails, "", code}; }

struct EndCase {
  const char* what;
  std::string bytes;
  std::vector<Step> steps;
};

const EndCase kEndCases[] = {
    {"no line end",
     "abc",
     {field("abc"), at_end_is(true), read_fails(kInputPastEnd), at_end_is(true)}},
    {"1Ah after a line",
     "abc\r\n\x1Ajunk\r\n",
     {field("abc"), at_end_is(true), read_fails(kInputPastEnd), at_end_is(true)}},
    {"1Ah inside a field",
     "ab\x1A"
     "cd\r\n",
     {field("ab"), at_end_is(true)}},
    {"1Ah inside quotes",
     "\"ab\x1A"
     "cd\"\r\n",
     {field("ab"), at_end_is(true)}},
    {"1Ah first",
     "\x1A"
     "abc\r\n",
     {at_end_is(true), read_fails(kInputPastEnd)}},
    {"an empty file", "", {at_end_is(true), read_fails(kInputPastEnd)}},
    {"spaces only", "   ", {at_end_is(false), read_fails(kInputPastEnd), at_end_is(true)}},
    {"one line end", "\r\n", {at_end_is(false), field(""), at_end_is(true)}},
    {"at_end uses up nothing",
     "x\r\ny\r\n",
     {at_end_is(false), at_end_is(false), field("x"), at_end_is(false), at_end_is(false),
      field("y"), at_end_is(true)}},
};

TEST_F(ChannelReader, EndOfData) {
  for (const EndCase& c : kEndCases) {
    SCOPED_TRACE(c.what);
    open_bytes(c.bytes);
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Field: EXPECT_EQ(next_field(), step.field); break;
        case Step::AtEnd: EXPECT_EQ(at_end(1), step.value != 0); break;
        case Step::ReadFails: EXPECT_EQ(raised_code([] { next_field(); }), step.value); break;
      }
    }
    close_channel({1});
  }
}

TEST_F(ChannelReader, NumberReadPastTheEnd) {
  open_bytes("1\r\n");
  EXPECT_EQ(read_int16_field(1), 1);
  EXPECT_EQ(raised_code([] { read_int16_field(1); }), kInputPastEnd);
}

// The reader takes the file in blocks of 512 bytes: a line end, an LF and
// CR pair, a 1Ah and at_end all behave the same where a block ends.
TEST_F(ChannelReader, BlockBoundaries) {
  const std::string a510(510, 'a');
  const std::string a511(511, 'a');
  {
    SCOPED_TRACE("CR ends a block, its LF begins the next");
    open_bytes(a511 + "\r\nb\r\n");
    EXPECT_EQ(next_field(), a511);
    EXPECT_EQ(next_field(), "b");
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
  {
    SCOPED_TRACE("LF ends a block, a CR begins the next");
    open_bytes(a511 + "\n\rb\r\n");
    EXPECT_EQ(next_field(), a511 + "b");
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
  {
    SCOPED_TRACE("1Ah begins a block inside a field");
    open_bytes(std::string(512, 'a') + "\x1A" + "tail\r\n");
    EXPECT_EQ(next_field(), std::string(512, 'a'));
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
  {
    SCOPED_TRACE("at_end reads the next block and gives the byte back");
    open_bytes(a510 + "\r\nz\r\n");
    EXPECT_EQ(next_field(), a510);
    EXPECT_FALSE(at_end(1));
    EXPECT_EQ(next_field(), "z");
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
  {
    SCOPED_TRACE("a number field across blocks");
    open_bytes(std::string(509, ' ') + "1234\r\n");
    EXPECT_EQ(read_int16_field(1), 1234);
    close_channel({1});
  }
}

// On a character device 1Ah is a byte like any other: the data ends only
// when a read gives nothing.
TEST(ChannelReaderOnADevice, Byte1AhIsAnOrdinaryByte) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  fake.add_file("C:\\DEV",
                "ab\x1A"
                "cd\r\n\x1A\r\n");
  fake.behaviour("C:\\DEV").char_device = true;
  open_channel("DEV", 1, -1, ChannelMode::Input);
  Text field;
  read_field(1, field);
  EXPECT_EQ(field,
            "ab\x1A"
            "cd");
  EXPECT_FALSE(at_end(1));
  read_field(1, field);
  EXPECT_EQ(field, "\x1A");
  EXPECT_TRUE(at_end(1));
  close_all_channels();
}

}  // namespace
}  // namespace vexa::test
