#include "conversion/batch.h"

#include <cstdint>

#include "channels/host_channels.h"
#include "channels/print.h"
#include "console/console_input.h"
#include "conversion/rewrite.h"
#include "supervision/explain.h"
#include "supervision/line_end_notes.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"

namespace vexa {
namespace {

constexpr int16_t kBatchFile = 1;

// The program-wide values. The counters are 64-bit so that counts past
// 32767 are reported as they are.
struct BatchState {
  Text batch_name;
  int16_t skip_count = 0;
  Text entry_text;
  Text in_name;
  Text out_name;
  int64_t face_count = 0;
  int64_t files_converted = 0;
  int64_t faces_total = 0;
};

void screen_line(const Text& text, CallSite site = CallSite::here()) {
  print_text(text, PrintSep::EndLine, site);
}

// A name given on the command line is shown as the answer it stands for.
Text ask_batch_name() {
  std::vector<InputValue> values;
  if (run_state.batch_answer_given) {
    console_input_given("", 0, run_state.batch_answer, {InputItemType::TextItem}, values);
  } else {
    console_input("", 0, {InputItemType::TextItem}, values);
  }
  return values[0].text;
}

void print_report_line(const BatchState& s) {
  print_text("converted ", PrintSep::Semicolon);
  print_text(s.in_name, PrintSep::Semicolon);
  print_text(" to ", PrintSep::Semicolon);
  print_text(s.out_name, PrintSep::Semicolon);
  print_text("... ", PrintSep::Semicolon);
  print_count(s.face_count, PrintSep::Semicolon);
  print_text(" polygons found.", PrintSep::EndLine);
}

void print_summary(const BatchState& s) {
  screen_line("");
  screen_line("all done!");
  print_count(s.files_converted, PrintSep::Semicolon);
  print_text(" objects converted, with ", PrintSep::Semicolon);
  print_count(s.faces_total, PrintSep::Semicolon);
  print_text(" polygons total.", PrintSep::EndLine);
  if (s.files_converted != 0) {
    // Divided in double precision, then stored as the nearest single.
    float average = static_cast<float>(static_cast<double>(s.faces_total) /
                                       static_cast<double>(s.files_converted));
    print_text("average of ", PrintSep::Semicolon);
    print_single(average, PrintSep::Semicolon);
    print_text("polygons per object", PrintSep::EndLine);
  }
}

}  // namespace

void run_batch() {
  BatchState s;
  set_host_names(run_state.host_names);

  screen_line("vexa dxf cleaner version 1.3");
  screen_line("");
  screen_line("input name of batchfile");
  s.batch_name = ask_batch_name();
  s.faces_total = 0;
  s.files_converted = 0;

  explain_batch(s.batch_name);
  open_channel(s.batch_name, kBatchFile, -1, ChannelMode::Input);
  explain_batch_opened();
  if (run_state.lone_lf_ends_line) set_field_rule(kBatchFile, with_lone_lf(kCommaFields, true));
  explain_reading(BatchField::SkipCount);
  s.skip_count = read_int16_field(kBatchFile);
  explain_skip_count();
  // A skip count that ran over LF line ends into names has taken the file
  // list with it; over line ends alone, the batch is empty.
  bool list_swallowed = number_ran_over_lone_lf(kBatchFile);

  while (!at_end(kBatchFile)) {
    s.entry_text.clear();
    while (s.entry_text.empty() && !at_end(kBatchFile)) {
      explain_reading(BatchField::InputName);
      read_field(kBatchFile, s.entry_text);
    }
    if (at_end(kBatchFile)) {
      screen_line("error: no file list!");
      end_program(kExitFailure);
    }
    s.in_name = s.entry_text;
    explain_reading(BatchField::OutputName);
    read_field(kBatchFile, s.out_name);

    explain_pair(s.in_name, s.out_name);
    s.face_count = rewrite_entities(s.in_name, s.out_name, s.skip_count);
    s.files_converted += 1;
    s.faces_total += s.face_count;

    screen_line("");
    print_report_line(s);
    explain_pair_done();
  }

  close_channel({kBatchFile});
  print_summary(s);
  if (list_swallowed && s.files_converted == 0) {
    // Nothing converted is no success: the names were never read as names.
    write_lf_file_note(s.batch_name);
    end_program(kExitFailure);
  }
  end_program();
}

}  // namespace vexa
