// What vexa says beside its screen, end to end: each case's line on
// standard error, exactly, with standard output, the exit status and the
// files byte for byte what the run gives without it (the screen as the
// program has always shown it, the outputs as the rewrite's rules make them,
// by an independent model of those rules). On the corpus: the notes that the
// model finds due, and no others; and --entities against the same drawing
// with its BLOCKS section emptied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/file_locks.h"
#include "support/program_run.h"
#include "support/rewrite_model.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

// --- running -------------------------------------------------------------------

// The screen with each report's address as XXXX:XXXX: the one part of the
// screen that depends on where in the source a call stands.
std::string masked(const std::string& screen) {
  // The pattern wants two groups of exactly four uppercase hex digits round a colon, so an address
  // printed in another shape stays as it is and fails the comparison.
  return std::regex_replace(screen, std::regex("at address [0-9A-F]{4}:[0-9A-F]{4}"),
                            "at address XXXX:XXXX");
}

// The address is already in its masked form here, so the result can be compared only with a screen
// that has gone through masked(). The spacing is part of what is checked.
std::string report(const std::string& message) {
  return message + " in module VEXA13   at address XXXX:XXXX";
}

// The count takes in converted LINEs as well as 3DFACEs: kWithBlocks run with --entities gives 3,
// from two 3DFACEs and one LINE.
std::string converted(const std::string& in, const std::string& out, long faces) {
  return "converted " + in + " to " + out + "...  " + std::to_string(faces) + "  polygons found.";
}

// The screen after the question's line: a pair's report lines, the summary.
std::vector<std::string> summary(long files, long faces) {
  // Each number stands between two spaces, except for the single one that opens the line: for 2
  // files and 5 faces the line is " 2  objects converted, with  5  polygons total."
  std::string total = " ";
  total += std::to_string(files);
  total += "  objects converted, with  ";
  total += std::to_string(faces);
  total += "  polygons total.";
  std::vector<std::string> lines = {"", "all done!", total};
  // With no file converted there is no average line, which also keeps the division below from a
  // divisor of zero.
  if (files != 0) {
    // The averages here are short: %g writes them as the program does.
    char text[32];
    // The cast makes this a floating division: 5 faces in 2 files give 2.5, while 200 faces in 1
    // file give 200, without a decimal point.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(faces) / static_cast<double>(files));
    lines.push_back("average of  " + std::string(text) + " polygons per object");
  }
  return lines;
}

using Lines = std::vector<std::string>;

// Joins two lists of screen lines, so that a case can write its pairs' lines and add summary() to
// them. The left list is taken by value and extended, which leaves the caller's own list as it
// was.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads from the source tree, not from the test's folder; the name may hold a subfolder, as
// expected/a2.dxf does.
std::string sample(const std::string& name) {
  return TempFolder::read_file(std::string(VEXA_SOURCE_DIR) + "/examples/" + name);
}

// The bytes a run should write, taken from the model and not from the program. The drawing is
// split with the LF flag off, so this suits drawings with CR LF line ends; the LF case spells out
// its output by hand instead.
std::string output_of(const std::string& dxf, int skip, bool entities_only = false) {
  return model_rewrite(drawing_fields(dxf, false), skip, entities_only).output;
}

// --- drawings --------------------------------------------------------------------

// A block with a LINE in BLOCKS before the drawing's own entities: two
// 3DFACEs with layer and colour, a LINE with its layer.
const std::string kWithBlocks = lines_of(
    "0 SECTION 2 HEADER 9 $ACADVER 1 AC1009 0 ENDSEC "
    "0 SECTION 2 BLOCKS 0 BLOCK 8 0 2 ARROW 70 0 10 0 20 0 30 0 "
    "0 LINE 8 0 10 0 20 0 30 0 11 1 21 1 31 0 0 ENDBLK 8 0 0 ENDSEC "
    "0 SECTION 2 ENTITIES "
    "0 3DFACE 8 A 62 1 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 3DFACE 8 A 62 2 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 LINE 8 B 10 4 20 5 30 0 11 6 21 7 31 0 "
    "0 ENDSEC 0 EOF");
