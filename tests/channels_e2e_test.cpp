// Channels end to end: the names of a batch file reach the host as the
// channels map them, the names they refuse leave the folder as it was, and
// runs side by side share their files as the locks let them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_locks.h"
#include "support/program_run.h"

namespace vexa::test {
namespace {

// The built program, given a batch file in a folder of its own: the names
// of the batch file reach the host as the channels map them.
RunResult run_batch(const TempFolder& folder, const std::string& batch, uid_t user = 0) {
  folder.write("jobs.txt", batch);
  return run_program(program_path(), folder.path(), RunOptions{"JOBS.TXT\r", -1, user});
}

const std::string kDxf = dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "L", "10",
                                    "1.0", "0", "ENDSEC", "0", "EOF"});

TEST(ChannelsEndToEnd, BatchNamesOnTheHost) {
  TempFolder folder;
  std::filesystem::create_directory(folder.file("Sub"));
  folder.write("a.dxf", kDxf);
  folder.write("Sub/b.dxf", kDxf);
  folder.write("abcdefgh.ijk", kDxf);
  RunResult r = run_batch(folder, dos_lines({"0", "A.DXF, Out.Dxf", "SUB\\B.DXF, sub\\New.Dxf",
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
    TempFolder folder;
    chmod(folder.path().c_str(), 0755);  // open to the unprivileged user
    std::filesystem::create_directory(folder.file("dir"));
    folder.write("a.dxf", kDxf);
    folder.write("readonly.dxf", "old");
    chmod(folder.file("readonly.dxf").c_str(), 0444);
    uid_t user = c.unprivileged && geteuid() == 0 ? 65534 : 0;
    RunResult r = run_batch(folder, dos_lines({"0", c.pair}), user);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
    EXPECT_EQ(folder.entries(""), (Names{"a.dxf", "dir", "jobs.txt", "readonly.dxf"}));
    EXPECT_EQ(folder.read("a.dxf"), kDxf);
    EXPECT_EQ(folder.read("readonly.dxf"), "old");
  }
}

// A start folder, and a folder in it, that the user may enter and write but
// not list: names are found as written, and outputs made as written. One
// that may not be entered is still a path not found. File modes bind a user
// without privileges only: a root test runs the program as "nobody".
TEST(ChannelsEndToEnd, BatchNamesInFoldersThatCannotBeListed) {
  const std::string kPairs = "a.dxf, a2.dxf\r\nsub\\b.dxf, sub\\New.Dxf\r\n";
  TempFolder listed;
  std::filesystem::create_directory(listed.file("sub"));
  listed.write("a.dxf", kDxf);
  listed.write("sub/b.dxf", kDxf);
  listed.write("jobs.txt", "0\r\n" + kPairs);
  RunResult expected = run_program(program_path(), listed.path(), RunOptions{"jobs.txt\r"});
  ASSERT_EQ(expected.exit_code, 0) << expected.screen;

  const struct {
    std::string pairs;
    int exit_code;
    const char* shown;  // a line of the screen
    Names made;         // in the start folder
    Names made_in_sub;
    const char* errors;  // the failure's file and cause
  } cases[] = {
      {kPairs,
       0,
       "converted sub\\b.dxf to sub\\New.Dxf...  1  polygons found.",
       {"a2.dxf"},
       {"New.Dxf"},
       ""},
      {"missing.dxf, x.dxf\r\n",
       1,
       "File not found",
       {},
       {},
       "vexa: error: jobs.txt:2: missing.dxf: no such file\n"},
      {"A.DXF, x.dxf\r\n",
       1,
       "File not found",
       {},
       {},
       "vexa: error: jobs.txt:2: A.DXF: no such file\n"},
      {"sub\\B.DXF, x.dxf\r\n",
       1,
       "File not found",
       {},
       {},
       "vexa: error: jobs.txt:2: sub\\B.DXF: no such file\n"},
      {"shut\\a.dxf, x.dxf\r\n",
       1,
       "Path not found",
       {},
       {},
       "vexa: error: jobs.txt:2: shut\\a.dxf: a folder of the name cannot be entered (permission "
       "denied)\n"},
      {"a.dxf, shut\\x.dxf\r\n",
       1,
       "Path not found",
       {},
       {},
       "vexa: error: jobs.txt:2: shut\\x.dxf: a folder of the name cannot be entered (permission "
       "denied)\n"},
  };
  uid_t user = geteuid() == 0 ? 65534 : 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pairs);
    TempFolder outer;
    chmod(outer.path().c_str(), 0711);  // the user reaches the start folder
    std::string start = outer.file("start");
    std::filesystem::create_directories(start + "/sub");
    std::filesystem::create_directory(start + "/shut");
    outer.write("start/jobs.txt", "0\r\n" + c.pairs);
    outer.write("start/a.dxf", kDxf);
    outer.write("start/sub/b.dxf", kDxf);
    const std::string folders[] = {start + "/shut", start + "/sub", start};
    for (const std::string& folder : folders) {
      if (user != 0) {
        EXPECT_EQ(chown(folder.c_str(), user, user), 0);
      }
      chmod(folder.c_str(), folder == start + "/shut" ? 0 : 0300);
    }
    RunResult r = run_program(program_path(), start, RunOptions{"jobs.txt\r", -1, user});
    for (const std::string& folder : folders) chmod(folder.c_str(), 0755);  // to look, and to go

    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    EXPECT_NE(r.screen.find(c.shown), std::string::npos) << r.screen;
    EXPECT_EQ(r.errors, c.errors);
    Names entries = c.made;
    for (const char* name : {"a.dxf", "jobs.txt", "shut", "sub"}) entries.push_back(name);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(outer.entries("start"), entries);
    Names in_sub = c.made_in_sub;
    in_sub.push_back("b.dxf");
    std::sort(in_sub.begin(), in_sub.end());
    EXPECT_EQ(outer.entries("start/sub"), in_sub);
    if (c.exit_code == 0) {
      EXPECT_EQ(r.screen, expected.screen);
      EXPECT_EQ(outer.read("start/a2.dxf"), listed.read("a2.dxf"));
      EXPECT_EQ(outer.read("start/sub/New.Dxf"), listed.read("sub/New.Dxf"));
    }
  }
}

