// The full path of a name: drive C: with its root as the current directory,
// 8.3 components in upper case, and the names that are refused.
#include <gtest/gtest.h>

#include <string>

#include "channels/channels.h"
#include "channels/normalize_path_internal.h"
#include "support/raised.h"

namespace vexa::test {
namespace {

// A name without a drive or leading separator starts at the root. A component without a point is
// split after eight characters: the next three become the extension and the rest is dropped, so
// "abcdefghijklm" gives ABCDEFGH.IJK and loses "lm". ".." takes the folder before it out of the
// path.
TEST(NormalizePath, FullPaths) {
  const struct {
    std::string name;
    std::string path;
  } cases[] = {
      {"a.dxf", "C:\\A.DXF"},
      {"sub\\a.dxf", "C:\\SUB\\A.DXF"},
      {"sub/a.dxf", "C:\\SUB/A.DXF"},  // separators are copied as written
      {"\\a.dxf", "C:\\A.DXF"},
      {"/a.dxf", "C:/A.DXF"},
      {"c:a.dxf", "C:\\A.DXF"},
      {"C:\\x\\y", "C:\\X\\Y"},
      {".\\a", "C:\\A"},
      {"sub\\.\\a", "C:\\SUB\\A"},
      {"sub\\..\\a", "C:\\A"},
      {"a\\b\\..\\..\\c", "C:\\C"},
      {"ABCDEFGHIJ", "C:\\ABCDEFGH.IJ"},
      {"ABCDEFGHIJK", "C:\\ABCDEFGH.IJK"},
      {"abcdefghijklm", "C:\\ABCDEFGH.IJK"},
      {"abc.dxfx", "C:\\ABC.DXF"},
      {"longfolder1\\x", "C:\\LONGFOLD.ER1\\X"},
      {"\x82x", "C:\\\x82X"},  // only a to z change case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_path(c.name), c.path);
  }
}

// Splitting, cutting and ".." work as above; only the letters of the components stay as typed,
// while the drive letter still becomes upper case.
TEST(NormalizePath, KeepingCaseForTheHost) {
  EXPECT_EQ(normalize_path_keeping_case("Out.Dxf"), "C:\\Out.Dxf");
  EXPECT_EQ(normalize_path_keeping_case("c:Sub\\abcdefghijk"), "C:\\Sub\\abcdefgh.ijk");
  EXPECT_EQ(normalize_path_keeping_case("Sub\\..\\x.Dxfile"), "C:\\x.Dxf");
}

// A name part over eight characters is refused once a point follows it, though the same letters
// without one are split. A colon marks a drive only as second character, hence the different codes
// for "ab:c" and "1:x".
TEST(NormalizePath, Refusals) {
  const struct {
    // Holds its own length, so the case with a zero byte keeps all three characters.
    std::string name;
    int code;
  } cases[] = {
      {"A*.DXF", kBadFileName},
      {"A?", kBadFileName},
      {"sub\\a?b", kBadFileName},
      {"a\"b", kBadFileName},
      {"a+b", kBadFileName},
      {"a,b", kBadFileName},
      {"ab:c", kBadFileName},
      {"a;b", kBadFileName},
      {"a<b", kBadFileName},
      {"a=b", kBadFileName},
      {"a>b", kBadFileName},
      {"a[b", kBadFileName},
      {"a]b", kBadFileName},
      {"a|b", kBadFileName},
      {"a\x01"
       "b",
       kBadFileName},
      {"a\x1f"
       "b",
       kBadFileName},
      {std::string("a\0b", 3), kBadFileName},
      {"..\\a", kBadFileName},
      {"sub\\..\\..\\a", kBadFileName},
      {"C:\\..", kBadFileName},
      {".x", kBadFileName},
      {"...", kBadFileName},
      {"sub\\.x", kBadFileName},
      {"a.b.c", kBadFileName},
      {"ABCDEFGHIJ.DXF", kBadFileName},
      {"ABCDEFGHI.J", kBadFileName},
      {"D:X.DXF", kDeviceUnavailable},
      {"d:x", kDeviceUnavailable},
      {"A:\\x", kDeviceUnavailable},
      {"1:x", kDeviceUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raised_code([&] { normalize_path(c.name); }), c.code);
  }
}

TEST(NormalizePath, AtMost129Characters) {
  std::string folders;
  // Each folder adds 9 characters: 3 for "C:\" + 13 * 9 + 9 for "ABCDEFG.H" = 129.
  for (int i = 0; i < 13; ++i) folders += "ABCDEFGH\\";
  std::string longest = normalize_path(folders + "ABCDEFG.H");
  EXPECT_EQ(longest.size(), 129u);
  EXPECT_EQ(longest, "C:\\" + folders + "ABCDEFG.H");
  // One character more makes 130; "ABCDEFGH.I" is a valid component, so the length alone refuses
  // it.
  EXPECT_EQ(raised_code([&] { normalize_path(folders + "ABCDEFGH.I"); }), kBadFileName);
}

}  // namespace
}  // namespace vexa::test
