// The question on a real terminal: the built program on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "supervision/termination.h"
#include "support/program_run.h"
#include "support/pty_session.h"

namespace vexa::test {
namespace {

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kBackspace = "\x7f", kBreak = "\x03";
constexpr int kQuestionRow = 3;

class ConsoleTerminalTest : public ::testing::Test {
 protected:
  void TearDown() override { close_session(session_); }

  // Starts the program and waits until it waits for the answer's keys.
  void start(const std::string& output_file = "") {
    session_ = start_on_terminal(program_path(), folder_.path(), PtyRedirection{"", output_file});
    ASSERT_GT(session_.pid, 0);
    if (output_file.empty()) {
      ASSERT_TRUE(wait_for_text(session_, "input name of batchfile")) << session_.shown;
    }
    ASSERT_TRUE(wait_for_key_mode(session_)) << session_.shown;
  }

  bool wait_for_row(int row, const std::string& text) {
    return wait_until(session_, [&] { return screen_row(session_.screen, row) == text; });
  }

  void expect_terminal_as_found() {
    EXPECT_TRUE(same_settings(session_.initial, terminal_settings(session_)));
  }

  TempFolder folder_;
  PtySession session_;
};

TEST_F(ConsoleTerminalTest, TheQuestionFollowsTheBanner) {
  start();
  EXPECT_EQ(screen_text(session_.screen),
            "vexa dxf cleaner version 1.3\n\ninput name of batchfile\n?");
  EXPECT_EQ(session_.screen.row, kQuestionRow);
  EXPECT_EQ(session_.screen.column, 2);
  type_keys(session_, kBreak);
  ASSERT_TRUE(wait_for_text(session_, "*Break*"));
}

TEST_F(ConsoleTerminalTest, AnEditedNameIsTheOneUsed) {
  folder_.write("jobs.txt", "0\r\n");
  start();
  type_keys(session_, "junk");
  ASSERT_TRUE(wait_for_row(kQuestionRow, "? junk"));
  type_keys(session_, "\x1b");  // a lone Esc clears the line
  ASSERT_TRUE(wait_for_row(kQuestionRow, "?"));
  type_keys(session_, "jbz" + kBackspace + "s.tx" + kHome + kRight + "o" + kEnd + "t");
  ASSERT_TRUE(wait_for_row(kQuestionRow, "? jobs.txt"));
  type_keys(session_, kLeft + kLeft + "\r");  // Enter takes the whole line
  ASSERT_TRUE(wait_for_text(session_, "all done!")) << session_.shown;
  ASSERT_TRUE(wait_for_end(session_));
  EXPECT_EQ(session_.exit_code, kExitNormal);
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow), "? jobs.txt");
  expect_terminal_as_found();
}

TEST_F(ConsoleTerminalTest, The256thKeyBeeps) {
  start();
  type_keys(session_, std::string(255, 'a'));
  // "? " and 255 bytes fill three rows and 17 cells of a fourth.
  ASSERT_TRUE(wait_for_row(kQuestionRow + 3, std::string(17, 'a')));
  size_t before = session_.shown.size();
  type_keys(session_, "b");
  ASSERT_TRUE(wait_until(session_, [&] { return session_.screen.beeps == 1; }));
  EXPECT_EQ(session_.shown.substr(before), "\a");
  type_keys(session_, kHome + kBreak);  // also after a move, "*Break*" follows the whole text
  ASSERT_TRUE(wait_for_text(session_, "*Break*"));
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow), "? " + std::string(78, 'a'));
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow + 3), std::string(17, 'a') + "*Break*");
}

TEST_F(ConsoleTerminalTest, BreakShowsItselfAfterTheTextAndWaitsForAKey) {
  start();
  type_keys(session_, "abc" + kLeft + kLeft);
  ASSERT_TRUE(wait_for_row(kQuestionRow, "? abc"));
  type_keys(session_, kBreak);
  ASSERT_TRUE(wait_for_text(session_, "Hit any key to return to system")) << session_.shown;
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow), "? abc*Break*");
  EXPECT_TRUE(still_running_after_a_pause(session_));
  type_keys(session_, "x");
  ASSERT_TRUE(wait_for_end(session_));
  EXPECT_EQ(session_.exit_code, kExitBreak);
  expect_terminal_as_found();
}

TEST_F(ConsoleTerminalTest, ACommaIsRedoneFromStart) {
  start();
  type_keys(session_, "a,b\r");
  ASSERT_TRUE(wait_for_text(session_, "Redo from start"));
  ASSERT_TRUE(wait_for_key_mode(session_));
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow), "? a,b");
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow + 1), "");
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow + 2), "Redo from start");
  EXPECT_EQ(screen_row(session_.screen, kQuestionRow + 3), "?");
  EXPECT_EQ(session_.screen.row, kQuestionRow + 3);
  EXPECT_EQ(session_.screen.column, 2);
  type_keys(session_, kBreak);
  ASSERT_TRUE(wait_for_text(session_, "*Break*"));
}

// Standard output to a file: the typed line is shown on the terminal, and
// its line end goes to both.
TEST_F(ConsoleTerminalTest, TypedWithOutputToAFile) {
  folder_.write("jobs.txt", "0\r\n");
  start(folder_.file("out.txt"));
  type_keys(session_, "jobs.tx" + kBackspace + "xt\r");
  ASSERT_TRUE(wait_for_end(session_));
  EXPECT_EQ(session_.exit_code, kExitNormal);
  EXPECT_EQ(screen_text(session_.screen), "jobs.txt");
  EXPECT_EQ(session_.screen.row, 1);
  std::string bytes = folder_.read("out.txt");
  EXPECT_TRUE(bytes.starts_with(kBanner + "? \r\n")) << bytes;
  expect_terminal_as_found();
}

}  // namespace
}  // namespace vexa::test
