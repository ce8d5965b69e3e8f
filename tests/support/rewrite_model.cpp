/*
 * Predicts the conversion of a drawing and the notes that go with it. The bytes are cut into
 * fields; the rewrite seeks the first LINE or 3DFACE, copies from there up to ENDSEC with every
 * header written as 3DFACE, and leaves out the fields the skip count covers. What each header
 * dropped is recorded in the Conversion, and the notes are worked out from that record, so they
 * need the same skip and entities_only as the rewrite.
 */
#include "support/rewrite_model.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/dxf_text.h"

namespace vexa::test {

// The fields of a drawing: its lines, ended by CR (with the LF after it),
// with --lf by LF too (with the CR after it); the data ends at 1Ah; NUL is
// dropped, and so is an LF that ends nothing; blanks at a field's start and
// spaces at its end are not part of it.
std::vector<std::string> drawing_fields(std::string bytes, bool lf) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> fields;
  std::string field;
  auto end_field = [&] {
    size_t start = field.find_first_not_of(" \t");
    field = start == std::string::npos ? "" : field.substr(start);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    fields.push_back(field);
    field.clear();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // Without lf, an LF on its own matches neither branch and vanishes: "AB\nCD\r\n" gives the
    // single field ABCD.
    if (c == '\r' || (c == '\n' && lf)) {
      end_field();
      char pair = c == '\r' ? '\n' : '\r';
      if (i + 1 < bytes.size() && bytes[i + 1] == pair) ++i;
    } else if (c != '\0' && c != '\n') {
      field += c;
    }
  }
  // A last line without an end still counts, but data that stops right after a line end adds no
  // empty field.
  if (!field.empty()) end_field();
  return fields;
}

namespace {

bool is_header(const std::string& f) { return f == "LINE" || f == "3DFACE"; }

std::string dos_line(const std::string& text) { return text + "\r\n"; }

// The words for a dropped group code.
std::string code_words(const std::string& kind, int code) {
  if (code == 0) return "the entity's end";
  // The rewrite records only 0 and 10 to 39, so the index stays within the three letters: 21 / 10
  // - 1 is 1, a Y.
  std::string axis(1, "XYZ"[code / 10 - 1]);
  if (kind == "3DFACE" && code % 10 <= 3) return "a corner's " + axis;
  if (kind == "LINE" && code == 39) return "the thickness";
  if (kind == "LINE" && code % 10 == 0) return "the start point's " + axis;
  if (kind == "LINE" && code % 10 == 1) return "the end point's " + axis;
  return "a coordinate";
}

}  // namespace

Conversion model_rewrite(const std::vector<std::string>& f, int skip, bool entities_only) {
  Conversion c;
  c.output = dxf_head();
  size_t i = 0;
  bool in_section = false;
  std::string section;
  for (; i < f.size(); ++i) {
    bool accepted = !entities_only || !in_section || section == "ENTITIES";
    if (is_header(f[i]) && accepted) break;
    if (f[i] == "SECTION") {
      in_section = true;
      // The name is taken only from a group code 2 right after SECTION; otherwise it is empty, and
      // with entities_only the headers in that section are passed over.
      section = i + 2 < f.size() && f[i + 1] == "2" ? f[i + 2] : "";
    } else if (f[i] == "ENDSEC") {
      in_section = false;
    }
  }
  if (i == f.size()) {
    // The seek ends with the data: the last field is copied, or ends it.
    if (!f.empty() && f.back() == "ENDSEC") {
      c.complete = true;
      c.output += dxf_trailer();
    } else {
      c.output += dos_line(f.empty() ? "" : f.back());
    }
    return c;
  }
  c.found = true;
  c.in_section = in_section;
  c.section = section;
  for (; i < f.size() && f[i] != "ENDSEC"; ++i) {
    if (!is_header(f[i])) {
      c.output += dos_line(f[i]);
      continue;
    }
    ++c.faces;
    c.output += dos_line("3DFACE");
    int dropped = std::max(f[i] == "3DFACE" ? skip : skip - 2, 0);
    HeaderDrop d{f[i]};
    for (int k = 0; k < dropped && i + 1 + k < f.size(); k += 2) {
      const std::string& code = f[i + 1 + k];
      // The limit of four digits keeps stoi from throwing on a number too large for an int.
      bool digits = !code.empty() && code.size() <= 4 &&
                    code.find_first_not_of("0123456789") == std::string::npos;
      int n = digits ? std::stoi(code) : -1;
      if (n == 0 || (n >= 10 && n <= 39)) {
        d.code = n;
        d.before = k;
        break;
      }
    }
    c.drops.push_back(d);
    if (i + dropped >= f.size()) return c;  // the drop runs past the end
    // The dropped fields are not looked at, so an ENDSEC or a header among them has no effect.
    i += dropped;
  }
  // Only an ENDSEC stops the loop before the data ends; without one the output gets no trailer and
  // stays incomplete.
  if (i < f.size()) {
    c.complete = true;
    c.output += dxf_trailer();
  }
  return c;
}

// The notes the run writes for a pair's input, in their order.
std::string expected_notes(const std::string& bytes, const Conversion& c, int skip,
                           bool entities_only, const std::string& place) {
  std::string notes;
  const std::string head = "vexa: note: " + place;
  if (bytes.rfind("AutoCAD Binary DXF", 0) == 0)
    notes += head + "a binary DXF drawing; vexa reads DXF text\n";
  if (c.found && c.in_section && c.section != "ENTITIES" && !entities_only) {
    notes += head + "the first LINE or 3DFACE stands in the " + c.section +
             " section: the conversion holds entities of " +
             (c.section == "BLOCKS" ? "its blocks" : "that section") +
             ", not the drawing's own; --entities converts the drawing's own entities\n";
  }
  if (!c.complete) return notes;
  std::string drops;
  for (const std::string kind : {"LINE", "3DFACE"}) {
    long doubtful = 0, total = 0;
    int code = -1, fitting = 0;
    bool one_fitting = true;
    for (const HeaderDrop& d : c.drops) {
      if (d.kind != kind) continue;
      ++total;
      if (d.code < 0) continue;
      ++doubtful;
      // The skip count that stops just before the code: for a LINE with 4 fields before it this is
      // 6, since a LINE drops two fewer than the count.
      int fits = d.before + (kind == "LINE" ? 2 : 0);
      if (code < 0) {
        code = d.code;
        fitting = fits;
      } else if (fits != fitting) {
        // Where headers differ the smallest count is kept, as a larger one would reach the code in
        // some of them: 6 and 4 give 4.
        one_fitting = false;
        fitting = std::min(fitting, fits);
      }
    }
    if (doubtful == 0) continue;
    std::string words = code_words(kind, code);
    drops += std::string(drops.empty() ? "" : "; and ") + "group code " + std::to_string(code) +
             " (" + words + ") after " + std::to_string(doubtful) + " of " + std::to_string(total) +
             " " + kind + (total == 1 ? "" : "s") + "; " + std::to_string(fitting) +
             (one_fitting ? " would drop the fields before it"
                          : " would drop none of these codes in any of them");
  }
  if (!drops.empty())
    notes += head + "the skip count " + std::to_string(skip) + " drops " + drops + "\n";
  return notes;
}

}  // namespace vexa::test
