// What the channels tell the notes beside the screen, on the platform
// double: the line a reader stands on, a file's first bytes, a file's DOS
// path, and what an output holds.
#include "channels/channel_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/print.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

using ChannelFacts = FakeRunTest;

// The line of the next byte, read in pieces of every size: the counting
// goes on across the reads, and a CR at the end of one waits for the next.
TEST_F(ChannelFacts, TheLineOfTheNextByteCountsEveryLineEnd) {
  // Fields and the lines they start on: CR LF, a lone LF inside a field
  // (the batch file's rule drops it), a lone CR, an empty line, a quoted
  // field across a line end, a comma.
  const std::string kBatch = "4\r\na.dxf\r\nb\nc.dxf\rd.dxf\r\n\r\n\"e\r\nf\",g.dxf\r\nh\r\n";
  const std::vector<std::pair<std::string, uint64_t>> kFields = {
      {"a.dxf", 2}, {"bc.dxf", 3}, {"d.dxf", 5}, {"", 6}, {"e\r\nf", 7}, {"g.dxf", 8}, {"h", 9}};
  for (uint32_t piece : {1u, 2u, 3u, 5u, 7u, 64u, 65536u}) {
    SCOPED_TRACE(piece);
    fake.add_file("C:\\JOBS.TXT", kBatch);
    fake.behaviour("C:\\JOBS.TXT").read_limit = piece;
    open_channel("jobs.txt", 1, -1, ChannelMode::Input);
    EXPECT_EQ(line_of_next_byte(1), 0u);  // not counted yet
    count_lines(1);
    EXPECT_EQ(line_of_next_byte(1), 1u);
    read_int16_field(1);
    for (const auto& [text, line] : kFields) {
      ASSERT_FALSE(at_end(1));
      EXPECT_EQ(line_of_next_byte(1), line) << text;
      Text field;
      read_field(1, field);
      EXPECT_EQ(field, text);
    }
    EXPECT_TRUE(at_end(1));
    EXPECT_EQ(line_of_next_byte(1), 10u);
    close_channel({1});
  }
}

// A device gives a byte a read and its reader takes no LF after a CR, so
// a line can be asked for with the CR that ended it the last byte of the
// buffer; that CR is counted once the next byte shows it stands alone.
TEST_F(ChannelFacts, ACrThatEndsADevicesBufferIsCountedWithTheNextByte) {
  for (char key : std::string("a\rb\rc\rd")) fake.keys.push_back(key);
  open_channel("KYBD:", 1, -1, ChannelMode::Input);
  count_lines(1);
  for (uint64_t line : {1u, 2u, 3u}) {
    Text field;
    read_field(1, field);
    EXPECT_EQ(line_of_next_byte(1), line) << field;  // its CR not yet counted
  }
}

TEST_F(ChannelFacts, TheFirstBytesAreTheFirstBuffersWhileItLasts) {
  fake.add_file("C:\\A.TXT", "AutoCAD Binary DXF\r\n\x1a");
  fake.add_file("C:\\B.TXT", "0\r\nSECTION\r\n2\r\nHEADER\r\n");
  open_channel("a.txt", 2, -1, ChannelMode::Input);
  EXPECT_EQ(data_start(2), "");  // nothing read yet
  EXPECT_FALSE(at_end(2));
  EXPECT_EQ(data_start(2), "AutoCAD Binary DXF\r\n\x1a");
  close_channel({2});
  fake.behaviour("C:\\B.TXT").read_limit = 12;
  open_channel("b.txt", 2, -1, ChannelMode::Input);
  Text field;
  read_field(2, field);
  EXPECT_EQ(data_start(2), "0\r\nSECTION\r\n");
  read_field(2, field);
  read_field(2, field);  // the second read: the start is gone
  EXPECT_EQ(data_start(2), "");
  EXPECT_EQ(data_start(9), "");
  EXPECT_EQ(channel_path(2), "C:\\B.TXT");
  EXPECT_EQ(dos_path_of("sub/reportfinal"), "C:\\SUB/REPORTFI.NAL");
  EXPECT_EQ(dos_path_of("bracket-rev3.dxf"), "");
  EXPECT_EQ(dos_path_of("scrn:"), "");
}

// What an output holds: what the disk took, and what waits in its buffer
// and among the held-back blocks, which its close writes; after a disk
// that filled up, what it took.
TEST_F(ChannelFacts, TheBytesOfAnOutputAreWhatItHoldsAfterItsClose) {
  for (uint32_t capacity : {UINT32_MAX, 5000u, 1024u, 700u}) {
    SCOPED_TRACE(capacity);
    fake.add_file("C:\\OUT.DXF", std::string(9000, 'x'));  // longer than what comes
    fake.behaviour("C:\\OUT.DXF").capacity = capacity;
    open_channel("out.dxf", 3, -1, ChannelMode::Output);
    EXPECT_EQ(output_bytes(3), 0u);
    uint64_t predicted = 0;
    try {
      for (int i = 0; i < 600; ++i) {
        print_line(3, "LINE");
        predicted = output_bytes(3);
        EXPECT_EQ(predicted, 6u * (i + 1));
      }
      close_channel({3});
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, kDiskFull);
      close_all_channels();
    }
    EXPECT_EQ(output_bytes(3), fake.file("C:\\OUT.DXF").size());
    EXPECT_EQ(output_bytes(3), std::min<uint64_t>(capacity, 3600));
  }
}

}  // namespace
}  // namespace vexa::test
