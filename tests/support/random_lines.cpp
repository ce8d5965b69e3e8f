/*
 * Builds pseudo-random lines, and whole drawings out of them, from the generator the caller passes
 * in. random_drawing_with_stops draws a number for each line to choose a plain line, an odd one or
 * a header, and appends it to one string, whose length so far decides where the next boundary
 * falls. The functions share no state but the generator, so adding, dropping or moving a draw
 * changes what the same seed gives after it.
 */
#include "support/random_lines.h"

#include <iterator>

namespace vexa::test {
namespace {

using namespace std::string_literals;

int percent(std::mt19937& random) { return std::uniform_int_distribution<int>(0, 99)(random); }

size_t between(std::mt19937& random, size_t low, size_t high) {
  return std::uniform_int_distribution<size_t>(low, high)(random);
}

// Printable bytes, none of them a space at the end: a field as it stands.
std::string random_text(std::mt19937& random, size_t length) {
  static const char kBytes[] = "ABCXYZabcxyz0123456789.-+_,\"{}; ";
  std::string text;
  // between includes both ends, so the highest index is sizeof minus 2: the last real character,
  // without the closing NUL.
  for (size_t i = 0; i < length; ++i) text += kBytes[between(random, 0, sizeof kBytes - 2)];
  if (!text.empty() && text.back() == ' ') text.back() = 'e';
  return text;
}

size_t leading_spaces(std::mt19937& random) {
  int p = percent(random);
  return p < 55   ? 0
         : p < 85 ? between(random, 1, 3)
         : p < 95 ? between(random, 13, 18)
                  : between(random, 30, 70);
}

// A filler line that makes `text` end at `offset`, where `offset` is at
// least 3 bytes past its end; nothing otherwise.
void pad_to(std::string& text, size_t offset) {
  // The filler takes at least 3 bytes (p, CR, LF), and with less room the unsigned subtraction
  // below would wrap. From 100 bytes to an offset of 110 it writes 7 spaces and those 3.
  if (offset < text.size() + 3) return;
  text += std::string(offset - text.size() - 3, ' ') + "p\r\n";
}

}  // namespace

std::string random_plain_line(std::mt19937& random) {
  static const char* const kCommon[] = {"0",  "8",        "10",          "20",
                                        "30", "62",       "0.500000",    "-12.250000",
                                        "1",  "AcDbLine", "1234.567890", "WALLS"};
  static const size_t kLengths[] = {0, 15, 16, 17, 31, 32, 33, 47, 48, 60, 62, 64, 66, 70};
  std::string line(leading_spaces(random), ' ');
  if (percent(random) < 80) {
    line += kCommon[between(random, 0, std::size(kCommon) - 1)];
  } else {
    size_t length = kLengths[between(random, 0, std::size(kLengths) - 1)];
    // The length leaves out the leading spaces. Three times in ten it is one less, so 32 becomes
    // 31; 0 stays 0, since one less would wrap.
    line += random_text(random, length - (length > 0 && percent(random) < 30 ? 1 : 0));
  }
  return line + "\r\n";
}

std::string random_odd_line(std::mt19937& random) {
  switch (between(random, 0, 15)) {
    case 0: return std::string(between(random, 1, 70), ' ') + "\r\n";
    case 1:
      return random_text(random, between(random, 1, 20)) + std::string(between(random, 1, 3), ' ') +
             "\r\n";
    case 2: return std::string(leading_spaces(random), ' ') + "\tx" + "\r\n";
    case 3: return "a\tb\r\n";
    case 4: return "n"s + '\0' + "ul\r\n";
    case 5: return "lone\rcr\r\n";
    case 6: return "lone\nlf\r\n";
    case 7: return random_text(random, between(random, 0, 8)) + "\n";
    case 8: return "x\r\r\n";
    case 9: {
      // An LF that ends no line: the field runs on into the next one.
      static const std::string kLoneLfs[] = {"\r\n\n", "a\n\nb\r\n", "n"s + '\0' + "\nx\r\n"};
      return kLoneLfs[between(random, 0, std::size(kLoneLfs) - 1)];
    }
    case 10: return random_text(random, between(random, 65, 3000)) + "\r\n";
    case 11: {
      // Near the longest field the reader takes: rare, it is a drawing's
      // worth of bytes.
      if (percent(random) >= 10) return random_text(random, 200) + "\r\n";
      // About one odd line in 160 gets here: one case of 16, then one chance in ten. The field has
      // 32765 to 32767 bytes.
      size_t length = 32767 - between(random, 0, 2);
      return std::string(leading_spaces(random), ' ') + std::string(length, 'L') + "\r\n";
    }
    case 12: {
      static const char* const kNearHeaders[] = {"line",     "Line",    "3dface", "endsec", "LINE ",
                                                 "3DFACE  ", "ENDSEC ", "LINE\t", "\tLINE", "LINES",
                                                 "LIN",      "3DFAC",   "ENDSECT"};
      return std::string(leading_spaces(random), ' ') +
             kNearHeaders[between(random, 0, std::size(kNearHeaders) - 1)] + "\r\n";
    }
    case 13: return "\r\n";
    case 14: return " \r\n";
    default:
      return std::string(between(random, 60, 70), ' ') +
             random_text(random, between(random, 1, 8)) + "\r\n";
  }
}

std::string header_line(std::mt19937& random, const std::string& field) {
  return std::string(percent(random) < 70 ? 0 : between(random, 1, 3), ' ') + field + "\r\n";
}

std::string random_drawing_with_stops(std::mt19937& random, size_t lines, uint32_t read_limit,
                                      const std::vector<std::string>& stops) {
  std::uniform_int_distribution<int> pick(0, 99);
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    int kind = pick(random);
    if (kind < 60) {
      out += random_plain_line(random);
    } else if (kind < 80) {
      out += random_odd_line(random);
    } else {
      if (kind < 84) {
        // Kinds 80 and 81 aim at a multiple of read_limit, which must not be 0, and 82 and 83 at
        // one of 64. With 100 bytes written and an edge of 64 the target is 128 less 0 to 11, so
        // the padded header starts at 117 to 128.
        size_t edge = kind < 82 ? read_limit : 64;
        size_t at = (out.size() / edge + 1) * edge - static_cast<size_t>(pick(random) % 12);
        // A target 300 bytes or more ahead gets no filler, so a large read_limit does not swell
        // the drawing.
        if (at < out.size() + 300) pad_to(out, at);
      }
      // stops must hold at least one field, as its size is the divisor here.
      out += header_line(random, stops[static_cast<size_t>(pick(random)) % stops.size()]);
    }
  }
  if (pick(random) < 10) out += "\x1a trailing junk\r\n";
  return out;
}

}  // namespace vexa::test
