// The command line, with the built program: each line's screen, standard
// error, exit status and output files, and several batches run at once by
// xargs -P, as the README shows; --lf on every form of line ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/corpus.h"
#include "support/program_run.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

// The sample batch's screen with `typed` in place of the typed "jobs.txt".
std::string sample_screen(const std::string& typed) {
  std::string screen = sample("expected/screen.txt");
  return screen.replace(screen.find("? jobs.txt") + 2, 8, typed);
}

void copy_samples(const TempFolder& folder) {
  for (const char* name : {"jobs.txt", "a.dxf", "b.dxf"}) folder.write(name, sample(name));
  folder.write("-", sample("jobs.txt"));
}

std::string usage_error(const std::string& problem) {
  return "vexa: " + problem + "\nTry 'vexa --help'.\n";
}

struct Row {
  std::vector<std::string> args;
  std::string input;  // standard input
  std::string screen;
  std::string errors;
  int exit_code;
};

TEST(CommandLineRun, EachLineGivesItsScreenErrorsAndStatus) {
  const std::vector<Row> rows = {
      {{}, "jobs.txt\r", sample_screen("jobs.txt"), "", 0},
      // A name given is not asked for: standard input is not read.
      {{"jobs.txt"}, "other.txt\r", sample_screen("jobs.txt"), "", 0},
      {{"--", "jobs.txt"}, "", sample_screen("jobs.txt"), "", 0},
      {{"-"}, "", sample_screen("-"), "", 0},
      // Leading blanks and trailing spaces are not part of the name.
      {{"\t jobs.txt  "}, "", sample_screen("\t jobs.txt  "), "", 0},
      {{"\"jobs.txt\""}, "", sample_screen("\"jobs.txt\""), "", 0},
      {{"--lf", "jobs.txt"}, "", sample_screen("jobs.txt"), "", 0},
      {{"jobs.txt", "-l"}, "", sample_screen("jobs.txt"), "", 0},
      {{"--help"}, "jobs.txt\r", help_text(), "", 0},
      {{"jobs.txt", "-V"}, "jobs.txt\r", version_text(), "", 0},
      {{"--bogus", "jobs.txt"}, "jobs.txt\r", "", usage_error("unrecognized option '--bogus'"), 2},
      {{"jobs.txt", "-x"}, "", "", usage_error("invalid option -- 'x'"), 2},
      {{"jobs.txt", "jobs.txt"}, "", "", usage_error("extra operand 'jobs.txt'"), 2},
      {{"jobs.txt,"},
       "",
       "",
       usage_error("batch file name 'jobs.txt,' has a comma outside quotes, or text after its "
                   "closing quote"),
       2},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    TempFolder folder;
    copy_samples(folder);
    RunResult r =
        run_program(program_path(), folder.path(), RunOptions{row.input, -1, 0, row.args});
    EXPECT_EQ(r.screen, row.screen);
    EXPECT_EQ(r.errors, row.errors);
    EXPECT_EQ(r.exit_code, row.exit_code);
    // Only a run converts; the other lines open no file.
    bool converts = row.screen.find("all done!") != std::string::npos;
    EXPECT_EQ(folder.exists("a2.dxf"), converts);
    if (converts) {
      EXPECT_EQ(folder.read("b2.dxf"), sample("expected/b2.dxf"));
    }
  }
}

// The samples' line ends made LF, LF CR, or a mix of all three.
enum class LineEnds { CrLf, Lf, LfCr, Mixed };

std::string with_line_ends(const std::string& cr_lf_text, LineEnds ends) {
  static const char* const kMixed[] = {"\r\n", "\n", "\n\r"};
  std::string out;
  size_t line = 0;
  for (size_t i = 0; i < cr_lf_text.size(); ++i) {
    if (cr_lf_text.compare(i, 2, "\r\n") != 0) {
      out += cr_lf_text[i];
      continue;
    }
    ++i;
    switch (ends) {
      case LineEnds::CrLf: out += "\r\n"; break;
      case LineEnds::Lf: out += "\n"; break;
      case LineEnds::LfCr: out += "\n\r"; break;
      case LineEnds::Mixed: out += kMixed[line % 3]; break;
    }
    ++line;
  }
  return out;
}

