// The index of host folders: it may spare reading a folder for a name that is
// not there, and it must never say that a name is absent when an entry equal
// to it without regard to case exists, however and whenever that entry came.
#include "platform/folder_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform_state.h"
#include "platform/posix_platform.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

using test_support::fresh_subfolder;
using test_support::make_host_folder;
using test_support::write_host_file;

[[maybe_unused]] const bool in_temp_folder = test_support::use_temp_folder();

// A host folder, open for the index.
class Folder {
 public:
  explicit Folder(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool may_hold(const std::string& name) const { return folder_may_hold(fd_, name); }

 private:
  int fd_;
};

// Each test starts with no folder indexed: the platform is reset after it.
class FolderIndex : public ::testing::Test {
 protected:
  void TearDown() override { reset_platform(); }
};

// A name with a number in it, such as F12.
std::string numbered(const char* prefix, long number, const char* suffix = "") {
  char name[64];
  std::snprintf(name, sizeof name, "%s%ld%s", prefix, number, suffix);
  return name;
}

// The index answers only on file systems whose changes it hears of; where
// it does not, every answer is "maybe", which is right but shows nothing.
bool indexes(const Folder& folder) { return !folder.may_hold("SURELY.NOT"); }

TEST_F(FolderIndex, SaysNoOnlyForNamesThatAreNotThere) {
  std::string path = fresh_subfolder();
  for (const char* name : {"Alpha.dxf", "BETA.DXF", "gamma.Txt", "d"}) write_host_file(path + "/" + name, "x");
  Folder folder(path);
  if (!indexes(folder)) GTEST_SKIP() << "no index on this file system";
  for (const char* name : {"ALPHA.DXF", "alpha.dxf", "Beta.Dxf", "GAMMA.TXT", "D", "d", ".", ".."}) {
    EXPECT_TRUE(folder.may_hold(name)) << name;
  }
  for (int i = 0; i < 500; ++i) {
    std::string absent = numbered("N", i, ".DXF");
    EXPECT_FALSE(folder.may_hold(absent)) << absent;
  }
}

TEST_F(FolderIndex, HearsOfEntriesMadeAfterwards) {
  std::string path = fresh_subfolder();
  make_host_folder(path + "/elsewhere");
  write_host_file(path + "/elsewhere/moved.dxf", "x");
  write_host_file(path + "/first.dxf", "x");
  Folder folder(path);
  if (!indexes(folder)) GTEST_SKIP() << "no index on this file system";
  ASSERT_FALSE(folder.may_hold("LATE.DXF"));
  ASSERT_FALSE(folder.may_hold("MOVED.DXF"));
  ASSERT_FALSE(folder.may_hold("LINKED.DXF"));
  ASSERT_FALSE(folder.may_hold("SUB"));

  write_host_file(path + "/Late.Dxf", "x");
  ASSERT_EQ(std::rename((path + "/elsewhere/moved.dxf").c_str(), (path + "/Moved.dxf").c_str()), 0);
  ASSERT_EQ(link((path + "/first.dxf").c_str(), (path + "/linked.DXF").c_str()), 0);
  make_host_folder(path + "/sub");
  for (const char* name : {"LATE.DXF", "MOVED.DXF", "LINKED.DXF", "SUB", "first.dxf"}) {
    EXPECT_TRUE(folder.may_hold(name)) << name;
  }
}

// More entries than the kernel keeps notifications for: the index learns
// that some were lost and reads the folder again.
TEST_F(FolderIndex, ReadsTheFolderAgainWhenNotificationsWereLost) {
  long queue = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
  if (queue <= 0 || queue > 40000) GTEST_SKIP() << "notification queue of " << queue;
  std::string path = fresh_subfolder();
  Folder folder(path);
  if (!indexes(folder)) GTEST_SKIP() << "no index on this file system";
  for (long i = 0; i < queue + 100; ++i) {
    std::string name = path + numbered("/f", i);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  for (long i = 0; i < queue + 100; i += 97) EXPECT_TRUE(folder.may_hold(numbered("F", i)));
  EXPECT_TRUE(folder.may_hold(numbered("F", queue + 99)));
}

// Through the platform: a name is found in any case whenever its file came.
TEST_F(FolderIndex, ThePlatformFindsAFileMadeAfterASearch) {
  std::string path = fresh_subfolder();
  Platform& os = posix_platform();
  std::string dos_folder = "C:\\";
  dos_folder += path;
  dos_folder += "\\";
  EXPECT_EQ(os.open_file(dos_folder + "LATE.DXF", Access::Read).error, kDosFileNotFound);
  write_host_file(path + "/Late.dxf", "made later");
  OpenResult r = os.open_file(dos_folder + "LATE.DXF", Access::Read);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(os.close(r.handle), kDosOk);

  // A file made by the platform itself in the folder counts too.
  OpenResult made = os.create_file(dos_folder + "Own.dxf");
  ASSERT_EQ(made.error, kDosOk);
  EXPECT_EQ(os.close(made.handle), kDosOk);
  r = os.open_file(dos_folder + "OWN.DXF", Access::Read);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(os.close(r.handle), kDosOk);
}

}  // namespace
}  // namespace vexa
