// The outputs as another DXF reader sees them: dxflib, which nobody here
// wrote. Each shipped example and each drawing of the corpus (shared/corpus
// beside the checkout, when it is there) is converted alone, with --lf;
// of every one that converts completely, dxflib must read the output, find
// the reported polygons and the trailer's dummy face as 3DFACEs, and no
// LINE. Skipped, and said so, where dxflib is missing, unless under CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

const std::string kCounter = VEXA_DXFLIB_COUNT;

bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The examples first, then the corpus, each folder's drawings in name order.
std::vector<fs::path> drawings() {
  std::vector<fs::path> all;
  fs::path source(VEXA_SOURCE_DIR);
  for (const fs::path& folder : {source / "examples", source.parent_path() / "shared" / "corpus"}) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".dxf") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    all.insert(all.end(), found.begin(), found.end());
  }
  return all;
}

long reported_polygons(const std::string& screen) {
  size_t at = screen.find("...  ");
  if (at == std::string::npos) return -1;
  return std::stol(screen.substr(at + 5));
}

struct Counts {
  bool read = false;
  long faces = -1;
  long lines = -1;
};

Counts count_with_dxflib(const std::string& path) {
  Counts c;
  std::string command = "'" + kCounter + "' '" + path + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return c;
  c.read = std::fscanf(out, "3DFACE %ld LINE %ld", &c.faces, &c.lines) == 2;
  c.read = pclose(out) == 0 && c.read;
  return c;
}

TEST(DxflibReading, OutputsHoldThePolygonsReported) {
  if (kCounter.empty()) {
    if (under_ci()) FAIL() << "dxflib (libdxflib-dev) is missing, and CI needs it";
    GTEST_SKIP() << "dxflib is not installed (libdxflib-dev): the outputs are not read with it";
  }
  int converted = 0;
  for (const fs::path& drawing : drawings()) {
    SCOPED_TRACE(drawing.string());
    TempFolder folder;
    folder.write("in.dxf", TempFolder::read_file(drawing.string()));
    folder.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
    RunResult r =
        run_program(program_path(), folder.path(), RunOptions{"", -1, 0, {"--lf", "jobs.txt"}});
    if (r.exit_code != 0 || r.screen.find("all done!") == std::string::npos)
      continue;  // ends before its ENDSEC
    ++converted;
    Counts c = count_with_dxflib(folder.file("out.dxf"));
    ASSERT_TRUE(c.read) << "dxflib cannot read the output";
    EXPECT_EQ(c.faces, reported_polygons(r.screen) + 1);
    EXPECT_EQ(c.lines, 0);
  }
  EXPECT_GE(converted, 2) << "the shipped examples convert";
}

}  // namespace
}  // namespace vexa::test
