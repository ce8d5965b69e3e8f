// The direct form among other runs and under the system's limits, with
// the built program: its drawings and outputs take the locks that the
// batch form's opens take, so a file that another run writes is not read,
// and an output that another run reads or writes is not replaced; a write
// past the file size limit is a full disk, also where the limit's signal
// would end the process. Such a drawing fails with its line and the next
// one goes on; -n's opens are refused as the batch form's are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/file_locks.h"
#include "support/program_run.h"

namespace vexa::test {
namespace {

RunResult run_vexa(const TempFolder& folder, const std::vector<std::string>& args) {
  return run_program(program_path(), folder.path(), RunOptions{"", -1, 0, args});
}

// A file of the first drawing's that another run holds, as it holds a file
// it writes (an exclusive lock) or reads (a shared one), here held by the
// test: the drawing fails and its older output is kept, the second drawing
// is converted; a drawing that another run only reads is read all the same.
TEST(DirectLimits, AFileAnotherRunHoldsFailsItsDrawingAlone) {
  const std::string kLocked = "the file is locked by another run";
  const struct {
    const char* held;
    bool exclusive;
    const char* failure;  // nullptr: converted
  } cases[] = {
      {"out/a.dxf", true, "cannot write out/a.dxf: "},
      {"out/a.dxf", false, "cannot write out/a.dxf: "},
      {"a.dxf", true, ""},
      {"a.dxf", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.exclusive ? " written" : " read") + " by another run");
    TempFolder folder;
    const std::string drawing = dxf_with_lines(3);
    folder.write("a.dxf", drawing);
    folder.write("b.dxf", drawing);
    folder.make_folder("out");
    folder.write("out/a.dxf", "another run's output");
    int lock = lock_here(folder.file(c.held), c.exclusive);
    ASSERT_GE(lock, 0);
    RunResult r = run_vexa(folder, {"-s", "4", "-d", "out", "a.dxf", "b.dxf"});
    close(lock);
    EXPECT_EQ(folder.read("a.dxf"), drawing);
    EXPECT_EQ(folder.read("out/b.dxf").substr(0, dxf_head().size()), dxf_head());
    if (c.failure != nullptr) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.errors.find("vexa: a.dxf: " + std::string(c.failure) + kLocked + "\n"),
                std::string::npos)
          << r.errors;
      EXPECT_NE(r.errors.find("1 drawing converted, 1 failed"), std::string::npos) << r.errors;
      EXPECT_EQ(folder.read("out/a.dxf"), "another run's output");
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.errors;
      EXPECT_EQ(folder.read("out/a.dxf"), folder.read("out/b.dxf"));
    }
    EXPECT_EQ(folder.entries("out"), (std::vector<std::string>{"a.dxf", "b.dxf"}));
  }
}

// With -n the batch form opens Linux paths, and another run's lock refuses
// them as it refuses a DOS name's open: "Permission denied", nothing cut.
TEST(DirectLimits, HostNamesInTheBatchFormMeetTheLocksOfOtherRuns) {
  for (bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "written by another run" : "read by another run");
    TempFolder folder;
    folder.write("a.dxf", dxf_with_lines(3));
    folder.write("long-output-name.dxf", "another run's output");
    folder.write("jobs.txt", dos_lines({"4", "a.dxf", "long-output-name.dxf"}));
    int lock = lock_here(folder.file("long-output-name.dxf"), exclusive);
    ASSERT_GE(lock, 0);
    RunResult r = run_vexa(folder, {"-n", "jobs.txt"});
    close(lock);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.screen.find("\r\nPermission denied in module"), std::string::npos) << r.screen;
    EXPECT_EQ(folder.read("long-output-name.dxf"), "another run's output");
  }
}

// Under a file size limit, with its signal at the default action as a
// shell's `ulimit -f` leaves it: the drawing whose output passes the limit
// fails as on a full disk, its older output kept and no other file made,
// and the next drawing, which fits, is converted.
TEST(DirectLimits, AnOutputPastTheFileSizeLimitFailsAsAFullDisk) {
  TempFolder folder;
  folder.write("big.dxf", dxf_with_lines(20000));
  folder.write("b.dxf", dxf_with_lines(3));
  folder.make_folder("out");
  folder.write("out/big.dxf", "older");
  RunOptions options;
  options.args = {"-s", "4", "-d", "out", "big.dxf", "b.dxf"};
  options.file_size_limit = 64 * 1024;
  options.file_size_signal = true;
  RunResult r = run_program(program_path(), folder.path(), options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.errors.find("vexa: big.dxf: the file has reached the size limit\n"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("1 drawing converted, 1 failed"), std::string::npos) << r.errors;
  EXPECT_EQ(folder.read("out/big.dxf"), "older");
  EXPECT_EQ(folder.read("out/b.dxf").substr(0, dxf_head().size()), dxf_head());
  EXPECT_EQ(folder.entries("out"), (std::vector<std::string>{"b.dxf", "big.dxf"}));
}

}  // namespace
}  // namespace vexa::test
