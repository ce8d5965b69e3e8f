// A whole rewrite_entities over arbitrary DXF bytes and skip counts.
//
// Input: byte 0 picks how the disk cuts the input into reads (low 4 bits)
// and whether runs are expanded (bit 4, see expand_runs); bytes 1 and 2 are
// skip_count (little-endian); the rest is the input DXF. The rewrite either
// completes or stops with "Input past end of file" or "Illegal function
// call" (a field too long); either way the input is unchanged, the output
// begins with the head, a complete output ends with the trailer, the output
// grows no faster than the input, and cutting the input into other reads
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channels/channels.h"
#include "conversion/rewrite.h"
#include "fuzz_check.h"
#include "fuzz_disk.h"
#include "support/dxf_text.h"

namespace vexa {
namespace {

const std::string kHead = test::dxf_head();
const std::string kTrailer = test::dxf_trailer();

// The output is kept apart, in storage reused from input to input.
struct Outcome {
  int64_t faces = -1;  // -1 when the rewrite stopped
  int error = 0;
  bool operator==(const Outcome&) const = default;
};

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Outcome rewrite(const std::string& input, uint32_t piece, int16_t skip_count, std::string& output) {
  test::FakePlatform& disk = fresh_disk();
  disk.behaviour("C:\\IN.DXF").read_limit = piece;
  disk.add_file("C:\\IN.DXF", input);
  Outcome out;
  try {
    out.faces = rewrite_entities("IN.DXF", "OUT.DXF", skip_count);
  } catch (const RunTimeError& e) {
    require_expected_error(e.code, {kIllegalFunctionCall, kInputPastEnd});
    out.error = e.code;
  }
  // The end of the run closes what the failure left open.
  try {
    close_all_channels();
  } catch (const RunTimeError&) {
    require(false, "closing failed on a disk that cannot fail");
  }
  require(disk.file("C:\\IN.DXF") == input, "the input was changed");
  output = disk.file("C:\\OUT.DXF");
  require(output.compare(0, kHead.size(), kHead) == 0, "the output does not begin with the head");
  if (out.faces >= 0) require(ends_with(output, kTrailer), "a complete output without its trailer");
  // Each field of n bytes and its end in the input give at most 2n + 4
  // bytes of output (a 4-byte LINE becomes 3DFACE and CR LF).
  require(output.size() <= 2 * input.size() + kHead.size() + kTrailer.size(),
          "the output outgrew the input");
  require(out.faces <= static_cast<int64_t>(input.size() / 4),
          "more headers than the input can hold");
  return out;
}

}  // namespace
}  // namespace vexa

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  if (size < 3) return 0;
  uint8_t mode = data[0];
  int16_t skip_count = static_cast<int16_t>(data[1] | data[2] << 8);
  // Their storage kept from input to input.
  static std::string input;
  static std::string cut_output;
  static std::string whole_output;
  file_of(mode, data + 3, size - 3, input);
  uint32_t piece = read_piece(mode);
  Outcome cut = rewrite(input, piece, skip_count, cut_output);
  // An input cut into full blocks is the one the others are held to.
  if (!same_reads_as_whole(piece, input.size())) {
    Outcome whole = rewrite(input, kWholeBlock, skip_count, whole_output);
    require(cut == whole && cut_output == whole_output,
            "the output depends on how the input is cut into reads");
  }
  end_input();
  return 0;
}
