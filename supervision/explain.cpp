/*
 * Turns the progress of a run into lines on standard error. The hooks record in one shared `state`
 * the step, the batch line of each name, the pair under way and what its drawing held, while notes
 * on a pair wait in a queue. On a run-time error the step, the refused channel and the last host
 * failure decide which file is named, and the queued notes follow the error line. Order matters:
 * explain_reading has to run for both names before explain_pair, which copies their lines, and
 * explain_end acts on what explain_failure marked.
 */
#include "supervision/explain.h"

#include <new>
#include <string_view>
#include <vector>

#include "channels/channel_facts.h"
#include "errors/failure.h"
#include "platform/host_errors.h"
#include "platform/platform.h"
#include "supervision/first_bytes.h"
#include "supervision/outputs_met.h"
#include "supervision/run_state.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;

// The channel numbers asked about below; a refused channel is compared with them to tell input
// from output, so they must agree with the numbers the files are opened on.
constexpr int16_t kBatchFile = 1;
constexpr int16_t kInputFile = 2;
constexpr int16_t kOutputFile = 3;

// Where the run is, and what it has to say about the pair under way.
struct ExplainState {
  RunStep step = RunStep::Answer;
  Text batch_name;
  BatchField field = BatchField::SkipCount;
  uint64_t line = 0;  // of the batch file's field being read
  uint64_t input_line = 0;
  uint64_t output_line = 0;

  bool in_pair = false;
  Text in_name;
  Text out_name;
  uint64_t in_line = 0;
  uint64_t out_line = 0;
  // False until the seek reports, so that a failure before then is not explained from an empty
  // `first`.
  bool seek_done = false;
  FirstHeader first;
  std::vector<std::string> pair_notes;  // written after the pair's report line
  // The outputs of the pairs so far: the line of the batch file that named
  // each last.
  OutputsMet outputs;

  bool output_is_file = false;     // the pair's output is a disk file, open
  bool output_incomplete = false;  // a failure met the pair with its output open
};

ExplainState state;

void write_error_line(const std::string& line) {
  platform().error_write(reinterpret_cast<const uint8_t*>(line.data()),
                         static_cast<uint32_t>(line.size()));
}

std::string number(uint64_t value) { return std::to_string(value); }

// A DOS path with one separator throughout: two that differ only in which
// separator stands between their components name one file.
Text one_separator(Text path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string batch_line_place(uint64_t line) {
  std::string place = shown_name(state.batch_name);
  if (line > 0) place += ":" + number(line);
  return place + ": ";
}

// The queue is emptied once written, so notes that went out with an error line are not repeated by
// a later call.
void write_pair_notes() {
  for (const std::string& note : state.pair_notes) write_error_line(note);
  state.pair_notes.clear();
}

// A note on the pair's input: "vexa: note: BATCH:LINE: NAME: text".
void note_on_input(const std::string& text) {
  state.pair_notes.push_back("vexa: note: " + batch_place(state.in_name) +
                             shown_name(state.in_name) + ": " + text + "\n");
}

// --- the words ----------------------------------------------------------------

std::string code_words(const char* kind, int code) {
  const bool face = std::string_view(kind) == "3DFACE"sv;
  if (code == 0) return "the entity's end";
  const int axis = code / 10;  // 1 X, 2 Y, 3 Z
  const int point = code % 10;
  const char* axis_name = axis == 1 ? "X" : axis == 2 ? "Y" : "Z";
  // Tested before the point digit, since 39 on a LINE would otherwise end as "a coordinate" (point
  // 9).
  if (!face && code == 39) return "the thickness";
  if (face && point <= 3) return std::string("a corner's ") + axis_name;
  if (!face && point == 0) return std::string("the start point's ") + axis_name;
  if (!face && point == 1) return std::string("the end point's ") + axis_name;
  return "a coordinate";
}

// For LINE with code 10, doubtful 2, total 5 and fitting 4 the text is "group code 10 (the start
// point's X) after 2 of 5 LINEs; 4 would drop the fields before it".
std::string drops_words(const DoubtfulDrops& d) {
  // With the total unknown (-1) the number looked at decides between singular and plural.
  const int64_t of = d.total >= 0 ? d.total : d.looked_at;
  std::string kinds = std::string(d.kind) + (of == 1 ? "" : "s");
  std::string text = "group code " + number(static_cast<uint64_t>(d.code)) + " (" +
                     code_words(d.kind, d.code) + ") after " +
                     number(static_cast<uint64_t>(d.doubtful)) + " of ";
  if (d.total >= 0) {
    text += number(static_cast<uint64_t>(d.total)) + " " + kinds;
  } else {
    text += "the " + number(static_cast<uint64_t>(d.looked_at)) + " " + kinds + " looked at";
  }
  text += "; " + std::to_string(d.fitting) +
          (d.one_fitting ? " would drop the fields before it"
                         : " would drop none of these codes in any of them");
  return text;
}

}  // namespace

