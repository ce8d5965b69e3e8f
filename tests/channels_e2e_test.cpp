// Channels end to end: the names of a batch file reach the host as the
// channels map them, and the names they refuse leave the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vexa {
namespace {

using Names = std::vector<std::string>;

// The built program, given a batch file in a folder of its own: the names
// of the batch file reach the host as the channels map them.
test::RunResult run_batch(const test::TempFolder& folder, const std::string& batch,
                          uid_t user = 0) {
  folder.write("jobs.txt", batch);
  return test::run_program(test::program_path(), folder.path(),
                           test::RunOptions{"JOBS.TXT\r", -1, user});
}

const std::string kDxf = test::dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "L",
                                          "10", "1.0", "0", "ENDSEC", "0", "EOF"});

TEST(ChannelsEndToEnd, BatchNamesOnTheHost) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.file("Sub"));
  folder.write("a.dxf", kDxf);
  folder.write("Sub/b.dxf", kDxf);
  folder.write("abcdefgh.ijk", kDxf);
  test::RunResult r =
      run_batch(folder, test::dos_lines({"0", "A.DXF, Out.Dxf", "SUB\\B.DXF, sub\\New.Dxf",
                                         "a.dxf, NUL", "ABCDEFGHIJK, c.dxf"}));
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(folder.entries(""),
            (Names{"Out.Dxf", "Sub", "a.dxf", "abcdefgh.ijk", "c.dxf", "jobs.txt"}));
  EXPECT_EQ(folder.entries("Sub"), (Names{"New.Dxf", "b.dxf"}));
  EXPECT_NE(folder.read("Out.Dxf"), "");
  EXPECT_EQ(folder.read("Sub/New.Dxf"), folder.read("Out.Dxf"));
  EXPECT_EQ(folder.read("c.dxf"), folder.read("Out.Dxf"));
}

TEST(ChannelsEndToEnd, BatchNamesThatAreRefused) {
  const struct {
    const char* pair;
    bool unprivileged;
    const char* message;
  } cases[] = {
      {"a.dxf, A.DXF", false, "File already open"},
      {"..\\a.dxf, x.dxf", false, "Bad file name"},
      {"a.dxf, D:X.DXF", false, "Device unavailable"},
      {"missing.dxf, x.dxf", false, "File not found"},
      {"nodir\\a.dxf, x.dxf", false, "Path not found"},
      {"a.dxf, nodir\\x.dxf", false, "Path not found"},
      {"dir, x.dxf", false, "Path/File access error"},
      {"a.dxf, dir", false, "Path/File access error"},
      {"a.dxf, readonly.dxf", true, "Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    test::TempFolder folder;
    chmod(folder.path().c_str(), 0755);  // open to the unprivileged user
    std::filesystem::create_directory(folder.file("dir"));
    folder.write("a.dxf", kDxf);
    folder.write("readonly.dxf", "old");
    chmod(folder.file("readonly.dxf").c_str(), 0444);
    uid_t user = c.unprivileged && geteuid() == 0 ? 65534 : 0;
    test::RunResult r = run_batch(folder, test::dos_lines({"0", c.pair}), user);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
    EXPECT_EQ(folder.entries(""), (Names{"a.dxf", "dir", "jobs.txt", "readonly.dxf"}));
    EXPECT_EQ(folder.read("a.dxf"), kDxf);
    EXPECT_EQ(folder.read("readonly.dxf"), "old");
  }
}

}  // namespace
}  // namespace vexa
