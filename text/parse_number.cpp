#include "text/parse_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "errors/failure.h"
#include "text/bytes.h"

namespace vexa {
namespace {

constexpr size_t kMaxNumberBytes = 255;
constexpr int kSignificantDigits = 18;
constexpr long kExponentLimit = 100000;  // far past what a double can hold

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

uint8_t upper(uint8_t b) { return static_cast<uint8_t>(ascii_upper(static_cast<char>(b))); }

// What the number text said besides its value: the type mark needs it.
struct Written {
  double value = 0;
  bool integer_form = true;  // no point and no exponent
  size_t end = 0;            // offset of the byte that ended the number
};

// Reads the bytes of a decimal number; blanks inside it are passed over.
class DecimalReader {
 public:
  DecimalReader(const uint8_t* bytes, size_t size, size_t start)
      : bytes_(bytes),
        limit_(size < start + kMaxNumberBytes ? size : start + kMaxNumberBytes),
        i_(start) {}

  // The next byte that is not a blank, without taking it; -1 at the end.
  int peek() {
    while (i_ < limit_ &&
           (bytes_[i_] == ' ' || bytes_[i_] == '\t' || bytes_[i_] == kCR || bytes_[i_] == kLF))
      ++i_;
    return i_ < limit_ ? bytes_[i_] : -1;
  }
  void take() { ++i_; }
  size_t offset() const { return i_; }

 private:
  const uint8_t* bytes_;
  size_t limit_;
  size_t i_;
};

// The powers of ten that are exact doubles.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long kMostExactPower = 22;
constexpr int kMostExactDigits = 15;  // below 2^53: an exact double

// The nearest double of digits × 10^scale. Where both factors are exact
// doubles one product or quotient rounds once, correctly, as strtod does;
// strtod, and the formatting it needs, take the rest.
double nearest_double(const char* digits, int count, long scale) {
  if (count <= kMostExactDigits && scale >= -kMostExactPower && scale <= kMostExactPower) {
    int64_t whole = 0;
    for (int k = 0; k < count; ++k) whole = whole * 10 + (digits[k] - '0');
    double d = static_cast<double>(whole);
    return scale < 0 ? d / kExactPowersOfTen[-scale] : d * kExactPowersOfTen[scale];
  }
  char text[kSignificantDigits + 32];
  std::snprintf(text, sizeof text, "%.*se%ld", count, digits, scale);
  return std::strtod(text, nullptr);
}

Written read_decimal(const uint8_t* bytes, size_t size, size_t start) {
  DecimalReader in(bytes, size, start);
  Written w;
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.take();
  }
  // The first 18 significant digits, and the power of ten they stand at.
  char digits[kSignificantDigits + 1];
  int count = 0;
  long scale = 0;
  bool point = false;
  for (int b = in.peek(); b >= 0; b = in.peek()) {
    if (b == '.') {
      if (point) break;  // a second point ends the number
      point = true;
      w.integer_form = false;
    } else if (is_digit(static_cast<uint8_t>(b))) {
      if (count == 0 && b == '0') {
        if (point) --scale;
      } else if (count < kSignificantDigits) {
        digits[count++] = static_cast<char>(b);
        if (point) --scale;
      } else if (!point) {
        ++scale;  // past the 18th digit only the magnitude counts
      }
    } else {
      break;
    }
    in.take();
  }
  int b = in.peek();
  if (b >= 0 && (upper(static_cast<uint8_t>(b)) == 'E' || upper(static_cast<uint8_t>(b)) == 'D')) {
    w.integer_form = false;
    in.take();
    bool exponent_negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
      exponent_negative = in.peek() == '-';
      in.take();
    }
    long exponent = 0;
    for (b = in.peek(); b >= 0 && is_digit(static_cast<uint8_t>(b)); b = in.peek()) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (b - '0');
      in.take();
    }
    scale += exponent_negative ? -exponent : exponent;
  }
  w.end = in.offset();
  if (count == 0) return w;
  w.value = nearest_double(digits, count, scale);
  if (negative) w.value = -w.value;
  return w;
}

Written read_radix(const uint8_t* bytes, size_t size, size_t i) {
  Written w;
  unsigned base = 8;
  if (i < size && upper(bytes[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < size && upper(bytes[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < size && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
  uint64_t value = 0;
  bool too_large = false;
  for (; i < size; ++i) {
    uint8_t b = upper(bytes[i]);
    unsigned digit = is_digit(b) ? b - '0' : b >= 'A' && b <= 'F' ? b - 'A' + 10u : 99u;
    if (digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) too_large = true;
    if (too_large) value = 0x100000000u;
  }
  w.end = i;
  if (too_large) {
    w.value = HUGE_VAL;  // more than 32 bits: too large for any integer here
  } else if (value <= 0xFFFF) {
    w.value = static_cast<int16_t>(static_cast<uint16_t>(value));
  } else {
    w.value = static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  if (negative) w.value = -w.value;
  return w;
}

}  // namespace

double round_half_even(double x) {
  // From 2^52 up every double is whole; a NaN fails the test and is kept.
  if (!(x > -0x1p52 && x < 0x1p52)) return x;
  int64_t whole = static_cast<int64_t>(x);       // toward zero
  double rest = x - static_cast<double>(whole);  // exact below 2^52
  bool odd = (whole & 1) != 0;
  if (rest > 0.5 || (rest == 0.5 && odd)) {
    ++whole;
  } else if (rest < -0.5 || (rest == -0.5 && odd)) {
    --whole;
  }
  // A zero takes the sign of the number it came from, as -0.4 gives -0.
  return std::copysign(static_cast<double>(whole), x);
}

size_t parse_number(const uint8_t* bytes, size_t size, int16_t& value) {
  size_t i = 0;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == kLF)) ++i;
  Written w =
      i < size && bytes[i] == '&' ? read_radix(bytes, size, i + 1) : read_decimal(bytes, size, i);

  size_t end = w.end;
  if (end < size) {
    uint8_t mark = bytes[end];
    if (mark == '%') {
      if (!w.integer_form || !(w.value >= -32768 && w.value <= 32767)) raise_error(kTypeMismatch);
      ++end;
    } else if (mark == '&') {
      if (!w.integer_form) raise_error(kTypeMismatch);
      ++end;
    } else if (mark == '!' || mark == '#') {
      ++end;
    }
  }
  // Halves go to the even neighbour, as the default rounding mode does.
  double rounded = round_half_even(w.value);
  if (!std::isfinite(rounded) || rounded < -32768 || rounded > 32767) raise_error(kOverflow);
  value = static_cast<int16_t>(rounded);
  return end;
}

}  // namespace vexa
