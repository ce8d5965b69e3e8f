// The host entry a DOS name means: the same whether the folder's index or
// the host is asked first, while the folder changes.
#include "platform/host_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform_state.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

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

TEST(HostNames, TheIndexFirstGivesTheSameEntries) {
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
  reset_platform();
}

}  // namespace
}  // namespace vexa::test