// The same with the BLOCKS section emptied.
const std::string kBlocksEmptied = lines_of(
    "0 SECTION 2 HEADER 9 $ACADVER 1 AC1009 0 ENDSEC "
    "0 SECTION 2 BLOCKS 0 ENDSEC "
    "0 SECTION 2 ENTITIES "
    "0 3DFACE 8 A 62 1 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 3DFACE 8 A 62 2 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 LINE 8 B 10 4 20 5 30 0 11 6 21 7 31 0 "
    "0 ENDSEC 0 EOF");
// 3DFACEs with a layer and no colour: a skip count of 4 drops the first
// corner's X.
const std::string kFacesWithoutColour = lines_of(
    "0 SECTION 2 ENTITIES "
    "0 3DFACE 8 A 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 3DFACE 8 A 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 3DFACE 8 A 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9 13 1 23 2 33 3 "
    "0 ENDSEC 0 EOF");
// LINEs without a layer: after a LINE, 4 drops 10 and its value.
const std::string kLinesWithoutLayer =
    lines_of("0 SECTION 2 ENTITIES 0 LINE 10 1 20 2 11 3 21 4 0 LINE 10 5 20 6 11 7 21 8 0 ENDSEC");
// A 3DFACE whose drop takes the entity's end and the next header.
const std::string kShortFace =
    lines_of("0 SECTION 2 ENTITIES 0 3DFACE 8 A 0 LINE 8 B 10 1 20 2 0 ENDSEC");
// The length is given because the literal holds NUL bytes: built from the pointer alone, the
// string would end at the first of them. It must be kept in step with the literal: 18 letters and
// spaces, CR LF, one byte, two NULs, two bytes, LINE and a closing NUL make 18 + 2 + 1 + 2 + 2 + 4
// + 1 = 30.
const std::string kBinary = std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x01\x02LINE\0", 30);

const std::string kDone1 = "";

// One run and everything expected of it. The cases fill the fields by position, so a new field
// belongs at the end with a default. A name may stand in both files and made, which says that the
// run overwrites that file; a name in files alone must come out unchanged.
struct Case {
  const char* what;
  std::map<std::string, std::string> files;  // the folder before the run
  std::vector<std::string> args;             // the command line; the answer is "jobs.txt"
  std::string errors;                        // standard error, whole
  int exit_code;
  std::vector<std::string> screen;          // the lines after the question's
  std::map<std::string, std::string> made;  // files the run writes, whole
  // Handed to run_program as it stands. Only the size limit case gives a value of its own, 1000;
  // the two lock cases repeat the -1 to reach the field after it.
  long file_size_limit = -1;
  std::string locked = {};  // a file another run writes, holding its lock
};

const std::string kNoteAt2 = "vexa: note: jobs.txt:2: in.dxf: ";

