/*
 * Scans forward over raw bytes for one text item, copies out its value and leaves a comma after it
 * unconsumed.
 */
#include "text/text.h"

#include "text/bytes.h"

namespace vexa {

size_t extract_text(const uint8_t* bytes, size_t size, Text& value, FieldRule rule) {
  size_t i = 0;
  while (i < size && is_blank(bytes[i])) ++i;
  if (rule.commas_separate && i < size && bytes[i] == kQuote) {
    size_t start = ++i;
    while (i < size && bytes[i] != kQuote) ++i;
    value.assign(reinterpret_cast<const char*>(bytes + start), i - start);
    // Steps past the closing quote; without one, the value runs to the end.
    return i < size ? i + 1 : i;
  }
  size_t start = i;
  while (i < size && (bytes[i] != ',' || !rule.commas_separate)) ++i;
  // Only spaces go: "ab\t ," gives "ab\t".
  size_t end = i;
  while (end > start && bytes[end - 1] == ' ') --end;
  value.assign(reinterpret_cast<const char*>(bytes + start), end - start);
  return i;
}

}  // namespace vexa
