// The text of DOS files and drawings, for the tests and the fuzz targets:
// the lines written out here, independently of the program's own writing,
// so that they can check it.
#pragma once

#include <string>
#include <vector>

namespace vexa::test {

// The lines of a DOS text file: each line and CR LF.
std::string dos_lines(const std::vector<std::string>& lines);
// A text of space-separated fields as DOS lines: "0 LINE" is "0\r\nLINE\r\n".
std::string lines_of(const std::string& fields);

// The lines every output begins with: SECTION, ENTITIES and the group code
// of the first entity.
std::string dxf_head();
// The lines every complete output ends with: the dummy 3DFACE, its 25 zero
// lines, ENDSEC, 0 and EOF.
std::string dxf_trailer();

// A DXF whose entities section holds the given number of LINE entities.
std::string dxf_with_lines(int lines);

}  // namespace vexa::test
