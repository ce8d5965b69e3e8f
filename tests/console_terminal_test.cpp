// The question on a real terminal: the built program on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "supervision/termination.h"
#include "support/program_run.h"
#include "support/pty_session.h"

namespace vexa::test {
namespace {

// Types raw key bytes into the built program through a pseudo-terminal and compares the rows of an
// emulated screen, and the exit code, with what a user should get. The program runs on its own
// while the test types, so start() returns only once keys are being read, and the tests wait for a
// row, a text or the end before they check what it caused. The key strings are the byte sequences
// a terminal sends for those keys.
const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kBackspace = "\x7f", kBreak = "\x03";
// Counted from zero: the banner is row 0, an empty row 1, the prompt text row 2 and the "?" row 3.
constexpr int kQuestionRow = 3;

class ConsoleTerminalTest : public TerminalRunTest {
 protected:
  // Starts the program and waits until it waits for the answer's keys.
  void start(const std::string& output_file = "") {
    // A fatal failure inside the base start() only returns from it; the wrapper stops here too,
    // before the waits use a session that did not start.
    ASSERT_NO_FATAL_FAILURE(TerminalRunTest::start(PtyRedirection{"", output_file}));
    // With output sent to a file the prompt never reaches the terminal, so key mode is the only
    // sign that the question has been asked.
    if (output_file.empty()) {
      ASSERT_TRUE(wait_for_text(session, "input name of batchfile")) << session.shown;
    }
    ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  }

  // Compares the whole row, without its trailing blanks: the prompt "? " is matched by "?".
  bool wait_for_row(int row, const std::string& text) {
    return wait_until(session, [&] { return screen_row(session.screen, row) == text; });
  }

  // Call it after wait_for_end, when the program has had its chance to put the settings back.
  void expect_terminal_as_found() {
    EXPECT_TRUE(same_settings(session.initial, terminal_settings(session)));
  }
};

TEST_F(ConsoleTerminalTest, TheQuestionFollowsTheBanner) {
  start();
  EXPECT_EQ(screen_text(session.screen),
            "vexa dxf cleaner version 1.3\n\ninput name of batchfile\n?");
  EXPECT_EQ(session.screen.row, kQuestionRow);
  EXPECT_EQ(session.screen.column, 2);
  type_keys(session, kBreak);
  ASSERT_TRUE(wait_for_text(session, "*Break*"));
}

TEST_F(ConsoleTerminalTest, AnEditedNameIsTheOneUsed) {
  folder.write("jobs.txt", "0\r\n");
  start();
  type_keys(session, "junk");
  ASSERT_TRUE(wait_for_row(kQuestionRow, "? junk"));
  type_keys(session, "\x1b");  // a lone Esc clears the line
  // Esc is also the first byte of kHome and the arrows, so the cleared row must be seen before
  // more keys are sent, or they could be read as one sequence.
  ASSERT_TRUE(wait_for_row(kQuestionRow, "?"));
  // Traced: "jbz" less z, then "s.tx", gives "jbs.tx"; Home, Right and "o" make "jobs.tx"; End and
  // "t" make "jobs.txt".
  type_keys(session, "jbz" + kBackspace + "s.tx" + kHome + kRight + "o" + kEnd + "t");
  ASSERT_TRUE(wait_for_row(kQuestionRow, "? jobs.txt"));
  // The cursor stands before "xt"; a line cut there would name "jobs.t", which does not exist.
  type_keys(session, kLeft + kLeft + "\r");  // Enter takes the whole line
  ASSERT_TRUE(wait_for_text(session, "all done!")) << session.shown;
  ASSERT_TRUE(wait_for_end(session));
  EXPECT_EQ(session.exit_code, kExitNormal);
  EXPECT_EQ(screen_row(session.screen, kQuestionRow), "? jobs.txt");
  expect_terminal_as_found();
}

TEST_F(ConsoleTerminalTest, The256thKeyBeeps) {
  start();
  type_keys(session, std::string(255, 'a'));
  // "? " and 255 bytes fill three rows and 17 cells of a fourth.
  ASSERT_TRUE(wait_for_row(kQuestionRow + 3, std::string(17, 'a')));
  // Taken once the 255 bytes are on the screen, so that what follows is the answer to "b" alone: a
  // bell and no redrawing.
  size_t before = session.shown.size();
  type_keys(session, "b");
  ASSERT_TRUE(wait_until(session, [&] { return session.screen.beeps == 1; }));
  EXPECT_EQ(session.shown.substr(before), "\a");
  type_keys(session, kHome + kBreak);  // also after a move, "*Break*" follows the whole text
  ASSERT_TRUE(wait_for_text(session, "*Break*"));
  EXPECT_EQ(screen_row(session.screen, kQuestionRow), "? " + std::string(78, 'a'));
  EXPECT_EQ(screen_row(session.screen, kQuestionRow + 3), std::string(17, 'a') + "*Break*");
}

TEST_F(ConsoleTerminalTest, BreakShowsItselfAfterTheTextAndWaitsForAKey) {
  start();
  // The cursor is left after "a"; written there, the break would show "? a*Break*".
  type_keys(session, "abc" + kLeft + kLeft);
  ASSERT_TRUE(wait_for_row(kQuestionRow, "? abc"));
  type_keys(session, kBreak);
  ASSERT_TRUE(wait_for_text(session, "Hit any key to return to system")) << session.shown;
  EXPECT_EQ(screen_row(session.screen, kQuestionRow), "? abc*Break*");
  EXPECT_TRUE(still_running_after_a_pause(session));
  type_keys(session, "x");
  ASSERT_TRUE(wait_for_end(session));
  EXPECT_EQ(session.exit_code, kExitBreak);
  expect_terminal_as_found();
}

TEST_F(ConsoleTerminalTest, ACommaIsRedoneFromStart) {
  start();
  type_keys(session, "a,b\r");
  ASSERT_TRUE(wait_for_text(session, "Redo from start"));
  // "Redo from start" comes before the second "?", so the text alone does not show that the
  // question is back.
  ASSERT_TRUE(wait_for_key_mode(session));
  EXPECT_EQ(screen_row(session.screen, kQuestionRow), "? a,b");
  EXPECT_EQ(screen_row(session.screen, kQuestionRow + 1), "");
  EXPECT_EQ(screen_row(session.screen, kQuestionRow + 2), "Redo from start");
  EXPECT_EQ(screen_row(session.screen, kQuestionRow + 3), "?");
  EXPECT_EQ(session.screen.row, kQuestionRow + 3);
  EXPECT_EQ(session.screen.column, 2);
  type_keys(session, kBreak);
  ASSERT_TRUE(wait_for_text(session, "*Break*"));
}

// Standard output to a file: the typed line is shown on the terminal, and
// its line end goes to both.
TEST_F(ConsoleTerminalTest, TypedWithOutputToAFile) {
  folder.write("jobs.txt", "0\r\n");
  start(folder.file("out.txt"));
  type_keys(session, "jobs.tx" + kBackspace + "xt\r");
  ASSERT_TRUE(wait_for_end(session));
  EXPECT_EQ(session.exit_code, kExitNormal);
  // The prompt went to the file, so the typed name starts at row 0, and Enter leaves the cursor on
  // row 1.
  EXPECT_EQ(screen_text(session.screen), "jobs.txt");
  EXPECT_EQ(session.screen.row, 1);
  std::string bytes = folder.read("out.txt");
  // The file gets the line end straight after "? ", without the typed name.
  EXPECT_TRUE(bytes.starts_with(kBanner + "? \r\n")) << bytes;
  expect_terminal_as_found();
}

}  // namespace
}  // namespace vexa::test
