// The field reader against the field rules applied one byte at a time.
//
// read_field takes most fields straight from the channel buffer in one
// piece, and read_field_view gives them as views of that buffer. Whatever way a field is taken, the
// fields, the numbers, the answers of at_end and the errors must be those of the rules themselves:
// a slow reader written here from the rules, byte by byte, with no buffer, reads the same seeded
// random files, and every result is compared: under the rule of a drawing (a field is the whole
// line) and under that of the batch file (commas separate, quotes protect them), each with and
// without LF alone ending a line (--lf). The files are biased toward the bytes that matter (CR, LF,
// comma, quote, space, NUL, 1Ah, tab), and are read through reads of many sizes, so that fields
// meet the end of the channel buffer at every place.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "support/fake_platform.h"
#include "text/bytes.h"
#include "text/parse_number.h"

namespace vexa::test {
namespace {

constexpr int kEnd = -1;  // no byte: the data has ended

// What one operation gave: an error code (0 for none), and the field, the
// number or the answer of at_end.
struct Outcome {
  int code = 0;
  std::string text;
  int number = 0;

  bool operator==(const Outcome&) const = default;
};

std::string shown(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out << c;
    } else {
      out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
  }
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{code " << o.code << ", text \"" << shown(o.text) << "\", number " << o.number
             << "}";
}

// The field rules of a file, one byte at a time.
class ReferenceReader {
 public:
  ReferenceReader(std::string bytes, bool commas, bool lone_lf)
      : bytes_(std::move(bytes)), commas_(commas), lone_lf_(lone_lf) {}

  Outcome at_end() {
    Outcome o;
    if (!pending_) {
      o.number = -1;
    } else if (next() == kEnd) {
      o.number = -1;
    } else {
      unread();
    }
    return o;
  }

  Outcome read_text() {
    Outcome o;
    std::string raw;
    o.code = scan(true, raw);
    if (o.code == 0) o.text = text_value(raw, commas_);
    return o;
  }

  Outcome read_number() {
    Outcome o;
    std::string raw;
    o.code = scan(false, raw);
    if (o.code != 0) return o;
    try {
      int16_t value = 0;
      parse_number(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), value);
      o.number = value;
    } catch (const RunTimeError& e) {
      o.code = e.code;
    }
    return o;
  }

 private:
  // The data of a file ends at its end or before its first 1Ah, for good.
  int next() {
    if (!pending_) return kEnd;
    if (position_ == bytes_.size() || static_cast<uint8_t>(bytes_[position_]) == kCtrlZ) {
      pending_ = false;
      return kEnd;
    }
    return static_cast<uint8_t>(bytes_[position_++]);
  }

  void unread() { --position_; }

  // After a CR that ends a field: an LF after it is used up; after an LF
  // that ends one, a CR.
  void after_line_end(int end_byte) {
    int b = next();
    if (b != (end_byte == kCR ? kLF : kCR) && b != kEnd) unread();
  }

  bool ends_line(int b) const { return b == kCR || (b == kLF && lone_lf_); }

  // The raw field; returns an error code, or 0.
  int scan(bool text, std::string& raw) {
    int b = next();
    while (b == ' ') b = next();
    if (b == kEnd) return 62;
    bool quoted = false;
    if (text && commas_ && b == kQuote) {
      raw += static_cast<char>(b);
      quoted = true;
      b = next();
    }
    enum { Comma, LineEnd, Other } ended = Other;
    int end_byte = kCR;
    int previous = -1;  // the byte before b, outside quotes
    for (; b != kEnd; b = next()) {
      int before = previous;
      previous = b;
      if (quoted) {
        if (b == kQuote) break;
        if (b == 0) continue;
      } else if (ends_line(b)) {
        if (b == kCR && before == kLF) continue;  // a CR right after an LF is dropped
        ended = LineEnd;
        end_byte = b;
        break;
      } else if (b == ',' && commas_) {
        ended = Comma;
        break;
      } else if (b == ' ' && !text) {
        break;
      } else if (b == 0 || (b == kLF && text)) {
        continue;
      }
      if (raw.size() == kMaxTextLength) return 5;
      raw += static_cast<char>(b);
    }
    if (ended == LineEnd) after_line_end(end_byte);
    if (ended == Other) {
      b = next();
      while (b == ' ') b = next();
      if (ends_line(b)) {
        after_line_end(b);
      } else if ((b != ',' || !commas_) && b != kEnd) {
        unread();
      }
    }
    return 0;
  }

