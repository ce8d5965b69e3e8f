/*
 * Checks the console text that report_error() builds from run_state.error_key and the noted call
 * site, and the two numbers that location_of() derives from a site. The report tests set the key,
 * then call report_error() and compare what the fake platform captured. The Location tests call
 * the function directly and need no fixture.
 */
#include "supervision/report.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "errors/failure.h"
#include "errors/messages.h"
#include "supervision/run_state.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

using ReportTest = FakeRunTest;

TEST_F(ReportTest, WritesTheWholeLineOfARunTimeError) {
  CallSite site{"/src/vexa/conversion/batch.cpp", 77};
  note_call_site(site);
  run_state.error_key = kFileNotFound;
  report_error();
  EXPECT_EQ(fake.console,
            "\r\nFile not found in module VEXA13   at address " + location_text(site) + "\r\n");
  // One character at a time.
  EXPECT_EQ(fake.console_write_calls, static_cast<int>(fake.console.size()));
  // The report must go out through the console calls alone, so nothing may reach the fake's
  // separate display.
  EXPECT_TRUE(fake.display.empty());
}

TEST_F(ReportTest, ACodeWithoutATextIsReportedAsUnprintable) {
  note_call_site(CallSite{"rewrite.cpp", 12});
  run_state.error_key = 1;
  report_error();
  EXPECT_TRUE(fake.console.starts_with("\r\nUnprintable error in module VEXA13   at address "))
      << fake.console;
}

TEST_F(ReportTest, TheStartUpFailureHasNoModuleAndNoLocation) {
  run_state.error_key = kRequiresDos;
  report_error();
  EXPECT_EQ(fake.console, "\r\nRequires DOS 2.10 or later\r\n");
}

TEST_F(ReportTest, TheLocationIsFourUpperCaseHexDigitsTwice) {
  note_call_site(CallSite{"conversion/rewrite.cpp", 0x2B});
  run_state.error_key = kInputPastEnd;
  report_error();
  // The match refers into fake.console, so that string must not change before m is read.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(fake.console, m,
                                std::regex(" at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n$")));
  // The second group is the site's line: 0x2B is 43, padded with zeros to four digits.
  EXPECT_EQ(m[2].str(), "002B");
}

TEST(Location, NamesTheSourceFileAndTheLine) {
  CallSite batch{"/home/x/vexa/conversion/batch.cpp", 40};
  CallSite rewrite{"/home/x/vexa/conversion/rewrite.cpp", 40};
  Location a = location_of(batch);
  Location b = location_of(rewrite);
  EXPECT_NE(a.area, b.area);
  EXPECT_EQ(a.place, 40);
  EXPECT_EQ(b.place, 40);
  // The same site gives the same location, wherever the tree was built.
  EXPECT_EQ(location_of(CallSite{"conversion/batch.cpp", 40}).area, a.area);
  // Only the file name counts towards the area, and a backslash ends a folder name just as a slash
  // does.
  EXPECT_EQ(location_of(CallSite{"C:\\src\\batch.cpp", 40}).area, a.area);
  EXPECT_NE(location_of(CallSite{"conversion/batch.cpp", 41}).place, a.place);
}

TEST(Location, OfNoNotedSiteIsZero) {
  Location l = location_of(CallSite{});
  EXPECT_EQ(l.area, 0);
  EXPECT_EQ(l.place, 0);
}

}  // namespace
}  // namespace vexa::test
