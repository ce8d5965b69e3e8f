#include "text/number_text.h"

#include <bit>

namespace vexa {

namespace {

// The sign position, then the decimal digits of the magnitude.
size_t signed_text(bool negative, uint64_t magnitude, char* out) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  out[length++] = negative ? '-' : ' ';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// A non-negative integer in 32-bit limbs, lowest limb first. The largest
// value it holds is a 24-bit significand times 5^149 (the smallest binary32
// exponent), just under 2^370, so 12 limbs are enough.
constexpr int kLimbs = 12;

struct BigNumber {
  uint32_t limb[kLimbs];
  int size;  // limbs in use; the highest one is not 0
};

void big_set(BigNumber& n, uint32_t value) {
  n.limb[0] = value;
  n.size = value != 0 ? 1 : 0;
}

void big_multiply(BigNumber& n, uint32_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < n.size; ++i) {
    uint64_t product = static_cast<uint64_t>(n.limb[i]) * factor + carry;
    n.limb[i] = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) n.limb[n.size++] = static_cast<uint32_t>(carry);
}

// Divides in place and returns the remainder.
uint32_t big_divide(BigNumber& n, uint32_t divisor) {
  uint64_t remainder = 0;
  for (int i = n.size - 1; i >= 0; --i) {
    uint64_t part = (remainder << 32) | n.limb[i];
    n.limb[i] = static_cast<uint32_t>(part / divisor);
    remainder = part % divisor;
  }
  while (n.size > 0 && n.limb[n.size - 1] == 0) --n.size;
  return static_cast<uint32_t>(remainder);
}

// Decimal digits, most significant first, as values 0 to 9. Reading them as
// 0.d1 d2 d3 ... gives the number divided by 10^point.
constexpr int kMaxDigits = 120;  // 2^370 has 112 digits; room for 9-digit groups

struct Digits {
  uint8_t digit[kMaxDigits];
  int count;
  int point;
};

// All the digits of n, which must not be 0; n is used up.
void big_digits(BigNumber& n, Digits& d) {
  uint8_t reversed[kMaxDigits];
  int count = 0;
  while (n.size > 0) {
    uint32_t group = big_divide(n, 1000000000);
    for (int i = 0; i < 9; ++i) {
      reversed[count++] = static_cast<uint8_t>(group % 10);
      group /= 10;
    }
  }
  while (reversed[count - 1] == 0) --count;  // the last group's leading zeros
  for (int i = 0; i < count; ++i) d.digit[i] = reversed[count - 1 - i];
  d.count = count;
}

// The exact decimal value of significand × 2^exponent. A binary fraction
// always has a finite decimal expansion: m × 2^-k is m × 5^k / 10^k.
void exact_digits(uint32_t significand, int exponent, Digits& d) {
  BigNumber n;
  big_set(n, significand);
  int scale = 0;  // the value is n × 10^scale
  for (; exponent >= 31; exponent -= 31) big_multiply(n, 1u << 31);
  if (exponent > 0) big_multiply(n, 1u << exponent);
  for (; exponent <= -13; exponent += 13, scale -= 13) big_multiply(n, 1220703125);  // 5^13
  for (; exponent < 0; ++exponent, --scale) big_multiply(n, 5);
  big_digits(n, d);
  d.point = d.count + scale;
}

// Adds 1 in the place of the last of the first `count` digits and cuts the
// rest. A carry out of the first digit leaves the single digit 1, one
// decimal place higher.
void round_up(Digits& d, int count) {
  d.count = count;
  for (int i = count - 1; i >= 0; --i) {
    if (d.digit[i] < 9) {
      ++d.digit[i];
      return;
    }
    d.digit[i] = 0;
  }
  d.digit[0] = 1;
  d.count = 1;
  ++d.point;
}

// To 16 digits half up, then to 7 by the 8th digit alone. Rounding twice is
// the established behaviour and is kept as it is, although no finite binary32
// value comes out differently from rounding its exact value once, half up.
void round_to_seven(Digits& d) {
  if (d.count > 16) {
    if (d.digit[16] >= 5) {
      round_up(d, 16);
    } else {
      d.count = 16;
    }
  }
  if (d.count > 7) {
    if (d.digit[7] >= 5) {
      round_up(d, 7);
    } else {
      d.count = 7;
    }
  }
  while (d.digit[d.count - 1] == 0) --d.count;
}

size_t put_digits(const Digits& d, int from, int to, char* out) {
  size_t length = 0;
  for (int i = from; i < to; ++i) out[length++] = static_cast<char>('0' + d.digit[i]);
  return length;
}

size_t put_zeros(int count, char* out) {
  size_t length = 0;
  for (int i = 0; i < count; ++i) out[length++] = '0';
  return length;
}

// ".05", "2.5", "32767": the number written out in full.
size_t fixed_form(const Digits& d, char* out) {
  size_t length = 0;
  if (d.point <= 0) {
    out[length++] = '.';
    length += put_zeros(-d.point, out + length);
    length += put_digits(d, 0, d.count, out + length);
  } else if (d.point < d.count) {
    length += put_digits(d, 0, d.point, out + length);
    out[length++] = '.';
    length += put_digits(d, d.point, d.count, out + length);
  } else {
    length += put_digits(d, 0, d.count, out + length);
    length += put_zeros(d.point - d.count, out + length);
  }
  return length;
}

// "1E+07", "3.051851E-05": the exponent always has two digits, as no
// binary32 value has a decimal exponent of 100 or more in magnitude.
size_t exponent_form(const Digits& d, char* out) {
  size_t length = put_digits(d, 0, 1, out);
  if (d.count > 1) {
    out[length++] = '.';
    length += put_digits(d, 1, d.count, out + length);
  }
  int exponent = d.point - 1;
  out[length++] = 'E';
  out[length++] = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  out[length++] = static_cast<char>('0' + exponent / 10);
  out[length++] = static_cast<char>('0' + exponent % 10);
  return length;
}

// Infinities and not-a-numbers keep their sign position; "1.#IND" is the
// one not-a-number that invalid operations produce.
size_t special_text(bool negative, uint32_t fraction, char* out) {
  const char* name = "#NAN";
  if (fraction == 0) {
    name = "#INF";
  } else if (negative && fraction == 0x400000) {
    name = "#IND";
  }
  size_t length = 0;
  out[length++] = negative ? '-' : ' ';
  out[length++] = '1';
  out[length++] = '.';
  for (int i = 0; i < 4; ++i) out[length++] = name[i];
  return length;
}

}  // namespace

