/*
 * Turns the program's arguments into run_state, or ends the process with a help text, a version
 * text or a usage error. take_command_line drives it: names_direct_form picks the parser, the
 * parser fills a plain struct, and run_state is written only once the whole command line has been
 * accepted. Both parsers report a problem by throwing UsageError, which take_command_line turns
 * into a message and an exit code. The batch parser hands each option to a helper whose true
 * result stops the parse at once, and checks the names after the last argument.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cli/direct_command_line.h"
#include "console/console_input.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"

namespace vexa {
namespace {

[[noreturn]] void refuse(const std::string& problem) { throw UsageError{problem}; }

// Each takes one argument and is true when it holds an option that answers
// at once (help, version): the options after it are not looked at.
bool take_long_option(std::string_view arg, CommandLine& line) {
  // Without a '=', find gives npos, and npos - 2 is still longer than the argument, so substr
  // takes all the rest. In "--lf=1" the '=' is at 4, and 4 - 2 leaves "lf".
  std::string_view name = arg.substr(2, arg.find('=') - 2);
  bool known = name == "help" || name == "version" || name == "lf" || name == "entities" ||
               name == "host-names";
  // Refused before the '=' is looked at: --foo=1 is unrecognized, while --lf=1 is told that it
  // allows no argument. Names are compared whole, so --ver does not stand for --version.
  if (!known) refuse("unrecognized option '" + std::string(arg) + "'");
  if (arg.find('=') != std::string_view::npos) {
    refuse("option '--" + std::string(name) + "' doesn't allow an argument");
  }
  if (name == "help") line.help = true;
  if (name == "version") line.version = true;
  if (name == "lf") line.lone_lf_ends_line = true;
  if (name == "entities") line.entities_only = true;
  if (name == "host-names") line.host_names = true;
  return line.help || line.version;
}

// Letters act from left to right: -lV sets the first option and then answers with the version, -Vx
// never reaches the x, and -xV is refused at the x.
bool take_short_options(std::string_view arg, CommandLine& line) {
  for (char letter : arg.substr(1)) {
    switch (letter) {
      case 'h': line.help = true; return true;
      case 'V': line.version = true; return true;
      case 'l': line.lone_lf_ends_line = true; break;
      case 'e': line.entities_only = true; break;
      case 'n': line.host_names = true; break;
      default: refuse(std::string("invalid option -- '") + letter + "'");
    }
  }
  return false;
}

// The name must be a line the question would take as its answer.
void check_batch_answer(const std::string& answer) {
  if (answer.size() > kMaxTypedLine) {
    refuse("batch file name longer than " + std::to_string(kMaxTypedLine) + " bytes");
  }
  if (answer.find_first_of("\r\n") != std::string::npos) {
    refuse("batch file name with a line end in it");
  }
  // The values are thrown away: the split is run only to learn whether the name reads as one text
  // item.
  std::vector<InputValue> values;
  if (!split_typed_line(answer, {InputItemType::TextItem}, values)) {
    refuse("batch file name '" + answer +
           "' has a comma outside quotes, or text after its closing quote");
  }
}

void write_all(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// A help or version text that could not be written is not a success.
[[noreturn]] void end_after_writing(std::FILE* stream, const std::string& text, int exit_code) {
  write_all(stream, text);
  // The text may still sit in the stream's buffer, so a failed write can show only at the flush.
  // Only a normal exit becomes a failure; a usage error keeps its own code.
  if (std::fflush(stream) != 0 && exit_code == kExitNormal) std::exit(kExitFailure);
  std::exit(exit_code);
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  std::vector<std::string> names;
  bool options_ended = false;
  for (const std::string& arg : args) {
    // After "--" even "-l" is a name. Passing "-" and the empty argument here also means that
    // arg[1] below exists.
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      names.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-' ? take_long_option(arg, line) : take_short_options(arg, line)) {
      return line;
    }
  }
  // Counted after the loop, so "a b --help" still shows the help.
  if (names.size() > 1) refuse("extra operand '" + names[1] + "'");
  if (names.size() == 1) {
    check_batch_answer(names[0]);
    line.batch_answer_given = true;
    line.batch_answer = names[0];
  }
  return line;
}

std::string help_text() {
  // Kept by hand apart from the parsers: a new option needs its line here as well as its case in
  // the batch helpers, the direct form's tables, or both.
  return "Usage: vexa -s N [-o OUT | -d DIR] [-e] [-q] DRAWING...\n"
         "  or:  vexa [OPTION]... [BATCHFILE]\n"
         "Clean DXF drawings: write each as a minimal DXF file of its entities, every\n"
         "LINE and 3DFACE a 3DFACE with the N fields after it dropped (N - 2 after a\n"
         "LINE).\n"
         "\n"
         "The first form converts each DRAWING: to OUT with -o, into the folder DIR\n"
         "(by its base name) with -d, else to standard output; '-' is standard input\n"
         "or output. Each output is replaced only when complete; a drawing that fails\n"
         "is told on standard error and the next one goes on.\n"
         "  -s, --skip=N          the skip count, from -32768 to 32767\n"
         "  -o, --output=OUT      write the one DRAWING to OUT\n"
         "  -d, --output-dir=DIR  write each DRAWING into DIR, made when missing\n"
         "  -q, --quiet           no line per drawing and no summary\n"
         "\n"
         "The second form reads the pairs of names in BATCHFILE, or asks for its name.\n"
         "  -l, --lf          an LF alone also ends a line (files with Unix line ends)\n"
         "  -n, --host-names  the names are Linux paths, not DOS names\n"
         "\n"
         "Both forms:\n"
         "  -e, --entities    convert each drawing's own entities, those of its ENTITIES\n"
         "                    section: pass over the LINEs and 3DFACEs of its blocks;\n"
         "                    use it for drawings that define blocks, where a note says\n"
         "                    the first LINE or 3DFACE stands in BLOCKS\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "Exit status:\n"
         "  0    every drawing converted; the batch done, summary shown\n"
         "  1    a drawing failed; a run-time error (reported on standard output),\n"
         "       or no file list\n"
         "  2    a wrong command line\n"
         "  130  Ctrl-C: at the batch form's question, or while drawings convert\n"
         "  255  the program's own set-up failed\n";
}

std::string version_text() {
  // VEXA_VERSION must be a string literal macro, since it is joined with the literals beside it
  // when the program is built.
  return "vexa " VEXA_VERSION
         "\n"
         "Copyright 2026 the vexa maintainers.\n";
}

ProgramForm take_command_line(int argc, const char* const* argv) {
  // With argc 0 there is no program name to pass over, and the range stays empty instead of
  // starting past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool direct = names_direct_form(args);
  CommandLine line;
  DirectCommandLine direct_line;
  try {
    if (direct) {
      direct_line = parse_direct_command_line(args);
      // Copied so that the two answers below serve both forms.
      line.help = direct_line.help;
      line.version = direct_line.version;
    } else {
      line = parse_command_line(args);
    }
  } catch (const UsageError& error) {
    end_after_writing(stderr, "vexa: " + error.problem + "\nTry 'vexa --help'.\n", kExitUsage);
  }
  if (line.help) end_after_writing(stdout, help_text(), kExitNormal);
  if (line.version) end_after_writing(stdout, version_text(), kExitNormal);
  if (direct) {
    // The batch fields of run_state are left as they were; only the job belongs to this form.
    run_state.direct_job = direct_line.job;
    return ProgramForm::Direct;
  }
  run_state.batch_answer_given = line.batch_answer_given;
  run_state.batch_answer = line.batch_answer;
  run_state.lone_lf_ends_line = line.lone_lf_ends_line;
  run_state.entities_only = line.entities_only;
  run_state.host_names = line.host_names;
  return ProgramForm::Batch;
}

}  // namespace vexa
