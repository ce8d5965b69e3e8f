// The notes on LF line ends: their text, and, with the built program, when
// a run gives them. Standard output and the files stay as they are without
// the notes; only the batch that converted nothing for its LF line ends
// changes its exit status.
#include "supervision/line_end_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "channels/channels.h"
#include "support/fake_run.h"
#include "support/program_run.h"

namespace vexa::test {
namespace {

TEST(LineEndNotes, NameTheFileAndTheWaysOut) {
  const struct {
    const char* name;
    const char* ways_out;
  } kCases[] = {
      {"in.dxf", "sed 's/$/\\r/' in.dxf > in-dos.dxf"},
      {"jobs", "sed 's/$/\\r/' jobs > jobs-dos"},
      {"sub/a.b/c", "sed 's/$/\\r/' sub/a.b/c > sub/a.b/c-dos"},
      // The copy keeps the 8.3 form that vexa reads: at most 4 letters of
      // the stem before "-dos".
      {"my jobs.txt", "sed 's/$/\\r/' 'my jobs.txt' > 'my j-dos.txt'"},
      {"drawing.dxf", "sed 's/$/\\r/' drawing.dxf > draw-dos.dxf"},
      {"sub/abcde", "sed 's/$/\\r/' sub/abcde > sub/abcd-dos"},
      {"it's.dxf", "sed 's/$/\\r/' 'it'\\''s.dxf' > 'it'\\''s-dos.dxf'"},
      {"-x.dxf", "sed 's/$/\\r/' '-x.dxf' > '-x-dos.dxf'"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(lf_file_note(c.name),
              std::string("vexa: note: ") + c.name +
                  " has LF line ends; run vexa with --lf, or convert it: " + c.ways_out + "\n");
  }
  EXPECT_EQ(lf_answer_note("my jobs.txt"),
            "vexa: note: the answer on standard input has an LF line end, and only a CR ends it; "
            "run vexa with --lf, or give the name as an argument: vexa 'my jobs.txt'\n");
}

// The notes go to standard error through the platform, the answer's first,
// and nothing of them reaches the console.
using LineEndNotesOnTheDouble = FakeRunTest;

TEST_F(LineEndNotesOnTheDouble, GoToStandardErrorThroughThePlatform) {
  fake.add_file("C:\\IN.TXT", "a\nb\r\n");
  open_channel("in.txt", 2, -1, ChannelMode::Input);
  Text field;
  read_field(2, field);
  note_lf_answer("jobs.txt");
  write_lf_notes();
  close_all_channels();
  EXPECT_EQ(fake.errors, lf_answer_note("jobs.txt") + lf_file_note("in.txt"));
  EXPECT_EQ(fake.console, "");
}

struct NoteRun {
  const char* what;
  std::string batch;
  std::string drawing;  // in.dxf
  std::string input;    // standard input
  std::vector<std::string> args;
  std::string screen_tail;  // how standard output ends
  std::string errors;
  int exit_code;
};

const std::string kDrawing = lines_of("0 SECTION 2 ENTITIES 0 LINE 8 A 0 ENDSEC 0 EOF");

std::string lf_form(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

// A note as the run writes it for a file of the pair: where the batch file
// names it after "vexa: note: ".
std::string placed(std::string note, const std::string& place) {
  return note.insert(std::string("vexa: note: ").size(), place);
}

// The error line a run writes after its report, the answer's first.
const std::string kAnswerEnded =
    "vexa: error: standard input: it ended before the CR that ends the answer\n";

const std::string kDone =
    "all done!\r\n 1  objects converted, with  1  polygons total.\r\naverage of  1 polygons per "
    "object\r\n";

const std::string kEmptyBatch = "all done!\r\n 0  objects converted, with  0  polygons total.\r\n";

TEST(LineEndNotes, FollowTheRunsThatLfLineEndsMadeFail) {
  const std::string batch = dos_lines({"4", "in.dxf", "out.dxf"});
  const NoteRun kRuns[] = {
      {"an LF drawing: the report on standard output, the note after it",
       batch,
       lf_form(kDrawing),
       "jobs.txt\r",
       {},
       "",
       "vexa: error: jobs.txt:2: in.dxf: the drawing has no LINE or 3DFACE\n" +
           placed(lf_file_note("in.dxf"), "jobs.txt:2: ") +
           "vexa: note: out.dxf is incomplete (65 bytes)\n",
       1},
      {"an LF batch file converts nothing: status 1",
       lf_form(batch),
       kDrawing,
       "jobs.txt\r",
       {},
       "all done!\r\n 0  objects converted, with  0  polygons total.\r\n",
       lf_file_note("jobs.txt"),
       1},
      {"an LF batch file whose count swallowed a name standing on digits alone",
       "4\n5\n",
       kDrawing,
       "jobs.txt\r",
       {},
       kEmptyBatch,
       lf_file_note("jobs.txt"),
       1},
      {"an LF batch file of its count alone is the empty batch",
       "4\n",
       kDrawing,
       "jobs.txt\r",
       {},
       kEmptyBatch,
       "",
       0},
      {"an LF batch file of its count, empty lines and tabs is the empty batch",
       "4\n\n\t\n\r\n",
       kDrawing,
       "",
       {"jobs.txt"},
       kEmptyBatch,
       "",
       0},
      {"an LF answer on standard input",
       batch,
       kDrawing,
       "jobs.txt\n",
       {},
       "",
       kAnswerEnded + lf_answer_note("jobs.txt"),
       1},
      {"an LF answer with more lines: the name is the first",
       batch,
       kDrawing,
       "jobs.txt\nother\n",
       {},
       "",
       kAnswerEnded + lf_answer_note("jobs.txt"),
       1},
      {"both LF, with --lf: no note",
       lf_form(batch),
       lf_form(kDrawing),
       "jobs.txt\n",
       {"--lf"},
       kDone,
       "",
       0},
      {"a lone LF in a drawing that converts: no note",
       batch,
       lines_of("0 SECTION 2 ENTITIES 0 LINE 8") + "A\nB\r\n" + lines_of("0 ENDSEC"),
       "jobs.txt\r",
       {},
       kDone,
       "",
       0},
      {"a CR LF run that fails: no note",
       dos_lines({"4", "none.dxf", "out.dxf"}),
       kDrawing,
       "jobs.txt\r",
       {},
       "",
       "vexa: error: jobs.txt:2: none.dxf: no such file\n",
       1},
      {"an LF drawing with --lf that ends early: no note",
       batch,
       lf_form(lines_of("0 LINE 8 A")),
       "",
       {"-l", "jobs.txt"},
       "",
       "vexa: error: jobs.txt:2: in.dxf: the drawing ends before ENDSEC\n"
       "vexa: note: out.dxf is incomplete (36 bytes)\n",
       1},
  };
  for (const NoteRun& run : kRuns) {
    SCOPED_TRACE(run.what);
    TempFolder folder;
    folder.write("jobs.txt", run.batch);
    folder.write("in.dxf", run.drawing);
    RunResult r =
        run_program(program_path(), folder.path(), RunOptions{run.input, -1, 0, run.args});
    EXPECT_EQ(r.errors, run.errors);
    EXPECT_EQ(r.exit_code, run.exit_code);
    ASSERT_GE(r.screen.size(), run.screen_tail.size()) << r.screen;
    EXPECT_EQ(r.screen.substr(r.screen.size() - run.screen_tail.size()), run.screen_tail)
        << r.screen;
    // A run that failed shows the report it showed before the notes came.
    if (run.exit_code == 1 && run.screen_tail.empty()) {
      EXPECT_NE(r.screen.find(" at address "), std::string::npos);
    }
  }
}

// A count and LF line ends alone is the empty batch the count and one CR
// LF is: the same screen and status, and no note.
TEST(LineEndNotes, ACountOverLfLineEndsAloneIsTheEmptyBatch) {
  TempFolder folder;
  folder.write("jobs.txt", "4\r\n");
  RunResult dos = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  ASSERT_EQ(dos.exit_code, 0) << dos.screen;
  for (const char* batch : {"4\n", "4\n\n", "4\n\r\n", "4\n\n\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(batch)));
    folder.write("jobs.txt", batch);
    RunResult r = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
    EXPECT_EQ(r.screen, dos.screen);
    EXPECT_EQ(r.exit_code, dos.exit_code);
    EXPECT_EQ(r.errors, "");
  }
}

// The notes leave standard output as it was: the LF answer's screen ends
// with its report, as a CR-less answer without an LF does.
TEST(LineEndNotes, LeaveTheScreenAsItWas) {
  TempFolder folder;
  RunResult with_lf = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\n", -1, 0});
  RunResult without = run_program(program_path(), folder.path(), RunOptions{"jobs.txt", -1, 0});
  EXPECT_EQ(with_lf.screen, without.screen);
  EXPECT_NE(with_lf.screen.find("Input past end of file"), std::string::npos);
  EXPECT_EQ(without.errors, kAnswerEnded);
  EXPECT_EQ(with_lf.exit_code, without.exit_code);
}

}  // namespace
}  // namespace vexa::test
