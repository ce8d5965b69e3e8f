#include "console/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/print.h"
#include "console/console.h"
#include "console/console_internal.h"
#include "supervision/run_state.h"
#include "support/fake_run.h"
#include "support/screen_model.h"

namespace vexa::test {
namespace {

using Items = std::vector<InputItemType>;
const Items kOneText = {InputItemType::TextItem};
const Items kOneInt16 = {InputItemType::Int16Item};

class ConsoleInputTest : public FakeRunTest {
 protected:
  // Standard input and standard output both files, for a fresh run.
  void redirect_both(const std::string& input) {
    reset_run_state();
    reset_console();
    start_console(true, 0);
    start_console_input(true, false);
    fake.console.clear();
    fake.stdin_bytes = input;
    fake.stdin_position = 0;
  }

  std::vector<InputValue> ask(const Items& items, uint8_t flags = 0, const Text& prompt = "") {
    std::vector<InputValue> values;
    console_input(prompt, flags, items, values);
    return values;
  }
};

struct TypedLine {
  const char* what;
  std::string typed;
  bool accepted;
  std::string value;
};

// The program's one question: one text item, flags 0.
TEST_F(ConsoleInputTest, TypedLinesForOneText) {
  const std::vector<TypedLine> cases = {
      {"a name", "jobs.txt", true, "jobs.txt"},
      {"blanks around it", "  jobs.txt  ", true, "jobs.txt"},
      {"a tab before it", "\tjobs.txt", true, "jobs.txt"},
      {"nothing", "", true, ""},
      {"blanks only", "    ", true, ""},
      {"a comma", "a,b", false, ""},
      {"a quoted comma", "\"a,b\"", true, "a,b"},
      {"quoted blanks are kept", "\" a \"  ", true, " a "},
      {"something after the closing quote", "\"a\" b", false, ""},
      {"a comma after the closing quote", "\"a\" ,", false, ""},
      {"no closing quote", "\"abc", true, "abc"},
      {"a blank inside", "a b", true, "a b"},
      {"a tab at the end stays", "ab\t", true, "ab\t"},
  };
  for (const TypedLine& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused line is followed by one that is taken, so the call returns.
    redirect_both(c.typed + "\r" + (c.accepted ? "" : "next\r"));
    std::vector<InputValue> values = ask(kOneText);
    ASSERT_EQ(values.size(), 1u);
    std::string shown = "? " + c.typed + "\r\n";
    if (c.accepted) {
      EXPECT_EQ(values[0].text, c.value);
    } else {
      EXPECT_EQ(values[0].text, "next");
      shown += "\r\nRedo from start\r\n? next\r\n";
    }
    EXPECT_EQ(fake.console, shown);
  }
}

TEST_F(ConsoleInputTest, RedirectedBytesActAsKeys) {
  // LF is passed over, 1Ah is a byte like any other, CR ends the line and
  // what follows it stays for the next question.
  redirect_both(
      "a\nb\x1a"
      "c\r\nrest\r");
  EXPECT_EQ(ask(kOneText)[0].text,
            "ab\x1a"
            "c");
  EXPECT_EQ(fake.console,
            "? ab\x1a"
            "c\r\n");
  EXPECT_EQ(ask(kOneText)[0].text, "rest");
}

// With --lf an LF ends the redirected line too; CR LF and LF CR are one
// line end, also when the line is asked for again.
TEST_F(ConsoleInputTest, RedirectedLinesEndAtAnLfWithLf) {
  redirect_both("a,b\r\nx\ny\n\r\nz,w\n\rlast\r");
  start_console_input(true, true);
  EXPECT_EQ(ask(kOneText)[0].text, "x");
  EXPECT_EQ(ask(kOneText)[0].text, "y");
  EXPECT_EQ(ask(kOneText)[0].text, "");
  EXPECT_EQ(ask(kOneText)[0].text, "last");
  EXPECT_EQ(fake.console,
            "? a,b\r\n\r\nRedo from start\r\n? x\r\n? y\r\n? \r\n? z,w\r\n\r\nRedo from start\r\n? "
            "last\r\n");
}

TEST_F(ConsoleInputTest, RedirectedLineOf256BytesBeepsForTheLast) {
  std::string typed = std::string(255, 'a') + "bc";
  redirect_both(typed + "\r");
  EXPECT_EQ(ask(kOneText)[0].text, std::string(255, 'a'));
  EXPECT_EQ(fake.console, "? " + std::string(255, 'a') + "\a\a\r\n");
}

TEST_F(ConsoleInputTest, InputEndingBeforeTheLineEndsTheRun) {
  for (std::string input : {"", "abc", "a,b\rabc"}) {
    SCOPED_TRACE(input);
    redirect_both(input);
    std::vector<InputValue> values(1);
    values[0].text = "old";
    try {
      console_input("", 0, kOneText, values);
      FAIL() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, kInputPastEnd);  // not a line to redo
    }
    EXPECT_EQ(values[0].text, "old");  // nothing of a refused or unfinished line is delivered
    // The bytes that came are shown before the report.
    std::string last =
        input.substr(input.find('\r') == std::string::npos ? 0 : input.find('\r') + 1);
    EXPECT_TRUE(fake.console.ends_with("? " + last)) << fake.console;
  }
}

TEST_F(ConsoleInputTest, NumberItems) {
  struct NumberCase {
    std::string typed;
    std::string shown_after_line;  // "" when accepted
    int16_t value;
  };
  const std::vector<NumberCase> cases = {
      {"12", "", 12},
      {"", "", 0},
      {"  -7  ", "", -7},
      {"40000", "\r\nOverflow\r\nRedo from start\r\n", 0},
      {"12abc", "\r\nRedo from start\r\n", 0},
      {"1,2", "\r\nRedo from start\r\n", 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.typed);
    bool accepted = c.shown_after_line.empty();
    redirect_both(c.typed + "\r" + (accepted ? "" : "5\r"));
    std::vector<InputValue> values = ask(kOneInt16);
    EXPECT_EQ(values[0].number, accepted ? c.value : 5);
    std::string shown = "? " + c.typed + "\r\n" + c.shown_after_line + (accepted ? "" : "? 5\r\n");
    EXPECT_EQ(fake.console, shown);
  }
}

TEST_F(ConsoleInputTest, SeveralItemsAreSeparatedByCommas) {
  const Items items = {InputItemType::Int16Item, InputItemType::TextItem, InputItemType::Int16Item};
  redirect_both("1 2,x\r1,\"a,b\" , 3 \r");
  std::vector<InputValue> values = ask(items);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].number, 1);
  EXPECT_EQ(values[1].text, "a,b");
  EXPECT_EQ(values[2].number, 3);
  EXPECT_EQ(fake.console, "? 1 2,x\r\n\r\nRedo from start\r\n? 1,\"a,b\" , 3 \r\n");
}

