// Reads a DXF file with dxflib and prints how many 3DFACE and LINE entities
// it found, as "3DFACE n LINE m". Exits 1 when dxflib cannot read the file.
//
//   vexa_dxflib_count FILE
#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <cstdio>

namespace {

struct EntityCounter : DL_CreationAdapter {
  long faces = 0;
  long lines = 0;
  void add3dFace(const DL_3dFaceData&) override { ++faces; }
  void addLine(const DL_LineData&) override { ++lines; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexa_dxflib_count FILE\n");
    return 2;
  }
  EntityCounter counter;
  DL_Dxf dxf;
  if (!dxf.in(argv[1], &counter)) {
    std::fprintf(stderr, "dxflib cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("3DFACE %ld LINE %ld\n", counter.faces, counter.lines);
  return 0;
}
