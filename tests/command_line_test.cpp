/*
 * Checks parse_command_line alone, with no program started and no file opened. One table holds
 * argument lists that must parse, with each field of the resulting CommandLine; the other holds
 * lists that must end in a UsageError, with its exact problem text. The arguments are what follows
 * the program's name. Each test walks its table in a loop, so a new case is one more row.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa::test {
namespace {

// Rows are filled by position, so the three neighbouring bools must keep this order: a swap would
// still compile and test the wrong option.
struct Accepted {
  std::vector<std::string> args;
  bool help, version, lone_lf;
  // Tells an empty name from no name: {""} expects true and {} expects false, both with an empty
  // name.
  bool name_given;
  std::string name;
};

TEST(CommandLine, AcceptedLinesGiveTheirOptionsAndTheNameAsGiven) {
  // The longest name taken; the refused table has the same name one byte longer, 256, so the two
  // rows pin the limit from both sides.
  const std::string longest(255, 'a');
  const std::vector<Accepted> cases = {
      {{}, false, false, false, false, ""},
      {{"jobs.txt"}, false, false, false, true, "jobs.txt"},
      {{"-l", "jobs.txt"}, false, false, true, true, "jobs.txt"},
      {{"jobs.txt", "--lf"}, false, false, true, true, "jobs.txt"},
      {{"--lf"}, false, false, true, false, ""},
      // After "--" everything is a name; "-" alone always is one.
      {{"--", "-l"}, false, false, false, true, "-l"},
      {{"-l", "--", "--"}, false, false, true, true, "--"},
      {{"-"}, false, false, false, true, "-"},
      // Blanks and quotes stay as given: the run shows them as typed.
      {{" \tjobs.txt  "}, false, false, false, true, " \tjobs.txt  "},
      {{"\"a,b\""}, false, false, false, true, "\"a,b\""},
      {{"\"a\"  "}, false, false, false, true, "\"a\"  "},
      {{""}, false, false, false, true, ""},
      {{longest}, false, false, false, true, longest},
      // Joined short options; help and version answer at once, so what
      // comes after them is not looked at.
      {{"-lV"}, false, true, true, false, ""},
      {{"-hx"}, true, false, false, false, ""},
      {{"a", "b", "--help", "--bogus"}, true, false, false, false, ""},
      {{"--version", "-h"}, false, true, false, false, ""},
  };
  for (const Accepted& c : cases) {
    std::string shown;
    // The brackets keep argument bounds visible in a failure: {""} shows as "[]", while an empty
    // list shows nothing.
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.lone_lf_ends_line, c.lone_lf);
    EXPECT_EQ(line.batch_answer_given, c.name_given);
    EXPECT_EQ(line.batch_answer, c.name);
  }
}

struct Refused {
  std::vector<std::string> args;
  std::string problem;
};

TEST(CommandLine, RefusedLinesNameTheirProblem) {
  // Starts with the quote that closes the name, so each row adds it straight after the name: 'a,b
  // becomes 'a,b' has a comma and so on.
  const std::string comma = "' has a comma outside quotes, or text after its closing quote";
  const std::vector<Refused> cases = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
      {{"--he"}, "unrecognized option '--he'"},
      {{"-x", "jobs.txt"}, "invalid option -- 'x'"},
      {{"-lx"}, "invalid option -- 'x'"},
      {{"--lf=yes"}, "option '--lf' doesn't allow an argument"},
      {{"--help=1"}, "option '--help' doesn't allow an argument"},
      {{"a.txt", "b.txt"}, "extra operand 'b.txt'"},
      {{"a.txt", "--", "-"}, "extra operand '-'"},
      // Lines the question would answer with "Redo from start".
      {{"a,b"}, "batch file name 'a,b" + comma},
      {{"\"a\" b"}, "batch file name '\"a\" b" + comma},
      {{"\"a\","}, "batch file name '\"a\"," + comma},
      // Lines that cannot be typed at all.
      {{std::string(256, 'a')}, "batch file name longer than 255 bytes"},
      {{"a\nb"}, "batch file name with a line end in it"},
      {{"a\rb"}, "batch file name with a line end in it"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.problem);
    try {
      parse_command_line(c.args);
      // Reached only when the call did not throw; the failure is recorded and the loop goes on to
      // the remaining rows.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.problem, c.problem);
    }
  }
}

}  // namespace
}  // namespace vexa::test