// A file of the pair that another run holds, as it holds a file it writes
// (an exclusive lock) or reads (a shared one), here held by the test: the
// run fails with "Permission denied" and cuts nothing; a file that another
// run only reads is read all the same.
TEST(ChannelsEndToEnd, AFileAnotherRunHoldsIsRefused) {
  const struct {
    const char* held;
    bool exclusive;
    bool refused;
  } cases[] = {
      {"out.dxf", true, true},
      {"out.dxf", false, true},
      {"a.dxf", true, true},
      {"a.dxf", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.exclusive ? " written" : " read") + " by another run");
    TempFolder folder;
    folder.write("a.dxf", kDxf);
    folder.write("out.dxf", "another run's output");
    int lock = lock_here(folder.file(c.held), c.exclusive);
    ASSERT_GE(lock, 0);
    RunResult r = run_batch(folder, dos_lines({"0", "a.dxf, out.dxf"}));
    close(lock);
    EXPECT_EQ(folder.read("a.dxf"), kDxf);
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.screen.find("\r\nPermission denied in module"), std::string::npos) << r.screen;
      EXPECT_EQ(folder.read("out.dxf"), "another run's output");
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.screen;
      EXPECT_EQ(folder.read("out.dxf").substr(0, dxf_head().size()), dxf_head());
    }
  }
}

// Two runs at once, as batches run side by side, naming one output from
// inputs large enough for the runs to overlap: the output is the whole
// output of one of them, never a mix, and a run that meets the other's
// lock fails with "Permission denied", at the open of an output that
// exists as at the create of a new one.
TEST(ChannelsEndToEnd, TwoRunsOnOneOutputNeverMixIt) {
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(600000));  // about 20 MB
  folder.write("b.dxf", dxf_with_lines(500000));
  std::string whole[2];
  for (int i = 0; i < 2; ++i) {
    std::string input = i == 0 ? "a.dxf" : "b.dxf";
    RunResult alone = run_batch(folder, dos_lines({"0", input + ", alone.dxf"}));
    ASSERT_EQ(alone.exit_code, 0) << alone.screen;
    whole[i] = folder.read("alone.dxf");
  }
  folder.write("jobs_a.txt", dos_lines({"0", "a.dxf, out.dxf"}));
  folder.write("jobs_b.txt", dos_lines({"0", "b.dxf, out.dxf"}));
  folder.write("typed_a", "JOBS_A.TXT\r");
  folder.write("typed_b", "JOBS_B.TXT\r");
  // Each run's screen and exit status into files of its own.
  const std::string both =
      "(\"$1\" < typed_a > screen_a; echo $? > status_a) & "
      "(\"$1\" < typed_b > screen_b; echo $? > status_b); wait";
  for (bool exists : {true, false, true, false}) {
    SCOPED_TRACE(exists ? "an output that exists" : "a new output");
    if (exists) {
      folder.write("out.dxf", "an old output");
    } else {
      std::filesystem::remove(folder.file("out.dxf"));
    }
    RunResult shell =
        run_program("/bin/sh", folder.path(), {"", -1, 0, {"-c", both, "sh", program_path()}});
    ASSERT_EQ(shell.exit_code, 0) << shell.errors;
    std::string out = folder.read("out.dxf");
    EXPECT_TRUE(out == whole[0] || out == whole[1]) << out.size() << " bytes";
    for (const char* run : {"a", "b"}) {
      std::string status = folder.read(std::string("status_") + run);
      if (status == "0\n") continue;
      std::string screen = folder.read(std::string("screen_") + run);
      EXPECT_EQ(status, "1\n") << screen;
      EXPECT_NE(screen.find("\r\nPermission denied in module"), std::string::npos) << screen;
    }
  }
}

}  // namespace
}  // namespace vexa::test
