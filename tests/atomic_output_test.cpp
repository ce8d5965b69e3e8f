// Outputs made whole or not at all (platform/atomic_output.h), in both of
// their ways: a nameless file linked when complete, and a temporary name
// renamed into place where the file system has no nameless files. While an
// output is written its folder holds nothing new (or only the temporary
// name); given up, or ended by a signal, nothing of it stays.
#include "platform/atomic_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vexa {
namespace {

using test::TempFolder;

// Resolves and begins an output by `name`; the test fails where it cannot.
AtomicOutput begun(const std::string& name) {
  OutputTarget target;
  EXPECT_EQ(resolve_output(name, target), 0);
  AtomicOutput output;
  EXPECT_EQ(begin_output(target, output), 0);
  return output;
}

void put(const AtomicOutput& output, const std::string& bytes) {
  ASSERT_EQ(write(output.handle, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(output.handle);  // as the channel closes its handle
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class AtomicOutputTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { set_nameless_outputs(GetParam()); }
  void TearDown() override { set_nameless_outputs(true); }
};

TEST_P(AtomicOutputTest, ANewOutputAppearsWholeWithTheUmasksMode) {
  TempFolder folder;
  mode_t found = umask(022);
  AtomicOutput output = begun(folder.file("new.dxf"));
  umask(found);
  put(output, "complete");
  // Nameless, nothing is in the folder yet; else only the temporary name.
  std::vector<std::string> meanwhile = folder.entries("");
  if (GetParam()) {
    EXPECT_TRUE(meanwhile.empty());
  } else {
    ASSERT_EQ(meanwhile.size(), 1u);
    EXPECT_EQ(meanwhile[0].rfind(".new.dxf.vexa-", 0), 0u);
  }
  EXPECT_EQ(commit_output(output), 0);
  EXPECT_EQ(folder.entries(""), std::vector<std::string>{"new.dxf"});
  EXPECT_EQ(folder.read("new.dxf"), "complete");
  EXPECT_EQ(mode_of(folder.file("new.dxf")), 0644u);
}

TEST_P(AtomicOutputTest, AReplacedFileKeepsItsModeAndAnOlderOneStaysTillTheEnd) {
  TempFolder folder;
  folder.write("old.dxf", "older");
  chmod(folder.file("old.dxf").c_str(), 0600);
  AtomicOutput output = begun(folder.file("old.dxf"));
  put(output, "complete");
  EXPECT_EQ(folder.read("old.dxf"), "older");
  EXPECT_EQ(commit_output(output), 0);
  EXPECT_EQ(folder.entries(""), std::vector<std::string>{"old.dxf"});
  EXPECT_EQ(folder.read("old.dxf"), "complete");
  EXPECT_EQ(mode_of(folder.file("old.dxf")), 0600u);
}

TEST_P(AtomicOutputTest, AnOutputGivenUpLeavesNothing) {
  TempFolder folder;
  folder.write("old.dxf", "older");
  for (const char* name : {"old.dxf", "new.dxf"}) {
    AtomicOutput output = begun(folder.file(name));
    put(output, "part");
    abandon_output(output);
  }
  EXPECT_EQ(folder.entries(""), std::vector<std::string>{"old.dxf"});
  EXPECT_EQ(folder.read("old.dxf"), "older");
}

// The ending signals take the temporary name away before the process ends
// as the signal would have.
TEST_P(AtomicOutputTest, AnEndingSignalLeavesTheOlderFileAlone) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
    TempFolder folder;
    folder.write("old.dxf", "older");
    pid_t pid = fork();
    if (pid == 0) {
      remove_outputs_on_signals(nullptr);
      OutputTarget target;
      AtomicOutput output;
      if (resolve_output(folder.file("old.dxf"), target) != 0 ||
          begin_output(target, output) != 0 || write(output.handle, "part", 4) != 4)
        _exit(1);
      raise(signal_number);
      _exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(folder.entries(""), std::vector<std::string>{"old.dxf"});
    EXPECT_EQ(folder.read("old.dxf"), "older");
  }
}

INSTANTIATE_TEST_SUITE_P(NamelessAndNamed, AtomicOutputTest, ::testing::Bool());

TEST(OutputTarget, FollowsTheLinksOfAnOutputName) {
  TempFolder folder;
  folder.make_folder("far");
  folder.write("far/real.dxf", "x");
  ASSERT_EQ(symlink("real.dxf", folder.file("far/one").c_str()), 0);
  ASSERT_EQ(symlink("far/one", folder.file("two").c_str()), 0);
  ASSERT_EQ(symlink(folder.file("far/none.dxf").c_str(), folder.file("dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", folder.file("loop").c_str()), 0);
  OutputTarget target;
  ASSERT_EQ(resolve_output(folder.file("two"), target), 0);
  EXPECT_EQ(target.path, folder.file("far/real.dxf"));
  EXPECT_TRUE(target.exists);
  ASSERT_EQ(resolve_output(folder.file("dangling"), target), 0);
  EXPECT_EQ(target.path, folder.file("far/none.dxf"));
  EXPECT_FALSE(target.exists);
  EXPECT_EQ(resolve_output(folder.file("loop"), target), ELOOP);
  EXPECT_EQ(resolve_output(folder.file("far/"), target), EISDIR);
  ASSERT_EQ(resolve_output("plain.dxf", target), 0);
  EXPECT_EQ(target.path, "plain.dxf");
}

}  // namespace
}  // namespace vexa
