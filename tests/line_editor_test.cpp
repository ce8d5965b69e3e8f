/*
 * Feeds scripted key bytes to edit_typed_line on a fake platform and compares the string it gives
 * back, and the screen a terminal would show, with what the keys should have made. Presses become
 * a queue of bytes in fake.keys; the display output gathers in fake.display and is replayed into a
 * Screen, whose text and cursor are checked against the prompt plus the line. Each table case must
 * restart, then write its prompt, then edit, because the expected cells are counted from the
 * prompt's length. A seeded random walk makes the same check at the waits between keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "channels/print.h"
#include "console/console.h"
#include "console/console_input.h"
#include "console/console_internal.h"
#include "support/fake_run.h"
#include "support/screen_model.h"

namespace vexa::test {
namespace {

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kInsert = "\x1b[2~", kDelete = "\x1b[3~", kBackspace = "\x7f";
// Esc is also the first byte of the sequences above, so only the pause after it marks it as a key
// of its own.
const std::string kEnter = "\r", kEscape = "\x1b", kBreak = "\x03";

// Keys as the terminal sends them; a lone Esc is followed by a pause.
std::deque<int> keys(const std::vector<std::string>& presses) {
  std::deque<int> all;
  for (const std::string& press : presses) {
    // Without the cast, a byte such as 0x81 would enter the queue as -127 where char is signed.
    for (char c : press) all.push_back(static_cast<uint8_t>(c));
    // Only a press that is exactly one Esc gets the pause; "\x1b\x1b[D" goes in unbroken, so there
    // the editor has to part the Esc from the arrow by the bytes alone.
    if (press == kEscape) all.push_back(kKeyTimeout);
  }
  return all;
}

// The rows a terminal shows for text written from column 0 of a row.
std::string wrapped(const std::string& text) {
  std::string rows;
  for (size_t i = 0; i < text.size(); i += 80) {
    std::string row = text.substr(i, 80);
    if (i > 0) rows += '\n';
    // For a row of blanks npos + 1 wraps to 0, which leaves the row empty; its line break stays
    // unless only empty rows follow.
    rows += row.substr(0, row.find_last_not_of(' ') + 1);
  }
  return rows.substr(0, rows.find_last_not_of('\n') + 1);
}

class LineEditorTest : public FakeRunTest {
 protected:
  // A fresh run for each case of a table.
  void restart() {
    fake.display.clear();
    fake.console.clear();
    fake.events.clear();
    fake.keys.clear();
    // The random walk's hook holds references to locals of one pass of its loop, so it must be
    // gone before the next pass edits.
    fake.before_key_wait = nullptr;
    reset_console();
  }

  // Shows a prompt that leaves the cursor at `column` (0..80).
  void prompt_to_column(int column) {
    // Columns 0 and 1 have no room for "? " and get that many letters; 80 gives 78 letters and "?
    // ", which fills the row.
    prompt_ = column >= 2 ? std::string(column - 2, 'p') + "? " : std::string(column, 'p');
    console_write_bytes(reinterpret_cast<const uint8_t*>(prompt_.data()), prompt_.size());
  }

  // The keys must include an Enter: when they run out first, edit_typed_line throws instead of
  // returning.
  std::string edit(const std::deque<int>& typed) {
    fake.keys = typed;
    std::string line;
    edit_typed_line(line, ' ');
    return line;
  }

  Screen screen() {
    Screen s;
    feed_screen(s, fake.display);
    return s;
  }

  // The terminal was given back after the last key was read.
  bool key_input_ended() {
    // Both searches run from the newest event back, so an end_key_input counts only if it came
    // after the last read_key.
    auto last_read = std::find(fake.events.rbegin(), fake.events.rend(), "read_key");
    return std::find(fake.events.rbegin(), last_read, "end_key_input") != last_read;
  }

  // The screen shows the prompt and the line, and the cursor stands where
  // byte `index` of the line goes.
  void expect_shown(const Screen& s, const std::string& line, size_t index) {
    EXPECT_EQ(screen_text(s), wrapped(prompt_ + line));
    int cell = static_cast<int>(prompt_.size() + index);
    // After text that exactly fills a row the terminal holds the cursor in the last column: a
    // prompt of 2 and a line of 78 end at cell 80, shown as row 0, column 79, wrap pending. With a
    // byte of the line at that cell, the cursor is at row 1, column 0.
    if (index == line.size() && cell > 0 && cell % 80 == 0) {
      EXPECT_EQ(s.row, cell / 80 - 1) << "index " << index;
      EXPECT_EQ(s.column, 79) << "index " << index;
      EXPECT_TRUE(s.wrap_pending) << "index " << index;
    } else {
      EXPECT_EQ(s.row, cell / 80) << "index " << index;
      EXPECT_EQ(s.column, cell % 80) << "index " << index;
      EXPECT_FALSE(s.wrap_pending) << "index " << index;
    }
  }

  // Its size is used as a count of cells, so each byte must take one cell.
  std::string prompt_;
};

struct EditCase {
  const char* what;
  std::vector<std::string> presses;
  std::string line;
};

TEST_F(LineEditorTest, EditingKeysChangeTheLineAsShown) {
  const std::vector<EditCase> cases = {
      {"plain typing", {"jobs.txt", kEnter}, "jobs.txt"},
      {"backspace", {"jobx", kBackspace, "s.txt", kEnter}, "jobs.txt"},
      {"backspace as Ctrl-H", {"jobx\b", "s", kEnter}, "jobs"},
      {"backspace at the start", {kBackspace, "a", kEnter}, "a"},
      {"left then insert", {"jos.txt", kLeft, kLeft, kLeft, kLeft, kLeft, "b", kEnter}, "jobs.txt"},
      {"right stops at the end", {"ab", kLeft, kRight, kRight, kRight, "c", kEnter}, "abc"},
      {"left stops at the start", {"bc", kLeft, kLeft, kLeft, "a", kEnter}, "abc"},
      {"home and end", {"obs.txt", kHome, "j", kEnd, "x", kEnter}, "jobs.txtx"},
      {"home and end, other forms",
       {"b", "\x1b[1~", "a", "\x1b[4~", "c", "\x1bOH", "<", "\x1bOF", ">", kEnter},
       "<abc>"},
      {"home and end as some terminals send them",
       {"b", "\x1b[7~", "a", "\x1b[8~", "c", kEnter},
       "abc"},
      {"delete", {"jxobs", kHome, kRight, kDelete, kEnter}, "jobs"},
      {"delete at the end", {"ab", kDelete, kEnter}, "ab"},
      {"insert switches to overtyping", {"jobs.txt", kHome, kInsert, "JOBS", kEnter}, "JOBS.txt"},
      {"overtyping past the end appends", {"ab", kLeft, kInsert, "xyz", kEnter}, "axyz"},
      {"insert again switches back", {"ab", kHome, kInsert, "x", kInsert, "y", kEnter}, "xyb"},
      {"esc clears the line", {"junk", kEscape, "jobs", kEnter}, "jobs"},
      {"esc with the cursor inside", {"junk", kLeft, kLeft, kEscape, "a", kEnter}, "a"},
      {"esc twice, then a sequence", {"junk", "\x1b\x1b[D", "a", kEnter}, "a"},
      {"up and down are ignored", {"ab", "\x1b[A", "\x1b[B", "c", kEnter}, "abc"},
      {"function keys are ignored", {"a", "\x1bOP", "\x1b[15~", "\x1b[24~", "b", kEnter}, "ab"},
      {"alt and a key is ignored", {"a", "\x1bx", "b", kEnter}, "ab"},
      {"a cursor report is ignored", {"a", "\x1b[12;40R", "b", kEnter}, "ab"},
      {"ctrl-left moves one byte", {"ab", "\x1b[1;5D", "x", kEnter}, "axb"},
      {"keypad enter", {"ab", "\x1bOM"}, "ab"},
      {"line feed as enter", {"ab\n"}, "ab"},
      {"nul and bell are not taken", {std::string("a\0b\ac", 5), kEnter}, "abc"},
      {"enter in the middle takes the whole line", {"abcd", kLeft, kLeft, kEnter}, "abcd"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    prompt_to_column(2);
    EXPECT_EQ(edit(keys(c.presses)), c.line);
    // The cursor is expected after the last byte even where Enter was pressed inside the line.
    expect_shown(screen(), c.line, c.line.size());
    EXPECT_TRUE(key_input_ended());
    EXPECT_EQ(fake.console, "");  // no beep
  }
}

TEST_F(LineEditorTest, OtherBytesAreBytesOfTheLine) {
  prompt_to_column(2);
  // The literal is split because a hex escape takes every hex digit that follows, and the "c"
  // would become part of \x1a.
  std::string typed =
      "a\tb\x1a"
      "c\x81";
  EXPECT_EQ(edit(keys({typed, kEnter})), typed);
  EXPECT_EQ(screen_row(screen(), 0), "? a\u25CBb\u2192c\u00FC");  // their glyphs, one cell each
}

TEST_F(LineEditorTest, The256thByteBeepsAndChangesNothing) {
  struct LimitCase {
    const char* what;
    std::vector<std::string> presses;
    std::string line;
    size_t beeps;
  };
  std::string full(255, 'a');
  const std::vector<LimitCase> cases = {
      {"at the end", {full, "b", "c", kEnter}, full, 2},
      {"inserted inside", {full, kHome, "b", kEnter}, full, 1},
      {"overtyping at the end", {full, kInsert, "b", kEnter}, full, 1},
      {"overtyping inside is no growth",
       {full, kHome, kInsert, "b", kEnter},
       "b" + full.substr(1),
       0},
      {"room again after a backspace", {full, kBackspace, "b", kEnter}, full.substr(1) + "b", 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    prompt_to_column(2);
    EXPECT_EQ(edit(keys(c.presses)), c.line);
    // A refused byte costs one beep, so "b" and "c" typed after 255 bytes give two.
    EXPECT_EQ(fake.console, std::string(c.beeps, '\a'));
    expect_shown(screen(), c.line, c.line.size());
  }
}

// A key chosen by the random walk, and what it does to the expected line.
struct Model {
  std::string line;
  // Stays within 0 to line.size(); the branches below test the bounds before they move it or
  // erase.
  size_t cursor = 0;
  bool overtype = false;
};

std::string apply_random_key(std::mt19937& random, Model& m) {
  int choice = static_cast<int>(random() % 1000);
  if (choice < 750) {
    // Gives '!' to '~' and no blank, which wrapped would trim at the end of a row.
    char c = static_cast<char>('!' + random() % 94);
    if (m.overtype && m.cursor < m.line.size()) {
      m.line[m.cursor++] = c;
    } else if (m.line.size() < 255) {
      m.line.insert(m.cursor++, 1, c);
    }
    // The key is sent even when the line is full and the model stayed as it was, so the walk also
    // tries refused bytes.
    return std::string(1, c);
  }
  if (choice < 800) {
    if (m.cursor > 0) m.line.erase(--m.cursor, 1);
    return kBackspace;
  }
  if (choice < 840) {
    if (m.cursor < m.line.size()) m.line.erase(m.cursor, 1);
    return kDelete;
  }
  if (choice < 900) {
    if (m.cursor > 0) --m.cursor;
    return kLeft;
  }
  if (choice < 940) {
    if (m.cursor < m.line.size()) ++m.cursor;
    return kRight;
  }
  if (choice < 955) {
    m.cursor = 0;
    return kHome;
  }
  if (choice < 980) {
    m.cursor = m.line.size();
    return kEnd;
  }
  if (choice < 997) {
    m.overtype = !m.overtype;
    return kInsert;
  }
  // Left to 3 values in 1000, about 9 clears in 3000 keys, so the line has time to grow to 255.
  // Overtyping stays as it was.
  m.line.clear();
  m.cursor = 0;
  return kEscape;
}

// After every key of long random edits the screen shows exactly the line,
// with the cursor at its place, also when the line wraps over rows and
// when the prompt ends at the last column or fills its row.
TEST_F(LineEditorTest, TheScreenAlwaysEqualsTheLine) {
  for (int start : {0, 2, 41, 78, 79, 80}) {
    SCOPED_TRACE("prompt ends at column " + std::to_string(start));
    restart();
    prompt_to_column(start);
    // A fixed seed for each start makes a failing walk repeat key for key.
    std::mt19937 random(static_cast<unsigned>(start) + 1);
    Model m;
    // states[k] is the line after k keys, beginning with the empty line, so the wait before the
    // first key finds states[0] and the wait before Enter states[3000].
    std::vector<Model> states{m};
    size_t longest = 0;
    std::vector<std::string> presses;
    for (int i = 0; i < 3000; ++i) {
      presses.push_back(apply_random_key(random, m));
      states.push_back(m);
      longest = std::max(longest, m.line.size());
    }
    EXPECT_EQ(longest, 255u);  // the walk reaches the longest line
    presses.push_back(kEnter);
    size_t waits = 0;
    Screen s;
    size_t fed = 0;
    fake.before_key_wait = [&] {
      // Only the output added since the last wait is fed, since s already holds the effect of the
      // rest.
      feed_screen(s, std::string_view(fake.display).substr(fed));
      fed = fake.display.size();
      const Model& expected = states[waits++];
      expect_shown(s, expected.line, expected.cursor);
      // The exception leaves the editor at the first difference, before later keys bury it in
      // further failures; waits has already moved on, hence the - 1.
      if (HasFailure())
        throw std::runtime_error("screen differs after key " + std::to_string(waits - 1));
    };
    std::string line;
    try {
      line = edit(keys(presses));
    } catch (const std::runtime_error& e) {
      FAIL() << e.what();
    }
    EXPECT_EQ(line, m.line);
    // One wait for each press, Enter included: the later bytes of a sequence and the pause after
    // Esc must not count as waits.
    EXPECT_EQ(waits, presses.size());
    expect_shown(screen(), m.line, m.line.size());
  }
}

TEST_F(LineEditorTest, BreakPutsTheCursorAfterTheText) {
  prompt_to_column(2);
  fake.keys = keys({"abc", kHome, kBreak});
  std::string line;
  EXPECT_THROW(edit_typed_line(line, ' '), ProcessExit);
  // Home had put the cursor at index 0, so 3 shows that the break moved it past the text.
  expect_shown(screen(), "abc", 3);
  EXPECT_TRUE(fake.console.starts_with("*Break*")) << fake.console;
}

TEST_F(LineEditorTest, ATerminalThatGoesAwayIsInputPastEnd) {
  prompt_to_column(2);
  // With no Enter the queue runs dry after "c", which stands for the lost terminal.
  fake.keys = keys({"abc"});
  std::string line;
  try {
    edit_typed_line(line, ' ');
    FAIL() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, kInputPastEnd);
  }
  // Must hold on the error path too, where edit_typed_line leaves by an exception.
  EXPECT_TRUE(key_input_ended());
}

}  // namespace
}  // namespace vexa::test
