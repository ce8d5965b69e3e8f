// The field reader over arbitrary bytes: read_field and read_int16_field
// until the end of the data or a run-time error.
//
// Input: byte 0 picks how the disk cuts the file into reads (low 4 bits),
// whether runs are expanded (bit 4, see expand_runs) and whether fields are
// whole lines, as in a drawing (bit 5), or end at commas, and whether an LF
// alone ends a line, as with --lf (bit 6); byte 1 picks, read
// by read, a text field (bit clear) or a number field (bit set); the rest is
// the file. The same file cut into full 512-byte blocks must give the same
// fields and the same error: block edges are invisible to the fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "fuzz_check.h"
#include "fuzz_disk.h"

namespace vexa {
namespace {

// The fields read, folded into a hash (a file of commas holds more fields
// than are worth keeping), their count, and the error that ended the reads.
struct Outcome {
  uint64_t hash = 14695981039346656037u;
  size_t fields = 0;
  int error = 0;
  bool operator==(const Outcome&) const = default;

  void add(uint64_t value) { hash = (hash ^ value) * 1099511628211u; }
  void add_text(std::string_view field) {
    add('$');
    add(field.size());
    add(std::hash<std::string_view>{}(field));
    ++fields;
  }
  void add_number(int16_t value) {
    add('#');
    add(static_cast<uint16_t>(value));
    ++fields;
  }
};

// Where the reader of a file stands in it: the bytes the disk gave (each
// read `piece` of them, the last one what was left) less those that wait in
// the channel's buffer.
size_t bytes_taken(const Channel& ch, size_t file_size, uint32_t piece) {
  size_t given = std::min(file_size, size_t{ch.place.buffers} * piece);
  return given - (ch.count - ch.position);
}

// The most bytes the field read from `start` on can hold: from its first
// byte that is no space up to the first CR that does not come right after
// an LF (a quoted text where commas separate: up to its closing quote), a
// 1Ah or the end of the file. Everything else that ends a field ends it
// sooner, and nothing adds bytes to it.
size_t longest_field(const std::string& content, size_t start, bool text, FieldRule rule) {
  size_t first = start;
  while (first < content.size() && content[first] == ' ') ++first;
  const bool quoted =
      text && rule.commas_separate && first < content.size() && content[first] == '"';
  size_t p = quoted ? first + 1 : first;
  for (; p < content.size() && content[p] != '\x1A'; ++p) {
    if (quoted ? content[p] == '"' : content[p] == '\r' && (p == first || content[p - 1] != '\n'))
      break;
  }
  return p - first;
}

Outcome read_all(const std::string& content, uint32_t piece, uint8_t kinds, FieldRule rule) {
  test::FakePlatform& disk = fresh_disk();
  disk.behaviour("C:\\IN.DXF").read_limit = piece;
  disk.add_file("C:\\IN.DXF", content);
  static Text field;  // its storage kept from input to input
  Outcome out;
  size_t start = 0;  // of the field being read
  bool text = false;
  try {
    open_channel("IN.DXF", 2, -1, ChannelMode::Input);
    set_field_rule(2, rule);
    const Channel& reader = *find_channel(2);  // in place while the channel is open
    for (size_t n = 0;; ++n) {
      if (at_end(2)) break;
      // Every read takes at least one byte, so the file ends after this many.
      require(n <= content.size(), "a read that takes no byte");
      start = bytes_taken(reader, content.size(), piece);
      text = !(kinds >> (n % 8) & 1);
      if (!text) {
        out.add_number(read_int16_field(2));
      } else {
        read_field(2, field);
        require(field.size() <= kMaxTextLength, "a field beyond the text limit");
        out.add_text(field);
      }
    }
  } catch (const RunTimeError& e) {
    out.error = e.code;
    if (kinds == 0) {
      require_expected_error(e.code, {kIllegalFunctionCall, kInputPastEnd});
    } else {
      require_expected_error(e.code,
                             {kIllegalFunctionCall, kOverflow, kTypeMismatch, kInputPastEnd});
    }
    if (e.code == kIllegalFunctionCall) {
      require(longest_field(content, start, text, rule) > kMaxTextLength,
              "a short field refused as too long");
    }
  }
  return out;
}

}  // namespace
}  // namespace vexa

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  if (size < 2) return 0;
  uint8_t mode = data[0];
  uint8_t kinds = data[1];
  static std::string content;  // its storage kept from input to input
  file_of(mode, data + 2, size - 2, content);
  FieldRule rule = with_lone_lf(mode & 0x20 ? kWholeLines : kCommaFields, (mode & 0x40) != 0);
  uint32_t piece = read_piece(mode);
  Outcome cut = read_all(content, piece, kinds, rule);
  // A file cut into full blocks is the one the others are held to.
  if (!same_reads_as_whole(piece, content.size())) {
    Outcome whole = read_all(content, kWholeBlock, kinds, rule);
    require(cut == whole, "the fields depend on how the file is cut into reads");
  }
  end_input();
  return 0;
}
