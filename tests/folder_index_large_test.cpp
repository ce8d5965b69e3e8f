// The index of a folder larger than any table it starts with, and the host
// entry a name means, found through the case spellings the index tells of:
// both the same as a plain scan of the folder says, while the folder
// changes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/folder_index.h"
#include "platform/host_names.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

using FolderIndexLarge = PosixPlatform;

std::string numbered(const char* pattern, long number) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, number);
  return name;
}

// The entry a name means, as a search without an index finds it: the name
// as written when it exists, else the first entry equal to it without
// regard to case, else none.
std::string scanned_entry(int dirfd, const std::string& wanted) {
  struct stat st;
  if (fstatat(dirfd, wanted.c_str(), &st, 0) == 0) return wanted;
  std::string found;
  DIR* dir = fdopendir(openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  if (dir != nullptr) closedir(dir);
  return found;
}

void expect_same_entries(int dirfd, const std::vector<std::string>& wanted) {
  for (const std::string& name : wanted) {
    std::string expected = scanned_entry(dirfd, name);
    for (bool likely_new : {false, true}) {
      EXPECT_EQ(match_entry(dirfd, name, nullptr, likely_new), expected)
          << name << (likely_new ? ", the index first" : "");
    }
  }
}

// Whether the folder's index answers (a local file system), once made.
bool indexes(int dirfd) {
  folder_may_hold(dirfd, "SURELY.NOT");
  return !folder_may_hold(dirfd, "SURELY.NOT");
}

// A folder of its own on tmpfs where there is one (its files are made
// fast), else in the test's folder; removed with its files at the end.
class BigFolder {
 public:
  BigFolder() {
    char shm[] = "/dev/shm/vexa-index.XXXXXX";
    path_ = mkdtemp(shm) != nullptr ? shm : fresh_subfolder();
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~BigFolder() {
    if (fd_ >= 0) close(fd_);
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  BigFolder(const BigFolder&) = delete;
  BigFolder& operator=(const BigFolder&) = delete;

  int fd() const { return fd_; }
  bool make(const std::string& name) const {
    return mknodat(fd_, name.c_str(), S_IFREG | 0644, 0) == 0;
  }
  bool remove(const std::string& name) const { return unlinkat(fd_, name.c_str(), 0) == 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

// 230,000 names, more than a table of 2^18 slots holds: the index keeps
// saying "no" for the names that are not there and finds the others in any
// case, as they come and go.
TEST_F(FolderIndexLarge, AnswersExactlyPastAQuarterMillionSlots) {
  constexpr long kNames = 230000;
  BigFolder folder;
  ASSERT_GE(folder.fd(), 0);
  for (long i = 0; i < kNames; ++i) ASSERT_TRUE(folder.make(numbered("n%06ld.dxf", i))) << i;
  if (!indexes(folder.fd())) GTEST_SKIP() << "no index on this file system";

  for (long i = 0; i < kNames; i += 101) {
    ASSERT_TRUE(folder_may_hold(folder.fd(), numbered("N%06ld.DXF", i))) << i;
  }
  for (long i = 0; i < 5000; ++i) {
    ASSERT_FALSE(folder_may_hold(folder.fd(), numbered("O%06ld.DXF", i))) << i;
  }
  // Changes after the index was made, as a batch's outputs come.
  for (long i = 0; i < 3000; ++i) {
    ASSERT_TRUE(folder.remove(numbered("n%06ld.dxf", i)));
    ASSERT_TRUE(folder.make(numbered("O%06ld.dxf", i)));
  }
  for (long i = 0; i < 3000; i += 7) {
    EXPECT_FALSE(folder_may_hold(folder.fd(), numbered("N%06ld.DXF", i))) << i;
    EXPECT_TRUE(folder_may_hold(folder.fd(), numbered("o%06ld.dxf", i))) << i;
  }
  ASSERT_TRUE(folder.make("n000000.DXF"));
  ASSERT_TRUE(folder.make("N000000.dxf"));
  expect_same_entries(folder.fd(), {"N000000.DXF", "n000000.dxf", "N000001.DXF", "o000002.DXF",
                                    "N229999.DXF", "n229999.dxf", "X.DXF"});
}

// The entries of names the table cannot settle alone: one spelling of
// several, two spellings (the folder's order decides), a link that leads
// nowhere, a name of more letters than an 8.3 name has, a name whose key
// stays after its entry has gone (it was added twice), a folder.
TEST_F(FolderIndexLarge, FindsTheEntriesAPlainScanFinds) {
  std::string path = fresh_subfolder();
  int dirfd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirfd, 0);
  for (const char* name : {"Old.Dxf", "two.dxf", "TWO.DXF", "LongLettersName.dxf", "gone.dxf",
                           "over.dxf", "1234.567"}) {
    write_host_file(path + "/" + name, "x");
  }
  ASSERT_EQ(symlinkat("nowhere", dirfd, "Dangling.dxf"), 0);
  ASSERT_EQ(mkdirat(dirfd, "SubDir", 0755), 0);
  const std::vector<std::string> wanted = {
      "OLD.DXF",  "old.dxf",      "Two.Dxf",  "two.dxf",    "LONGLETTERSNAME.DXF",
      "GONE.DXF", "DANGLING.DXF", "SUBDIR",   "1234.567",   "OVER.DXF",
      "NEW.DXF",  "N.DXF",        "subdir.x", "DANGLING.DX"};
  expect_same_entries(dirfd, wanted);  // the first search: no index yet
  if (!indexes(dirfd)) GTEST_SKIP() << "no index on this file system";
  expect_same_entries(dirfd, wanted);

  // A rename over a name adds it again: its key stays when the file goes.
  write_host_file(path + "/other", "y");
  ASSERT_EQ(renameat(dirfd, "other", dirfd, "over.dxf"), 0);
  ASSERT_EQ(unlinkat(dirfd, "over.dxf", 0), 0);
  ASSERT_EQ(unlinkat(dirfd, "gone.dxf", 0), 0);
  ASSERT_EQ(unlinkat(dirfd, "TWO.DXF", 0), 0);
  write_host_file(path + "/NEW.dxf", "z");
  expect_same_entries(dirfd, wanted);
  close(dirfd);
}

}  // namespace
}  // namespace vexa::test
