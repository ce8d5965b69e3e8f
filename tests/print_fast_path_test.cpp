// Printing to a disk file against the print rules applied one byte at a time.
//
// A line that fits in the rest of the output buffer goes in with one copy,
// whether it is printed as a statement of print_text or with print_line.
// Whatever way the bytes go in, the file must get them as the rules say: each
// byte stored in the 512-byte output buffer, a full buffer written out when
// the next byte comes, the rest at the close, and a write that the disk cannot
// take whole ending the channel with "Disk full" at the byte that met it. A
// model written here from those rules prints the same seeded random
// statements as the print operations, onto disks of random sizes: after
// every statement the error and the size of the file must be the same, and
// at the end the bytes of the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "channels/channel_table_internal.h"
#include "channels/print.h"
#include "console/console.h"
#include "support/channel_calls.h"
#include "support/fake_platform.h"
#include "support/plain_writes.h"
#include "text/number_text.h"

namespace vexa::test {
namespace {

constexpr size_t kBlock = 512;

// A disk file channel as the rules describe it.
class ReferenceFile {
 public:
  explicit ReferenceFile(size_t capacity) : capacity_(capacity) {}

  bool open() const { return open_; }
  const std::string& file() const { return file_; }
  int column() const { return column_; }

  // Stores one byte; returns an error code, or 0.
  int put(uint8_t byte) {
    if (buffer_.size() == kBlock) {
      int code = write_out();
      if (code != 0) return code;
    }
    buffer_ += static_cast<char>(byte);
    if (byte == kCR) {
      column_ = 0;
    } else if (byte >= kBlank) {
      column_ = (column_ + 1) % 256;
    }
    return 0;
  }

  int close() {
    int code = write_out();
    open_ = false;
    return code;
  }

 private:
  // The waiting bytes in one write; what the disk cannot hold is lost, and
  // the channel with it.
  int write_out() {
    if (!truncated_) {
      file_.clear();
      truncated_ = true;
    }
    size_t room = capacity_ > file_.size() ? capacity_ - file_.size() : 0;
    size_t stored = std::min(room, buffer_.size());
    file_ += buffer_.substr(0, stored);
    bool whole = stored == buffer_.size();
    buffer_.clear();
    if (whole) return 0;
    open_ = false;
    return kDiskFull;
  }