// Matches by name, not by role: where input and output have the same name, the input's line is
// given. In the direct form in_pair is false, so nothing matches.
std::string batch_place(const Text& name) {
  if (state.in_pair && name == state.in_name) return batch_line_place(state.in_line);
  if (state.in_pair && name == state.out_name) return batch_line_place(state.out_line);
  return "";
}

void reset_explain_state() { state = ExplainState{}; }

// --- the hooks of the batch ---------------------------------------------------

void explain_batch(const Text& batch_name) {
  state.batch_name = batch_name;
  state.step = RunStep::OpenBatch;
}

void explain_batch_opened() {
  state.step = RunStep::ReadBatch;
  count_lines(kBatchFile);
}

void explain_reading(BatchField field) {
  state.step = RunStep::ReadBatch;
  state.field = field;
  // Taken before the read, which moves the position on; a failure is then placed where the field's
  // read began.
  state.line = line_of_next_byte(kBatchFile);
  if (field == BatchField::InputName) state.input_line = state.line;
  if (field == BatchField::OutputName) state.output_line = state.line;
  // A refusal left over from earlier work would otherwise be taken as the cause of a failure in
  // this read.
  forget_host_failure();
  forget_refused_channel();
}

// Each check that fits ends the function, so at most one note is written. It goes out at once: in
// the queue it would be lost, as the OpenInput step clears that.
void explain_skip_count() {
  // Where the first buffer is gone (a device gives a byte at a time),
  // nothing is said.
  std::string_view start = data_start(kBatchFile);
  if (start.empty()) return;
  const std::string place = "vexa: note: " + batch_line_place(1);
  if (start.starts_with(kBinaryDxfStart)) {
    write_error_line(place +
                     "it is a binary DXF drawing, not a batch file; a batch file holds the skip "
                     "count, then pairs of names: a drawing to read and a file to write\n");
    return;
  }
  // The lines come without blanks at their ends, so an indented 0 before SECTION matches too.
  std::vector<std::string_view> lines = first_lines(start, 2);
  if (lines.size() == 2 && lines[0] == "0" && lines[1] == "SECTION") {
    write_error_line(place +
                     "it begins with 0 and SECTION, as a DXF drawing does; a batch file holds the "
                     "skip count, then pairs of names: a drawing to read and a file to write\n");
    return;
  }
  // A file that begins "A.DXF,B.DXF" gives the field "A.DXF", which is no number; one that begins
  // with a comma gives an empty field.
  std::string_view field = first_field(start);
  if (field.empty()) {
    write_error_line(place + "the first field is empty; it was read as the skip count 0\n");
  } else if (!starts_a_number(field)) {
    write_error_line(place + "the first field, " + shown_name(Text(field)) +
                     ", is not a number; it was read as the skip count 0\n");
  }
}

void explain_pair(const Text& in_name, const Text& out_name) {
  state.in_pair = true;
  state.in_name = in_name;
  state.out_name = out_name;
  state.in_line = state.input_line;
  state.out_line = state.output_line;
}

void explain_pair_done() {
  write_pair_notes();
  // From here batch_place finds no name and explain_end stays silent, until the next explain_pair.
  state.in_pair = false;
  state.step = RunStep::ReadBatch;
}

