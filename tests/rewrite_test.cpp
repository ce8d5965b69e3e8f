// The rewrite of one DXF file, end to end: the output file the built program
// writes for one pair, for inputs that decide its bytes. And the rewrite on
// the platform double, the copy of a drawing's lines with its block loop
// (which converts the headers it finds whole in the input itself) against
// the same rewrite without it.
#include "conversion/rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/held_back_internal.h"
#include "support/channel_calls.h"
#include "support/dxf_text.h"
#include "support/fake_platform.h"
#include "support/fake_run.h"
#include "support/program_run.h"
#include "support/random_lines.h"
#include "support/sanitized.h"

namespace vexa::test {
namespace {

// The whole output for a copied stream.
std::string output_with(const std::string& copied_fields) {
  return lines_of("0 SECTION 2 ENTITIES 0 " + copied_fields) + dxf_trailer();
}

struct Converted {
  RunResult run;
  std::string output;
};

Converted convert(const std::string& dxf, int skip_count, const std::string& existing_output = "") {
  TempFolder folder;
  folder.write("in.dxf", dxf);
  if (!existing_output.empty()) folder.write("out.dxf", existing_output);
  folder.write("jobs.txt", dos_lines({std::to_string(skip_count), "in.dxf", "out.dxf"}));
  Converted c;
  c.run = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  c.output = folder.read("out.dxf");
  return c;
}

// A 3DFACE with its layer and colour, then a LINE with its layer.
const std::string kFaceAndLine = lines_of(
    "0 SECTION 2 HEADER 0 ENDSEC 0 SECTION 2 ENTITIES "
    "0 3DFACE 8 A 62 1 10 1 20 2 30 3 "
    "0 LINE 8 B 10 4 20 5 "
    "0 ENDSEC 0 EOF");

struct SkipCase {
  int skip_count;
  const char* copied;  // the stream between the head and the trailer
};

class SkipCounts : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipCounts, DropTheFieldsAfterEachHeader) {
  Converted c = convert(kFaceAndLine, GetParam().skip_count);
  EXPECT_EQ(c.run.exit_code, 0) << c.run.screen;
  EXPECT_EQ(c.output, output_with(GetParam().copied));
}

INSTANTIATE_TEST_SUITE_P(
    Rewrite, SkipCounts,
    ::testing::Values(SkipCase{0, "3DFACE 8 A 62 1 10 1 20 2 30 3 0 3DFACE 8 B 10 4 20 5 0"},
                      SkipCase{1, "3DFACE A 62 1 10 1 20 2 30 3 0 3DFACE 8 B 10 4 20 5 0"},
                      SkipCase{2, "3DFACE 62 1 10 1 20 2 30 3 0 3DFACE 8 B 10 4 20 5 0"},
                      SkipCase{3, "3DFACE 1 10 1 20 2 30 3 0 3DFACE B 10 4 20 5 0"},
                      SkipCase{4, "3DFACE 10 1 20 2 30 3 0 3DFACE 10 4 20 5 0"},
                      SkipCase{-1, "3DFACE 8 A 62 1 10 1 20 2 30 3 0 3DFACE 8 B 10 4 20 5 0"},
                      // skip_count - 2 is not wrapped to 32766: nothing is dropped after LINE.
                      SkipCase{-32768, "3DFACE 8 A 62 1 10 1 20 2 30 3 0 3DFACE 8 B 10 4 20 5 0"},
                      SkipCase{-32767, "3DFACE 8 A 62 1 10 1 20 2 30 3 0 3DFACE 8 B 10 4 20 5 0"}),
    [](const ::testing::TestParamInfo<SkipCase>& info) {
      int n = info.param.skip_count;
      return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
    });

TEST(Rewrite, TheDropIsBlind) {
  // The dropped fields are not looked at: an ENDSEC among them is dropped.
  Converted c = convert(lines_of("0 LINE 8 ENDSEC 10 1 0 ENDSEC"), 4);
  EXPECT_EQ(c.output, output_with("3DFACE 10 1 0"));
}

TEST(Rewrite, LowerCaseHeadersAreCopiedAsTheyAre) {
  Converted c = convert(lines_of("0 line 8 A 0 LINE 8 B 10 1 0 3dface 8 C 0 ENDSEC"), 3);
  EXPECT_EQ(c.run.exit_code, 0);
  EXPECT_NE(c.run.screen.find("...  1  polygons found."), std::string::npos);
  EXPECT_EQ(c.output, output_with("3DFACE B 10 1 0 3dface 8 C 0"));
}

TEST(Rewrite, AValueEqualToAHeaderIsTakenAsOne) {
  Converted c = convert(lines_of("0 LAYER 2 LINE 70 0 0 ENDSEC"), 0);
  EXPECT_EQ(c.output, output_with("3DFACE 70 0 0"));
}

TEST(Rewrite, RightAlignedCodesLoseTheirSpaces) {
  Converted c = convert("  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1.5  \r\n  0\r\nENDSEC\r\n", 2);
  EXPECT_EQ(c.output, output_with("3DFACE 8 0 10 1.5 0"));
}

// A drawing's field is its whole line: commas and quotes are bytes like any
// other, short lines and long ones alike; only the blanks at the start and
// the spaces at the end go.
TEST(Rewrite, ValuesKeepTheirCommasAndQuotes) {
  const struct {
    const char* line;
    const char* value;
  } kCases[] = {
      {"Hello, world", "Hello, world"},
      {"\"quoted\" text", "\"quoted\" text"},
      {"  \"a,b\"", "\"a,b\""},
      {",", ","},
      {"\"", "\""},
      {",,\",\"", ",,\",\""},
      {" \t x, y \t  ", "x, y \t"},
      {"{\\fArial|b0|i0;Room 12, north wing, \"B\"}",
       "{\\fArial|b0|i0;Room 12, north wing, \"B\"}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    Converted got = convert(dos_lines({"0", "LINE", "1", c.line, "  8", "A", "0", "ENDSEC"}), 2);
    EXPECT_EQ(got.run.exit_code, 0) << got.run.screen;
    EXPECT_EQ(got.output, lines_of("0 SECTION 2 ENTITIES 0 3DFACE 1") +
                              dos_lines({c.value, "8", "A", "0"}) + dxf_trailer());
  }
}

// The fields dropped after a header are whole lines too.
TEST(Rewrite, TheDropCountsLinesWithCommas) {
  Converted c =
      convert(dos_lines({"0", "3DFACE", "  8", "WALLS, NORTH", " 62", "1", "0", "ENDSEC"}), 2);
  EXPECT_EQ(c.output, output_with("3DFACE 62 1 0"));
}

TEST(Rewrite, NoHeadersButAnEndsecGivesTheFrame) {
  Converted c = convert(lines_of("0 SECTION 2 ENTITIES 0 ENDSEC"), 4);
  EXPECT_EQ(c.run.exit_code, 0);
  EXPECT_EQ(c.output, output_with(""));
  EXPECT_EQ(std::count(c.output.begin(), c.output.end(), '\n'), 34);
  EXPECT_NE(c.run.screen.find("...  0  polygons found."), std::string::npos);
}

TEST(Rewrite, AnExistingLongerOutputIsReplacedWhole) {
  Converted c = convert(kFaceAndLine, 4, std::string(5000, 'x'));
  EXPECT_EQ(c.output, output_with("3DFACE 10 1 20 2 30 3 0 3DFACE 10 4 20 5 0"));
}

// Inputs that end before their ENDSEC: the run stops with an error, and the
// output holds what was written before it, without the trailer.
struct EarlyEnd {
  const char* name;
  std::string dxf;
  int skip_count;
  std::string output;
  // Standard error before the note on the output's size: the error line
  // (and the note on LF line ends).
  std::string errors;
};

void PrintTo(const EarlyEnd& c, std::ostream* out) { *out << c.name; }

const std::string kEndsEarly = "vexa: error: jobs.txt:2: in.dxf: the drawing ends before ENDSEC\n";
const std::string kNoHeader =
    "vexa: error: jobs.txt:2: in.dxf: the drawing has no LINE or 3DFACE\n";

class EarlyEnds : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEnds, KeepWhatWasWritten) {
  Converted c = convert(GetParam().dxf, GetParam().skip_count);
  EXPECT_EQ(c.run.exit_code, 1);
  // The report goes to standard output; the words to standard error, and
  // last the size of what the output holds.
  EXPECT_EQ(c.run.errors, GetParam().errors + "vexa: note: out.dxf is incomplete (" +
                              std::to_string(GetParam().output.size()) + " bytes)\n");
  EXPECT_EQ(c.output, GetParam().output);
  EXPECT_EQ(c.run.screen.find("polygons found"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrite, EarlyEnds,
    ::testing::Values(
        EarlyEnd{"NoEndsec", lines_of("0 LINE 8 A 10 1"), 4,
                 lines_of("0 SECTION 2 ENTITIES 0 3DFACE 10 1"), kEndsEarly},
        EarlyEnd{"NoHeaderAtAll", lines_of("0 SECTION 2 ENTITIES 0 EOF"), 2,
                 lines_of("0 SECTION 2 ENTITIES 0 EOF"), kNoHeader},
        EarlyEnd{"EmptyInput", "", 2, lines_of("0 SECTION 2 ENTITIES 0") + "\r\n", kNoHeader},
        EarlyEnd{"DropRunsPastTheEnd", lines_of("0 3DFACE 8"), 4,
                 lines_of("0 SECTION 2 ENTITIES 0 3DFACE"), kEndsEarly},
        // A lone LF never ends a field: the whole file is one field. The
        // note after the report names the way out.
        EarlyEnd{"LineFeedsOnly", "0\nLINE\n8\nA\n0\nENDSEC\n", 2,
                 lines_of("0 SECTION 2 ENTITIES 0 0LINE8A0ENDSEC"),
                 kNoHeader + "vexa: note: jobs.txt:2: in.dxf has LF line ends; run vexa with "
                             "--lf, or convert it: sed 's/$/\\r/' in.dxf > in-dos.dxf\n"}),
    [](const ::testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.name); });

TEST(Rewrite, AnOverlongLineFeedFileIsAnIllegalFunctionCall) {
  std::string dxf;
  while (dxf.size() <= 40000) dxf += "10\n1.000000\n";
  Converted c = convert(dxf, 2);
  EXPECT_EQ(c.run.exit_code, 1);
  // The field never came: the output holds the head alone.
  EXPECT_EQ(c.output, lines_of("0 SECTION 2 ENTITIES 0"));
}

TEST(Rewrite, AMissingInputMakesNoOutput) {
  TempFolder folder;
  folder.write("jobs.txt", dos_lines({"4", "none.dxf", "out.dxf"}));
  RunResult r = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(folder.exists("out.dxf"));
}

// --- the block loop against the rewrite without it ---------------------------

struct Drawing {
  std::string bytes;
  int16_t skip_count;
  uint32_t read_limit;
  uint32_t capacity = UINT32_MAX;
  bool held_back = true;  // off: every output block written as it fills
};

struct Rewritten {
  int64_t faces = 0;  // the count the rewrite returns; none after an error
  int code = 0;
  uint32_t site_line = 0;
  size_t size_at_error = 0;
  std::string file;  // after the close
  bool operator==(const Rewritten&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rewritten& r) {
  return out << "{" << r.faces << " faces, code " << r.code << " at line " << r.site_line
             << ", size " << r.size_at_error << ", file of " << r.file.size() << " bytes}";
}

Rewritten rewrite(const Drawing& d, BlockScan scan, uint32_t read_limit) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  reset_every_state();
  fake.add_file("C:\\IN.DXF", d.bytes);
  fake.behaviour("C:\\IN.DXF").read_limit = read_limit;
  fake.behaviour("C:\\OUT.DXF").capacity = d.capacity;
  channel_state.block_scan = scan;
  set_output_held_back(d.held_back);
  Rewritten r;
  int64_t faces = 0;
  try {
    faces = rewrite_entities("IN.DXF", "OUT.DXF", d.skip_count);
  } catch (const RunTimeError& e) {
    r.code = e.code;
    r.site_line = last_call_site().line;
    r.size_at_error = fake.file("C:\\OUT.DXF").size();
  }
  r.faces = faces;
  close_every_channel();
  set_output_held_back(true);
  reset_channels();
  r.file = fake.file("C:\\OUT.DXF");
  return r;
}

// Entities of LINE and 3DFACE with their layers, colours and coordinates,
// among lines the copy must leave to the reader; a header section before
// them, and mostly an ENDSEC and EOF after them.
std::string random_dxf(std::mt19937& random, size_t entities) {
  std::uniform_int_distribution<int> pick(0, 99);
  std::string out =
      lines_of("0 SECTION 2 HEADER 9 $ACADVER 1 AC1009 0 ENDSEC 0 SECTION 2 ENTITIES");
  for (size_t i = 0; i < entities; ++i) {
    out += header_line(random, "0");
    out += header_line(random, pick(random) < 50   ? "LINE"
                               : pick(random) < 80 ? "3DFACE"
                                                   : "CIRCLE");
    for (const char* code : {"8", "62", "10", "20", "30", "11", "21", "31"}) {
      out += std::string(static_cast<size_t>(pick(random) % 3), ' ') + code + "\r\n";
      int kind = pick(random);
      if (kind < 70) {
        out += std::to_string(pick(random) * 13) + "." + std::to_string(pick(random)) + "\r\n";
      } else if (kind < 85) {
        out += random_plain_line(random);
      } else {
        out += random_odd_line(random);
      }
    }
  }
  if (pick(random) < 90) out += lines_of("0 ENDSEC 0 EOF");
  return out;
}

TEST(Rewrite, TheBlockLoopConvertsAsTheRewriteWithoutIt) {
  const int16_t kSkipCounts[] = {-32768, -1, 0, 1, 2, 3, 4, 5, 8, 40, 32767};
  const uint32_t kReadLimits[] = {65536, 65536, 4096, 1000, 512, 97};
  const int kSeeds = rounds(200, 25);
  for (int seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    Drawing d;
    d.skip_count = kSkipCounts[random() % std::size(kSkipCounts)];
    d.read_limit = kReadLimits[random() % std::size(kReadLimits)];
    // Some fill the 64 KiB input buffer and the held-back output more than once.
    d.bytes = random_dxf(random, seed % 8 == 0 ? 3000 + random() % 2000 : 20 + random() % 400);
    d.held_back = seed % 3 != 0;
    if (random() % 4 != 0) {
      size_t size = rewrite(d, BlockScan::Off, d.read_limit).file.size();
      d.capacity = static_cast<uint32_t>(random() % (size + 1));
    }
    Rewritten expected = rewrite(d, BlockScan::Off, d.read_limit);
    Rewritten got = rewrite(d, BlockScan::Best, d.read_limit);
    ASSERT_EQ(got, expected) << "seed " << seed << ", skip count " << d.skip_count
                             << ", read limit " << d.read_limit << ", capacity " << d.capacity;
    // Read a byte at a time, no field is ever whole in the buffer: the
    // reader's own rule throughout, whatever the quick paths do.
    ASSERT_EQ(rewrite(d, BlockScan::Best, 1), expected) << "seed " << seed << ", by single bytes";
  }
}

// A field longer than the longest text is an "Illegal function call"
// however the input comes, copied or dropped. Read in 64 KiB blocks, such a
// line waits whole in the buffer, where the reader's quick path must leave
// it to the byte-by-byte scan, which checks its length.
TEST(Rewrite, AnOverlongLineIsAnIllegalFunctionCallHoweverItIsRead) {
  for (int16_t skip_count : {2, 4}) {  // the long line copied, then dropped
    Drawing d;
    d.bytes = lines_of("0 LINE 8") + std::string(32768, 'A') + "\r\n" + lines_of("0 ENDSEC");
    d.skip_count = skip_count;
    Rewritten by_bytes = rewrite(d, BlockScan::Off, 1);
    EXPECT_EQ(by_bytes.code, kIllegalFunctionCall) << "skip count " << skip_count;
    EXPECT_EQ(rewrite(d, BlockScan::Best, 65536), by_bytes) << "skip count " << skip_count;
    EXPECT_EQ(rewrite(d, BlockScan::Off, 65536), by_bytes) << "skip count " << skip_count;
  }
}

}  // namespace
}  // namespace vexa::test
