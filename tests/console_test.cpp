// The console's writes: each print statement handed to the system in one
// write, and before anything that comes after it, on standard error, in the
// files or from the keyboard and standard input.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channels.h"
#include "channels/print.h"
#include "console/console_input.h"
#include "console/console_internal.h"
#include "supervision/line_end_notes.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

using Log = std::vector<std::string>;
const std::string kSmile = "\xE2\x98\xBA";  // how the display shows the byte 01h

class ConsoleTest : public FakeRunTest {
 protected:
  ConsoleTest() { fake.keep_log = true; }

  void redirect(bool input, bool output) {
    run_state.input_redirected = input;
    run_state.output_redirected = output;
    start_console_input(input, false);
    if (input) fake.redirect_stdin();
    if (output) fake.redirect_stdout();
  }
};

// The statement of a converted pair, after the empty line before it.
void print_pair_report(const std::string& name) {
  print_text("", PrintSep::EndLine);
  print_text("converted ", PrintSep::Semicolon);
  print_text(name, PrintSep::Semicolon);
  print_text(" to ", PrintSep::Semicolon);
  print_count(5, PrintSep::Semicolon);
  print_text("x", PrintSep::Comma);
  print_text(" polygons found.", PrintSep::EndLine);
}

TEST_F(ConsoleTest, EachPrintStatementIsOneWrite) {
  const std::string line = "converted A.DXF to  5 x      polygons found.\r\n";
  const std::string long_name(70, 'N');
  // " to " does not fit after the long name: the line end comes first, in
  // the same write.
  const std::string broken_line =
      "converted " + long_name + "\r\n to  5 x       polygons found.\r\n";
  struct Case {
    const char* what;
    bool redirected;
    std::string name;
    Log expected;
  };
  const Case cases[] = {
      {"redirected", true, "A.DXF", {"console \r\n", "console " + line}},
      {"on the display", false, "A.DXF", {"display \r\n", "display " + line}},
      {"redirected, a long name", true, long_name, {"console \r\n", "console " + broken_line}},
      {"on the display, a long name", false, long_name, {"display \r\n", "display " + broken_line}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_console();
    start_console(c.redirected, 0);
    fake.log.clear();
    print_pair_report(c.name);
    EXPECT_EQ(fake.log, c.expected);
  }
}

// A statement longer than the console keeps goes out in several writes,
// every byte in its place however the display's glyphs and line ends fall
// on the writes' edges.
TEST_F(ConsoleTest, ALongStatementComesOutWhole) {
  start_console(false, 0);
  print_text(std::string(2000, '\x01'), PrintSep::Semicolon);
  print_text("ab", PrintSep::EndLine);
  std::string full_line;
  for (int i = 0; i < 80; ++i) full_line += kSmile;
  std::string expected;
  for (int i = 0; i < 25; ++i) expected += full_line + (i < 24 ? "\r\n" : "");
  expected += "\r\nab\r\n";
  std::string shown;
  for (const std::string& entry : fake.log) {
    ASSERT_TRUE(entry.starts_with("display ")) << entry;
    EXPECT_LE(entry.size() - 8, kConsoleWaitingSize);
    shown += entry.substr(8);
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(fake.log.size(), 2u);
}

// The items of a statement that has not ended yet are out before a note on
// standard error, a file's write, a close and a read of standard input; the
// file's bytes held back before it are out before the console's.
TEST_F(ConsoleTest, AnUnfinishedStatementIsOutBeforeWhatComesNext) {
  redirect(true, true);
  start_console(true, 0);
  fake.stdin_bytes = "j\r";
  open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
  print_line(3, std::string(600, 'o'));  // a block held back, 90 bytes waiting
  print_text("a", PrintSep::Semicolon);
  write_lf_file_note("IN.DXF");
  print_text("b", PrintSep::Semicolon);
  close_channel({3});
  std::vector<InputValue> values;
  console_input("", 0, {InputItemType::TextItem}, values);
  EXPECT_EQ(fake.log, (Log{"cut C:\\OUT.DXF", "write C:\\OUT.DXF 512", "console a",
                           "error " + lf_file_note("IN.DXF"), "console b", "write C:\\OUT.DXF 90",
                           "console ? ", "stdin", "stdin", "console j\r\n"}));
}

// On the terminal the question is shown before the first key is read, and
// each key's echo before the next.
TEST_F(ConsoleTest, TheQuestionIsShownBeforeTheKeysAreRead) {
  start_console(false, 0);
  fake.keys = {'j', '\r'};
  std::vector<InputValue> values;
  console_input("name", 0, {InputItemType::TextItem}, values);
  EXPECT_EQ(fake.log, (Log{"display name? ", "read_key", "display j", "read_key", "display \r\n"}));
  EXPECT_EQ(values[0].text, "j");
}

// A failure in the middle of a statement: what it showed is out before the
// report, and the files are closed after both.
TEST_F(ConsoleTest, AFailureEndsTheStatementBeforeItsReport) {
  redirect(true, true);
  start_console(true, 0);
  auto body = [] {
    open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
    print_text("converted ", PrintSep::Semicolon);
    raise_error(kFileNotFound);
  };
  EXPECT_THROW(run_program(body), ProcessExit);
  ASSERT_GE(fake.log.size(), 2u);
  EXPECT_EQ(fake.log[0], "console converted ");
  EXPECT_EQ(fake.log[1], "console \r");  // the report, a byte a write
  EXPECT_TRUE(fake.console.starts_with("converted \r\nFile not found")) << fake.console;
}

}  // namespace
}  // namespace vexa::test