// Builds the whole table for the Explains test. The text of standard error is written out in full,
// so a change of wording in the program has to be made here too; the expected outputs come mostly
// from the model through output_of, and for the shipped examples from the files in
// examples/expected.
std::vector<Case> cases() {
  const std::string jobs = dos_lines({"4", "in.dxf", "out.dxf"});
  // The expected output ends with the drawing's first line and its CR LF; nothing from the byte
  // after that line reaches it. Its size also goes into the note on the incomplete file.
  const std::string binary_output = dxf_head() + "AutoCAD Binary DXF\r\n";
  // A drawing with LF line ends is one field without --lf.
  const std::string lf_output = dxf_head() + "0SECTION2ENTITIES0LINE8A0ENDSEC\r\n";
  // The drawing for the size limit case. The model's output for it has to be longer than 1000
  // bytes, or the substr in that case would return it whole and the run would never meet the
  // limit.
  std::string many_faces = lines_of("0 SECTION 2 ENTITIES");
  for (int i = 0; i < 40; ++i) {
    // The four fields 8 A 62 1 are just what the skip count 4 drops after a 3DFACE, so no note
    // about the count joins the size limit's two lines.
    many_faces += lines_of("0 3DFACE 8 A 62 1 10 1 20 2 30 3 11 4 21 5 31 6 12 7 22 8 32 9");
  }
  many_faces += lines_of("0 ENDSEC 0 EOF");
  // Faces with a colour, then faces without one.
  auto faces = [](int coloured, int plain) {
    // The coloured faces come first and the plain ones after them, so the two counts decide
    // whether a plain face falls within the sample of 64.
    std::string dxf = lines_of("0 SECTION 2 ENTITIES");
    for (int i = 0; i < coloured + plain; ++i) {
      // With the skip count 4 a coloured face loses 8 A 62 1 and is sound; a plain one loses 8 A
      // 10 1, and with it the first corner's X, and is doubtful.
      dxf += lines_of(i < coloured ? "0 3DFACE 8 A 62 1 10 1 20 2 30 3 11 4 21 5 31 6"
                                   : "0 3DFACE 8 A 10 1 20 2 30 3 11 4 21 5 31 6");
    }
    return dxf + lines_of("0 ENDSEC 0 EOF");
  };
  // The first doubtful face is the 11th, well within the sample of 64, so all 200 are looked at
  // and the note says 190 of 200.
  const std::string late_doubt = faces(10, 190);
  // The sample of 64 ends among the 100 coloured faces, so the 20 doubtful ones after them bring
  // no note, though all 120 are converted.
  const std::string after_the_sample = faces(100, 20);
  // The first face has two fields before its 10, the second has none. A count of 2 would suit the
  // first but drop 10 and its value from the second, so the note offers 0, the one count that fits
  // both.
  const std::string two_fittings =
      lines_of("0 SECTION 2 ENTITIES 0 3DFACE 8 A 10 1 20 2 0 3DFACE 10 1 20 2 30 3 11 4 0 ENDSEC");
  return {
      {"the examples: nothing to say",
       {{"jobs.txt", sample("jobs.txt")}, {"a.dxf", sample("a.dxf")}, {"b.dxf", sample("b.dxf")}},
       {},
       "",
       0,
       Lines{"", converted("a.dxf", "a2.dxf", 2), "", converted("b.dxf", "b2.dxf", 3)} +
           summary(2, 5),
       {{"a2.dxf", sample("expected/a2.dxf")}, {"b2.dxf", sample("expected/b2.dxf")}}},
      {"the first LINE stands in BLOCKS",
       {{"jobs.txt", jobs}, {"in.dxf", kWithBlocks}},
       {},
       kNoteAt2 + "the first LINE or 3DFACE stands in the BLOCKS section: the conversion holds "
                  "entities of its blocks, not the drawing's own; --entities converts the "
                  "drawing's own entities\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 1)} + summary(1, 1),
       {{"out.dxf", output_of(kWithBlocks, 4)}}},
      {"with --entities: no note, and the drawing's own entities",
       {{"jobs.txt", jobs}, {"in.dxf", kWithBlocks}},
       {"--entities", "jobs.txt"},
       "",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 3)} + summary(1, 3),
       {{"out.dxf", output_of(kBlocksEmptied, 4)}}},
      {"-e is --entities",
       {{"jobs.txt", jobs}, {"in.dxf", kWithBlocks}},
       {"-e", "jobs.txt"},
       "",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 3)} + summary(1, 3),
       {{"out.dxf", output_of(kWithBlocks, 4, true)}}},
      {"the skip count drops a corner's X",
       {{"jobs.txt", jobs}, {"in.dxf", kFacesWithoutColour}},
       {},
       kNoteAt2 + "the skip count 4 drops group code 10 (a corner's X) after 3 of 3 3DFACEs; 2 "
                  "would drop the fields before it\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 3)} + summary(1, 3),
       {{"out.dxf", output_of(kFacesWithoutColour, 4)}}},
      {"the skip count drops a LINE's start",
       {{"jobs.txt", jobs}, {"in.dxf", kLinesWithoutLayer}},
       {},
       kNoteAt2 + "the skip count 4 drops group code 10 (the start point's X) after 2 of 2 "
                  "LINEs; 2 would drop the fields before it\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 2)} + summary(1, 2),
       {{"out.dxf", output_of(kLinesWithoutLayer, 4)}}},
      {"the skip count drops an entity's end",
       {{"jobs.txt", jobs}, {"in.dxf", kShortFace}},
       {},
       kNoteAt2 + "the skip count 4 drops group code 0 (the entity's end) after 1 of 1 3DFACE; "
                  "2 would drop the fields before it\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 1)} + summary(1, 1),
       {{"out.dxf", output_of(kShortFace, 4)}}},
      {"a skip count that fits: no note",
       {{"jobs.txt", dos_lines({"2", "in.dxf", "out.dxf"})}, {"in.dxf", kFacesWithoutColour}},
       {},
       "",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 3)} + summary(1, 3),
       {{"out.dxf", output_of(kFacesWithoutColour, 2)}}},
      {"a batch file without its count overwrites an input",
       {{"jobs.txt", dos_lines({"a.dxf", "a2.dxf", "b.dxf", "b2.dxf"})},
        {"a.dxf", kFacesWithoutColour},
        {"a2.dxf", kLinesWithoutLayer},
        {"b.dxf", kShortFace}},
       {},
       "vexa: note: jobs.txt:1: the first field, a.dxf, is not a number; it was read as the skip "
       "count 0\n",
       1,
       Lines{"", converted("a2.dxf", "b.dxf", 2), "error: no file list!"},
       {{"b.dxf", output_of(kLinesWithoutLayer, 0)}}},
      {"an empty first field",
       {{"jobs.txt", dos_lines({"", "in.dxf", "out.dxf"})}, {"in.dxf", kShortFace}},
       {},
       "vexa: note: jobs.txt:1: the first field is empty; it was read as the skip count 0\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 2)} + summary(1, 2),
       {{"out.dxf", output_of(kShortFace, 0)}}},
      {"a drawing given as the batch file",
       {{"in.dxf", kFacesWithoutColour}},
       {"in.dxf"},
       "vexa: note: in.dxf:1: it begins with 0 and SECTION, as a DXF drawing does; a batch file "
       "holds the skip count, then pairs of names: a drawing to read and a file to write\n"
       "vexa: error: in.dxf:2: SECTION: no such file\n",
       1,
       {"", report("File not found")},
       {}},
      {"a binary drawing",
       {{"jobs.txt", jobs}, {"in.dxf", kBinary}},
       {},
       "vexa: error: jobs.txt:2: in.dxf: the drawing has no LINE or 3DFACE\n" + kNoteAt2 +
           "a binary DXF drawing; vexa reads DXF text\n"
           "vexa: note: out.dxf is incomplete (" +
           std::to_string(binary_output.size()) + " bytes)\n",
       1,
       {"", report("Input past end of file")},
       {{"out.dxf", binary_output}}},
      {"outputs that are one 8.3 name",
       {{"jobs.txt", dos_lines({"4", "a.dxf", "reportfinal", "b.dxf", "reportfinal2", "b.dxf",
                                "sub/x", "b.dxf", "SUB\\X"})},
        {"a.dxf", kWithBlocks},
        {"b.dxf", kBlocksEmptied},
        {"sub/keep", ""}},
       {},
       "vexa: note: jobs.txt:2: a.dxf: the first LINE or 3DFACE stands in the BLOCKS section: "
       "the conversion holds entities of its blocks, not the drawing's own; --entities converts "
       "the drawing's own entities\n"
       "vexa: note: jobs.txt:5: reportfinal2: the same file (REPORTFI.NAL in the 8.3 form) as "
       "the output on line 3; the later output replaces the earlier\n"
       "vexa: note: jobs.txt:9: SUB\\X: the same file (SUB\\X in the 8.3 form) as the output on "
       "line 7; the later output replaces the earlier\n",
       0,
       Lines{"", converted("a.dxf", "reportfinal", 1), "", converted("b.dxf", "reportfinal2", 3),
             "", converted("b.dxf", "sub/x", 3), "", converted("b.dxf", "SUB\\X", 3)} +
           summary(4, 10),
       {{"reportfi.nal", output_of(kBlocksEmptied, 4)}, {"sub/x", output_of(kBlocksEmptied, 4)}}},
      {"a drawing with LF line ends",
       {{"jobs.txt", jobs}, {"in.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n0\nENDSEC\n"}},
       {},
       "vexa: error: jobs.txt:2: in.dxf: the drawing has no LINE or 3DFACE\n"
       "vexa: note: jobs.txt:2: in.dxf has LF line ends; run vexa with --lf, or convert it: "
       "sed 's/$/\\r/' in.dxf > in-dos.dxf\n"
       "vexa: note: out.dxf is incomplete (" +
           std::to_string(lf_output.size()) + " bytes)\n",
       1,
       {"", report("Input past end of file")},
       {{"out.dxf", lf_output}}},
      {"the second pair's input is missing",
       {{"jobs.txt", dos_lines({"4", "in.dxf", "out.dxf", "", "b.dxf", "b2.dxf"})},
        {"in.dxf", kShortFace}},
       {},
       kNoteAt2 + "the skip count 4 drops group code 0 (the entity's end) after 1 of 1 3DFACE; "
                  "2 would drop the fields before it\n"
                  "vexa: error: jobs.txt:5: b.dxf: no such file\n",
       1,
       Lines{"", converted("in.dxf", "out.dxf", 1), "", report("File not found")},
       {{"out.dxf", output_of(kShortFace, 4)}}},
      {"an output name that breaks the 8.3 form",
       {{"jobs.txt", dos_lines({"2", "in.dxf", "bracket-rev3.dxf"})},
        {"in.dxf", kFacesWithoutColour}},
       {},
       "vexa: error: jobs.txt:3: bracket-rev3.dxf: a bad name: more than 8 letters before the "
       "dot\n",
       1,
       {"", report("Bad file name")},
       {}},
      {"the skip count out of range",
       {{"jobs.txt", dos_lines({"40000", "in.dxf", "out.dxf"})}},
       {},
       "vexa: error: jobs.txt:1: jobs.txt: the skip count 40000 is outside -32768 to 32767\n",
       1,
       {"", report("Overflow")},
       {}},
      // A kind with a doubtful header in its sample is looked at whole.
      {"doubtful headers after sound ones are all counted",
       {{"jobs.txt", jobs}, {"in.dxf", late_doubt}},
       {},
       kNoteAt2 + "the skip count 4 drops group code 10 (a corner's X) after 190 of 200 3DFACEs; "
                  "2 would drop the fields before it\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 200)} + summary(1, 200),
       {{"out.dxf", output_of(late_doubt, 4)}}},
      // A kind whose sample of 64 drops nothing is left to the copy, which
      // looks at no dropped field.
      {"headers after a sound sample are not looked at",
       {{"jobs.txt", jobs}, {"in.dxf", after_the_sample}},
       {},
       "",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 120)} + summary(1, 120),
       {{"out.dxf", output_of(after_the_sample, 4)}}},
      {"headers that would need different counts",
       {{"jobs.txt", jobs}, {"in.dxf", two_fittings}},
       {},
       kNoteAt2 + "the skip count 4 drops group code 10 (a corner's X) after 2 of 2 3DFACEs; 0 "
                  "would drop none of these codes in any of them\n",
       0,
       Lines{"", converted("in.dxf", "out.dxf", 2)} + summary(1, 2),
       {{"out.dxf", output_of(two_fittings, 4)}}},
      // The limit binds standard error's file too: its lines fit.
      {"the output reaches the size limit",
       {{"jobs.txt", jobs}, {"in.dxf", many_faces}},
       {},
       "vexa: error: jobs.txt:3: out.dxf: the file has reached the size limit\n"
       "vexa: note: out.dxf is incomplete (1000 bytes)\n",
       1,
       {"", report("Disk full")},
       {{"out.dxf", output_of(many_faces, 4).substr(0, 1000)}},
       1000},
      {"the output is locked by another run",
       {{"jobs.txt", jobs}, {"in.dxf", kFacesWithoutColour}, {"out.dxf", "another run's"}},
       {},
       "vexa: error: jobs.txt:3: out.dxf: the file is locked by another run\n",
       1,
       {"", report("Permission denied")},
       {},
       -1,
       "out.dxf"},
      {"the input is locked by another run",
       {{"jobs.txt", jobs}, {"in.dxf", kFacesWithoutColour}},
       {},
       "vexa: error: jobs.txt:2: in.dxf: the file is locked by another run\n",
       1,
       {"", report("Permission denied")},
       {},
       -1,
       "in.dxf"},
  };
}

