// The direct form, with the built program: vexa -s N [-o OUT | -d DIR]
// DRAWING... Its outputs are the batch form's, byte for byte; its usage
// errors; a failing drawing among good ones; outputs that would overwrite
// a drawing; symbolic links and modes of the outputs; standard input and
// output; interrupts and kills inside a drawing, which leave the older
// file or the complete one and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/corpus.h"
#include "support/program_run.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

RunResult run_vexa(const TempFolder& folder, const std::vector<std::string>& args,
                   const std::string& input = "") {
  return run_program(program_path(), folder.path(), RunOptions{input, -1, 0, args});
}

// The batch form's output for one drawing: a batch of one pair, with --lf.
struct BatchOutcome {
  int exit_code;
  std::string output;
};
BatchOutcome convert_in_batch(const std::string& drawing, int skip) {
  TempFolder folder;
  folder.write("in.dxf", drawing);
  folder.write("jobs.txt", dos_lines({std::to_string(skip), "in.dxf", "out.dxf"}));
  RunResult r = run_vexa(folder, {"--lf", "jobs.txt"});
  return BatchOutcome{r.exit_code, folder.read("out.dxf")};
}

// Every corpus drawing, converted alone by each form and all together by
// the direct form: the same bytes where the batch converts it; where the
// batch fails, the direct form fails too and leaves no output.
TEST(DirectForm, ConvertsEveryCorpusDrawingAsTheBatchFormDoes) {
  std::vector<std::string> names = corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus at " << corpus_folder() << ": nothing to convert";
  for (int skip : {4, 0}) {
    TempFolder all;
    std::vector<std::string> args = {"-q", "-s", std::to_string(skip), "-d", "out"};
    for (const std::string& name : names) {
      all.write(name, TempFolder::read_file((corpus_folder() / name).string()));
      args.push_back(name);
    }
    RunResult together = run_vexa(all, args);
    bool any_failed = false;
    for (const std::string& name : names) {
      SCOPED_TRACE(name + ", skip " + std::to_string(skip));
      const std::string drawing = all.read(name);
      BatchOutcome batch = convert_in_batch(drawing, skip);
      TempFolder alone;
      alone.write("in.dxf", drawing);
      RunResult r = run_vexa(alone, {"-s", std::to_string(skip), "-o", "out.dxf", "in.dxf"});
      EXPECT_EQ(r.exit_code, batch.exit_code) << r.errors;
      EXPECT_EQ(r.screen, "");
      if (batch.exit_code == 0) {
        EXPECT_EQ(alone.read("out.dxf"), batch.output);
        EXPECT_EQ(all.read("out/" + name), batch.output);
      } else {
        any_failed = true;
        EXPECT_EQ(alone.entries(""), std::vector<std::string>{"in.dxf"});
        EXPECT_FALSE(all.exists("out/" + name));
        EXPECT_NE(together.errors.find("vexa: " + name + ": "), std::string::npos);
      }
    }
    EXPECT_EQ(together.exit_code, any_failed ? 1 : 0);
  }
}

