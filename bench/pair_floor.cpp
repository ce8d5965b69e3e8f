// The floor of a batch of small drawings: for each pair it opens the input,
// opens (creates) the output, reads the input, writes the same bytes to the
// output and closes both, with nothing else. No program that converts a pair
// can cost less than this; the benchmark sets vexa's cost per pair beside it.
//
//   vexa_pair_floor FOLDER COUNT
//
// The pairs are the generator's: FOLDER/i00001.dxf ... to FOLDER/o00001.dxf
// ..., by names relative to FOLDER as vexa is given them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

char buffer[1 << 16];

// Exits with a message naming the file that failed: a floor that skipped a
// pair would be no floor.
[[noreturn]] void fail(const char* what, const char* name) {
  std::perror(name);
  std::fprintf(stderr, "vexa_pair_floor: cannot %s %s\n", what, name);
  std::exit(1);
}

void copy_pair(const char* in_name, const char* out_name) {
  int in = open(in_name, O_RDONLY);
  if (in < 0) fail("open", in_name);
  int out = open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) fail("create", out_name);
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0) fail("read", in_name);
    if (got == 0) break;
    if (write(out, buffer, static_cast<size_t>(got)) != got) fail("write", out_name);
  }
  if (close(in) != 0) fail("close", in_name);
  if (close(out) != 0) fail("close", out_name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  if (chdir(argv[1]) != 0) fail("enter", argv[1]);
  long count = std::strtol(argv[2], nullptr, 10);
  for (long i = 1; i <= count; ++i) {
    char in_name[32], out_name[32];
    std::snprintf(in_name, sizeof in_name, "i%05ld.dxf", i);
    std::snprintf(out_name, sizeof out_name, "o%05ld.dxf", i);
    copy_pair(in_name, out_name);
  }
  return 0;
}