  // The value of a text item: without the blanks at its start and the
  // spaces at its end. Where commas separate, a quoted one is the bytes up
  // to the next quote, and any other ends at a comma.
  static std::string text_value(const std::string& raw, bool commas) {
    size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\n')) ++i;
    if (commas && i < raw.size() && raw[i] == '"') {
      size_t close = raw.find('"', i + 1);
      return raw.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    }
    size_t comma = commas ? raw.find(',', i) : std::string::npos;
    std::string value = raw.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }

  std::string bytes_;
  bool commas_;
  bool lone_lf_;
  size_t position_ = 0;
  bool pending_ = true;
};

// Random bytes, mostly the ones the field rules look at.
std::string random_bytes(std::mt19937& random, size_t size) {
  static const char kLikely[] = {'\r', '\n', ',', '"', ' ', '\0', '\t', 'a',
                                 'B',  '0',  '7', '.', '-', 'E',  '&'};
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> likely(0, sizeof kLikely - 1);
  std::uniform_int_distribution<int> any(0, 255);
  std::string bytes;
  for (size_t i = 0; i < size; ++i) {
    int p = pick(random);
    if (p == 0) {
      bytes += static_cast<char>(kCtrlZ);
    } else if (p < 10) {
      bytes += static_cast<char>(any(random));
    } else {
      bytes += kLikely[likely(random)];
    }
  }
  return bytes;
}

// Lines as drawing files and batch files hold them, with now and then a
// byte that a field drops or that ends it another way.
std::string random_lines(std::mt19937& random, size_t lines) {
  static const char* const kPieces[] = {
      "  0",    " 10",   "LINE", "3DFACE", "-5882.629824", "433.050641", "ENDSEC",
      "WALL",   "",      "   ",  "a b",    "x  ",          "\"q,q\"",    "\t\"t\"",
      "\tlead", "12abc", "&H1F", "1E3",    "32767.5",      "a\"b",       "trail\t",
      "\"open", "a,b",   "x\n",  "\n\r",   "n\0ul"};
  static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n",   ",",   "\r",
                                      "\n",   "\n",   "\n",   "\n\r", "\r\r\n", "\x1a"};
  std::uniform_int_distribution<int> piece(0, sizeof kPieces / sizeof kPieces[0] - 1);
  std::uniform_int_distribution<int> end(0, sizeof kEnds / sizeof kEnds[0] - 1);
  std::uniform_int_distribution<int> rare(0, 199);
  std::string bytes;
  for (size_t i = 0; i < lines; ++i) {
    const char* p = kPieces[piece(random)];
    bytes += std::string(p, p[0] == 'n' ? 5 : std::char_traits<char>::length(p));
    const char* e = kEnds[end(random)];
    if (e[0] == kCtrlZ && rare(random) != 0) e = "\r\n";  // the data ends seldom
    bytes += e;
  }
  return bytes;
}

enum class Operation { Text, View, Number, AtEnd };

// The ways the program reads a file: a drawing, file 2 of the rewrite, by
// whole lines; the batch file, file 1, with commas separating fields; each
// with and without LF alone ending a line.
struct Reading {
  const char* name;
  int16_t number;
  bool commas;
  bool lone_lf;
};
constexpr Reading kReadings[] = {{"a drawing", 2, false, false},
                                 {"the batch file", 1, true, false},
                                 {"a drawing with --lf", 2, false, true},
                                 {"the batch file with --lf", 1, true, true}};

// The operations' shares in a hundred: text, view, number; the rest at_end.
struct Shares {
  int text, view, number;
};
constexpr Shares kMostlyFields{40, 35, 10};
constexpr Shares kMostlyNumbers{10, 5, 70};

// Reads the file through the channels and through the reference, the same
// operations in the same order, until the first error.
void compare_readers(const Reading& reading, const std::string& bytes, uint32_t read_limit,
                     std::mt19937& random, const std::string& what,
                     const Shares& shares = kMostlyFields) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  fake.add_file("C:\\IN.DXF", bytes);
  fake.behaviour("C:\\IN.DXF").read_limit = read_limit;
  const int16_t n = reading.number;
  open_channel("IN.DXF", n, -1, ChannelMode::Input);
  set_field_rule(n, with_lone_lf(reading.commas ? kCommaFields : kWholeLines, reading.lone_lf));
  ReferenceReader reference(bytes, reading.commas, reading.lone_lf);
  std::uniform_int_distribution<int> pick(0, 99);
  Text field = "left over";
  for (int step = 0; step < 100000; ++step) {
    int p = pick(random);
    Operation op = p < shares.text                                 ? Operation::Text
                   : p < shares.text + shares.view                 ? Operation::View
                   : p < shares.text + shares.view + shares.number ? Operation::Number
                                                                   : Operation::AtEnd;
    Outcome expected;
    Outcome got;
    try {
      switch (op) {
        case Operation::Text:
          expected = reference.read_text();
          read_field(n, field);
          got.text = field;
          break;
        case Operation::View:
          expected = reference.read_text();
          got.text = std::string(read_field_view(n));
          break;
        case Operation::Number:
          expected = reference.read_number();
          got.number = read_int16_field(n);
          break;
        case Operation::AtEnd:
          expected = reference.at_end();
          got.number = at_end(n) ? -1 : 0;  // the reference's truth values
          break;
      }
    } catch (const RunTimeError& e) {
      got = Outcome{e.code, "", 0};
    }
    if (got.code != 0) got.text.clear();
    ASSERT_EQ(got, expected) << reading.name << ", " << what << ", read limit " << read_limit
                             << ", step " << step << ", operation " << static_cast<int>(op)
                             << ", file \"" << shown(bytes) << "\"";
    if (expected.code != 0) break;
  }
  close_all_channels();
}

