// Writes DXF drawings of a chosen size for the benchmark: a HEADER section,
// a TABLES section with a layer table, then an ENTITIES section of LINE and
// 3DFACE entities with layers, colours and coordinates of six decimals.
// Group codes are right-aligned in three columns and every line ends with
// CR LF, as drawing programs write them.
//
//   vexa_dxf_generator SIZE FILE            one drawing of about SIZE bytes
//   vexa_dxf_generator SIZE FOLDER COUNT    COUNT drawings FOLDER/i00001.dxf ...
//
// SIZE is a number of bytes with an optional suffix K or M (powers of 1024).
// The drawings are the same on every run: the random numbers are seeded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

const char* const kLayers[] = {"0", "WALL", "ROOF", "FLOOR", "WINDOW", "DOOR", "STAIR", "TERRAIN"};
constexpr int kLayerCount = sizeof kLayers / sizeof kLayers[0];

struct Writer {
  FILE* file;
  uint64_t written = 0;

  void line(const char* text) {
    size_t n = std::strlen(text);
    std::fwrite(text, 1, n, file);
    std::fwrite("\r\n", 1, 2, file);
    written += n + 2;
  }

  // A group code, right-aligned in three columns, and its value.
  void pair(int code, const char* value) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", code);
    line(text);
    line(value);
  }

  // An integer value, right-aligned in six columns as colours and flags are.
  void pair(int code, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%6d", value);
    pair(code, text);
  }

  void coordinate(int code, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    pair(code, text);
  }
};

void write_header(Writer& w) {
  w.pair(0, "SECTION");
  w.pair(2, "HEADER");
  w.pair(9, "$ACADVER");
  w.pair(1, "AC1009");
  w.pair(9, "$INSBASE");
  w.coordinate(10, 0.0);
  w.coordinate(20, 0.0);
  w.coordinate(30, 0.0);
  w.pair(9, "$EXTMIN");
  w.coordinate(10, -10000.0);
  w.coordinate(20, -10000.0);
  w.coordinate(30, 0.0);
  w.pair(9, "$EXTMAX");
  w.coordinate(10, 10000.0);
  w.coordinate(20, 10000.0);
  w.coordinate(30, 500.0);
  w.pair(9, "$LUNITS");
  w.pair(70, 2);
  w.pair(9, "$LUPREC");
  w.pair(70, 6);
  w.pair(0, "ENDSEC");
}

void write_tables(Writer& w) {
  w.pair(0, "SECTION");
  w.pair(2, "TABLES");
  w.pair(0, "TABLE");
  w.pair(2, "LTYPE");
  w.pair(70, 1);
  w.pair(0, "LTYPE");
  w.pair(2, "CONTINUOUS");
  w.pair(70, 64);
  w.pair(3, "Solid line");
  w.pair(72, 65);
  w.pair(73, 0);
  w.coordinate(40, 0.0);
  w.pair(0, "ENDTAB");
  w.pair(0, "TABLE");
  w.pair(2, "LAYER");
  w.pair(70, kLayerCount);
  for (int i = 0; i < kLayerCount; ++i) {
    w.pair(0, "LAYER");
    w.pair(2, kLayers[i]);
    w.pair(70, 0);
    w.pair(62, i + 1);
    w.pair(6, "CONTINUOUS");
  }
  w.pair(0, "ENDTAB");
  w.pair(0, "ENDSEC");
}

struct Shapes {
  std::mt19937_64 random;
  std::uniform_real_distribution<double> plan{-10000.0, 10000.0};
  std::uniform_real_distribution<double> height{0.0, 500.0};
  std::uniform_real_distribution<double> step{-50.0, 50.0};
  std::uniform_int_distribution<int> layer{0, kLayerCount - 1};
  std::uniform_int_distribution<int> colour{1, 255};
  std::uniform_int_distribution<int> kind{0, 2};

  explicit Shapes(uint64_t seed) : random(seed) {}
};

void write_line_entity(Writer& w, Shapes& s) {
  double x = s.plan(s.random), y = s.plan(s.random), z = s.height(s.random);
  w.pair(0, "LINE");
  w.pair(8, kLayers[s.layer(s.random)]);
  w.pair(62, s.colour(s.random));
  w.coordinate(10, x);
  w.coordinate(20, y);
  w.coordinate(30, z);
  w.coordinate(11, x + s.step(s.random));
  w.coordinate(21, y + s.step(s.random));
  w.coordinate(31, z);
}

void write_face_entity(Writer& w, Shapes& s) {
  double x = s.plan(s.random), y = s.plan(s.random), z = s.height(s.random);
  double dx = s.step(s.random), dy = s.step(s.random);
  w.pair(0, "3DFACE");
  w.pair(8, kLayers[s.layer(s.random)]);
  w.pair(62, s.colour(s.random));
  const double corners[4][2] = {{0, 0}, {dx, 0}, {dx, dy}, {0, dy}};
  for (int i = 0; i < 4; ++i) {
    w.coordinate(10 + i, x + corners[i][0]);
    w.coordinate(20 + i, y + corners[i][1]);
    w.coordinate(30 + i, z);
  }
}

void write_drawing(const std::string& path, uint64_t size, uint64_t seed) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  static char buffer[1 << 16];
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  Writer w{file};
  Shapes shapes(seed);
  write_header(w);
  write_tables(w);
  w.pair(0, "SECTION");
  w.pair(2, "ENTITIES");
  // The closing lines take 30 bytes; entities fill the rest.
  while (w.written + 30 < size) {
    if (shapes.kind(shapes.random) == 0) {
      write_line_entity(w, shapes);
    } else {
      write_face_entity(w, shapes);
    }
  }
  w.pair(0, "ENDSEC");
  w.pair(0, "EOF");
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

bool parse_size(const char* text, uint64_t& size) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text) return false;
  if (*end == 'K' || *end == 'k') {
    value *= 1024;
    ++end;
  } else if (*end == 'M' || *end == 'm') {
    value *= 1024 * 1024;
    ++end;
  }
  size = value;
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 0;
  if ((argc != 3 && argc != 4) || !parse_size(argv[1], size)) {
    std::fprintf(stderr, "usage: %s SIZE FILE\n       %s SIZE FOLDER COUNT\n", argv[0], argv[0]);
    return 2;
  }
  if (argc == 3) {
    write_drawing(argv[2], size, 1);
    return 0;
  }
  long count = std::strtol(argv[3], nullptr, 10);
  for (long i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/i%05ld.dxf", i);
    write_drawing(std::string(argv[2]) + name, size, static_cast<uint64_t>(i));
  }
  return 0;
}
