// What explains a run beside its screen: after a run-time error's report
// the file it concerns and the cause in words, and notes on results that
// are likely not what was meant. Each is one line on standard error that
// begins "vexa: ", in the GNU form: "vexa: error: BATCH:LINE: NAME: cause"
// and "vexa: note: BATCH:LINE: NAME: ..." where a line of the batch file
// holds the name. A line comes right after the screen's line it explains
// (the console's waiting bytes go out first). Standard output, the files
// and the exit status are those of the run without them; a run with
// nothing to say writes nothing on standard error.
//
// The run tells where it is through the hooks below: which file its
// operations concern, which line of the batch file holds a name, and what
// the reading of a drawing has met.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "supervision/cause_words.h"

namespace vexa {

// The steps of the run: the file that a failure in each concerns.
enum class RunStep : uint8_t {
  Answer,       // the question for the batch file's name
  OpenBatch,    // the batch file's open
  ReadBatch,    // its fields, and its close
  OpenInput,    // a pair's input
  OpenOutput,   // a pair's output
  Convert,      // the rewrite: the input read, the output written
  CloseInput,   //
  CloseOutput,  //
};

// The fields of the batch file, for the line that holds each.
enum class BatchField : uint8_t { SkipCount, InputName, OutputName };

// How a binary DXF file begins.
constexpr std::string_view kBinaryDxfStart = "AutoCAD Binary DXF";

// What the seek of a drawing's first header met (conversion/entities_seek.h).
struct FirstHeader {
  bool found = false;   // it stopped at a LINE or 3DFACE
  bool binary = false;  // the drawing begins as a binary DXF does
  bool in_section = false;
  bool named = false;  // the section has a name: "2" and the name after SECTION
  Text section;
  int64_t passed_over = 0;  // headers passed over outside ENTITIES (with --entities)
};

// The headers of one kind whose dropped fields held a coordinate's group
// code (10 to 39) or an entity's end (0) (conversion/drop_watch.h).
struct DoubtfulDrops {
  const char* kind = "";    // "LINE" or "3DFACE"
  int64_t doubtful = 0;     // headers whose drop took such a code
  int64_t looked_at = 0;    // headers whose dropped fields were looked at
  int64_t total = -1;       // headers of the kind, -1 when not known
  int code = 0;             // the code the first of them dropped
  int fitting = 0;          // the skip count that drops only the fields before it
  bool one_fitting = true;  // the same for every doubtful header
};
struct DropFindings {
  int16_t skip_count = 0;
  DoubtfulDrops kinds[2];
  int count = 0;
};

// The hooks of the batch (conversion/batch.cpp). The name answered, before
// its open; the open done; each read of the batch file, before it; the
// skip count read; each pair, before its rewrite; the pair's report line
// shown, which its notes follow.
void explain_batch(const Text& batch_name);
void explain_batch_opened();
void explain_reading(BatchField field);
void explain_skip_count();
void explain_pair(const Text& in_name, const Text& out_name);
void explain_pair_done();

// The hooks of the rewrite (conversion/rewrite.cpp): its steps, what its
// seek met, what the drops after its headers took.
void explain_step(RunStep step);
void explain_first_header(const FirstHeader& header);
void explain_drops(const DropFindings& findings);

// The hooks of the direct form (conversion/direct.cpp): a drawing, before
// its rewrite, whose notes name it alone ("vexa: note: DRAWING: ...", no
// batch line); its line shown (or its failure's), which its notes follow.
void explain_drawing(const Text& drawing);
void explain_drawing_done();

// The hooks of the end (supervision/report.cpp, termination.cpp): after
// the report of a run-time error (its key); after the channels' close at
// the end of a failed run.
void explain_failure(uint16_t error_key);
void explain_end();

// "BATCH:LINE: " for a name of the pair under way ("BATCH: " for the batch
// file's own), "" when the run has none: where a note on that file points.
std::string batch_place(const Text& name);
// A run as it is before its first step, for a test.
void reset_explain_state();

}  // namespace vexa
