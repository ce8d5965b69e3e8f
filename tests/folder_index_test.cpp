// The index of host folders: it spares reading a folder for a name that is
// not there, it must never say that a name is absent when an entry equal to
// it without regard to case exists, however and whenever that entry came,
// and it says so again once the entry has gone. And the host entry a DOS
// name means: the same whether the index or the host is asked first, while
// the folder changes.
#include "platform/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/host_names.h"
#include "platform/platform_state.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

// A host folder, open for the index.
class Folder {
 public:
  explicit Folder(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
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
using FolderIndex = PosixPlatform;

// A name with a number in it, such as F12.
std::string numbered(const char* prefix, long number, const char* suffix = "") {
  char name[64];
  std::snprintf(name, sizeof name, "%s%ld%s", prefix, number, suffix);
  return name;
}

// The index answers only on file systems whose changes it hears of; where
// it does not, every answer is "maybe", which is right but shows nothing.
// A small folder's first search makes no index: the second does.
bool indexes(const Folder& folder) {
  folder.may_hold("SURELY.NOT");
  return !folder.may_hold("SURELY.NOT");
}

TEST_F(FolderIndex, SaysNoOnlyForNamesThatAreNotThere) {
  std::string path = fresh_subfolder();
  for (const char* name : {"Alpha.dxf", "BETA.DXF", "gamma.Txt", "d"})
    write_host_file(path + "/" + name, "x");
  Folder folder(path);
  if (!indexes(folder)) GTEST_SKIP() << "no index on this file system";
  for (const char* name :
       {"ALPHA.DXF", "alpha.dxf", "Beta.Dxf", "GAMMA.TXT", "D", "d", ".", ".."}) {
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

TEST_F(FolderIndex, HearsOfEntriesThatGo) {
  std::string path = fresh_subfolder();
  make_host_folder(path + "/elsewhere");
  for (const char* name : {"gone.dxf", "Moved.dxf", "renamed.dxf", "one.dxf", "ONE.DXF"}) {
    write_host_file(path + "/" + name, "x");
  }
  Folder folder(path);
  if (!indexes(folder)) GTEST_SKIP() << "no index on this file system";
  for (const char* name : {"GONE.DXF", "MOVED.DXF", "RENAMED.DXF", "ONE.DXF"})
    ASSERT_TRUE(folder.may_hold(name));

  ASSERT_EQ(unlink((path + "/gone.dxf").c_str()), 0);
  ASSERT_EQ(std::rename((path + "/Moved.dxf").c_str(), (path + "/elsewhere/moved.dxf").c_str()), 0);
  ASSERT_EQ(std::rename((path + "/renamed.dxf").c_str(), (path + "/New.dxf").c_str()), 0);
  ASSERT_EQ(unlink((path + "/ONE.DXF").c_str()), 0);  // one spelling of two
  for (const char* name : {"GONE.DXF", "MOVED.DXF", "RENAMED.DXF"})
    EXPECT_FALSE(folder.may_hold(name)) << name;
  for (const char* name : {"NEW.DXF", "one.dxf", "ONE.DXF"})
    EXPECT_TRUE(folder.may_hold(name)) << name;
  ASSERT_EQ(unlink((path + "/one.dxf").c_str()), 0);
  EXPECT_FALSE(folder.may_hold("ONE.DXF"));
}

// The names another process makes and takes away below: `count` names in
// three spellings of one upper case each.
std::vector<std::string> churned_names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    for (const char* pattern : {"n%d.dxf", "N%d.DXF", "N%d.dxf"}) {
      char name[32];
      std::snprintf(name, sizeof name, pattern, i);
      names.push_back(name);
    }
  }
  return names;
}

std::string upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The folder as a plain scan reads it: its names in upper case.
std::set<std::string> scanned(const std::string& path) {
  std::set<std::string> names;
  DIR* dir = opendir(path.c_str());
  while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr)
    names.insert(upper(entry->d_name));
  if (dir != nullptr) closedir(dir);
  return names;
}

// One random change to the folder: a file made, deleted, linked, renamed
// within it, into it or out of it (a rename never replaces a name).
void change_at_random(const std::string& path, const std::vector<std::string>& names,
                      std::mt19937& random) {
  std::string here = path + "/" + names[random() % names.size()];
  std::string other = path + "/" + names[random() % names.size()];
  std::string away = path + "/away/" + names[random() % names.size()];
  switch (random() % 6) {
    case 0: {
      int fd = open(here.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) close(fd);
      break;
    }
    case 1: unlink(here.c_str()); break;
    case 2: link(here.c_str(), other.c_str()); break;
    case 3: renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, other.c_str(), RENAME_NOREPLACE); break;
    case 4: renameat2(AT_FDCWD, away.c_str(), AT_FDCWD, here.c_str(), RENAME_NOREPLACE); break;
    default: renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, away.c_str(), RENAME_NOREPLACE); break;
  }
}

// The other process: at each byte from `go` it makes a burst of changes,
// then answers on `done`; it ends when `go` closes.
[[noreturn]] void churn(const std::string& path, const std::vector<std::string>& names, int go,
                        int done, int changes_per_burst) {
  std::mt19937 random(1717);
  char byte;
  while (read(go, &byte, 1) == 1) {
    for (int i = 0; i < changes_per_burst; ++i) change_at_random(path, names, random);
    if (write(done, &byte, 1) != 1) break;
  }
  _exit(0);
}

