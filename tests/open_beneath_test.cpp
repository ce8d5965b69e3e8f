// Opening beneath a folder, by the kernel and by the walk of our own: links
// that stay inside are followed, a name that leaves the folder in any way
// fails with EXDEV, and nothing outside is created or cut.
#include "platform/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/real_files.h"  // the unprivileged child reaches this program's folders

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

// A folder "start" beside a file outside it, with links of every kind.
struct Folders {
  TempFolder outer;
  std::string start = outer.file("start");
  int root = -1;
  Folders() {
    fs::create_directories(start + "/sub/deep");
    outer.write("outside.txt", "outside");
    outer.write("start/sub/in.txt", "in");
    fs::create_symlink("sub/in.txt", start + "/to_in");         // stays inside
    fs::create_symlink("../in.txt", start + "/sub/deep/back");  // up, still inside
    fs::create_directory_symlink("sub", start + "/sublink");
    fs::create_symlink("../outside.txt", start + "/out");       // leads out
    fs::create_symlink("../new.txt", start + "/dangling_out");  // would create outside
    fs::create_symlink(outer.file("outside.txt"), start + "/absolute");
    fs::create_symlink(start + "/sub/in.txt", start + "/absolute_in");  // absolute, even to inside
    fs::create_directory_symlink("..", start + "/up");
    fs::create_directory_symlink("../..", start + "/sub/up2");
    fs::create_symlink("loop", start + "/loop");
    root = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Folders() { close(root); }
};

using Opener = int (*)(int, const std::string&, int, mode_t);

struct Outcome {
  int fd;
  int error;
};

Outcome open_with(Opener opener, const Folders& f, const std::string& name, int flags) {
  errno = 0;
  int fd = opener(f.root, name, flags | O_CLOEXEC, 0666);
  Outcome o{fd, fd < 0 ? errno : 0};
  return o;
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[64];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

class Beneath : public ::testing::TestWithParam<Opener> {};

TEST_P(Beneath, LinksInsideAreFollowed) {
  Folders f;
  for (const char* name : {"sub/in.txt", "to_in", "sub/deep/back", "sublink/in.txt",
                           "sub/deep/../in.txt", "sub/./in.txt"}) {
    SCOPED_TRACE(name);
    Outcome o = open_with(GetParam(), f, name, O_RDONLY);
    ASSERT_GE(o.fd, 0) << strerror(o.error);
    EXPECT_EQ(read_all(o.fd), "in");
    close(o.fd);
  }
  // A new file through a link to a folder inside is made inside.
  Outcome made = open_with(GetParam(), f, "sublink/new.txt", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(made.fd, 0) << strerror(made.error);
  close(made.fd);
  EXPECT_TRUE(fs::exists(f.start + "/sub/new.txt"));
}

TEST_P(Beneath, NamesThatLeaveTheFolderAreRefused) {
  Folders f;
  for (const char* name : {"../outside.txt", "sub/../../outside.txt", "out", "dangling_out",
                           "absolute", "absolute_in", "up/outside.txt", "sub/up2/outside.txt",
                           "up/start/sub/in.txt", "sublink/../../outside.txt"}) {
    for (int flags : {O_RDONLY, O_WRONLY, O_WRONLY | O_CREAT | O_TRUNC}) {
      SCOPED_TRACE(std::string(name) + " flags " + std::to_string(flags));
      Outcome o = open_with(GetParam(), f, name, flags);
      EXPECT_EQ(o.fd, -1);
      EXPECT_EQ(o.error, EXDEV) << strerror(o.error);
      if (o.fd >= 0) close(o.fd);
    }
  }
  EXPECT_EQ(f.outer.read("outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(f.outer.file("new.txt")));
}

TEST_P(Beneath, OtherFailuresAreTheHostsOwn) {
  Folders f;
  EXPECT_EQ(open_with(GetParam(), f, "missing.txt", O_RDONLY).error, ENOENT);
  EXPECT_EQ(open_with(GetParam(), f, "nodir/x.txt", O_WRONLY | O_CREAT).error, ENOENT);
  EXPECT_EQ(open_with(GetParam(), f, "sub/in.txt/x", O_RDONLY).error, ENOTDIR);
  EXPECT_EQ(open_with(GetParam(), f, "loop", O_RDONLY).error, ELOOP);
  EXPECT_EQ(open_with(GetParam(), f, "sub", O_WRONLY).error, EISDIR);
}

// An exclusive create of a new name makes it inside; one whose name is
// there already, or whose folders lead out, makes nothing anywhere.
TEST_P(Beneath, ExclusiveCreatesStayInside) {
  Folders f;
  Outcome made = open_with(GetParam(), f, "new.txt", O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_GE(made.fd, 0) << strerror(made.error);
  close(made.fd);
  EXPECT_TRUE(fs::exists(f.start + "/new.txt"));
  for (const char* name :
       {"out", "dangling_out", "absolute", "up", "..", ".", "to_in", "up/new.txt",
        "sub/../../new.txt", "sublink/../../new.txt", "sub/up2/new.txt"}) {
    SCOPED_TRACE(name);
    Outcome o = open_with(GetParam(), f, name, O_WRONLY | O_CREAT | O_EXCL);
    EXPECT_EQ(o.fd, -1);
    if (o.fd >= 0) close(o.fd);
  }
  EXPECT_EQ(open_with(GetParam(), f, "up/new.txt", O_WRONLY | O_CREAT | O_EXCL).error, EXDEV);
  EXPECT_FALSE(fs::exists(f.outer.file("new.txt")));
  EXPECT_EQ(f.outer.read("outside.txt"), "outside");
}

// A folder that may be entered but not listed is gone through as any other;
// one that may not be entered stops the name. File modes bind a user
// without privileges only: the opens run as one.
TEST_P(Beneath, FoldersThatCannotBeListedAreGoneThrough) {
  Folders f;
  chmod(f.outer.path().c_str(), 0711);
  chmod((f.start + "/sub").c_str(), 0303);  // to its owner and to others alike
  chmod((f.start + "/sub/deep").c_str(), 0);
  const struct {
    const char* name;
    int flags;
    int error;
  } kCases[] = {
      {"sub/in.txt", O_RDONLY, 0},
      {"sublink/in.txt", O_RDONLY, 0},
      {"to_in", O_RDONLY, 0},
      {"sub/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0},
      {"sub/missing.txt", O_RDONLY, ENOENT},
      {"sub/deep/back", O_RDONLY, EACCES},
      {"sub/deep/../in.txt", O_RDONLY, EACCES},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    int error = run_unprivileged([&] {
      Outcome o = open_with(GetParam(), f, c.name, c.flags);
      if (o.fd < 0) return o.error;
      bool read_as_it_is = (c.flags & O_CREAT) != 0 || read_all(o.fd) == "in";
      close(o.fd);
      return read_as_it_is ? 0 : 255;
    });
    EXPECT_EQ(error, c.error) << strerror(error);
  }
  chmod((f.start + "/sub/deep").c_str(), 0755);
  chmod((f.start + "/sub").c_str(), 0755);
  EXPECT_TRUE(fs::exists(f.start + "/sub/new.txt"));
}

INSTANTIATE_TEST_SUITE_P(Openers, Beneath, ::testing::Values(&open_beneath, &open_beneath_by_walk),
                         [](const ::testing::TestParamInfo<Opener>& info) {
                           return std::string(info.param == &open_beneath ? "AsTheSystemDoes"
                                                                          : "ByAWalk");
                         });

}  // namespace
}  // namespace vexa::test
