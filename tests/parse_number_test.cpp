// Number text to a 16-bit integer: the value and where the number ended,
// or the error it raises.
#include "text/parse_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "support/raised.h"

namespace vexa::test {
namespace {

struct Parsed {
  int16_t value;
  size_t end;
};

Parsed parse(const std::string& text) {
  // No row in the tables expects 12345, so a parse that returned without setting the value would
  // fail its row. Even the empty text must store a 0.
  Parsed p{12345, 0};
  // The end counts from the start of the text, skipped blanks included: "  12" ends at 4.
  p.end = parse_number(reinterpret_cast<const uint8_t*>(text.data()), text.size(), p.value);
  return p;
}

// The value is an int, wider than the parsed int16_t; both are compared as ints, so &HFFFF has to
// be listed as -1, not 65535.
struct NumberCase {
  std::string text;
  int value;
  size_t end;
};

// Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range holds for the rounded
// result, so -32768.5 passes as -32768. An exponent letter is consumed even with no digits after
// it: "1E" ends at 2. The 255 bytes start after the leading blanks, hence 3 + 255 = 258 below.
const NumberCase kDecimal[] = {
    {"0", 0, 1},
    {"", 0, 0},
    {"abc", 0, 0},
    {"12abc", 12, 2},
    {"  12", 12, 4},
    {"\t\n12", 12, 4},
    {"1 2\t3", 123, 5},
    {"1\r\n2", 12, 4},
    {"+5", 5, 2},
    {"- 5", -5, 3},
    {"-32768", -32768, 6},
    {"32767", 32767, 5},
    {"1.2.3", 1, 3},
    {".5", 0, 2},
    {"1.5", 2, 3},
    {"-0.5", 0, 4},
    {"0.5000001", 1, 9},
    {"2.5", 2, 3},
    {"3.5", 4, 3},
    {"-2.5", -2, 4},
    {"32766.5", 32766, 7},
    {"-32768.5", -32768, 8},
    {"32767.49", 32767, 8},
    {"1E3", 1000, 3},
    {"1e3", 1000, 3},
    {"1D2", 100, 3},
    {"1.5E1", 15, 5},
    {"15E-1", 2, 5},
    {"25E-1", 2, 5},
    {"1E", 1, 2},
    {"1E+", 1, 3},
    {"1E 2", 100, 4},
    {"1E-400", 0, 6},
    {"000000000000000000000000001", 1, 27},
    // Only the first 18 significant digits count: the 1 at the end is lost,
    // which leaves an exact half.
    {"32766.500000000000000001", 32766, 24},
    {"0." + std::string(26, '0') + "5E27", 5, 32},
    // At most 255 bytes of a decimal number are looked at.
    {"1" + std::string(253, ' ') + "2", 12, 255},
    {"1" + std::string(254, ' ') + "2", 1, 255},
    {"   1" + std::string(254, ' ') + "2", 1, 258},
    {std::string(300, '0') + "5", 0, 255},
};

// Without a letter the radix is octal: &17 is 8 + 7 = 15, and &18 stops before the 8. Patterns
// wrap by width: &HFFFF is 65535 - 65536 = -1, and &HFFFF8000 is -32768 as a signed 32-bit value.
const NumberCase kRadix[] = {
    {"&H10", 16, 4},      {"&h1f", 31, 4},   {"&HFFFF", -1, 6},      {"&H8000", -32768, 6},
    {"&H7FFF", 32767, 6}, {"&17", 15, 3},    {"&O17", 15, 4},        {"&o17", 15, 4},
    {"&18", 1, 2},        {"&", 0, 1},       {"&H", 0, 2},           {"&HG", 0, 2},
    {"&H-1", -1, 4},      {"&-10", -8, 4},   {"&HFFFFFFFF", -1, 10}, {"&HFFFF8000", -32768, 10},
    {"& H1", 0, 1},       {"  &H10", 16, 6},
};

// One mark belongs to the number and counts in its end; a second one stays unread, so "7%%" ends
// at 2.
const NumberCase kTypeMarks[] = {
    {"7%", 7, 2},       {"7&", 7, 2},           {"7!", 7, 2},         {"2.5#", 2, 4},
    {"1.5E1!", 15, 6},  {"-32768%", -32768, 7}, {"32767%", 32767, 6}, {"&H10%", 16, 5},
    {"&HFFFF%", -1, 7}, {"&H10&", 16, 5},       {"7%%", 7, 2},        {"7x", 7, 1},
};

void expect_parsed(const NumberCase& c) {
  SCOPED_TRACE("text: " + c.text);
  Parsed p = parse(c.text);
  EXPECT_EQ(p.value, c.value);
  EXPECT_EQ(p.end, c.end);
}

TEST(ParseNumber, Decimal) {
  for (const NumberCase& c : kDecimal) expect_parsed(c);
}

TEST(ParseNumber, HexadecimalAndOctal) {
  for (const NumberCase& c : kRadix) expect_parsed(c);
}

TEST(ParseNumber, TypeMarks) {
  for (const NumberCase& c : kTypeMarks) expect_parsed(c);
}

// Range errors come after rounding: 32767.5 goes to the even 32768, which does not fit. A % or &
// refuses a point or an exponent even when the value is whole, as in "1.0&". 70000% is a mismatch,
// while 40000& is an overflow.
TEST(ParseNumber, Refusals) {
  const struct {
    std::string text;
    int code;
  } cases[] = {
      {"32767.5", kOverflow},
      {"40000", kOverflow},
      {"-32769", kOverflow},
      {"-32768.6", kOverflow},
      {"&H10000", kOverflow},
      {"&H80000000", kOverflow},
      {"&H100000000", kOverflow},
      {"1E400", kOverflow},
      {"1E99999999999", kOverflow},
      {"1" + std::string(254, '0'), kOverflow},
      {"1.5%", kTypeMismatch},
      {"70000%", kTypeMismatch},
      {"1E1%", kTypeMismatch},
      {"1.0&", kTypeMismatch},
      {"1E1&", kTypeMismatch},
      {"&H10000%", kTypeMismatch},  // the mark is tested before the range
      {"40000&", kOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    EXPECT_EQ(raised_code([&] { parse(c.text); }), c.code);
  }
}

// The rounding done by hand gives what the maths library gives in the
// default rounding mode, to the bit (a zero's sign and a NaN included), on
// the values where a slip would show: halves and their neighbours, the
// ends of the 16-bit range, the edge of the whole doubles at 2^52, tiny
// and huge values.
TEST(ParseNumber, RoundingIsTheLibrarysHalvesToEven) {
  std::vector<double> values = {0.0,
                                0.5,
                                1.5,
                                2.5,
                                3.5,
                                0.49999999999999994,
                                1.0,
                                32766.5,
                                32767.5,
                                32768.5,
                                65535.5,
                                0x1p31 + 0.5,
                                0x1p51 + 0.5,
                                0x1p52 - 0.5,
                                0x1p52 - 1.5,
                                0x1p52,
                                0x1p52 + 1,
                                0x1p53 + 2,
                                0x1p63,
                                1e300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (double v : std::vector<double>(values)) {
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, HUGE_VAL));
  }
  for (double v : std::vector<double>(values)) values.push_back(-v);
  for (double v : values) {
    SCOPED_TRACE(testing::Message() << "value: " << std::hexfloat << v);
    EXPECT_EQ(std::bit_cast<uint64_t>(round_half_even(v)),
              std::bit_cast<uint64_t>(std::nearbyint(v)));
  }
}

// What the C library makes of a decimal text of at most 18 significant
// digits, rounded and range-checked as a 16-bit integer: the value, or the
// code of the error.
int library_outcome(const std::string& text) {
  double rounded = round_half_even(std::strtod(text.c_str(), nullptr));
  if (!(rounded >= -32768 && rounded <= 32767)) return 100000 + kOverflow;
  return static_cast<int>(rounded);
}

int parsed_outcome(const std::string& text) {
  int code = raised_code([&] { parse(text); });
  return code != 0 ? 100000 + code : parse(text).value;
}

// The value of a decimal text is the library's nearest double, whether it
// is made by one exact product or quotient (up to 15 digits, powers of ten
// to 10^22) or by the library: halves and their nearest neighbours at
// every digit count up to 18, exponents on both sides of 22, the ends of
// the range, and random texts of the same kinds.
TEST(ParseNumber, DecimalValuesAreTheLibrarysNearest) {
  std::vector<std::string> texts = {"0.5",
                                    "1.5",
                                    "2.5",
                                    "32766.5",
                                    "32767.5",
                                    "-32768.5",
                                    "-32767.5",
                                    "327675E-1",
                                    "0.0000000000000000000000327675E27",
                                    "3276750000000000000000E-17",
                                    "32767.5E0",
                                    "5E-1",
                                    "15E-1",
                                    "25E-23",
                                    "25E-22",
                                    "1E22",
                                    "1E23",
                                    "1E-22",
                                    "1E-23",
                                    "0.1E1",
                                    "0.49999999999999994",
                                    "0.50000000000000011",
                                    "2.4999999999999996",
                                    "2.5000000000000004",
                                    "32767.499999999996",
                                    "32766.500000000004",
                                    "32767.49999999999",
                                    "-32768.49999999999",
                                    "123456789012345E-10",
                                    "1234567890123456E-11",
                                    "999999999999999E-15",
                                    "9999999999999999E-16",
                                    "4503599627370495.5E-12",
                                    "450359962737049.5E-11"};
  std::mt19937 random(29);
  for (int n = 0; n < 4000; ++n) {
    // Up to 18 digits, a point somewhere in them or none, and an exponent
    // that moves the value back near the range, or away from it.
    int count = 1 + static_cast<int>(random() % 18);
    std::string digits;
    int whole = static_cast<int>(random() % 32769);
    digits = std::to_string(whole);
    const char* tails[] = {"5", "49999999999999999", "50000000000000001", "0", ""};
    digits += tails[random() % 5];
    while (static_cast<int>(digits.size()) < count)
      digits += static_cast<char>('0' + random() % 10);
    if (digits.size() > 18) digits.resize(18);
    int point = static_cast<int>(random() % (digits.size() + 1));
    std::string text = random() % 2 ? "-" : "";
    text.append(digits, 0, point);
    text += '.';
    text.append(digits, point);
    int shift = static_cast<int>(std::to_string(whole).size()) - point;
    if (random() % 3 != 0) {
      text += 'E';
      text += std::to_string(shift + static_cast<int>(random() % 5) - 2);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE("text: " + text);
    EXPECT_EQ(parsed_outcome(text), library_outcome(text));
  }
}

}  // namespace
}  // namespace vexa::test
