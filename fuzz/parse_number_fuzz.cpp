// parse_number over arbitrary bytes. Besides staying inside the bytes and
// failing only with "Overflow" or "Type mismatch", it must agree with the
// host's own conversion on plain decimal text, and give back every 16-bit
// value written in decimal, in &H and in &O form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channels/channels.h"
#include "fuzz_check.h"
#include "text/parse_number.h"

namespace vexa {
namespace {

// Parses text; returns false when a run-time error was raised.
bool parse(const std::string& text, int16_t& value, size_t& end, int& error) {
  try {
    end = parse_number(reinterpret_cast<const uint8_t*>(text.data()), text.size(), value);
    return true;
  } catch (const RunTimeError& e) {
    error = e.code;
    return false;
  }
}

// Plain decimal text: an optional sign, 1 to 17 digits, at most one point.
bool plain_decimal(const std::string& s) {
  size_t i = s.size() > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && !point) {
      point = true;
    } else if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return digits >= 1 && digits <= 17;
}

void check_plain_decimal(const std::string& s) {
  double exact = std::strtod(s.c_str(), nullptr);
  double rounded = std::nearbyint(exact);  // halves to even
  int16_t value = 0;
  size_t end = 0;
  int error = 0;
  bool ok = parse(s, value, end, error);
  if (rounded < -32768 || rounded > 32767) {
    require(!ok && error == kOverflow, "a decimal outside 16 bits is not an overflow");
    return;
  }
  require(ok, "a plain decimal in range refused");
  require(value == rounded, "a plain decimal read as another value");
  require(end == s.size(), "a plain decimal not read to its end");
}

void check_round_trip(int16_t v) {
  char text[32];
  int16_t value = 0;
  size_t end = 0;
  int error = 0;
  std::snprintf(text, sizeof text, "%d", v);
  require(parse(text, value, end, error) && value == v, "a 16-bit value in decimal not given back");
  std::snprintf(text, sizeof text, "&H%X", static_cast<uint16_t>(v));
  require(parse(text, value, end, error) && value == v,
          "a 16-bit pattern in &H form not given back");
  std::snprintf(text, sizeof text, "&O%o%%", static_cast<uint16_t>(v));
  require(parse(text, value, end, error) && value == v,
          "a 16-bit pattern in &O form not given back");
}

}  // namespace
}  // namespace vexa

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  std::string text(reinterpret_cast<const char*>(data), size);
  int16_t value = 0;
  size_t end = 0;
  int error = 0;
  if (parse(text, value, end, error)) {
    require(end <= size, "the number ends past its bytes");
  } else {
    require_expected_error(error, {kOverflow, kTypeMismatch});
  }
  if (plain_decimal(text)) check_plain_decimal(text);
  if (size >= 2) check_round_trip(static_cast<int16_t>(data[0] | data[1] << 8));
  return 0;
}
