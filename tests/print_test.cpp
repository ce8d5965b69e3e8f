// Print output: the bytes each item and separator writes to files, to the
// console (displayed and redirected) and to the named devices.
#include "channels/print.h"

#include <gtest/gtest.h>

#include <string>

#include "channels/channel_table_internal.h"
#include "console/console.h"
#include "support/fake_platform.h"
#include "support/plain_writes.h"

namespace vexa::test {
namespace {

class Print : public ::testing::Test {
 protected:
  Print() : use_(fake_) { start_console(true, 0); }
  ~Print() override { close_all_channels(); }

  // Opens OUT.TXT for output on number 3.
  void open_output() { open_channel("out.txt", 3, -1, ChannelMode::Output); }
  std::string output() {
    close_channel({3});
    return fake_.file("C:\\OUT.TXT");
  }
  void to_file() { select_print_channel(3); }

  FakePlatform fake_;
  ScopedPlatform use_;
};

struct NumberCase {
  int16_t value;
  PrintSep sep;
  std::string bytes;
};

TEST_F(Print, NumbersOnAFile) {
  const NumberCase cases[] = {
      {0, PrintSep::Semicolon, " 0 "},
      {0, PrintSep::Comma, std::string(" 0 ") + std::string(11, ' ')},
      {0, PrintSep::EndLine, " 0 \r\n"},
      {5, PrintSep::Comma, std::string(" 5 ") + std::string(11, ' ')},
      {-3, PrintSep::Semicolon, "-3 "},
      {-3, PrintSep::EndLine, "-3 \r\n"},
      {32767, PrintSep::Comma, std::string(" 32767 ") + std::string(7, ' ')},
      {-32768, PrintSep::Semicolon, "-32768 "},
      {-32768, PrintSep::EndLine, "-32768 \r\n"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.value);
    open_output();
    to_file();
    print_int16(c.value, c.sep);
    if (c.sep != PrintSep::EndLine) print_text("|", PrintSep::EndLine);
    std::string expected = c.sep == PrintSep::EndLine ? c.bytes : c.bytes + "|\r\n";
    EXPECT_EQ(output(), expected);
  }
}

TEST_F(Print, ZonesOnAFileHaveNoLineWidth) {
  open_output();
  to_file();
  print_text("", PrintSep::Comma);                    // column 0: a whole zone
  print_text(std::string(42, 'x'), PrintSep::Comma);  // column 56: 14 blanks, no line end
  print_text("|", PrintSep::EndLine);
  EXPECT_EQ(output(), std::string(14, ' ') + std::string(42, 'x') + std::string(14, ' ') + "|\r\n");
}

TEST_F(Print, TabLeavesTheFileColumnAndCarriageReturnResetsIt) {
  open_output();
  to_file();
  print_text("\tab", PrintSep::Comma);  // column 2: 12 blanks
  print_text("x\ry", PrintSep::Comma);  // column 1 after the CR: 13 blanks
  print_text("|", PrintSep::EndLine);
  EXPECT_EQ(output(), std::string("\tab") + std::string(12, ' ') + std::string("x\ry") +
                          std::string(13, ' ') + "|\r\n");
}

TEST_F(Print, ASemicolonItemMovesTheFileColumn) {
  open_output();
  to_file();
  print_text("abc", PrintSep::Semicolon);
  print_text("d", PrintSep::Comma);  // column 4: 10 blanks
  print_text("|", PrintSep::EndLine);
  EXPECT_EQ(output(), "abcd" + std::string(10, ' ') + "|\r\n");
}

TEST_F(Print, LongTextsOnAFileAreNeverBroken) {
  open_output();
  to_file();
  print_text(std::string(300, 'x'), PrintSep::EndLine);
  to_file();
  print_text("", PrintSep::EndLine);
  EXPECT_EQ(output(), std::string(300, 'x') + "\r\n\r\n");
}

// The blocks as they are written when nothing is held back.
TEST_F(Print, AFileGetsItsBytesInBlocksOf512) {
  PlainWrites plain;
  fake_.behaviour("C:\\OUT.TXT").capacity = 1000;
  open_output();
  to_file();
  print_text(std::string(1000, 'x'), PrintSep::EndLine);  // 1002 bytes: a second block
  EXPECT_EQ(fake_.file("C:\\OUT.TXT"), std::string(512, 'x'));
  try {
    close_channel({3});
    FAIL() << "no disk full";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, kDiskFull);
  }
  EXPECT_EQ(find_channel(3), nullptr);  // given up before the error
  EXPECT_EQ(fake_.file("C:\\OUT.TXT").size(), 1000u);
}

// A statement ends at its line end, and the console is the target again:
// whichever way the line went into the file (a short line into the buffer,
// a line that fills the buffer, items one by one, print_line).
TEST_F(Print, TheTargetIsTheConsoleAgainAfterAStatement) {
  static void (*const one_item)(const std::string&) = [](const std::string& text) {
    select_print_channel(3);
    print_text(text, PrintSep::EndLine);
  };
  static void (*const two_items)(const std::string&) = [](const std::string& text) {
    select_print_channel(3);
    print_text(text, PrintSep::Semicolon);
    print_int16(7, PrintSep::EndLine);
  };
  static void (*const as_line)(const std::string&) = [](const std::string& text) {
    print_line(3, text);
  };
  const std::string filling(kChannelBufferSize, 'f');
  const struct {
    const char* what;
    void (*statement)(const std::string&);
    std::string text;
  } cases[] = {
      {"a short line", one_item, "a"},
      {"a line that fills the buffer", one_item, filling},
      {"items", two_items, "a"},
      {"print_line, short", as_line, "a"},
      {"print_line, filling the buffer", as_line, filling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.console.clear();
    open_channel("OUT.TXT", 3, -1, ChannelMode::Output);
    c.statement(c.text);
    print_text("c", PrintSep::EndLine);
    close_channel({3});
    EXPECT_EQ(fake_.console, "c\r\n");
    EXPECT_EQ(fake_.file("C:\\OUT.TXT").find('c'), std::string::npos);
  }
}

TEST_F(Print, SelectingAChannelThatCannotTakeIt) {
  open_channel("in.txt", 1, -1, ChannelMode::Output);
  close_channel({1});
  open_channel("in.txt", 1, -1, ChannelMode::Input);
  struct {
    int16_t number;
    uint8_t code;
  } cases[] = {{0, kBadFileNameOrNumber},
               {256, kBadFileNameOrNumber},
               {7, kBadFileNameOrNumber},
               {1, kBadFileMode}};
  for (const auto& c : cases) {
    try {
      select_print_channel(c.number);
      FAIL() << c.number;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, c.code) << c.number;
    }
    print_text("x", PrintSep::EndLine);  // the console is the target again
  }
  EXPECT_EQ(fake_.console, "x\r\nx\r\nx\r\nx\r\n");
}

// The redirected console: a stream of bytes with its own column.
TEST_F(Print, RedirectedConsoleFitCheck) {
  print_text(std::string(73, 'a'), PrintSep::Semicolon);
  print_int16(12345, PrintSep::Semicolon);  // 7 bytes at column 73: fits exactly
  print_text("", PrintSep::EndLine);
  print_text(std::string(74, 'b'), PrintSep::Semicolon);
  print_int16(12345, PrintSep::EndLine);  // at column 74: a line end first
  EXPECT_EQ(fake_.console, std::string(73, 'a') + std::string(" 12345 \r\n") +
                               std::string(74, 'b') + "\r\n 12345 \r\n");
}

TEST_F(Print, RedirectedConsoleWritesLongItemsWhole) {
  print_text(std::string(100, 'x'), PrintSep::EndLine);
  EXPECT_EQ(fake_.console, std::string(100, 'x') + "\r\n");
}

TEST_F(Print, RedirectedConsoleBytes) {
  // CR and LF each come out as CR LF; NUL is not written; TAB moves the
  // column to the next multiple of 8, which the fit check then sees.
  print_text(std::string("a\rb\nc") + '\0' + "d", PrintSep::EndLine);
  print_text("\t\t\t\t\t\t\t\t\t", PrintSep::Semicolon);  // column 72
  print_text("12345678", PrintSep::Semicolon);            // fits: 80
  print_text("z", PrintSep::EndLine);                     // does not
  EXPECT_EQ(fake_.console,
            std::string("a\r\nb\r\ncd\r\n") + std::string(9, '\t') + "12345678\r\nz\r\n");
}

TEST_F(Print, CommaOnTheConsoleEndsTheLineFromColumn56) {
  print_text(std::string(55, 'x'), PrintSep::Comma);  // column 55: to 56
  print_text("y", PrintSep::Comma);                   // column 57: a line end instead
  print_text("z", PrintSep::EndLine);
  EXPECT_EQ(fake_.console, std::string(55, 'x') + " y\r\nz\r\n");
}

// The display: the system's own 80-column rule, and bytes shown, not obeyed.
TEST_F(Print, DisplayWrapsAtEightyColumns) {
  start_console(false, 0);
  print_text(std::string(100, 'x'), PrintSep::EndLine);
  print_text(std::string(80, 'y'), PrintSep::EndLine);  // no empty line after it
  print_text("z", PrintSep::EndLine);
  EXPECT_EQ(fake_.display, std::string(80, 'x') + std::string("\r\n") + std::string(20, 'x') +
                               std::string("\r\n") + std::string(80, 'y') + "\r\nz\r\n");
  EXPECT_EQ(fake_.console, "");
}

TEST_F(Print, DisplayStartsAtTheCursorsColumn) {
  start_console(false, 75);
  print_text("123456", PrintSep::EndLine);  // does not fit in the 5 columns left
  EXPECT_EQ(fake_.display, "\r\n123456\r\n");
}

TEST_F(Print, DisplayShowsControlBytesAsGlyphs) {
  start_console(false, 0);
  print_text("\x1b[2J\a\x01\xff", PrintSep::EndLine);
  EXPECT_EQ(fake_.display, "\xe2\x86\x90[2J\a\xe2\x98\xba\xc2\xa0\r\n");  // ← [2J BEL ☺ NBSP
}

TEST_F(Print, NamedDeviceOutputs) {
  open_channel("CONS:", 4, -1, ChannelMode::Output);
  select_print_channel(4);
  print_text("a\xff", PrintSep::Comma);  // CONS: is always at column 0
  print_text("b", PrintSep::EndLine);
  EXPECT_EQ(fake_.console, std::string("a") + std::string(14, ' ') + "b\r\n");

  open_channel("SCRN:", 5, -1, ChannelMode::Output);
  select_print_channel(5);
  print_text(std::string(81, 's'), PrintSep::EndLine);
  EXPECT_EQ(fake_.display, std::string(80, 's') + "\r\ns\r\n");
}

TEST_F(Print, PrinterLineEnds) {
  open_channel("LPT1:", 6, -1, ChannelMode::Output);
  select_print_channel(6);
  print_text("a\rb", PrintSep::EndLine);
  select_print_channel(6);
  print_text(std::string(80, 'p'),
             PrintSep::EndLine);  // the printer's own line end, then EndLine's
  close_channel({6});
  EXPECT_EQ(fake_.file("LPT1"), std::string("a\r\nb\r\n") + std::string(80, 'p') + "\r\n\r\n");

  open_channel("lpt2: bin ", 7, -1, ChannelMode::Output);
  select_print_channel(7);
  print_text(std::string("a\rb") + std::string(80, 'p'), PrintSep::EndLine);
  close_channel({7});
  EXPECT_EQ(fake_.file("LPT2"), std::string("a\rb") + std::string(80, 'p') + "\r\n");
}

TEST_F(Print, ACharacterDeviceFileTakesEachStatementAtOnce) {
  fake_.behaviour("C:\\DEV").char_device = true;
  fake_.add_file("C:\\DEV", "");
  open_channel("dev", 3, -1, ChannelMode::Output);
  select_print_channel(3);
  print_text(
      "a\x1a"
      "b",
      PrintSep::EndLine);  // 1Ah is not sent to a device
  EXPECT_EQ(fake_.file("C:\\DEV"), "ab\r\n");
}

}  // namespace
}  // namespace vexa::test
