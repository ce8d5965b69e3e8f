#include "conversion/rewrite.h"

#include <string_view>

#include "channels/line_copy.h"
#include "channels/print.h"
#include "conversion/drop_watch.h"
#include "conversion/entities_seek.h"
#include "supervision/explain.h"
#include "supervision/run_state.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;  // compared as views, length first

constexpr int16_t kInputFile = 2;
constexpr int16_t kOutputFile = 3;
constexpr int kTrailerZeroLines = 25;
constexpr StopFields kHeaderOrEnd{"LINE"sv, "3DFACE"sv, "ENDSEC"sv};
constexpr std::string_view kFaceHeader = "3DFACE"sv;

// One line of the output DXF: a print statement of its own.
void write_line(std::string_view text, CallSite site = CallSite::here()) {
  print_line(kOutputFile, text, site);
}

void write_zero_line(CallSite site = CallSite::here()) {
  select_print_channel(kOutputFile, site);
  print_int16(0, PrintSep::EndLine, site);
}

inline bool is_header(std::string_view field) { return field == "LINE"sv || field == "3DFACE"sv; }

// The input first: when it cannot be opened, no output file is made. A
// drawing's field is its whole line: its values keep their commas and quotes.
void open_drawings(const Text& in_name, const Text& out_name) {
  explain_step(RunStep::OpenInput);
  open_channel(in_name, kInputFile, -1, ChannelMode::Input);
  set_field_rule(kInputFile, with_lone_lf(kWholeLines, run_state.lone_lf_ends_line));
  explain_step(RunStep::OpenOutput);
  open_channel(out_name, kOutputFile, -1, ChannelMode::Output);
  explain_step(RunStep::Convert);
}

void write_head() {
  for (const char* head : {"0", "SECTION", "2", "ENTITIES", "0"}) write_line(head);
}

// Passes over the fields before the first header (with --entities, the
// headers outside ENTITIES too). The field is kept as a text: at_end may
// refill the channel buffer.
void seek_first_header(Text& field, CallSite site = CallSite::here()) {
  explain_first_header(seek_first_header(kInputFile, field, run_state.entities_only, site));
}

// This field and the ones after it, up to the next header or ENDSEC, are
// copied as they are, a line each; returns the header or ENDSEC. Headers
// whose fields wait whole in the input the copy converts itself, as the
// loop below does.
std::string_view copy_to_header(std::string_view field, const Replacements* headers) {
  return copy_fields_as_lines(kInputFile, kOutputFile, field, kHeaderOrEnd, headers);
}

// Reads the fields after a header, and nothing is made of them but what the
// watch sees in them.
void drop_fields(int32_t count, DropWatch& watch) {
  for (int32_t i = 0; i < count; ++i) watch_dropped(watch, i, read_field_view(kInputFile));
}

// A dummy 3DFACE closes the section, and the file ends.
void write_trailer() {
  write_line(kFaceHeader);
  for (int i = 0; i < kTrailerZeroLines; ++i) write_zero_line();
  for (const char* tail : {"ENDSEC", "0", "EOF"}) write_line(tail);
}

void close_drawings() {
  explain_step(RunStep::CloseInput);
  close_channel({kInputFile});
  explain_step(RunStep::CloseOutput);
  close_channel({kOutputFile});
}

}  // namespace

int64_t rewrite_entities(const Text& in_name, const Text& out_name, const int16_t& skip_count,
                         int64_t* faces_so_far) {
  Text first_header;
  int64_t own_count = 0;
  int64_t& face_count = faces_so_far != nullptr ? *faces_so_far : own_count;
  face_count = 0;

  open_drawings(in_name, out_name);
  write_head();
  seek_first_header(first_header);
  // From here on nothing but the next read touches the input channel, so the
  // field can stay where the reader found it.
  std::string_view field = first_header;

  // A header becomes a 3DFACE header, and the fields after it are dropped.
  // The subtraction is done in full width so that -32768 and -32767 drop
  // nothing; nothing changes skip_count while a drawing is converted.
  const int32_t dropped_after_line = int32_t{skip_count} - 2;
  const int32_t dropped_after_face = skip_count;
  const Replacements headers{
      {{"LINE"sv, kFaceHeader, dropped_after_line}, {"3DFACE"sv, kFaceHeader, dropped_after_face}},
      2,
      CallSite::here(),  // the header's line below
      &face_count};
  // The copy converts the headers of a kind only once the watch has seen
  // enough of them in the steps below.
  DropWatch watch;
  start_watch(watch, skip_count, headers);
  while (field != "ENDSEC"sv) {
    if (is_header(field)) {
      ++face_count;
      write_line(kFaceHeader, headers.line_site);
      const bool face = field == "3DFACE"sv;
      watch_header(watch, field);
      drop_fields(face ? dropped_after_face : dropped_after_line, watch);
      field = read_field_view(kInputFile);
    } else {
      field = copy_to_header(field, copy_replacements(watch));
    }
  }
  explain_drops(watch_findings(watch, face_count));

  write_trailer();
  close_drawings();
  return face_count;
}

}  // namespace vexa