TEST(DirectForm, ConvertsTheSamplesAndReportsEachDrawing) {
  TempFolder folder;
  folder.write("a.dxf", sample("a.dxf"));
  folder.write("b.dxf", sample("b.dxf"));
  RunResult r = run_vexa(folder, {"-s", "4", "-d", "clean/deep", "a.dxf", "b.dxf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.errors,
            "a.dxf -> clean/deep/a.dxf: 2 polygons\n"
            "b.dxf -> clean/deep/b.dxf: 3 polygons\n"
            "2 drawings converted, 0 failed, 5 polygons\n");
  EXPECT_EQ(folder.read("clean/deep/a.dxf"), sample("expected/a2.dxf"));
  EXPECT_EQ(folder.read("clean/deep/b.dxf"), sample("expected/b2.dxf"));
  EXPECT_EQ(folder.entries("clean/deep"), (std::vector<std::string>{"a.dxf", "b.dxf"}));

  // -q keeps standard error for failures; a second run replaces the outputs.
  RunResult quiet = run_vexa(folder, {"-q", "--skip=4", "--output-dir=clean/deep", "b.dxf"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(folder.read("clean/deep/b.dxf"), sample("expected/b2.dxf"));
}

// Any line ends are read: LF, CR LF, LF CR, mixed; the output has CR LF.
TEST(DirectForm, ReadsAnyLineEnds) {
  const std::string dos = sample("a.dxf");
  auto with_ends = [&](const std::string& end, bool alternate) {
    std::string out;
    bool odd = false;
    for (size_t i = 0; i < dos.size(); ++i) {
      if (dos.compare(i, 2, "\r\n") == 0) {
        out += alternate && (odd = !odd) ? "\r\n" : end;
        ++i;
      } else {
        out += dos[i];
      }
    }
    return out;
  };
  for (const std::string& drawing :
       {with_ends("\n", false), with_ends("\n\r", false), with_ends("\n", true), dos}) {
    TempFolder folder;
    folder.write("in.dxf", drawing);
    RunResult r = run_vexa(folder, {"-s", "4", "-o", "out.dxf", "in.dxf"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(folder.read("out.dxf"), sample("expected/a2.dxf"));
  }
}

// A drawing of CR LF lines long enough for the block loops, in which one
// or a few line ends are LF or LF CR, at random places (in the part passed
// over before the first entity, in the copy, among the dropped fields):
// converted as the same drawing with CR LF throughout, which the batch form
// converts without --lf.
TEST(DirectForm, ReadsALoneLfAnywhereInALargeDrawing) {
  // Appended, not added: GCC 12 warns falsely of an overlap in "x" + string.
  auto named = [](const char* head, int i, const char* tail) {
    std::string text(head);
    text.append(std::to_string(i)).append(tail);
    return text;
  };
  std::vector<std::string> lines = {"0", "SECTION", "2", "HEADER"};
  for (int i = 0; i < 4000; ++i) {
    lines.insert(lines.end(), {"9", named("$VAR", i, ""), "70", std::to_string(i)});
  }
  lines.insert(lines.end(), {"0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"});
  for (int i = 0; i < 6000; ++i) {
    lines.insert(lines.end(), {"0", i % 3 == 0 ? "3DFACE" : "LINE", "8", named("L", i % 7, ""),
                               "10", named("", i, ".5"), "20", "2.25", "11", "-1.0"});
  }
  lines.insert(lines.end(), {"0", "ENDSEC", "0", "EOF"});
  TempFolder reference;
  reference.write("in.dxf", dos_lines(lines));
  reference.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
  ASSERT_EQ(run_vexa(reference, {"jobs.txt"}).exit_code, 0);
  const std::string expected = reference.read("out.dxf");
  std::mt19937 random(2024);
  std::uniform_int_distribution<size_t> line_at(0, lines.size() - 1);
  for (int round = 0; round < 12; ++round) {
    std::vector<std::string> ends(lines.size(), "\r\n");
    for (int k = 0; k <= round % 3; ++k) ends[line_at(random)] = round % 2 == 0 ? "\n" : "\n\r";
    std::string drawing;
    for (size_t i = 0; i < lines.size(); ++i) drawing += lines[i] + ends[i];
    TempFolder folder;
    folder.write("in.dxf", drawing);
    RunResult r = run_vexa(folder, {"-s", "4", "-o", "out.dxf", "in.dxf"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    ASSERT_EQ(folder.read("out.dxf"), expected) << "round " << round;
  }
}

TEST(DirectForm, ReadsStandardInputAndWritesStandardOutput) {
  TempFolder folder;
  folder.write("a.dxf", sample("a.dxf"));
  const std::vector<std::vector<std::string>> lines = {
      {"-s", "4", "-"}, {"-s", "4", "-o", "-", "-"}, {"-s4", "--", "-"}};
  for (const auto& args : lines) {
    RunResult r = run_vexa(folder, args, sample("a.dxf"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen, sample("expected/a2.dxf"));
    EXPECT_EQ(r.errors,
              "standard input -> standard output: 2 polygons\n"
              "1 drawing converted, 0 failed, 2 polygons\n");
  }
  RunResult named = run_vexa(folder, {"a.dxf", "-s", "4"});
  EXPECT_EQ(named.screen, sample("expected/a2.dxf"));
  // Standard output by its name in /dev: a pipe, written through the link.
  RunResult by_link = run_vexa(folder, {"-s", "4", "-o", "/dev/stdout", "a.dxf"});
  EXPECT_EQ(by_link.exit_code, 0) << by_link.errors;
  EXPECT_EQ(by_link.screen, sample("expected/a2.dxf"));
  RunResult to_file = run_vexa(folder, {"-s", "4", "-o", "x.dxf", "-"}, sample("a.dxf"));
  EXPECT_EQ(to_file.screen, "");
  EXPECT_EQ(folder.read("x.dxf"), sample("expected/a2.dxf"));
  EXPECT_EQ(folder.entries(""), (std::vector<std::string>{"a.dxf", "x.dxf"}));
}

// A drawing through a FIFO whose writer came first, wrote and closed at
// once: its bytes are read. (A second open that waited for a writer would
// have waited for ever.)
TEST(DirectForm, ReadsAFifoWhoseWriterCameFirst) {
  for (bool empty : {false, true}) {
    TempFolder folder;
    ASSERT_EQ(mkfifo(folder.file("in.dxf").c_str(), 0600), 0);
    std::thread writer([&] {
      int fd = open(folder.file("in.dxf").c_str(), O_WRONLY);
      if (!empty) {
        ssize_t ignored = write(fd, sample("a.dxf").data(), sample("a.dxf").size());
        (void)ignored;
      }
      close(fd);
    });
    RunResult r = run_vexa(folder, {"-s", "4", "-o", "out.dxf", "in.dxf"});
    writer.join();
    if (empty) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.errors.substr(0, r.errors.find('\n')),
                "vexa: in.dxf: the drawing has no LINE or 3DFACE");
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.errors;
      EXPECT_EQ(folder.read("out.dxf"), sample("expected/a2.dxf"));
    }
  }
}

struct UsageRow {
  std::vector<std::string> args;
  std::string problem;
};

// Refused before anything is read or made: one line naming the problem,
// the hint, exit status 2, no folder made, nothing on standard output.
TEST(DirectForm, RefusesWrongCommandLines) {
  const std::string range = "': an integer from -32768 to 32767";
  const std::vector<UsageRow> rows = {
      {{"-s", "4"}, "no drawing named"},
      {{"-s", "4", "-d", "made"}, "no drawing named"},
      {{"-s", "4", "-o", "made/x.dxf", "a.dxf", "b.dxf"},
       "-o names the output of one drawing, and 2 are named; use -d DIR"},
      {{"-s", "4", "-o", "x.dxf", "-d", "made", "a.dxf"}, "-o and -d cannot be given together"},
      {{"-s", "4", "a.dxf", "b.dxf"},
       "2 drawings would all go to standard output; use -d DIR, or -o OUT for one"},
      {{"-s", "4", "-d", "made", "a.dxf", "-"},
       "standard input has no name to write in DIR; use -o OUT"},
      {{"-s", "x", "a.dxf"}, "invalid skip count 'x" + range},
      {{"-s", "32768", "a.dxf"}, "invalid skip count '32768" + range},
      {{"-s", "-32769", "a.dxf"}, "invalid skip count '-32769" + range},
      {{"-s", "4.0", "a.dxf"}, "invalid skip count '4.0" + range},
      {{"--skip=", "a.dxf"}, "invalid skip count '" + range},
      {{"-s", "99999999999999999999", "a.dxf"}, "invalid skip count '99999999999999999999" + range},
      {{"a.dxf", "-s"}, "option requires an argument -- 's'"},
      {{"a.dxf", "--skip"}, "option '--skip' requires an argument"},
      {{"-s", "4", "--bogus", "a.dxf"}, "unrecognized option '--bogus'"},
      {{"-s", "4", "-x", "a.dxf"}, "invalid option -- 'x'"},
      {{"-s", "4", "--quiet=yes", "a.dxf"}, "option '--quiet' doesn't allow an argument"},
  };
  for (const UsageRow& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    TempFolder folder;
    folder.write("a.dxf", sample("a.dxf"));
    folder.write("b.dxf", sample("b.dxf"));
    RunResult r = run_vexa(folder, row.args, sample("a.dxf"));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors, "vexa: " + row.problem + "\nTry 'vexa --help'.\n");
    EXPECT_EQ(folder.entries(""), (std::vector<std::string>{"a.dxf", "b.dxf"}));
  }
}

// The skip count's range, the forms of its option, and --help in the form.
TEST(DirectForm, TakesTheSkipCountInItsForms) {
  TempFolder folder;
  folder.write("a.dxf", sample("a.dxf"));
  const std::vector<std::vector<std::string>> lines = {
      {"-s", "4", "-o", "x.dxf", "a.dxf"},      {"-s4", "-ox.dxf", "a.dxf"},
      {"-qs", "4", "-o", "x.dxf", "a.dxf"},     {"--skip", "4", "--output", "x.dxf", "a.dxf"},
      {"--skip=+4", "--output=x.dxf", "a.dxf"}, {"a.dxf", "-o", "x.dxf", "-s", "04"}};
  for (const auto& args : lines) {
    fs::remove(folder.file("x.dxf"));
    RunResult r = run_vexa(folder, args);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(folder.read("x.dxf"), sample("expected/a2.dxf"));
  }
  for (const char* skip : {"-32768", "32767", "-1", "0", "7"}) {
    folder.write("x.dxf", "older");
    RunResult r = run_vexa(folder, {"-q", "-s", skip, "-o", "x.dxf", "a.dxf"});
    BatchOutcome batch = convert_in_batch(sample("a.dxf"), std::stoi(skip));
    EXPECT_EQ(r.exit_code, batch.exit_code) << skip << ": " << r.errors;
    EXPECT_EQ(folder.read("x.dxf"), batch.exit_code == 0 ? batch.output : "older") << skip;
  }
  RunResult help = run_vexa(folder, {"-s", "4", "--help", "a.dxf", "b.dxf"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.screen.find("Usage: vexa -s N"), std::string::npos);
}

// A drawing that fails is told and the next one goes on; the failed
// one's older output stays as it was, and no other file is left.
TEST(DirectForm, GoesOnPastAFailingDrawing) {
  TempFolder folder;
  folder.write("a.dxf", sample("a.dxf"));
  folder.write("b.dxf", sample("b.dxf"));
  folder.write("open.dxf", lines_of("0 SECTION 2 ENTITIES 0 LINE 8 L 10 1.0"));  // no ENDSEC
  folder.write("none.dxf", lines_of("0 SECTION 2 HEADER 0 EOF"));
  folder.make_folder("dir.dxf");
  folder.make_folder("out");
  folder.write("out/open.dxf", "older");
  RunResult r = run_vexa(folder, {"-s", "4", "-d", "out", "a.dxf", "open.dxf", "missing.dxf",
                                  "none.dxf", "dir.dxf", "b.dxf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.screen, "");
  EXPECT_EQ(r.errors,
            "a.dxf -> out/a.dxf: 2 polygons\n"
            "vexa: open.dxf: the drawing ends before ENDSEC\n"
            "vexa: missing.dxf: no such file\n"
            "vexa: none.dxf: the drawing has no LINE or 3DFACE\n"
            "vexa: dir.dxf: it is a folder\n"
            "b.dxf -> out/b.dxf: 3 polygons\n"
            "2 drawings converted, 4 failed, 5 polygons\n");
  EXPECT_EQ(folder.read("out/a.dxf"), sample("expected/a2.dxf"));
  EXPECT_EQ(folder.read("out/b.dxf"), sample("expected/b2.dxf"));
  EXPECT_EQ(folder.read("out/open.dxf"), "older");
  EXPECT_EQ(folder.entries("out"), (std::vector<std::string>{"a.dxf", "b.dxf", "open.dxf"}));

  RunResult quiet = run_vexa(folder, {"-q", "-s", "4", "-o", "out/open.dxf", "open.dxf"});
  EXPECT_EQ(quiet.exit_code, 1);
  EXPECT_EQ(quiet.errors, "vexa: open.dxf: the drawing ends before ENDSEC\n");
  EXPECT_EQ(folder.read("out/open.dxf"), "older");
}

// Outputs that cannot be made are failures of their drawing too.
TEST(DirectForm, ToldWhenAnOutputCannotBeMade) {
  TempFolder folder;
  folder.write("a.dxf", sample("a.dxf"));
  folder.write("file", "x");
  struct Row {
    std::vector<std::string> args;
    std::string errors;
  };
  const std::vector<Row> rows = {
      {{"-s", "4", "-o", "no/such/x.dxf", "a.dxf"},
       "vexa: a.dxf: cannot write no/such/x.dxf: no such folder\n"},
      {{"-s", "4", "-o", "file/x.dxf", "a.dxf"},
       "vexa: a.dxf: cannot write file/x.dxf: a folder of the name is a file\n"},
      {{"-s", "4", "-o", ".", "a.dxf"}, "vexa: a.dxf: cannot write .: it is a folder\n"},
      {{"-s", "4", "-d", "file", "a.dxf"}, "vexa: file: not a folder\n"},
  };
  for (const Row& row : rows) {
    RunResult r = run_vexa(folder, row.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.errors.substr(0, r.errors.find('\n') + 1), row.errors);
    EXPECT_EQ(folder.entries(""), (std::vector<std::string>{"a.dxf", "file"}));
  }
}

// The folder of -d is made with every missing folder above it, whatever
// its name passes through on the way; a part of it that is a file, or a
// link to nothing, stops the run before any drawing, in the host's words.
TEST(DirectForm, MakesTheFolderOfDWithItsParents) {
  struct Row {
    std::string dir;
    std::string made;  // where the output is then, or "" when it fails
    std::string errors;
  };
  const std::vector<Row> rows = {
      {"one/two/three", "one/two/three", ""},
      {"a/b/../c/", "a/c", ""},
      {"./p//q/", "p/q", ""},
      {"file/sub", "", "vexa: file/sub: a folder of the name is a file\n"},
      {"link", "", "vexa: link: file exists\n"},
      {"link/sub", "", "vexa: link/sub: file exists\n"},
      {std::string(300, 'n') + "/x", "",
       "vexa: " + std::string(300, 'n') + "/x: the name is too long for the system\n"},
  };
  for (const Row& row : rows) {
    TempFolder folder;
    folder.write("a.dxf", sample("a.dxf"));
    folder.write("file", "x");
    ASSERT_EQ(symlink("nowhere", folder.file("link").c_str()), 0);
    RunResult r = run_vexa(folder, {"-q", "-s", "4", "-d", row.dir, "a.dxf"});
    EXPECT_EQ(r.errors, row.errors) << row.dir;
    if (row.made.empty()) {
      EXPECT_EQ(r.exit_code, 1) << row.dir;
      EXPECT_EQ(folder.entries(""), (std::vector<std::string>{"a.dxf", "file", "link"}));
    } else {
      EXPECT_EQ(r.exit_code, 0) << row.dir;
      EXPECT_EQ(folder.read(row.made + "/a.dxf"), sample("expected/a2.dxf")) << row.dir;
    }
  }
}

// The batch form's run of one drawing, with --lf and `options`: its
// output, and its standard error with the batch file's place taken out of
// each note ("vexa: note: jobs.txt:2: in.dxf: ..." as "vexa: note: in.dxf:
// ..."), as the direct form writes the note on its drawing.
struct BatchNotes {
  std::string output;
  std::string notes;
};
BatchNotes batch_notes(const std::string& drawing, int skip,
                       const std::vector<std::string>& options) {
  TempFolder folder;
  folder.write("in.dxf", drawing);
  folder.write("jobs.txt", dos_lines({std::to_string(skip), "in.dxf", "out.dxf"}));
  std::vector<std::string> args = {"--lf"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("jobs.txt");
  RunResult r = run_vexa(folder, args);
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  std::string notes = r.errors;
  for (size_t at; (at = notes.find("jobs.txt:2: ")) != std::string::npos;) notes.erase(at, 12);
  return BatchNotes{folder.read("out.dxf"), notes};
}

// The notes of a doubtful result follow the drawing's line, as in the
// batch form but without a batch line; --entities converts as the batch
// form does with it, and then the section's note is not written.
TEST(DirectForm, NotesTheDrawingAndConvertsItsOwnEntities) {
  const std::string blocks = lines_of(
      "0 SECTION 2 BLOCKS 0 BLOCK 8 0 2 ARROW 0 LINE 8 0 10 0 20 0 30 0 11 1 21 1 31 0 "
      "0 ENDBLK 0 ENDSEC 0 SECTION 2 ENTITIES 0 3DFACE 8 F 62 1 10 0 20 0 30 0 11 1 21 0 31 0 "
      "12 1 22 1 32 0 13 0 23 1 33 0 0 ENDSEC 0 EOF");
  const std::string uncoloured = lines_of(
      "0 SECTION 2 ENTITIES 0 3DFACE 8 F 10 0 20 0 30 0 11 1 21 0 31 0 12 1 22 1 32 0 "
      "13 0 23 1 33 0 0 3DFACE 8 F 10 2 20 0 30 0 11 3 21 0 31 0 12 3 22 1 32 0 "
      "13 2 23 1 33 0 0 ENDSEC 0 EOF");
  std::vector<std::pair<std::string, std::string>> drawings = {{"blocks.dxf", blocks},
                                                               {"uncolour.dxf", uncoloured}};
  const fs::path floor = corpus_folder() / "sdfloor.dxf";
  if (fs::exists(floor)) {
    drawings.emplace_back("sdfloor.dxf", TempFolder::read_file(floor.string()));
  } else {
    std::cout << "no " << floor << ": the corpus drawing is not converted\n";
  }
  for (const auto& [name, drawing] : drawings) {
    for (bool entities : {false, true}) {
      SCOPED_TRACE(name + (entities ? " with --entities" : ""));
      const std::vector<std::string> option =
          entities ? std::vector<std::string>{"--entities"} : std::vector<std::string>{};
      BatchNotes batch = batch_notes(drawing, 4, option);
      TempFolder folder;
      folder.write("in.dxf", drawing);
      std::vector<std::string> args = {"-s", "4", "-o", "out.dxf"};
      args.insert(args.end(), option.begin(), option.end());
      args.push_back("in.dxf");
      RunResult r = run_vexa(folder, args);
      EXPECT_EQ(r.exit_code, 0) << r.errors;
      EXPECT_EQ(folder.read("out.dxf"), batch.output);
      const std::string told = r.errors.substr(0, r.errors.find('\n') + 1);
      EXPECT_TRUE(told.starts_with("in.dxf -> out.dxf: ")) << r.errors;
      const std::string after = r.errors.substr(told.size());
      EXPECT_EQ(after.substr(0, after.rfind("1 drawing converted")), batch.notes);
      const bool section_note = after.find(
                                    "vexa: note: in.dxf: the first LINE or 3DFACE stands "
                                    "in the BLOCKS section") != std::string::npos;
      EXPECT_EQ(section_note, name != "uncolour.dxf" && !entities) << r.errors;
      if (name == "uncolour.dxf") {
        EXPECT_NE(after.find("vexa: note: in.dxf: the skip count 4 drops group code 10 (a "
                             "corner's X) after 2 of 2 3DFACEs; 2 would drop the fields before "
                             "it\n"),
                  std::string::npos)
            << r.errors;
      }
      RunResult quiet = run_vexa(folder, {"-q", "-s", "4", "-o", "-", "in.dxf"});
      EXPECT_EQ(quiet.screen, batch_notes(drawing, 4, {}).output);
      EXPECT_EQ(quiet.errors, batch_notes(drawing, 4, {}).notes);
    }
  }
  // A drawing whose LINEs and 3DFACEs all stand in its blocks has none of
  // its own.
  TempFolder folder;
  folder.write("only.dxf", lines_of("0 SECTION 2 BLOCKS 0 BLOCK 0 LINE 8 0 10 0 0 ENDBLK 0 ENDSEC "
                                    "0 SECTION 2 ENTITIES 0 ENDSEC 0 EOF"));
  RunResult r = run_vexa(folder, {"-q", "-e", "-s", "4", "-o", "out.dxf", "only.dxf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors,
            "vexa: only.dxf: the drawing has no LINE or 3DFACE in its ENTITIES section\n");
  EXPECT_EQ(folder.entries(""), std::vector<std::string>{"only.dxf"});
}

// Nothing of the user's is overwritten: an output that is a drawing's file,
// by its name, another spelling, a hard or a symbolic link, or standard
// output sent to it; a second drawing with the same base name under -d.
TEST(DirectForm, RefusesAnOutputThatIsADrawing) {
  struct Row {
    std::string line;  // for sh -c
    std::string error;
  };
  const std::string vexa = program_path();
  const std::vector<Row> rows = {
      {"-s 4 -o a.dxf a.dxf", "vexa: a.dxf: its output a.dxf is the drawing a.dxf\n"},
      {"-s 4 -o ./sub/../a.dxf a.dxf",
       "vexa: a.dxf: its output ./sub/../a.dxf is the drawing a.dxf\n"},
      {"-s 4 -o hard.dxf a.dxf", "vexa: a.dxf: its output hard.dxf is the drawing a.dxf\n"},
      {"-s 4 -o soft.dxf a.dxf", "vexa: a.dxf: its output soft.dxf is the drawing a.dxf\n"},
      {"-s 4 -d . a.dxf", "vexa: a.dxf: its output ./a.dxf is the drawing a.dxf\n"},
      {"-s 4 -d sub b.dxf a.dxf", "vexa: b.dxf: its output sub/b.dxf is the drawing a.dxf\n"},
      {"-s 4 -o b.dxf - < a.dxf", ""},
      {"-s 4 -o a.dxf - < a.dxf",
       "vexa: standard input: its output a.dxf is the drawing standard input\n"},
      {"-s 4 a.dxf >> a.dxf", "vexa: a.dxf: standard output is the drawing a.dxf\n"},
      {"-s 4 - < a.dxf >> a.dxf",
       "vexa: standard input: standard output is the drawing standard input\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    TempFolder folder;
    folder.write("a.dxf", sample("a.dxf"));
    folder.make_folder("sub");
    ASSERT_EQ(link(folder.file("a.dxf").c_str(), folder.file("hard.dxf").c_str()), 0);
    ASSERT_EQ(symlink("a.dxf", folder.file("soft.dxf").c_str()), 0);
    ASSERT_EQ(link(folder.file("a.dxf").c_str(), folder.file("sub/b.dxf").c_str()), 0);
    folder.write("b.dxf", sample("b.dxf"));
    RunResult r = run_program("/bin/sh", folder.path(),
                              RunOptions{"", -1, 0, {"-c", "'" + vexa + "' -q " + row.line}});
    EXPECT_EQ(folder.read("a.dxf"), sample("a.dxf"));
    EXPECT_EQ(r.errors, row.error);
    EXPECT_EQ(r.exit_code, row.error.empty() ? 0 : 1);
  }

  // The same base name twice under -d: the second is refused, naming both.
  TempFolder folder;
  folder.make_folder("x");
  folder.make_folder("y");
  folder.write("x/a.dxf", sample("a.dxf"));
  folder.write("y/a.dxf", sample("b.dxf"));
  RunResult r = run_vexa(folder, {"-s", "4", "-d", "out", "x/a.dxf", "y/a.dxf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors,
            "x/a.dxf -> out/a.dxf: 2 polygons\n"
            "vexa: y/a.dxf: its output out/a.dxf is the output of x/a.dxf\n"
            "1 drawing converted, 1 failed, 2 polygons\n");
  EXPECT_EQ(folder.read("out/a.dxf"), sample("expected/a2.dxf"));
}

// A new output's mode is 0666 less the umask; a replaced one keeps its
// mode; an output name that is a symbolic link replaces the file the link
// leads to (through a chain of links, a relative one in another folder),
// and the link stays.
TEST(DirectForm, KeepsModesAndLinks) {
  mode_t found = umask(027);
  TempFolder folder;
  folder.write("a.dxf", sample("a.dxf"));
  folder.write("old.dxf", "older");
  chmod(folder.file("old.dxf").c_str(), 0604);
  folder.make_folder("far");
  folder.write("far/real.dxf", "older");
  chmod(folder.file("far/real.dxf").c_str(), 0600);
  ASSERT_EQ(symlink("real.dxf", folder.file("far/link1").c_str()), 0);
  ASSERT_EQ(symlink("far/link1", folder.file("link2.dxf").c_str()), 0);
  ASSERT_EQ(symlink("far/new.dxf", folder.file("dangling.dxf").c_str()), 0);
  for (const char* out : {"new.dxf", "old.dxf", "link2.dxf", "dangling.dxf"}) {
    RunResult r = run_vexa(folder, {"-q", "-s", "4", "-o", out, "a.dxf"});
    EXPECT_EQ(r.exit_code, 0) << out << ": " << r.errors;
  }
  umask(found);
  auto mode_of = [&](const std::string& name) {
    struct stat st {};
    lstat(folder.file(name).c_str(), &st);
    return st.st_mode;
  };
  EXPECT_EQ(mode_of("new.dxf"), S_IFREG | 0640);
  EXPECT_EQ(mode_of("old.dxf"), S_IFREG | 0604);
  EXPECT_EQ(mode_of("far/real.dxf"), S_IFREG | 0600);
  EXPECT_EQ(mode_of("far/new.dxf"), S_IFREG | 0640);
  EXPECT_TRUE(S_ISLNK(mode_of("link2.dxf")));
  EXPECT_TRUE(S_ISLNK(mode_of("far/link1")));
  EXPECT_TRUE(S_ISLNK(mode_of("dangling.dxf")));
  for (const char* name : {"new.dxf", "old.dxf", "far/real.dxf", "far/new.dxf"})
    EXPECT_EQ(folder.read(name), sample("expected/a2.dxf")) << name;
  EXPECT_EQ(folder.entries(""), (std::vector<std::string>{"a.dxf", "dangling.dxf", "far",
                                                          "link2.dxf", "new.dxf", "old.dxf"}));
  EXPECT_EQ(folder.entries("far"), (std::vector<std::string>{"link1", "new.dxf", "real.dxf"}));
}

// Names as Linux paths: long, spaced, UTF-8, absolute, with "..", device
// names of DOS as plain files.
TEST(DirectForm, TakesNamesAsLinuxPaths) {
  TempFolder folder;
  const std::string long_name = std::string(200, 'r') + "-bracket-rev3.dxf";
  folder.make_folder("parts");
  folder.write("parts/" + long_name, sample("a.dxf"));
  folder.write("CON.dxf", sample("b.dxf"));
  folder.write("Zeichnung \xc3\xbc.DXF", sample("a.dxf"));
  folder.make_folder("work");
  const std::string absolute_out = folder.file("clean out");
  RunResult r = run_program(program_path(), folder.file("work"),
                            RunOptions{"",
                                       -1,
                                       0,
                                       {"-s", "4", "-d", absolute_out, "../parts/" + long_name,
                                        "../CON.dxf", folder.file("Zeichnung \xc3\xbc.DXF")}});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(folder.read("clean out/" + long_name), sample("expected/a2.dxf"));
  EXPECT_EQ(folder.read("clean out/CON.dxf"), sample("expected/b2.dxf"));
  EXPECT_EQ(folder.read("clean out/Zeichnung \xc3\xbc.DXF"), sample("expected/a2.dxf"));
  EXPECT_NE(r.errors.find("../CON.dxf -> " + absolute_out + "/CON.dxf: 3 polygons\n"),
            std::string::npos);
}

// -n in the batch form: the batch file's name and the names in it are
// Linux paths; the screen is the batch form's.
TEST(HostNames, TheBatchFormTakesLinuxPaths) {
  TempFolder folder;
  const std::string long_in = "bracket-rev3-" + std::string(100, 'x') + ".dxf";
  folder.make_folder("in");
  folder.write("in/" + long_in, sample("a.dxf"));
  folder.write("Other Name.DXF", sample("b.dxf"));
  folder.make_folder("work");
  folder.make_folder("Out Put");
  const std::string absolute_out = folder.file("Out Put/A Long Output Name.dxf");
  folder.write("work/batch1000.txt", dos_lines({"4", "../in/" + long_in, absolute_out,
                                                folder.file("Other Name.DXF"), "CON.dxf"}));
  RunResult r = run_program(program_path(), folder.file("work"),
                            RunOptions{"", -1, 0, {"-n", "batch1000.txt"}});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(folder.read("Out Put/A Long Output Name.dxf"), sample("expected/a2.dxf"));
  EXPECT_EQ(folder.read("work/CON.dxf"), sample("expected/b2.dxf"));
  EXPECT_NE(r.screen.find("? batch1000.txt\r\n"), std::string::npos);
  EXPECT_NE(r.screen.find(" 2  objects converted, with  5  polygons total.\r\n"),
            std::string::npos);
  // The same batch file by an absolute name, asked for at the question.
  fs::remove(folder.file("work/CON.dxf"));
  RunResult asked =
      run_program(program_path(), folder.file("work"),
                  RunOptions{folder.file("work/batch1000.txt") + "\r", -1, 0, {"--host-names"}});
  EXPECT_EQ(asked.exit_code, 0) << asked.screen;
  EXPECT_NE(asked.screen.find("? " + folder.file("work/batch1000.txt") + "\r\n"),
            std::string::npos);
  EXPECT_EQ(folder.read("work/CON.dxf"), sample("expected/b2.dxf"));
  // Without -n those names are DOS names, and the first is refused.
  RunResult dos =
      run_program(program_path(), folder.file("work"), RunOptions{"", -1, 0, {"batch1000.txt"}});
  EXPECT_EQ(dos.exit_code, 1);
}

// --- interrupts and kills ------------------------------------------------------

// A drawing of about `bytes` bytes of LINE entities.
std::string large_drawing(size_t bytes) {
  std::string out = lines_of("0 SECTION 2 ENTITIES");
  const std::string entity = lines_of("0 LINE 8 WALL 10 1.25 20 2.5 30 0.0 11 3.75 21 5.0 31 0.0");
  out.reserve(bytes + 64);
  while (out.size() < bytes) out += entity;
  return out + lines_of("0 ENDSEC 0 EOF");
}

pid_t start_vexa(const std::string& folder, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(VEXA_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VEXA_PROGRAM, argv.data());
    _exit(122);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Inside a drawing that comes through a FIFO, cut at a random byte: the
// run cannot have finished, so the older file must be there as it was,
// and nothing else.
TEST(DirectForm, AnInterruptOrAKillInsideADrawingLeavesTheOlderFile) {
  const std::string drawing = large_drawing(8 << 20);
  std::mt19937 random(12345);
  signal(SIGPIPE, SIG_IGN);  // a run that ends early fails the write, not the test program
  for (int signal_number : {SIGINT, SIGKILL, SIGTERM}) {
    for (int round = 0; round < 4; ++round) {
      TempFolder folder;
      folder.write("out.dxf", "older");
      ASSERT_EQ(mkfifo(folder.file("in.dxf").c_str(), 0600), 0);
      pid_t pid = start_vexa(folder.path(), {"-s", "4", "-o", "out.dxf", "in.dxf"});
      int fifo = open(folder.file("in.dxf").c_str(), O_WRONLY);
      ASSERT_GE(fifo, 0);
      size_t cut = std::uniform_int_distribution<size_t>(0, drawing.size() - 1)(random);
      for (size_t done = 0; done < cut;) {
        ssize_t n = write(fifo, drawing.data() + done, std::min<size_t>(cut - done, 1 << 16));
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
      }
      kill(pid, signal_number);
      int status = wait_status(pid);
      close(fifo);
      SCOPED_TRACE("signal " + std::to_string(signal_number) + ", cut at " + std::to_string(cut));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
      EXPECT_EQ(folder.read("out.dxf"), "older");
      EXPECT_EQ(folder.entries(""), (std::vector<std::string>{"in.dxf", "out.dxf"}));
    }
  }
}

// At random moments of a run on a large file, the end included: the older
// file or the complete one, and nothing else. An interrupt ends the run as
// the signal does (a shell shows status 130).
TEST(DirectForm, AnInterruptOrAKillAtAnyMomentLeavesAWholeFile) {
  TempFolder folder;
  folder.write("in.dxf", large_drawing(40 << 20));
  folder.write("out.dxf", "older");
  RunResult first = run_vexa(folder, {"-q", "-s", "4", "-o", "complete.dxf", "in.dxf"});
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  const std::string complete = folder.read("complete.dxf");
  fs::remove(folder.file("complete.dxf"));
  // How long a run takes here, so that the moments fall within one.
  auto start = std::chrono::steady_clock::now();
  wait_status(start_vexa(folder.path(), {"-s", "4", "-o", "timed.dxf", "in.dxf"}));
  long run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  fs::remove(folder.file("timed.dxf"));
  std::mt19937 random(54321);
  int older = 0;
  int whole = 0;
  int in_rename = 0;
  for (int signal_number : {SIGINT, SIGKILL}) {
    for (int round = 0; round < 8; ++round) {
      long wait_us = std::uniform_int_distribution<long>(0, run_us + run_us / 4)(random);
      pid_t pid = start_vexa(folder.path(), {"-s", "4", "-o", "out.dxf", "in.dxf"});
      std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
      kill(pid, signal_number);
      int status = wait_status(pid);
      SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " + std::to_string(wait_us) +
                   " us");
      const std::string out = folder.read("out.dxf");
      EXPECT_TRUE(out == "older" || out == complete);
      std::vector<std::string> entries = folder.entries("");
      // A replacement is linked to a hidden name and renamed over the older
      // file: a kill between the two (the rename may take a file system a
      // millisecond or two) leaves the complete output under that name. An
      // interrupt removes it; nothing else is ever left.
      bool killed_in_rename = signal_number == SIGKILL && out == "older" && entries.size() == 3 &&
                              entries[0].rfind(".out.dxf.vexa-", 0) == 0 &&
                              folder.read(entries[0]) == complete;
      if (killed_in_rename) {
        ++in_rename;
        fs::remove(folder.file(entries[0]));
        entries.erase(entries.begin());
      }
      EXPECT_EQ(entries, (std::vector<std::string>{"in.dxf", "out.dxf"}));
      if (out == complete || killed_in_rename) {
        ++whole;
        // Finished first, or ended between its last steps.
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == signal_number));
      } else {
        ++older;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
      }
      folder.write("out.dxf", "older");
    }
  }
  std::cout << "[          ] " << older << " runs left the older file, " << whole
            << " the complete one (" << in_rename << " of them under its hidden name)\n";
}

}  // namespace
}  // namespace vexa::test
