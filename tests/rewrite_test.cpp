// The rewrite of one DXF file, end to end: the output file the built program
// writes for one pair, for inputs that decide its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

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
  std::string errors = "";  // standard error: the note on LF line ends alone
};

void PrintTo(const EarlyEnd& c, std::ostream* out) { *out << c.name; }

class EarlyEnds : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEnds, KeepWhatWasWritten) {
  Converted c = convert(GetParam().dxf, GetParam().skip_count);
  EXPECT_EQ(c.run.exit_code, 1);
  EXPECT_EQ(c.run.errors, GetParam().errors);  // the report goes to standard output
  EXPECT_EQ(c.output, GetParam().output);
  EXPECT_EQ(c.run.screen.find("polygons found"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrite, EarlyEnds,
    ::testing::Values(EarlyEnd{"NoEndsec", lines_of("0 LINE 8 A 10 1"), 4,
                               lines_of("0 SECTION 2 ENTITIES 0 3DFACE 10 1")},
                      EarlyEnd{"NoHeaderAtAll", lines_of("0 SECTION 2 ENTITIES 0 EOF"), 2,
                               lines_of("0 SECTION 2 ENTITIES 0 EOF")},
                      EarlyEnd{"EmptyInput", "", 2, lines_of("0 SECTION 2 ENTITIES 0") + "\r\n"},
                      EarlyEnd{"DropRunsPastTheEnd", lines_of("0 3DFACE 8"), 4,
                               lines_of("0 SECTION 2 ENTITIES 0 3DFACE")},
                      // A lone LF never ends a field: the whole file is one field. The
                      // note after the report names the way out.
                      EarlyEnd{
                          "LineFeedsOnly", "0\nLINE\n8\nA\n0\nENDSEC\n", 2,
                          lines_of("0 SECTION 2 ENTITIES 0 0LINE8A0ENDSEC"),
                          "vexa: note: in.dxf has LF line ends; run vexa with --lf, or convert it: "
                          "sed 's/$/\\r/' in.dxf > in-dos.dxf\n"}),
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

}  // namespace
}  // namespace vexa::test