uint32_t random_read_limit(std::mt19937& random) {
  static const uint32_t kLimits[] = {UINT32_MAX, UINT32_MAX, 1, 2, 3, 7, 100, 255, 511, 513};
  std::uniform_int_distribution<int> pick(0, sizeof kLimits / sizeof kLimits[0] - 1);
  return kLimits[pick(random)];
}

// For seeds 1 to 1500: a file that `make` draws, read in every way through
// reads of a drawn size.
void compare_on_seeds(const std::string& what,
                      const std::function<std::string(std::mt19937&)>& make,
                      const Shares& shares = kMostlyFields) {
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    std::mt19937 random(seed);
    std::string bytes = make(random);
    uint32_t read_limit = random_read_limit(random);
    for (const Reading& reading : kReadings) {
      compare_readers(reading, bytes, read_limit, random, what + ", seed " + std::to_string(seed),
                      shares);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(FieldInputFastPath, RandomBytesReadAsTheRulesSay) {
  compare_on_seeds("random bytes", [](std::mt19937& random) {
    std::uniform_int_distribution<size_t> size(0, 3000);
    return random_bytes(random, size(random));
  });
}

TEST(FieldInputFastPath, RandomLinesReadAsTheRulesSay) {
  compare_on_seeds("random lines", [](std::mt19937& random) {
    std::uniform_int_distribution<size_t> lines(0, 600);
    return random_lines(random, lines(random));
  });
}

// Lines of numbers, read mostly as numbers: the common ones, whole in the
// buffer, beside spaces within and after them, tabs, quotes, commas, the
// line ends of every rule and values out of range.
TEST(FieldInputFastPath, NumberLinesReadAsTheRulesSay) {
  compare_on_seeds(
      "number lines",
      [](std::mt19937& random) {
        static const char* const kNumbers[] = {"  0",    " 10",    "-5",  "+7",   "&H1F",  "&O17",
                                               "32767",  "-32768", "1E3", "2.5",  "",      "   ",
                                               "1 2",    "12 ",    "\t4", "3\t",  "\"5\"", "1.5E1",
                                               "&HFFFF", "1D2",    "-0",  "  8 ", "007",   "9a"};
        static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n",  "\r\n",   ",",  "\r",
                                            "\n",   "\n\r", " \r\n", "\r\r\n", " ,", "\x1a"};
        std::uniform_int_distribution<int> number(0, sizeof kNumbers / sizeof kNumbers[0] - 1);
        std::uniform_int_distribution<int> end(0, sizeof kEnds / sizeof kEnds[0] - 1);
        std::uniform_int_distribution<int> lines(0, 400);
        std::uniform_int_distribution<int> rare(0, 99);
        std::string bytes;
        for (int i = lines(random); i > 0; --i) {
          const char* e = kEnds[end(random)];
          bytes.append(kNumbers[number(random)])
              .append(e[0] == kCtrlZ && rare(random) ? "\r\n" : e);
        }
        return bytes;  // a 1Ah, which ends the data, is seldom among them
      },
      kMostlyNumbers);
}

// Fields at the limit of a text: 32,767 bytes are a field, one more raises
// "Illegal function call", quoted or not.
TEST(FieldInputFastPath, LongFieldsReadAsTheRulesSay) {
  std::mt19937 random(7);
  for (const std::string& bytes :
       {std::string(32767, 'x') + "\r\nnext\r\n", std::string(32768, 'x') + "\r\n",
        "  " + std::string(40000, 'y'), "\"" + std::string(32766, 'q') + "\"\r\n",
        "\"" + std::string(32767, 'q') + "\"\r\n",
        std::string(20000, 'a') + "\n" + std::string(20000, 'b')}) {
    for (const Reading& reading : kReadings) {
      compare_readers(reading, bytes, UINT32_MAX, random, "a long field");
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vexa::test