// The index against a plain scan while another process changes the folder:
// it is asked all through each burst of changes, and when a burst has ended
// it must say "maybe" for every name in the folder. Built in the middle of
// a burst it may say "maybe" for a name that has gone since; built while
// the folder is still, it says "no" for every other name.
void keep_up_with_churn(const std::string& path, const std::vector<std::string>& names) {
  make_host_folder(path + "/away");
  Folder probe(path);
  if (!indexes(probe)) GTEST_SKIP() << "no index on this file system";
  reset_platform();
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    close(done[0]);
    churn(path, names, go[0], done[1], 3000);
  }
  close(go[0]);
  close(done[1]);

  std::mt19937 random(42);
  const int kBursts = 12;
  for (int burst = 0; burst < kBursts; ++burst) {
    bool built_while_still = burst >= kBursts / 2;
    if (burst == kBursts / 2) {
      reset_platform();  // the index is built again, before the next burst
      probe.may_hold("SURELY.NOT");
      EXPECT_FALSE(probe.may_hold("SURELY.NOT"));
    }
    Folder folder(path);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    pollfd answer{done[0], POLLIN, 0};
    while (poll(&answer, 1, 0) == 0) folder.may_hold(names[random() % names.size()]);
    char byte;
    ASSERT_EQ(read(done[0], &byte, 1), 1);

    std::set<std::string> present = scanned(path);
    for (const std::string& name : names) {
      bool there = present.count(upper(name)) != 0;
      if (there || built_while_still) {
        ASSERT_EQ(folder.may_hold(name), there) << name << " after burst " << burst;
      }
    }
  }
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(done[0]);
}

TEST_F(FolderIndex, KeepsUpWithAnotherProcessChangingTheFolder) {
  keep_up_with_churn(fresh_subfolder(), churned_names(20));
}

// 12,200 other names first: the churn's 600 names take the folder past the
// 12,288 names of a table of 16,384 slots, so that it grows while the other
// process goes on, and shrinks back below it.
TEST_F(FolderIndex, KeepsUpWhileTheTableGrows) {
  std::string path = fresh_subfolder();
  for (int i = 0; i < 12200; ++i) {
    std::string name = path + numbered("/filler", i);
    ASSERT_EQ(mknod(name.c_str(), S_IFREG | 0644, 0), 0) << name;
  }
  keep_up_with_churn(path, churned_names(200));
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
  std::string dos_folder = dos(path) + "\\";
  EXPECT_EQ(os().open_file(dos_folder + "LATE.DXF", Access::Read).error, kDosFileNotFound);
  write_host_file(path + "/Late.dxf", "made later");
  OpenResult r = os().open_file(dos_folder + "LATE.DXF", Access::Read);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(os().close(r.handle), kDosOk);

  // A file made by the platform itself in the folder counts too.
  OpenResult made = os().create_file(dos_folder + "Own.dxf");
  ASSERT_EQ(made.error, kDosOk);
  EXPECT_EQ(os().close(made.handle), kDosOk);
  r = os().open_file(dos_folder + "OWN.DXF", Access::Read);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(os().close(r.handle), kDosOk);
}

// A run that searches a folder once (a one-pair batch) asks for no
// notifications at all; the second search makes the watch.
TEST_F(FolderIndex, TheWatchWaitsForASecondSearch) {
  std::string path = fresh_subfolder();
  OpenResult made = os().create_file(dos(path) + "\\ONE.DXF");
  ASSERT_EQ(made.error, kDosOk);
  EXPECT_EQ(os().close(made.handle), kDosOk);
  EXPECT_FALSE(platform_state.folder_index.started);
  Folder folder(path);
  EXPECT_TRUE(folder.may_hold("one.dxf"));
  if (!indexes(folder)) GTEST_SKIP() << "no index on this file system";
  EXPECT_GE(platform_state.folder_index.notifications, 0);
  EXPECT_TRUE(folder.may_hold("One.Dxf"));
}

// The host names on the same fixture: no folder indexed at the start.
using HostNames = PosixPlatform;

struct Answer {
  std::string host;
  mode_t mode;
};

Answer ask(int dirfd, const std::string& name, bool likely_new) {
  struct stat st {};
  st.st_mode = 1;  // to see that it is set
  std::string host = match_entry(dirfd, name, &st, likely_new);
  return Answer{host, st.st_mode};
}

TEST_F(HostNames, TheIndexFirstGivesTheSameEntries) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/Old.Dxf", "old");
  write_host_file(folder + "/exact.dxf", "exact");
  int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirfd, 0);
  struct Case {
    const char* name;
    const char* host;  // "" for none
    bool exact;
  };
  const Case before[] = {{"exact.dxf", "exact.dxf", true},
                         {"OLD.DXF", "Old.Dxf", false},
                         {"Old.Dxf", "Old.Dxf", true},
                         {"NEW.DXF", "", false}};
  // Changes made after the index was built: it learns of them.
  const Case after[] = {{"NEW.DXF", "new.dxf", false},
                        {"new.dxf", "new.dxf", true},
                        {"OLD.DXF", "", false},
                        {"RENAMED.DXF", "Renamed.dxf", false}};
  for (const Case* cases : {before, after}) {
    if (cases == after) {
      write_host_file(folder + "/new.dxf", "new");
      ASSERT_EQ(std::rename((folder + "/Old.Dxf").c_str(), (folder + "/Renamed.dxf").c_str()), 0);
    }
    for (int i = 0; i < 4; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      for (bool likely_new : {false, true}) {
        Answer a = ask(dirfd, c.name, likely_new);
        EXPECT_EQ(a.host, c.host) << likely_new;
        EXPECT_EQ(S_ISREG(a.mode), c.exact) << likely_new;
        if (!c.exact) {
          EXPECT_EQ(a.mode, 0u) << likely_new;
        }
      }
    }
  }
  close(dirfd);
}

}  // namespace
}  // namespace vexa::test
