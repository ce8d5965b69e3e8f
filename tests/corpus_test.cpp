// Real DXF files from public projects, when the folder shared/corpus stands
// beside the checkout (skipped, and said so, when it does not). Each file is
// converted alone; the output must be consistent with the report, and the
// input must come out unchanged. With --lf each converts as its CR LF form.
#include "support/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Every LF not already after a CR gets one.
std::string with_cr_lf(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

long reported_polygons(const std::string& screen) {
  size_t at = screen.find("...  ");
  if (at == std::string::npos) return -1;
  return std::stol(screen.substr(at + 5));
}

TEST(Corpus, EveryFileConvertsConsistently) {
  std::vector<std::string> names = corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus at " << corpus_folder() << ": nothing to convert";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempFolder folder;
    std::string input = TempFolder::read_file((corpus_folder() / name).string());
    folder.write("in.dxf", input);
    folder.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
    RunResult r = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(folder.read("in.dxf"), input);
    bool lf_only = input.find('\r') == std::string::npos;
    // With --lf a drawing converts as its CR LF form does: the same screen,
    // the same output.
    TempFolder dos;
    dos.write("in.dxf", with_cr_lf(input));
    dos.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
    RunResult as_dos = run_program(program_path(), dos.path(), RunOptions{"jobs.txt\r", -1, 0});
    RunResult with_lf =
        run_program(program_path(), folder.path(), RunOptions{"", -1, 0, {"--lf", "jobs.txt"}});
    EXPECT_EQ(with_lf.screen, as_dos.screen);
    EXPECT_EQ(with_lf.exit_code, as_dos.exit_code);
    // What the two runs said, should their outputs differ.
    EXPECT_EQ(folder.read("out.dxf"), dos.read("out.dxf"))
        << "CR LF form: exit " << as_dos.exit_code << ", signal " << as_dos.signal << ", "
        << as_dos.errors << "; with --lf: exit " << with_lf.exit_code << ", signal "
        << with_lf.signal << ", " << with_lf.errors;
    if (lf_only) {
      // No field ends in such a file without --lf: the run stops with an
      // error, and a note names the way out.
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.errors.find("in.dxf has LF line ends"), std::string::npos);
      continue;
    }
    RunResult again = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
    ASSERT_EQ(again.exit_code, r.exit_code);
    if (r.exit_code != 0) continue;  // a file that ends before its ENDSEC
    std::vector<std::string> lines = split_lines(folder.read("out.dxf"));
    ASSERT_GE(lines.size(), 34u);
    std::vector<std::string> head(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"0", "SECTION", "2", "ENTITIES", "0"}));
    EXPECT_EQ(lines[lines.size() - 29], "3DFACE");
    std::vector<std::string> stream(lines.begin() + 5, lines.end() - 29);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), "3DFACE"), reported_polygons(r.screen));
    EXPECT_EQ(std::count(stream.begin(), stream.end(), "LINE"), 0);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), "ENDSEC"), 0);
  }
}

}  // namespace
}  // namespace vexa::test