// --- the hooks of the rewrite ---------------------------------------------------

void explain_step(RunStep step) {
  forget_host_failure();
  forget_refused_channel();
  state.step = step;
  // A new drawing begins: without this reset, notes and seek results of the previous one would be
  // told of it.
  if (step == RunStep::OpenInput) {
    state.pair_notes.clear();
    state.seek_done = false;
    state.first = FirstHeader{};
    state.output_is_file = false;
  }
  // Asked while the output is open and kept, because explain_end needs the answer after the close.
  if (step == RunStep::Convert) state.output_is_file = is_disk_file(kOutputFile);
  if (step != RunStep::Convert || !state.in_pair) return;
  // The output is open: one that an earlier pair's output reached by its
  // 8.3 form is made anew by this one.
  std::string_view path = channel_path(kOutputFile);
  if (path.empty()) return;
  bool added = false;
  OutputLine& earlier = find_output(state.outputs, path_digest(path), added);
  const uint64_t earlier_line = earlier.line;
  earlier.line = state.out_line;
  if (added) return;
  // Leaves out the three characters of drive and root: C:\OUT\A.DXF is shown as OUT\A.DXF.
  Text short_form = one_separator(Text(path.size() > 3 ? path.substr(3) : path));
  state.pair_notes.push_back("vexa: note: " + batch_line_place(state.out_line) +
                             shown_name(state.out_name) + ": the same file (" +
                             shown_name(short_form) + " in the 8.3 form) as the output on line " +
                             number(earlier_line) + "; the later output replaces the earlier\n");
}

void explain_first_header(const FirstHeader& header) {
  state.seek_done = true;
  state.first = header;
  if (header.binary) note_on_input("a binary DXF drawing; vexa reads DXF text");
  // A header outside any section gives no note, since in_section is false then.
  bool elsewhere = header.found && header.in_section && header.section != "ENTITIES";
  if (!elsewhere || run_state.entities_only) return;
  const bool blocks = header.named && header.section == "BLOCKS";
  std::string section =
      header.named ? "the " + shown_name(header.section) + " section" : "a section without a name";
  note_on_input("the first LINE or 3DFACE stands in " + section + ": the conversion holds " +
                (blocks ? "entities of its blocks" : "entities of that section") +
                ", not the drawing's own; --entities converts the drawing's own entities");
}

// Findings on both kinds share one note, joined by "; and ".
void explain_drops(const DropFindings& findings) {
  if (findings.count == 0) return;
  std::string text = "the skip count " + std::to_string(findings.skip_count) + " drops ";
  for (int k = 0; k < findings.count; ++k) {
    if (k > 0) text += "; and ";
    text += drops_words(findings.kinds[k]);
  }
  note_on_input(text);
}

// --- the hooks of the direct form -------------------------------------------------

void explain_drawing(const Text& drawing) {
  state.in_pair = false;
  state.in_name = drawing;
  state.out_name.clear();
  state.pair_notes.clear();
}

void explain_drawing_done() { write_pair_notes(); }

// --- the hooks of the end ---------------------------------------------------------