// With --lf, the batch file and the drawings in every form of line ends
// give what the CR LF samples give: the same screen, the same outputs
// (CR LF), nothing on standard error.
TEST(CommandLineRun, WithLfEveryFormOfLineEndsConvertsAsCrLf) {
  const std::pair<const char*, LineEnds> kForms[] = {{"CR LF", LineEnds::CrLf},
                                                     {"LF", LineEnds::Lf},
                                                     {"LF CR", LineEnds::LfCr},
                                                     {"mixed", LineEnds::Mixed}};
  for (const auto& [batch_name, batch_ends] : kForms) {
    for (const auto& [drawing_name, drawing_ends] : kForms) {
      SCOPED_TRACE(std::string("batch ") + batch_name + ", drawings " + drawing_name);
      TempFolder folder;
      folder.write("jobs.txt", with_line_ends(sample("jobs.txt"), batch_ends));
      for (const char* name : {"a.dxf", "b.dxf"})
        folder.write(name, with_line_ends(sample(name), drawing_ends));
      RunResult r =
          run_program(program_path(), folder.path(), RunOptions{"", -1, 0, {"--lf", "jobs.txt"}});
      EXPECT_EQ(r.screen, sample("expected/screen.txt"));
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(folder.read("a2.dxf"), sample("expected/a2.dxf"));
      EXPECT_EQ(folder.read("b2.dxf"), sample("expected/b2.dxf"));
    }
  }
}

// The answer to the question, redirected, ends at an LF with --lf; CR LF
// and LF CR are one line end there too.
TEST(CommandLineRun, WithLfARedirectedAnswerEndsAtAnLf) {
  for (const std::string answer : {"jobs.txt\n", "jobs.txt\n\r", "jobs.txt\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(answer));
    TempFolder folder;
    copy_samples(folder);
    RunResult r = run_program(program_path(), folder.path(), RunOptions{answer, -1, 0, {"-l"}});
    EXPECT_EQ(r.screen, sample("expected/screen.txt"));
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(CommandLineRun, TheVersionIsTheProjectsInTwoLines) {
  TempFolder folder;
  RunResult r = run_program(program_path(), folder.path(), RunOptions{"", -1, 0, {"--version"}});
  EXPECT_EQ(r.screen.rfind("vexa 1.3.0\n", 0), 0u) << r.screen;
  EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), '\n'), 2);
}

// A name given ends as the same name typed would: the same report, at the
// same address, with the same status.
TEST(CommandLineRun, AFailingNameShowsWhatTheTypedNameShows) {
  // A trailing tab stays part of a typed name, so that name is bad.
  for (const std::string name : {"missing.txt", "", "\"a,b\"", "a.dxf", "jobs.txt\t"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    copy_samples(folder);
    RunResult typed = run_program(program_path(), folder.path(), RunOptions{name + "\r", -1, 0});
    RunResult given = run_program(program_path(), folder.path(), RunOptions{"", -1, 0, {name}});
    EXPECT_NE(typed.screen.find(" at address "), std::string::npos) << typed.screen;
    EXPECT_EQ(given.screen, typed.screen);
    EXPECT_EQ(given.errors, typed.errors);
    EXPECT_NE(given.errors.find("vexa: error: "), std::string::npos) << given.errors;
    EXPECT_EQ(given.exit_code, typed.exit_code);
  }
}

// Batches that name different files are independent: run at once by
// xargs -P, each gives what it gives alone.
TEST(CommandLineRun, BatchesRunAtOnceByXargsGiveWhatEachGivesAlone) {
  const int batches = 6;
  TempFolder alone;
  TempFolder together;
  for (int b = 0; b < batches; ++b) {
    std::string in1 = "in" + std::to_string(b) + "a.dxf";
    std::string in2 = "in" + std::to_string(b) + "b.dxf";
    std::string batch = dos_lines(
        {"4", in1, "out" + std::to_string(b) + "a.dxf", in2, "out" + std::to_string(b) + "b.dxf"});
    for (const TempFolder* folder : {&alone, &together}) {
      folder->write("batch" + std::to_string(b) + ".txt", batch);
      folder->write(in1, dxf_with_lines(3000 + b));
      folder->write(in2, dxf_with_lines(17 * b + 1));
    }
  }
  for (int b = 0; b < batches; ++b) {
    std::string name = "batch" + std::to_string(b) + ".txt";
    RunResult r = run_program(program_path(), alone.path(), RunOptions{"", -1, 0, {name}});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    alone.write(name + ".screen", r.screen);
  }
  std::string command =
      "cd '" + together.path() +
      "' && ls batch*.txt | xargs -P 4 -I{} sh -c '\"$0\" \"$1\" > \"$1.screen\"' '" +
      program_path() + "' {}";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(alone.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), static_cast<size_t>(batches * 6));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(together.exists(name));
    EXPECT_EQ(together.read(name), alone.read(name));
  }
}

}  // namespace
}  // namespace vexa::test