size_t count_text(int64_t value, char out[kCountTextSize]) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return signed_text(value < 0, magnitude, out);
}

size_t int16_text(int16_t value, char out[kNumberTextSize]) {
  int32_t wide = value;
  return signed_text(wide < 0, static_cast<uint64_t>(wide < 0 ? -wide : wide), out);
}

size_t single_text(float value, char out[kNumberTextSize]) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  bool negative = (bits >> 31) != 0;
  uint32_t biased = (bits >> 23) & 0xFF;
  uint32_t fraction = bits & 0x7FFFFF;
  if (biased == 0xFF) return special_text(negative, fraction, out);
  if (biased == 0 && fraction == 0) {
    out[0] = ' ';
    out[1] = '0';
    return 2;
  }
  // A normal number carries the hidden leading bit; a subnormal one has the
  // exponent of the smallest normal number.
  uint32_t significand = biased != 0 ? fraction | 0x800000 : fraction;
  int exponent = (biased != 0 ? static_cast<int>(biased) : 1) - 150;

  Digits d;
  exact_digits(significand, exponent, d);
  round_to_seven(d);

  out[0] = negative ? '-' : ' ';
  int e = d.point - d.count;  // the value is D × 10^e, D the digits as a whole number
  bool fits = e >= -7 && e <= 7 && d.point <= 7;
  return 1 + (fits ? fixed_form(d, out + 1) : exponent_form(d, out + 1));
}

}  // namespace vexa