// Holds no state of its own: each case works in a fresh folder made in the test body.
class Explains : public ::testing::TestWithParam<Case> {};

// Lays out the case's folder, takes the lock if there is one, runs the program once and compares
// all that it left: standard error, exit status, screen and files. These checks are EXPECTs, so
// one run shows every part that differs.
TEST_P(Explains, OnStandardErrorAndNowhereElse) {
  const Case& c = GetParam();
  TempFolder folder;
  for (const auto& [name, bytes] : c.files) {
    // The folder is the part before the last slash. The empty file sub/keep thus brings sub into
    // being before the run, which writes sub/x and SUB\X into it.
    if (name.find('/') != std::string::npos) folder.make_folder(name.substr(0, name.rfind('/')));
    folder.write(name, bytes);
  }
  // Declared outside the if so that the holder lives on through the run and the comparisons. It
  // comes after folder and is therefore destroyed before it.
  std::unique_ptr<LockHolder> lock;
  if (!c.locked.empty()) {
    // The files are written before this point, since the locked file may be one of them, as in.dxf
    // and out.dxf are in the two cases.
    lock = std::make_unique<LockHolder>(folder.file(c.locked), true);
    // Without the lock the run would simply convert, and the mismatches that followed would say
    // nothing about locking; the case stops here instead.
    ASSERT_TRUE(lock->held());
  }
  // The screen shows the batch file's name after the question mark whether it was typed or given
  // as an argument. A case with arguments must therefore put that name last, after any options.
  std::string answer = c.args.empty() ? "jobs.txt" : c.args.back();
  // The name is typed, with its carriage return, only when there are no arguments; otherwise the
  // run gets an empty input.
  RunResult r =
      run_program(program_path(), folder.path(),
                  RunOptions{c.args.empty() ? "jobs.txt\r" : "", c.file_size_limit, 0, c.args});
  // Compared whole, so a line too many fails as surely as a missing one.
  EXPECT_EQ(r.errors, c.errors);
  EXPECT_EQ(r.exit_code, c.exit_code);
  // Only the real screen is masked, as report() writes the expected lines in masked form already.
  EXPECT_EQ(masked(r.screen), kBanner + dos_lines({"? " + answer}) + dos_lines(c.screen));
  for (const auto& [name, bytes] : c.made) EXPECT_EQ(folder.read(name), bytes) << name;
  // Every other file is as it was.
  for (const auto& [name, bytes] : c.files) {
    // A file that the run is meant to overwrite was compared with its new bytes above. In the
    // batch file without a count, b.dxf is such a one, while a.dxf and a2.dxf must keep theirs.
    if (!c.made.count(name)) {
      EXPECT_EQ(folder.read(name), bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Explains, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest takes letters, digits and underscores in these names and
                           // wants each name once. The rest is dropped, so "-e is --entities"
                           // becomes eisentities, and two descriptions that differ only in spaces
                           // or punctuation would clash.
                           std::string name;
                           for (char ch : std::string(info.param.what))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// Standard output and standard error into one file, as on a terminal: each
// line on standard error comes right after the screen's line it explains.
TEST(ExplainsInOrder, EachLineFollowsTheScreensLineItExplains) {
  TempFolder folder;
  folder.write("jobs.txt", dos_lines({"4", "a.dxf", "a2.dxf", "b.dxf", "b2.dxf", "c.dxf", "c2"}));
  folder.write("a.dxf", kFacesWithoutColour);
  folder.write("b.dxf", kWithBlocks);
  // After -c and its script, the shell takes the next argument as $0 and the rest as $@, so exec
  // starts the program with jobs.txt. Standard error is joined to standard output before that, so
  // both reach one stream in the order they are written; a screen line held back in a buffer would
  // come out after its note and fail the test.
  RunResult r = run_program(
      "/bin/sh", folder.path(),
      RunOptions{"", -1, 0, {"-c", "exec \"$0\" \"$@\" 2>&1", program_path(), "jobs.txt"}});
  // The whole stream as one string: each converted line is followed at once by its pair's note,
  // and the File not found report by the error that names the file.
  EXPECT_EQ(masked(r.screen),
            kBanner + dos_lines({"? jobs.txt", "", converted("a.dxf", "a2.dxf", 3)}) +
                "vexa: note: jobs.txt:2: a.dxf: the skip count 4 drops group code 10 (a corner's "
                "X) after 3 of 3 3DFACEs; 2 would drop the fields before it\n" +
                dos_lines(Lines{"", converted("b.dxf", "b2.dxf", 1)}) +
                "vexa: note: jobs.txt:4: b.dxf: the first LINE or 3DFACE stands in the BLOCKS "
                "section: the conversion holds entities of its blocks, not the drawing's own; "
                "--entities converts the drawing's own entities\n" +
                dos_lines({"", report("File not found")}) +
                "vexa: error: jobs.txt:6: c.dxf: no such file\n");
}

// --- the corpus ------------------------------------------------------------------

// The drawing with its BLOCKS section emptied: the fields between the
// section's name and its ENDSEC's group code taken out, line by line.
std::string blocks_emptied(const std::string& bytes) {
  // Works on byte offsets of whole lines, so what is kept stays byte for byte as it was, whatever
  // its line ends and padding.
  size_t at = 0;
  std::vector<std::pair<size_t, size_t>> lines;  // start and end, line end included
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // A last line without a line feed ends where the drawing does; otherwise the line feed belongs
    // to its line, so the ranges join up without gaps.
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.emplace_back(at, end);
    at = end;
  }
  // The line without its padding and line end, for comparing only: a group code written as "  2"
  // with CR LF after it reads as "2".
  auto text = [&](size_t i) {
    std::string t = bytes.substr(lines[i].first, lines[i].second - lines[i].first);
    size_t start = t.find_first_not_of(" \t");
    size_t last = t.find_last_not_of(" \r\n");
    return start == std::string::npos || last < start ? "" : t.substr(start, last - start + 1);
  };
  // Starts at the third line because the test looks two lines back.
  for (size_t i = 2; i < lines.size(); ++i) {
    // The word BLOCKS counts only as a section's name, after SECTION and 2; as a value elsewhere
    // it is passed over.
    if (text(i) != "BLOCKS" || text(i - 1) != "2" || text(i - 2) != "SECTION") continue;
    // Starts right after the name, so a section that is empty already has its 0 and ENDSEC found
    // at once and nothing is cut.
    size_t end = i + 1;
    while (end + 1 < lines.size() && !(text(end) == "0" && text(end + 1) == "ENDSEC")) ++end;
    // Keeps everything through the name's line and goes on from the 0 before ENDSEC. That 0 has to
    // stay, or ENDSEC would stand where a group code belongs.
    return bytes.substr(0, lines[i].second) + bytes.substr(lines[end].first);
  }
  // A drawing without a BLOCKS section comes back unchanged, and --entities is then compared with
  // a plain run of the same bytes.
  return bytes;
}

// Every drawing converted alone with the skip count 4: the notes the model
// finds due and no others, the screen and the output of the rewrite's
// rules; with --entities, what the drawing with its BLOCKS emptied gives.
TEST(ExplainsTheCorpus, NotesOnlyWhereACaseApplies) {
  std::vector<std::string> names = corpus_files();
  // Without a corpus the test reports itself skipped, instead of passing with no drawing looked
  // at.
  if (names.empty()) GTEST_SKIP() << "no corpus at " << corpus_folder() << ": nothing to convert";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string input = TempFolder::read_file((corpus_folder() / name).string());
    // A drawing counts as LF only if it holds no carriage return at all. This one flag gives the
    // program its --lf and tells the model how to split the fields, so both read the drawing the
    // same way.
    const bool lf = input.find('\r') == std::string::npos;
    for (bool entities : {false, true}) {
      SCOPED_TRACE(entities ? "with --entities" : "as it is");
      TempFolder folder;
      folder.write("in.dxf", input);
      folder.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
      std::vector<std::string> args = {"jobs.txt"};
      if (lf) args.insert(args.begin(), "--lf");
      // Each option goes in at the front, giving --entities, --lf, jobs.txt at the fullest.
      // --entities must be the last one inserted, since the plain run below removes it as the
      // first argument.
      if (entities) args.insert(args.begin(), "--entities");
      RunResult r = run_program(program_path(), folder.path(), RunOptions{"", -1, 0, args});
      // The model gets the same bytes, line ends, count and choice of entities as the program; its
      // result decides below which messages, screen and exit status are due.
      Conversion c = model_rewrite(drawing_fields(input, lf), 4, entities);
      std::string notes = expected_notes(input, c, 4, entities, "jobs.txt:2: in.dxf: ");
      // For a complete conversion the notes are all that standard error holds; otherwise they
      // stand between the error and the note on the incomplete file.
      std::string errors = notes;
      std::vector<std::string> screen = {""};
      // A complete conversion shows its pair and the summary; any other shows just the report
      // after the empty line, with no polygon count and no summary.
      if (c.complete) {
        screen = screen + std::vector<std::string>{converted("in.dxf", "out.dxf", c.faces)} +
                 summary(1, c.faces);
      } else {
        // Three endings are told apart: no header found in the ENTITIES section, no header found
        // anywhere, and a header found but no ENDSEC after it. The size in the last line is the
        // model's, so it also checks how much was written before the input ran out.
        errors = "vexa: error: jobs.txt:2: in.dxf: " +
                 std::string(!c.found ? entities ? "the drawing has no LINE or 3DFACE in its "
                                                   "ENTITIES section"
                                                 : "the drawing has no LINE or 3DFACE"
                                      : "the drawing ends before ENDSEC") +
                 "\n" + notes + "vexa: note: out.dxf is incomplete (" +
                 std::to_string(c.output.size()) + " bytes)\n";
        screen.push_back(report("Input past end of file"));
      }
      EXPECT_EQ(r.errors, errors);
      EXPECT_EQ(r.exit_code, c.complete ? 0 : 1);
      EXPECT_EQ(masked(r.screen), kBanner + dos_lines({"? jobs.txt"}) + dos_lines(screen));
      // EXPECT_TRUE on the comparison prints the message alone when it fails, where EXPECT_EQ
      // would print both outputs.
      EXPECT_TRUE(folder.read("out.dxf") == c.output) << "the output differs from the model's";
      if (!entities) continue;
      // --entities converts as the drawing with its BLOCKS section emptied.
      TempFolder emptied;
      // The input keeps the name in.dxf in a folder of its own, so the two screens can agree on
      // the names they show.
      emptied.write("in.dxf", blocks_emptied(input));
      emptied.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
      // Takes --entities off again and leaves --lf where it was given.
      args.erase(args.begin());
      // Standard error is left out of the comparison with this run: the error for a drawing
      // without a header mentions the ENTITIES section only under --entities, so the two texts may
      // differ.
      RunResult plain = run_program(program_path(), emptied.path(), RunOptions{"", -1, 0, args});
      EXPECT_EQ(masked(plain.screen), masked(r.screen));
      EXPECT_EQ(plain.exit_code, r.exit_code);
      EXPECT_TRUE(emptied.read("out.dxf") == folder.read("out.dxf"))
          << "--entities differs from the drawing with its blocks emptied";
    }
  }
}

}  // namespace
}  // namespace vexa::test