  size_t capacity_;
  std::string file_ = "old content";
  std::string buffer_;
  int column_ = 0;
  bool open_ = true;
  bool truncated_ = false;
};

// One print item and its separator on the reference.
int reference_item(ReferenceFile& ref, const std::string& text, PrintSep sep) {
  for (unsigned char c : text) {
    if (int code = ref.put(c)) return code;
  }
  if (sep == PrintSep::Comma) {
    int blanks = 14 - ref.column() % 14;
    for (int i = 0; i < blanks; ++i) {
      if (int code = ref.put(' ')) return code;
    }
  }
  if (sep == PrintSep::EndLine) {
    if (int code = ref.put(kCR)) return code;
    return ref.put(kLF);
  }
  return 0;
}

std::string random_text(std::mt19937& random) {
  static const char kBytes[] = {'a',  'Z',  '0',  ' ',    '.',  '-',
                                '\r', '\n', '\t', '\x1a', '\0', '\xff'};
  std::uniform_int_distribution<int> kind(0, 19);
  std::uniform_int_distribution<size_t> short_size(0, 16);
  std::uniform_int_distribution<size_t> long_size(17, 700);
  std::uniform_int_distribution<int> byte(0, sizeof kBytes - 1);
  size_t size = kind(random) == 0 ? long_size(random) : short_size(random);
  std::string text;
  for (size_t i = 0; i < size; ++i) text += kBytes[byte(random)];
  return text;
}

// A separator inside a statement: the statement ends at its EndLine.
PrintSep random_inner_sep(std::mt19937& random) {
  std::uniform_int_distribution<int> pick(0, 2);
  return pick(random) == 0 ? PrintSep::Comma : PrintSep::Semicolon;
}

// Where two files part, for a failure message that stays short.
std::string difference(const std::string& got, const std::string& expected) {
  size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  if (i == got.size() && i == expected.size()) return "the same";
  return std::to_string(got.size()) + " bytes against " + std::to_string(expected.size()) +
         ", first different at " + std::to_string(i);
}

// Ends every channel when a comparison ends, also when it fails half-way.
struct ClosesChannels {
  ~ClosesChannels() { close_every_channel(); }
};

// Prints random statements to OUT.DXF on a disk that holds `capacity`
// bytes, through the print operations and through the reference. With the
// output held back, the bytes and a failure come out later, at the close at
// the latest: the first error and the file at the end must be the same.
void compare_printing(unsigned seed, size_t capacity, bool held = false) {
  PlainWrites writes(!held);
  std::mt19937 random(seed);
  FakePlatform fake;
  ScopedPlatform use(fake);
  ClosesChannels closes;
  start_console(true, 0);
  fake.add_file("C:\\OUT.DXF", "old content");
  fake.behaviour("C:\\OUT.DXF").capacity = static_cast<uint32_t>(capacity);
  open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
  ReferenceFile ref(capacity);
  std::uniform_int_distribution<int> items(1, 3);
  std::uniform_int_distribution<int> number(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, 9);
  int first_expected = 0;
  int first_got = 0;
  for (int statement = 0; statement < 400 && ref.open(); ++statement) {
    int expected = 0;
    int got = 0;
    int count = items(random);
    try {
      if (count == 1 && pick(random) < 5) {
        // A whole statement of one text, as the lines of a drawing are printed.
        std::string text = random_text(random);
        expected = reference_item(ref, text, PrintSep::EndLine);
        print_line(3, text);
        count = 0;
      } else {
        select_print_channel(3);
      }
      for (int i = 0; i < count && expected == 0; ++i) {
        PrintSep sep = i + 1 == count ? PrintSep::EndLine : random_inner_sep(random);
        if (pick(random) == 0) {
          int16_t value = static_cast<int16_t>(number(random));
          char digits[kNumberTextSize];
          std::string text(digits, int16_text(value, digits));
          expected = reference_item(ref, text + " ", sep);
          print_int16(value, sep);
        } else {
          std::string text = random_text(random);
          expected = reference_item(ref, text, sep);
          print_text(text, sep);
        }
      }
    } catch (const RunTimeError& e) {
      got = e.code;
    }
    if (held) {
      if (first_expected == 0) first_expected = expected;
      if (first_got == 0) first_got = got;
      if (find_channel(3) == nullptr) break;
      continue;
    }
    ASSERT_EQ(got, expected) << "seed " << seed << ", capacity " << capacity << ", statement "
                             << statement;
    // The bytes reach the file when the rules say: the sizes agree after
    // every statement, the bytes themselves at the end.
    ASSERT_EQ(fake.file("C:\\OUT.DXF").size(), ref.file().size())
        << "seed " << seed << ", capacity " << capacity << ", statement " << statement;
    ASSERT_EQ(find_channel(3) != nullptr, ref.open());
  }
  int expected = ref.open() ? ref.close() : 0;
  int got = 0;
  try {
    close_all_channels();
  } catch (const RunTimeError& e) {
    got = e.code;
  }
  if (held) {
    ASSERT_EQ(first_got != 0 ? first_got : got, first_expected != 0 ? first_expected : expected)
        << "seed " << seed << ", capacity " << capacity << ", held back";
  } else {
    ASSERT_EQ(got, expected) << "seed " << seed << ", capacity " << capacity << ", at the close";
  }
  ASSERT_EQ(difference(fake.file("C:\\OUT.DXF"), ref.file()), "the same")
      << "seed " << seed << ", capacity " << capacity;
}

TEST(PrintFastPath, RandomStatementsOnADiskFileAsTheRulesSay) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<size_t> capacity(0, 40000);
  for (unsigned seed = 1; seed <= 600; ++seed) {
    size_t disk = seed % 3 == 0 ? SIZE_MAX >> 1 : capacity(random);
    compare_printing(seed, disk);
    compare_printing(seed, disk, true);
    if (HasFatalFailure()) return;
  }
}

// Disks that fill up right at a block's end, and a byte after it.
TEST(PrintFastPath, DisksFullAtTheEndOfABlock) {
  for (size_t capacity :
       {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock, 3 * kBlock + 1}) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      compare_printing(seed, capacity);
      compare_printing(seed, capacity, true);
      if (HasFatalFailure()) return;
    }
  }
}

