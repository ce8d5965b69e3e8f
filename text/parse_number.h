// Number text to a 16-bit integer: decimal with an optional point and
// exponent, or &H hexadecimal and &O octal, then an optional type mark.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

// A 16-bit integer from number text; returns the offset where it ended.
// Raises 6 "Overflow" or 13 "Type mismatch".
size_t parse_number(const uint8_t* bytes, size_t size, int16_t& value);

// The whole number nearest to `x`, halves to the even one, as the default
// rounding mode rounds: infinities, NaNs and the sign of a zero kept. Done
// by hand so that one rounding does not bring the maths library in.
double round_half_even(double x);

}  // namespace vexa
