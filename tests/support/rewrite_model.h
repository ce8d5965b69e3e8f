// A model of the rewrite of one drawing, written from its rules and apart
// from the program's code: the fields of a drawing, the conversion they
// make, and the notes the run writes for it.
#pragma once

#include <string>
#include <vector>

namespace vexa::test {

// The fields of a drawing: its lines, ended by CR (with the LF after it),
// with --lf by LF too (with the CR after it); the data ends at 1Ah; NUL is
// dropped, and so is an LF that ends nothing; blanks at a field's start and
// spaces at its end are not part of it.
std::vector<std::string> drawing_fields(std::string bytes, bool lf);

// A header converted: its kind, and the first group code a note names
// among the fields it drops.
struct HeaderDrop {
  std::string kind;
  int code = -1;   // the first coordinate's or entity end's code it dropped
  int before = 0;  // fields before it
};

struct Conversion {
  bool found = false;
  bool in_section = false;
  std::string section;
  long faces = 0;
  bool complete = false;
  std::string output;
  std::vector<HeaderDrop> drops;
};

// What the rewrite makes of a drawing's fields with the skip count `skip`:
// the seek, the output, and what each header drops.
Conversion model_rewrite(const std::vector<std::string>& f, int skip, bool entities_only);

// The notes the run writes for a pair's input, in their order, each line
// after `place` (such as "jobs.txt:2: in.dxf: "). Every header counts: the
// run's own sample of 64 headers of a kind agrees where a kind's first
// doubtful header is among them.
std::string expected_notes(const std::string& bytes, const Conversion& c, int skip,
                           bool entities_only, const std::string& place);

}  // namespace vexa::test
