#include "text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/sanitized.h"

namespace vexa::test {
namespace {

// The buffers are exactly as large as the contract says, so that the
// address sanitizer catches a text that runs past them.
std::string int16_string(int16_t value) {
  char out[kNumberTextSize];
  size_t length = int16_text(value, out);
  return std::string(out, length);
}

std::string single_string(float value) {
  char out[kNumberTextSize];
  size_t length = single_text(value, out);
  return std::string(out, length);
}

std::string count_string(int64_t value) {
  char out[kCountTextSize];
  size_t length = count_text(value, out);
  return std::string(out, length);
}

float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The average is a quotient of 16-bit values divided in floating point and
// stored as the nearest single-precision value.
float quotient(int a, int b) { return static_cast<float>(static_cast<double>(a) / b); }

TEST(Int16Text, SignPositionThenDigits) {
  struct Case {
    int16_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0"},          {5, " 5"},   {-3, "-3"}, {32767, " 32767"},
      {-32768, "-32768"}, {10, " 10"}, {-1, "-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(int16_string(c.value), c.text) << c.value;
}

TEST(CountText, PrintsPastTheSixteenBitRange) {
  EXPECT_EQ(count_string(0), " 0");
  EXPECT_EQ(count_string(32768), " 32768");
  EXPECT_EQ(count_string(-65536), "-65536");
  EXPECT_EQ(count_string(INT64_MAX), " 9223372036854775807");
  EXPECT_EQ(count_string(INT64_MIN), "-9223372036854775808");
}

TEST(SingleText, QuotientsOfSixteenBitCounts) {
  struct Case {
    int a, b;
    const char* text;
  };
  const Case cases[] = {
      {1, 3, " .3333333"},
      {2, 3, " .6666667"},
      {10, 4, " 2.5"},
      {7, 7, " 1"},
      {1, 2, " .5"},
      {32767, 3, " 10922.33"},
      {1, 32767, " 3.051851E-05"},
      {-5, 2, "-2.5"},
      {32767, 1, " 32767"},
      {22, 7, " 3.142857"},
      {200, 3, " 66.66666"},  // the stored 66.66666412..., not 66.666...7
      {1, 30, " 3.333334E-02"},
      {1, 20, " .05"},
      {1, 10000, " .0001"},  // .00009999999747...: seven nines carry into one digit
      {32766, 32767, " .9999695"},
      {0, 7, " 0"},
      {-1, 3, "-.3333333"},
      {-32768, 1, "-32768"},
      // Exactly halfway between two 7-digit numbers: rounded up, where
      // printf's "%.7G" would give 1234.562 (it rounds exact halves to even).
      {19753, 16, " 1234.563"},
      {-19753, 16, "-1234.563"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(single_string(quotient(c.a, c.b)), c.text) << c.a << "/" << c.b;
}

TEST(SingleText, FixedFormNeedsAtMostSevenPlacesEachSideOfThePoint) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {1234567.0f, " 1234567"},
      {1000000.0f, " 1000000"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {16777215.0f, " 1.677722E+07"},
      {1e-7f, " .0000001"},
      {1e-8f, " 1E-08"},
      {0.1234567f, " .1234567"},
      {0.01234567f, " 1.234567E-02"},  // its last digit would be the 8th after the point
      {0.1f, " .1"},
      {-0.0625f, "-.0625"},
      {123.5f, " 123.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(single_string(c.value), c.text) << c.value;
}

TEST(SingleText, EndsOfTheBinary32Range) {
  EXPECT_EQ(single_string(from_bits(0x00000001)), " 1.401298E-45");  // smallest subnormal
  EXPECT_EQ(single_string(from_bits(0x007FFFFF)), " 1.175494E-38");  // largest subnormal
  EXPECT_EQ(single_string(from_bits(0x00800000)), " 1.175494E-38");  // smallest normal
  EXPECT_EQ(single_string(from_bits(0x7F7FFFFF)), " 3.402823E+38");  // largest finite
  EXPECT_EQ(single_string(from_bits(0xFF7FFFFF)), "-3.402823E+38");
}

TEST(SingleText, ZeroOfEitherSign) {
  EXPECT_EQ(single_string(0.0f), " 0");
  EXPECT_EQ(single_string(-0.0f), " 0");
}

TEST(SingleText, InfinitiesAndNotANumbers) {
  struct Case {
    uint32_t bits;
    const char* text;
  };
  const Case cases[] = {
      {0x7F800000, " 1.#INF"}, {0xFF800000, "-1.#INF"},
      {0xFFC00000, "-1.#IND"},  // the not-a-number of invalid operations
      {0x7FC00000, " 1.#NAN"},  // the same fraction without the sign bit
      {0xFFC00001, "-1.#NAN"}, {0x7F800001, " 1.#NAN"},
      {0xFFFFFFFF, "-1.#NAN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(single_string(from_bits(c.bits)), c.text) << std::hex << c.bits;
}

// ---------------------------------------------------------------------------
// An independent account of the text: the exact decimal expansion is worked
// out in decimal digit arithmetic, and the text is built with strings.

// The value is 0.digits × 10^point; digits has no leading or trailing zero.
struct Decimal {
  std::string digits;
  int point;
};

// A binary32 magnitude is an integer significand times a power of two. Each
// factor 2 doubles the decimal digits; each factor 1/2 is a factor 5 and one
// more place after the point.
Decimal exact_decimal(float magnitude) {
  int binary_exponent = 0;
  double fraction = std::frexp(static_cast<double>(magnitude), &binary_exponent);
  auto significand = static_cast<uint32_t>(std::ldexp(fraction, 24));
  binary_exponent -= 24;

  std::vector<int> digits;  // lowest digit first
  for (uint32_t rest = significand; rest != 0; rest /= 10)
    digits.push_back(static_cast<int>(rest % 10));
  int places_after_point = 0;
  for (; binary_exponent != 0; binary_exponent += binary_exponent > 0 ? -1 : 1) {
    int factor = binary_exponent > 0 ? 2 : 5;
    if (factor == 5) ++places_after_point;
    int carry = 0;
    for (int& digit : digits) {
      int product = digit * factor + carry;
      digit = product % 10;
      carry = product / 10;
    }
    if (carry != 0) digits.push_back(carry);
  }
  Decimal d;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it)
    d.digits.push_back(static_cast<char>('0' + *it));
  d.point = static_cast<int>(d.digits.size()) - places_after_point;
  while (d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `places` digits, adding one to the last when the next is 5 or more.
Decimal round_half_up(Decimal d, size_t places) {
  if (d.digits.size() <= places) return d;
  bool up = d.digits[places] >= '5';
  d.digits.resize(places);
  if (!up) return d;
  size_t i = places;
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i > 0) {
    ++d.digits[i - 1];
  } else {
    d.digits.insert(d.digits.begin(), '1');
    ++d.point;
  }
  return d;
}

Decimal shown_digits(float magnitude) {
  Decimal d = round_half_up(round_half_up(exact_decimal(magnitude), 16), 7);
  while (d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string reference_text(float value) {
  if (value == 0) return " 0";
  std::string text = std::signbit(value) ? "-" : " ";
  Decimal d = shown_digits(std::fabs(value));
  int n = static_cast<int>(d.digits.size());
  int places_before = std::max(d.point, 0);
  int places_after = std::max(n - d.point, 0);
  if (places_before <= 7 && places_after <= 7) {
    if (d.point <= 0) {
      text.append(".").append(-d.point, '0').append(d.digits);
    } else if (d.point < n) {
      text.append(d.digits, 0, d.point).append(".").append(d.digits, d.point);
    } else {
      text.append(d.digits).append(d.point - n, '0');
    }
    return text;
  }
  text.append(d.digits, 0, 1);
  if (n > 1) text.append(".").append(d.digits, 1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%+03d", d.point - 1);
  return text.append(exponent);
}

// True when the exact value lies halfway between two 7-digit numbers and
// rounding the halves to even, as printf does, would go down where the
// rule goes up.
bool printf_would_round_down(float magnitude) {
  Decimal d = exact_decimal(magnitude);
  return d.digits.size() == 8 && d.digits[7] == '5' && (d.digits[6] - '0') % 2 == 0;
}

TEST(SingleTextReference, AgreesOnTheTables) {
  // The reference itself must reproduce the rows above before it may judge.
  EXPECT_EQ(reference_text(quotient(1, 10000)), " .0001");
  EXPECT_EQ(reference_text(quotient(1, 32767)), " 3.051851E-05");
  EXPECT_EQ(reference_text(quotient(200, 3)), " 66.66666");
  EXPECT_EQ(reference_text(quotient(19753, 16)), " 1234.563");
  EXPECT_EQ(reference_text(10000000.0f), " 1E+07");
  EXPECT_EQ(reference_text(from_bits(0x00000001)), " 1.401298E-45");
}

// The sanitizer build is many times slower; a tenth of the sample keeps it
// quick there and still holds such halves.
constexpr int kQuotientSample = rounds(400000, 40000);
constexpr int kBitPatternSample = rounds(20000, 2000);

// Quotients of two signed 16-bit values, as the average is. A text rounded
// by printf ("%.7G" or "%.6e" of the value) differs from the rule only where
// the exact value is a half between two 7-digit numbers (so it is for every
// finite binary32 value): printf rounds such halves to even, the rule rounds
// them up. Only a quotient whose divisor is in effect a power of two has so
// few digits, so every 16th divisor of the sample is one. The first such
// quotient of this sample is -1101/128, which is -8.6015625: printf shows
// -8.601562, the rule -8.601563. (The full sample holds 1216 of them.)
TEST(SingleTextProperty, QuotientsMatchTheExactExpansion) {
  std::mt19937 random(20240613);
  auto sixteen_bits = [&random] {
    return static_cast<int>(static_cast<int16_t>(random() & 0xFFFF));
  };
  int mismatches = 0;
  int halves_against_printf = 0;
  for (int i = 0; i < kQuotientSample && mismatches < 10; ++i) {
    int a = sixteen_bits();
    int b = 0;
    if (i % 16 == 0) {
      int power = static_cast<int>(random() % 16);  // 2^15 itself only as -32768
      b = power == 15 ? -32768 : (1 << power) * (random() % 2 == 0 ? 1 : -1);
    } else {
      while (b == 0) b = sixteen_bits();
    }
    float value = quotient(a, b);
    if (value != 0 && printf_would_round_down(std::fabs(value))) ++halves_against_printf;
    std::string expected = reference_text(value);
    std::string actual = single_string(value);
    if (actual != expected) {
      ++mismatches;
      ADD_FAILURE() << a << "/" << b << ": \"" << actual << "\", expected \"" << expected << "\"";
    }
  }
  // Without such halves in the sample a printf-rounded text would pass.
  EXPECT_GT(halves_against_printf, 0);
}

TEST(SingleTextProperty, EdgesOfTheBinary32RangeMatchTheExactExpansion) {
  std::vector<float> values = {from_bits(0x00000001), from_bits(0x00000002), from_bits(0x007FFFFF),
                               from_bits(0x00800000), from_bits(0x7F7FFFFF), from_bits(0x7F7FFFFE),
                               16777215.0f,           16777216.0f,           8388607.5f};
  for (int power = -45; power <= 38; ++power) {
    std::string literal = "1e" + std::to_string(power);
    float ten = std::strtof(literal.c_str(), nullptr);
    values.push_back(ten);
    values.push_back(std::nextafter(ten, 0.0f));
    values.push_back(std::nextafter(ten, INFINITY));
  }
  // And finite values spread over every exponent.
  std::mt19937 random(7);
  for (int i = 0; i < kBitPatternSample; ++i) {
    float value = from_bits(static_cast<uint32_t>(random()));
    if (std::isfinite(value)) values.push_back(value);
  }
  int mismatches = 0;
  for (float value : values) {
    for (float signed_value : {value, -value}) {
      std::string expected = reference_text(signed_value);
      std::string actual = single_string(signed_value);
      if (actual != expected && ++mismatches <= 10) {
        ADD_FAILURE() << std::hex << std::bit_cast<uint32_t>(signed_value) << ": \"" << actual
                      << "\", expected \"" << expected << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace vexa::test
