// The test platform used again after reset: the fuzz targets run every
// input on one platform, so a reset platform must behave as a new one in
// everything a run can meet, or an input's outcome would hang on the
// inputs before it (an output left from the last input, say, is opened
// where a new one is created).
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace vexa::test {
namespace {

const uint8_t kBytes[] = {'a', 'b', 'c', 'd', 'e', 'f'};

std::string number(long value) { return std::to_string(value); }

std::string result(const OpenResult& r) {
  std::string out(1, r.error == kDosOk ? 'h' : 'e');
  out += number(r.error == kDosOk ? r.handle : r.error);
  return out;
}

// The same calls on a platform, and what they gave and left, as one text.
std::string probe(FakePlatform& p) {
  std::string out;
  auto add = [&out](std::initializer_list<std::string> parts) {
    for (const std::string& part : parts) out += part;
    out += ';';
  };
  add({result(p.open_file("C:\\IN.DXF", Access::Read))});
  add({result(p.open_file("C:\\SUB\\A.TXT", Access::Read))});
  OpenResult made = p.create_file("C:\\OUT.DXF");
  add({result(made)});
  if (made.error == kDosOk) {
    IoResult w = p.write(made.handle, kBytes, sizeof kBytes);
    add({"w", number(w.count), "/", number(w.error)});
    p.close(made.handle);
  }
  OpenResult in = p.open_file("C:\\OUT.DXF", Access::Read);
  add({result(in)});
  if (in.error == kDosOk) {
    uint8_t buffer[16];
    IoResult r = p.read(in.handle, buffer, sizeof buffer);
    add({"r", number(r.count), "/", number(r.error)});
    add({number(p.device_info(in.handle).char_device)});
  }
  for (int i = 0; i < 25; ++i) {
    OpenResult r = p.open_file("C:\\OUT.DXF", Access::Read);
    if (r.error != kDosOk) {
      add({"opened ", number(i), " more: ", result(r)});
      break;
    }
  }
  std::string directory;
  add({number(p.current_directory(2, directory)), directory});
  add({number(p.current_directory(3, directory))});
  add({number(p.current_drive()), number(p.version().major)});
  add({number(p.read_key(0)), number(p.read_stdin_byte())});
  add({number(p.display_cursor_column()), number(p.extended_error())});
  add({number(p.break_checking()), number(p.has_display())});
  add({number(p.device_info(kStdinHandle).char_device),
       number(p.device_info(kStdoutHandle).char_device)});
  add({p.file("C:\\OUT.DXF"), "|", p.file_name("C:\\OUT.DXF"), "|", p.file("C:\\IN.DXF")});
  add({p.console, "|", p.errors, "|", p.display});
  for (const std::string& e : p.events) add({e});
  for (const std::string& w : p.writes) add({w});
  add({number(static_cast<long>(p.log.size())), number(p.reset_count),
       number(p.exit_code.has_value())});
  return out;
}

// Leaves something behind in every part of the platform that probe looks at.
void use_up(FakePlatform& p) {
  p.add_file("C:\\IN.DXF", "0\r\nEOF\r\n");
  p.add_file("C:\\SUB\\A.TXT", "a");
  p.add_file("C:\\OUT.DXF", "an old output, longer than the new one");
  p.behaviour("C:\\OUT.DXF").read_limit = 2;
  p.behaviour("C:\\OUT.DXF").capacity = 3;
  p.behaviour("C:\\OUT.DXF").char_device = true;
  p.open_file("C:\\IN.DXF", Access::Read);  // left open
  p.drives[3] = "DIR";
  p.drives[2] = "WORK";
  p.drive = 3;
  p.handle_limit = 3;
  p.extended_error_value = kExtSharingViolation;
  p.version_value = Version{3, 30};
  p.cursor_column = 7;
  p.display_present = false;
  p.break_checking_on = false;
  p.typeahead = {'y'};
  p.keys = {'n'};
  p.stdin_bytes = "x";
  p.redirect_stdin();
  p.redirect_stdout();
  p.keep_log = true;
  p.keep_events = false;
  p.console_write(kBytes, 2);
  p.error_write(kBytes, 1);
  p.reset_disks();
  try {
    p.exit_process(3);
  } catch (const ProcessExit&) {
  }
}

TEST(FakePlatformReset, AResetPlatformBehavesAsANewOne) {
  FakePlatform fresh;
  const std::string expected = probe(fresh);

  FakePlatform reused;
  use_up(reused);
  reused.reset();
  EXPECT_EQ(probe(reused), expected);
  // Used again, and again reset: the files' kept storage shows nothing.
  use_up(reused);
  probe(reused);
  reused.reset();
  EXPECT_EQ(probe(reused), expected);
  EXPECT_EQ(reused.open_handle_count(), fresh.open_handle_count());
}

TEST(FakePlatformReset, FilesMadeAfterAResetHoldOnlyTheirOwnBytes) {
  FakePlatform p;
  p.add_file("C:\\A.DXF", std::string(1000, 'a'));
  p.add_file("C:\\B.DXF", std::string(1000, 'b'));
  p.reset();
  ASSERT_EQ(p.open_printer(1).error, kDosOk);
  p.add_file("C:\\C.DXF", "c");
  OpenResult made = p.create_file("C:\\D.DXF");
  ASSERT_EQ(made.error, kDosOk);
  EXPECT_EQ(p.file("C:\\C.DXF"), "c");
  EXPECT_EQ(p.file("C:\\D.DXF"), "");
  EXPECT_EQ(p.file("LPT1"), "");
  EXPECT_FALSE(p.has_file("C:\\A.DXF"));
  EXPECT_FALSE(p.has_file("C:\\B.DXF"));
  IoResult w = p.write(made.handle, kBytes, 2);
  EXPECT_EQ(w.count, 2u);
  EXPECT_EQ(p.file("C:\\D.DXF"), "ab");
}

}  // namespace
}  // namespace vexa::test
