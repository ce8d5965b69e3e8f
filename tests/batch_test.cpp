// The batch, end to end: the built program in a folder of its own, the
// batch file's name on standard input, the screen read from standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vexa::test {
namespace {

// Without LINE and 3DFACE and ending at ENDSEC: converts to no polygons.
const std::string kNoEntities = dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC"});

// Writes the batch text as jobs.txt in the test's folder and answers the program's question with
// that name, so each caller's screen shows "? jobs.txt" after the banner. The CR ends the answer
// as the Enter key would.
RunResult run_batch_file(const TempFolder& folder, const std::string& batch) {
  folder.write("jobs.txt", batch);
  return run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
}

// Compares the screen and both outputs byte for byte with the files in examples/expected, so a
// deliberate change of wording or conversion has to be made in those files too.
TEST(Batch, ConvertsTheSamplesAsShipped) {
  TempFolder folder;
  for (const char* name : {"jobs.txt", "a.dxf", "b.dxf"}) {
    // The samples are copied, and the program runs in the copy's folder, so that the outputs do
    // not land in the source tree.
    folder.write(name, TempFolder::read_file(std::string(VEXA_SOURCE_DIR) + "/examples/" + name));
  }
  RunResult r = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  EXPECT_EQ(r.exit_code, 0);
  std::string expected_dir = std::string(VEXA_SOURCE_DIR) + "/examples/expected/";
  std::string screen = TempFolder::read_file(expected_dir + "screen.txt");
  EXPECT_EQ(r.screen, screen);
  EXPECT_EQ(folder.read("a2.dxf"), TempFolder::read_file(expected_dir + "a2.dxf"));
  EXPECT_EQ(folder.read("b2.dxf"), TempFolder::read_file(expected_dir + "b2.dxf"));
}

// The screen of the example of the manual, byte for byte.
TEST(Batch, ScreenOfTwoPairs) {
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(2));
  folder.write("b.dxf", dxf_with_lines(3));
  // The first line is the skip count; after it the names come in pairs, input then output. The
  // average on the screen is (2 + 3) / 2 = 2.5.
  RunResult r = run_batch_file(folder, dos_lines({"4", "a.dxf", "a2.dxf", "b.dxf", "b2.dxf"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.screen,
      kBanner + dos_lines({"? jobs.txt", "", "converted a.dxf to a2.dxf...  2  polygons found.", "",
                           "converted b.dxf to b2.dxf...  3  polygons found.", "", "all done!",
                           " 2  objects converted, with  5  polygons total.",
                           "average of  2.5 polygons per object"}));
}

// One batch text with the screen and exit code it must give. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct BatchCase {
  const char* name;
  std::string batch;
  std::vector<std::string> screen_after_question;  // the lines after "? jobs.txt"
  int exit_code;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BatchCase; without it a failure would show the struct as raw bytes.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchCases : public ::testing::TestWithParam<BatchCase> {};

// The cases share two inputs: a.dxf gives 2 polygons and b.dxf gives 0. The errors must be empty
// even where the exit code is 1, because "error: no file list!" belongs to the screen.
TEST_P(BatchCases, Screen) {
  const BatchCase& c = GetParam();
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(2));
  folder.write("b.dxf", kNoEntities);
  RunResult r = run_batch_file(folder, c.batch);
  EXPECT_EQ(r.screen, kBanner + dos_lines({"? jobs.txt"}) + dos_lines(c.screen_after_question));
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.exit_code, c.exit_code);
}

// These two lines hold only for the inputs that the Screen test writes; change those and the
// counts here and in the totals below change with them.
const std::string kReportA = "converted a.dxf to a2.dxf...  2  polygons found.";
const std::string kReportB = "converted b.dxf to b2.dxf...  0  polygons found.";