// A channel open for Bytes takes no printing, not even a short line: its
// first byte raises "Bad file mode".
TEST(PrintFastPath, ABytesChannelRefusesALine) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  ClosesChannels closes;
  start_console(true, 0);
  fake.add_file("C:\\B.BIN", "");
  open_channel("B.BIN", 4, -1, ChannelMode::Bytes);
  for (const char* line : {"abc", ""}) {
    int code = 0;
    try {
      select_print_channel(4);
      print_text(line, PrintSep::EndLine);
    } catch (const RunTimeError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, kBadFileMode) << '"' << line << '"';
  }
  close_all_channels();
  EXPECT_EQ(fake.file("C:\\B.BIN"), "");
}

// What one way of printing a line gave: the error, the call site noted, what
// the console and the files got.
struct LineOutcome {
  int code = 0;
  int next_code = 0;
  uint32_t line = 0;
  std::string console;
  std::string out;
  std::string bytes;

  bool operator==(const LineOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& o, const LineOutcome& l) {
  return o << "{code " << l.code << ", next " << l.next_code << ", line " << l.line
           << ", console \"" << l.console << "\", out \"" << l.out << "\", bytes \"" << l.bytes
           << "\"}";
}

// Prints "ab" to `number`, then "c" with no channel selected (the console,
// once the statement has ended), with print_line or with the statement of
// select_print_channel and print_text, on one site.
LineOutcome print_two_lines(int16_t number, bool as_line) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  ClosesChannels closes;
  start_console(true, 0);
  fake.add_file("C:\\IN.DXF", "x\r\n");
  fake.add_file("C:\\B.BIN", "");
  open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
  open_channel("IN.DXF", 2, -1, ChannelMode::Input);
  open_channel("B.BIN", 4, -1, ChannelMode::Bytes);
  open_channel("CONS:", 5, -1, ChannelMode::Output);
  LineOutcome got;
  CallSite site{"conversion/rewrite.cpp", 42};
  try {
    if (as_line) {
      print_line(number, "ab", site);
    } else {
      select_print_channel(number, site);
      print_text("ab", PrintSep::EndLine, site);
    }
  } catch (const RunTimeError& e) {
    got.code = e.code;
  }
  got.line = last_call_site().line;
  try {
    print_text("c", PrintSep::EndLine);
  } catch (const RunTimeError& e) {
    got.next_code = e.code;  // a failed statement leaves its channel the target
  }
  close_all_channels();
  got.console = fake.console;
  got.out = fake.file("C:\\OUT.DXF");
  got.bytes = fake.file("C:\\B.BIN");
  return got;
}

// print_line is the statement it stands for on every kind of number: the
// same errors, the same site in the report, the same bytes, the console the
// target afterwards.
TEST(PrintFastPath, PrintLineIsTheStatementItStandsFor) {
  for (int16_t number : {3, 5, 2, 4, 7, 0, 256, -1}) {
    EXPECT_EQ(print_two_lines(number, true), print_two_lines(number, false))
        << "file number " << number;
  }
}

}  // namespace
}  // namespace vexa::test
