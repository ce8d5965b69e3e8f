#include "conversion/rewrite.h"

#include <string_view>

#include "supervision/run_state.h"
#include "textio/line_copy.h"
#include "textio/print.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;  // compared as views, length first

constexpr int16_t kInputFile = 2;
constexpr int16_t kOutputFile = 3;
constexpr int kTrailerZeroLines = 25;
constexpr StopFields kHeaderOrEnd{"LINE"sv, "3DFACE"sv, "ENDSEC"sv};

// One line of the output DXF: a print statement of its own.
void write_line(std::string_view text, CallSite site = CallSite::here()) {
  print_line(kOutputFile, text, site);
}

void write_zero_line(CallSite site = CallSite::here()) {
  select_print_channel(kOutputFile, site);
  print_int16(0, PrintSep::EndLine, site);
}

inline bool is_header(std::string_view field) { return field == "LINE"sv || field == "3DFACE"sv; }

}  // namespace

void rewrite_entities(const Text& in_name, const Text& out_name, const int16_t& skip_count,
                      int64_t& face_count) {
  Text first_text;

  // The input first: when it cannot be opened, no output file is made.
  open_channel(in_name, kInputFile, -1, ChannelMode::Input);
  // A drawing's field is its whole line: its values keep their commas and
  // quotes.
  set_field_rule(kInputFile, with_lone_lf(kWholeLines, run_state.lone_lf_ends_line));
  open_channel(out_name, kOutputFile, -1, ChannelMode::Output);
  face_count = 0;

  for (const char* head : {"0", "SECTION", "2", "ENTITIES", "0"}) write_line(head);

  // The field is kept as a text here: at_end may refill the channel buffer.
  while (!at_end(kInputFile) && !is_header(first_text)) read_field(kInputFile, first_text);

  // From here on nothing but the next read touches the input channel, so the
  // field can stay where the reader found it.
  std::string_view line_text = first_text;

  while (line_text != "ENDSEC"sv) {
    if (is_header(line_text)) {
      ++face_count;
      // skip_count is read afresh at every header; the subtraction is done
      // in full width so that -32768 and -32767 drop nothing.
      int32_t drop_count = line_text == "3DFACE"sv ? skip_count : int32_t{skip_count} - 2;
      write_line("3DFACE");
      for (int32_t i = 0; i < drop_count; ++i) read_field_view(kInputFile);
      line_text = read_field_view(kInputFile);
    } else {
      // This field and the ones after it, up to the next header or ENDSEC,
      // are copied as they are, a line each.
      line_text = copy_fields_as_lines(kInputFile, kOutputFile, line_text, kHeaderOrEnd);
    }
  }

  write_line("3DFACE");
  for (int i = 0; i < kTrailerZeroLines; ++i) write_zero_line();
  for (const char* tail : {"ENDSEC", "0", "EOF"}) write_line(tail);

  close_channel({kInputFile});
  close_channel({kOutputFile});
}

}  // namespace vexa