namespace {

// First picks the file the failure concerns, then gathers in `f` what the cause's wording depends
// on, and writes the error line ahead of the pair's notes.
void write_failure_lines(uint16_t error_key) {
  const HostFailure host = last_host_failure();
  Failure f;
  f.code = static_cast<uint8_t>(error_key);
  f.host_error = host.error_number;
  enum class Target { Answer, Batch, Input, Output } target = Target::Batch;
  switch (state.step) {
    case RunStep::Answer: target = Target::Answer; break;
    case RunStep::OpenBatch:
    case RunStep::ReadBatch: target = Target::Batch; break;
    case RunStep::OpenInput: target = Target::Input; break;
    case RunStep::OpenOutput: target = Target::Output; break;
    case RunStep::Convert:
    case RunStep::CloseInput:
    case RunStep::CloseOutput: {
      // The file whose operation failed: the one the system refused, else
      // by what the failure is.
      const int16_t refused = refused_channel();
      const bool reads =
          f.code == kInputPastEnd || f.code == kIllegalFunctionCall || f.code == kOutOfStringSpace;
      // The order decides: a full disk means the output even if the input was the channel refused,
      // and a refused output outweighs the codes that point to reading.
      if (refused == kOutputFile || f.code == kDiskFull) {
        target = Target::Output;
      } else if (refused == kInputFile || reads) {
        target = Target::Input;
      } else if (host.error_number != 0) {
        // No channel was refused, but the host reported an error: the direction of its operation
        // tells the file.
        target = host.writing ? Target::Output : Target::Input;
      } else {
        target = state.step == RunStep::CloseOutput ? Target::Output : Target::Input;
      }
      // A failed read during the conversion cuts the output short as well; a failure in closing
      // the input alone does not mark it.
      if (target == Target::Output || state.step == RunStep::Convert)
        state.output_incomplete = true;
      break;
    }
  }
  std::string where;
  switch (target) {
    case Target::Answer:
      f.reading = Reading::Answer;
      f.name = "standard input";
      break;
    case Target::Batch:
      f.name = state.batch_name;
      if (state.step == RunStep::ReadBatch) {
        where = batch_line_place(state.line);
        f.reading = state.field == BatchField::SkipCount ? Reading::SkipCount : Reading::BatchName;
        // Only the skip count's wording gets the field's text; it is empty when the first bytes
        // are no longer held.
        if (f.reading == Reading::SkipCount) f.field = Text(first_field(data_start(kBatchFile)));
      }
      break;
    case Target::Input:
      f.name = state.in_name;
      where = batch_line_place(state.in_line);
      // Before the seek has reported, the reading keeps its default, as nothing is known of the
      // drawing's headers.
      if (state.seek_done) {
        f.reading = state.first.found         ? Reading::BeforeEndsec
                    : run_state.entities_only ? Reading::NoEntities
                                              : Reading::NoHeader;
      }
      break;
    case Target::Output:
      f.name = state.out_name;
      f.writing = true;
      where = batch_line_place(state.out_line);
      break;
  }
  // Both sides are brought to one separator, so D/A and D\A compare equal. An empty path is passed
  // over, or it would match a channel that has none. The input is compared last and so wins if
  // both match.
  if (f.code == kFileAlreadyOpen && target == Target::Output) {
    Text path = one_separator(dos_path_of(f.name));
    if (!path.empty() && path == one_separator(Text(channel_path(kBatchFile))))
      f.open_as = OpenAs::BatchFile;
    if (!path.empty() && path == one_separator(Text(channel_path(kInputFile))))
      f.open_as = OpenAs::PairInput;
  }
  std::string line = "vexa: error: " + where;
  // The answer's name is a fixed text, so the last choice here can only mean the batch file.
  if (f.name.empty()) {
    const char* which = target == Target::Output  ? "the output's name is empty"
                        : target == Target::Input ? "the input's name is empty"
                                                  : "the batch file's name is empty";
    line += which;
  } else {
    line += shown_name(f.name) + ": " + cause_in_words(f);
  }
  write_error_line(line + "\n");
  write_pair_notes();
}

}  // namespace

// The lines are made in memory the run may be out of: where it is, the
// report on the screen stands alone, and the run ends as it would.
void explain_failure(uint16_t error_key) {
  // The high byte of the key is its class; only class 0 fits the single-byte code used above.
  if ((error_key >> 8) != 0) return;  // not a run-time error
  try {
    write_failure_lines(error_key);
  } catch (const std::bad_alloc&) {
    // Drops the queued notes, so that no later call writes them without their error line.
    state.pair_notes.clear();
  }
}

void explain_end() {
  // A failure in opening the output leaves output_is_file false, so a file that this pair never
  // opened is not called incomplete.
  if (!state.output_incomplete || !state.in_pair || !state.output_is_file) return;
  // Cleared before the line is built, so a second call stays silent even if memory runs out here.
  state.output_incomplete = false;
  try {
    write_error_line("vexa: note: " + shown_name(state.out_name) + " is incomplete (" +
                     number(output_bytes(kOutputFile)) + " bytes)\n");
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace vexa
