// The bash completion (completion/vexa.bash), run by bash itself as it
// completes a word: the options, a folder after -d, a file after -o, DXF
// drawings once a skip count is given and any file for a batch file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

const std::string kCompletion = (fs::path(VEXA_SOURCE_DIR) / "completion" / "vexa.bash").string();

struct Row {
  std::vector<std::string> words;  // the command line so far; the last is the word completed
  std::string offered;             // the words offered, sorted, one a line
};

TEST(BashCompletion, OffersWhatEachPlaceTakes) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash: the completion is not checked";
  TempFolder folder;
  for (const char* name : {"a.dxf", "B.DXF", "c.txt", "d e.dxf"}) folder.write(name, "");
  folder.make_folder("sub");
  const std::vector<Row> rows = {
      {{"vexa", "-s", "4", ""}, "B.DXF\na.dxf\nd e.dxf\nsub\n"},
      {{"vexa", "--skip=4", "-q", "a"}, "a.dxf\n"},
      {{"vexa", ""}, "B.DXF\na.dxf\nc.txt\nd e.dxf\nsub\n"},
      {{"vexa", "-s", "4", "-d", ""}, "sub\n"},
      {{"vexa", "-s", "4", "--output-dir", "=", ""}, "sub\n"},
      {{"vexa", "-s", "4", "-o", "c"}, "c.txt\n"},
      {{"vexa", "--ou"}, "--output-dir=\n--output=\n"},
      {{"vexa", "--h"}, "--help\n--host-names\n"},
      {{"vexa", "-s", "4", "--e"}, "--entities\n"},
      {{"vexa", "-s", "4", "--", "-"}, ""},
  };
  for (const Row& row : rows) {
    std::string words;
    for (const std::string& word : row.words) words += " '" + word + "'";
    SCOPED_TRACE(words);
    std::string script =
        "source '" + kCompletion + "'; COMP_WORDS=(" + words +
        "); COMP_CWORD=" + std::to_string(row.words.size() - 1) +
        "; _vexa; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | sed '/^$/d'";
    RunResult r = run_program("/bin/bash", folder.path(), RunOptions{"", -1, 0, {"-c", script}});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.screen, row.offered);
  }
}

}  // namespace
}  // namespace vexa::test
