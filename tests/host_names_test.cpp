// The host entry a DOS name means: the same whether the folder's index or
// the host is asked first, while the folder changes.
#include "platform/host_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform_state.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

using test_support::fresh_subfolder;
using test_support::write_host_file;

[[maybe_unused]] const bool in_temp_folder = test_support::use_temp_folder();

TEST(HostNames, TheIndexFirstGivesTheSameEntries) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/Old.Dxf", "old");
  write_host_file(folder + "/exact.dxf", "exact");
  int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirfd, 0);
  struct Case {
    const char* name;
    const char* host;  // "" for none
  };
  const Case before[] = {
      {"exact.dxf", "exact.dxf"}, {"OLD.DXF", "Old.Dxf"}, {"Old.Dxf", "Old.Dxf"}, {"NEW.DXF", ""}};
  // Changes made after the index was built: it learns of them.
  const Case after[] = {{"NEW.DXF", "new.dxf"},
                        {"new.dxf", "new.dxf"},
                        {"OLD.DXF", ""},
                        {"RENAMED.DXF", "Renamed.dxf"}};
  for (const Case* cases : {before, after}) {
    if (cases == after) {
      write_host_file(folder + "/new.dxf", "new");
      ASSERT_EQ(std::rename((folder + "/Old.Dxf").c_str(), (folder + "/Renamed.dxf").c_str()), 0);
    }
    for (int i = 0; i < 4; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      for (bool likely_new : {false, true}) {
        EXPECT_EQ(match_entry(dirfd, c.name, likely_new), c.host) << likely_new;
      }
    }
  }
  close(dirfd);
  reset_platform();
}

}  // namespace
}  // namespace vexa