TEST_F(ConsoleInputTest, FewerValuesThanItemsAreRedone) {
  redirect_both("1\r1,2\r");
  std::vector<InputValue> values = ask({InputItemType::Int16Item, InputItemType::Int16Item});
  EXPECT_EQ(values[1].number, 2);
  EXPECT_EQ(fake.console, "? 1\r\n\r\nRedo from start\r\n? 1,2\r\n");
}

TEST_F(ConsoleInputTest, FlagsAndPrompt) {
  redirect_both("a\rb\rc\r");
  ask(kOneText, 0, "Name");
  ask(kOneText, kNoQuestionMark, "Name");
  ask(kOneText, kNoLineEnd, "");
  EXPECT_EQ(fake.console, "Name? a\r\nNameb\r\n? c");
  EXPECT_EQ(console_column(), 3);  // the cursor stays after the line
}

TEST_F(ConsoleInputTest, ItemsWithoutAValueToDeliverAreRefused) {
  redirect_both("1\r");
  for (InputItemType type :
       {InputItemType::SingleItem, InputItemType::DoubleItem, InputItemType::Int32Item}) {
    try {
      ask({type});
      FAIL() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, kIllegalFunctionCall);
    }
  }
}

// Standard input redirected, standard output the display: the line is
// shown on the display as if typed.
TEST_F(ConsoleInputTest, RedirectedInputIsShownOnTheDisplay) {
  start_console_input(true, false);
  start_console(false, 0);
  fake.stdin_bytes = "a,b\rjobs\r";
  EXPECT_EQ(ask(kOneText)[0].text, "jobs");
  Screen s;
  feed_screen(s, fake.display);
  EXPECT_EQ(screen_text(s), "? a,b\n\nRedo from start\n? jobs");
  EXPECT_EQ(fake.console, "");
}

// On the terminal: the same dialogue, typed.
TEST_F(ConsoleInputTest, TypedOnTheTerminal) {
  start_console(false, 0);
  for (char c : std::string("a,b\rjox\x7f"
                            "bs\r"))
    fake.keys.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(ask(kOneText)[0].text, "jobs");
  Screen s;
  feed_screen(s, fake.display);
  EXPECT_EQ(screen_text(s), "? a,b\n\nRedo from start\n? jobs");
  EXPECT_EQ(s.row, 4);
  EXPECT_EQ(s.column, 0);
  EXPECT_EQ(fake.events.back(), "end_key_input");
}

// Standard output redirected, standard input the terminal: the typed line
// is echoed on the display, and its line end goes to both.
TEST_F(ConsoleInputTest, TypedWithOutputRedirected) {
  start_console(true, 0);
  for (char c : std::string("jobs\r")) fake.keys.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(ask(kOneText)[0].text, "jobs");
  EXPECT_EQ(fake.console, "? \r\n");
  EXPECT_EQ(fake.display, "jobs\r\n");
  EXPECT_EQ(console_column(), 0);
}

}  // namespace
}  // namespace vexa::test