// An empty line is passed over between pairs, but as the last thing in the batch it ends the run
// with the error. Pairs before an error are already converted and keep their report, while "all
// done!" and the totals are left out. With no objects converted there is no average line; with
// three objects and no polygons it is 0.
INSTANTIATE_TEST_SUITE_P(
    Batch, BatchCases,
    ::testing::Values(
        BatchCase{"OnlySkipCount",
                  dos_lines({"4"}),
                  {"", "all done!", " 0  objects converted, with  0  polygons total."},
                  0},
        BatchCase{"NoLineEndAfterSkipCount",
                  "4",
                  {"", "all done!", " 0  objects converted, with  0  polygons total."},
                  0},
        BatchCase{"PairsThenAnEmptyLine",
                  dos_lines({"4", "a.dxf", "a2.dxf", ""}),
                  {"", kReportA, "error: no file list!"},
                  1},
        BatchCase{"InputNameLast",
                  dos_lines({"4", "a.dxf", "a2.dxf", "b.dxf"}),
                  {"", kReportA, "error: no file list!"},
                  1},
        BatchCase{"EmptyLinesBetweenPairsArePassedOver",
                  dos_lines({"4", "", "", "a.dxf", "a2.dxf", "", "b.dxf", "b2.dxf"}),
                  {"", kReportA, "", kReportB, "", "all done!",
                   " 2  objects converted, with  2  polygons total.",
                   "average of  1 polygons per object"},
                  0},
        BatchCase{"CommaSeparatedPair",
                  dos_lines({"4", "a.dxf, a2.dxf"}),
                  {"", kReportA, "", "all done!", " 1  objects converted, with  2  polygons total.",
                   "average of  2 polygons per object"},
                  0},
        BatchCase{"ZeroPolygonsOverThreeFiles",
                  dos_lines({"4", "b.dxf", "b2.dxf", "b.dxf", "b3.dxf", "b.dxf", "b4.dxf"}),
                  {"", kReportB, "", "converted b.dxf to b3.dxf...  0  polygons found.", "",
                   "converted b.dxf to b4.dxf...  0  polygons found.", "", "all done!",
                   " 3  objects converted, with  0  polygons total.",
                   "average of  0 polygons per object"},
                  0},
        BatchCase{"EndOfFileMarkAfterTheLastPair",
                  dos_lines({"4", "a.dxf", "a2.dxf"}) + "\x1a",
                  {"", kReportA, "", "all done!", " 1  objects converted, with  2  polygons total.",
                   "average of  2 polygons per object"},
                  0}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// A name that makes the report line longer than 80 columns: the item that
// does not fit starts a new line; no item is broken.
TEST(Batch, LongNamesBreakBeforeTheItemThatDoesNotFit) {
  TempFolder folder;
  std::string sub = "abcdefgh";
  std::filesystem::create_directory(folder.file(sub));
  // Each folder name stays within eight characters, and the steps up cancel the steps down, so a
  // long name still leads to a short one. This one has 41 characters and the output's has 42.
  std::string in = sub + "/" + sub + "/../" + sub + "/../../a.dxf";  // resolves to a.dxf
  std::string out = sub + "/" + sub + "/../" + sub + "/../../a2.dxf";
  folder.write("a.dxf", dxf_with_lines(1));
  RunResult r = run_batch_file(folder, dos_lines({"4", in, out}));
  ASSERT_EQ(r.exit_code, 0);
  // Guards the test itself: 10 + 41 + 4 + 42 = 97 columns. The text up to " to " takes 55 and
  // fits, so the break must come just before the output's name.
  ASSERT_GT(10 + in.size() + 4 + out.size(), 80u);  // "converted ", in, " to ", out
  std::string expected_report =
      "converted " + in + " to \r\n" + out + "...  1  polygons found.\r\n";
  EXPECT_NE(r.screen.find(expected_report), std::string::npos) << r.screen;
}

// Counts past 32767 are reported as they are.
TEST(Batch, CountsPastTheSixteenBitRange) {
  TempFolder folder;
  // Held in a signed 16-bit integer, 40000 would turn into -25536. With a single file the report,
  // the total and the average all show the same number.
  folder.write("big.dxf", dxf_with_lines(40000));
  RunResult r = run_batch_file(folder, dos_lines({"2", "big.dxf", "big2.dxf"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.screen.find("converted big.dxf to big2.dxf...  40000  polygons found."),
            std::string::npos);
  EXPECT_NE(r.screen.find(" 1  objects converted, with  40000  polygons total."),
            std::string::npos);
  EXPECT_NE(r.screen.find("average of  40000 polygons per object"), std::string::npos);
}

// Outputs that meet an earlier pair's in a batch of many: each meeting is
// noted with the line of the output it replaces, however many outputs came
// between (past the sizes where the run's table of them grows).
TEST(Batch, AnOutputMetAgainAfterManyOthersIsNoted) {
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(1));
  std::vector<std::string> batch = {"2"};
  for (int pair = 1; pair <= 300; ++pair) {
    std::string out = "o";
    out += std::to_string(pair);
    out += ".dxf";
    batch.push_back("a.dxf");
    batch.push_back(pair == 150   ? "O3.DXF"
                    : pair == 250 ? "o3.DXF"
                    : pair == 300 ? "o200.DXF"
                                  : out);
  }
  RunResult r = run_batch_file(folder, dos_lines(batch));
  EXPECT_EQ(r.exit_code, 0);
  const std::string kLater = "; the later output replaces the earlier\n";
  // The whole text is compared, so the other 297 pairs must give no note. A note leaves the exit
  // code at 0, and its line ends in LF alone, unlike the CR LF of the screen.
  EXPECT_EQ(r.errors,
            "vexa: note: jobs.txt:301: O3.DXF: the same file (O3.DXF in the 8.3 form) as the "
            "output on line 7" +
                kLater +
                "vexa: note: jobs.txt:501: o3.DXF: the same file (O3.DXF in the 8.3 form) as the "
                "output on line 301" +
                kLater +
                "vexa: note: jobs.txt:601: o200.DXF: the same file (O200.DXF in the 8.3 form) as "
                "the output on line 401" +
                kLater);
}

}  // namespace
}  // namespace vexa::test
