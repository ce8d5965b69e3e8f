#include "conversion/rewrite.h"

#include <string_view>

#include "textio/print.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;  // compared as views, length first

constexpr int16_t kInputFile = 2;
constexpr int16_t kOutputFile = 3;
constexpr int kTrailerZeroLines = 25;

// One line of the output DXF: a print statement of its own.
void write_line(const Text& text, CallSite site = CallSite::here()) {
  select_print_channel(kOutputFile, site);
  print_text(text, PrintSep::EndLine, site);
}

void write_zero_line(CallSite site = CallSite::here()) {
  select_print_channel(kOutputFile, site);
  print_int16(0, PrintSep::EndLine, site);
}

bool is_header(const Text& field) { return field == "LINE"sv || field == "3DFACE"sv; }

}  // namespace

void rewrite_entities(const Text& in_name, const Text& out_name, const int16_t& skip_count,
                      int64_t& face_count) {
  Text line_text;
  Text skipped_text;

  // The input first: when it cannot be opened, no output file is made.
  open_channel(in_name, kInputFile, -1, ChannelMode::Input);
  open_channel(out_name, kOutputFile, -1, ChannelMode::Output);
  face_count = 0;

  for (const char* head : {"0", "SECTION", "2", "ENTITIES", "0"}) write_line(head);

  while (!at_end(kInputFile) && !is_header(line_text)) read_field(kInputFile, line_text);

  while (line_text != "ENDSEC"sv) {
    if (is_header(line_text)) {
      ++face_count;
      // skip_count is read afresh at every header; the subtraction is done
      // in full width so that -32768 and -32767 drop nothing.
      int32_t drop_count = line_text == "3DFACE"sv ? skip_count : int32_t{skip_count} - 2;
      write_line("3DFACE");
      for (int32_t i = 0; i < drop_count; ++i) read_field(kInputFile, skipped_text);
    } else {
      write_line(line_text);
    }
    read_field(kInputFile, line_text);
  }

  write_line("3DFACE");
  for (int i = 0; i < kTrailerZeroLines; ++i) write_zero_line();
  for (const char* tail : {"ENDSEC", "0", "EOF"}) write_line(tail);

  close_channel({kInputFile});
  close_channel({kOutputFile});
}

}  // namespace vexa
