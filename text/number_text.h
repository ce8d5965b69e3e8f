// Number text: the texts that print_int16 and print_single write.
//
// Both texts begin with a sign position, "-" for a negative value and a
// blank otherwise, then the digits. single_text shows at most 7 significant
// digits, rounded from the exact value of the stored binary32 number, in
// the fixed form (".5", "2.5", "32767") when the number written out needs at
// most 7 digit places before the point and 7 after it, and in the exponent
// form ("1E+07", "3.051851E-05") otherwise. Pure functions: no state, no
// allocation, no failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

constexpr size_t kNumberTextSize = 13;  // int16_text and single_text
constexpr size_t kCountTextSize = 20;   // count_text: sign and 19 digits

// Each writes its text into `out` and returns its length.
size_t int16_text(int16_t value, char out[kNumberTextSize]);  // 2 to 6 bytes
size_t single_text(float value, char out[kNumberTextSize]);   // 2 to 13 bytes
// A count in the form of int16_text, for values past the 16-bit range.
size_t count_text(int64_t value, char out[kCountTextSize]);

}  // namespace vexa
