/*
 * Builds DOS text out of whole lines or space-separated fields, and out of that text whole small
 * drawings and the fixed start and end of one.
 */
#include "support/dxf_text.h"

#include <sstream>

namespace vexa::test {

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string lines_of(const std::string& fields) {
  std::istringstream in(fields);
  std::vector<std::string> lines;
  for (std::string f; in >> f;) lines.push_back(f);
  return dos_lines(lines);
}

std::string dxf_head() { return lines_of("0 SECTION 2 ENTITIES 0"); }

std::string dxf_trailer() {
  std::string out = "3DFACE\r\n";
  // Written out directly because lines_of would strip the spaces around the zero, which belong to
  // the line.
  for (int i = 0; i < 25; ++i) out += " 0 \r\n";
  return out + lines_of("ENDSEC 0 EOF");
}

std::string dxf_with_lines(int lines) {
  std::string out = lines_of("0 SECTION 2 ENTITIES");
  const std::string line = lines_of("0 LINE 8 L 10 1.0 11 2.0");
  for (int i = 0; i < lines; ++i) out += line;
  return out + lines_of("0 ENDSEC 0 EOF");
}

}  // namespace vexa::test
