/*
 * Turns numbers into unterminated text that starts with a blank or a minus sign; the returned
 * length alone marks its end.
 */
#include "textio/number_text.h"

#include <cstdio>

namespace vexa {

size_t count_text(int64_t value, char out[kCountTextSize]) {
  // Negated as unsigned, because the magnitude of the lowest int64_t does not fit in an int64_t.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  out[length++] = value < 0 ? '-' : ' ';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// Writes at most six bytes, as for -32768.
size_t int16_text(int16_t value, char out[kNumberTextSize]) { return count_text(value, out); }

// Stand-in until the exact digits are worked out.
size_t single_text(float value, char out[kNumberTextSize]) {
  char buffer[32];
  // The blank flag gives non-negative values the leading space count_text writes.
  int n = std::snprintf(buffer, sizeof buffer, "% .7G", static_cast<double>(value));
  size_t length = 0;
  for (int i = 0; i < n && length < kNumberTextSize; ++i) out[length++] = buffer[i];
  return length;
}

}  // namespace vexa
