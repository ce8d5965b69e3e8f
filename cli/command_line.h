// The command line: vexa [OPTION]... [BATCHFILE]
//
// Options and the name may come in any order; "--" ends the options, and
// "-" alone is a name. Short options may be joined ("-lV"). The name is the
// answer to the program's question given beforehand, so it must be a line
// that the question would accept: at most 255 bytes, no CR or LF, no comma
// outside quotes. The run then shows it as if it had been typed.
//
// -h and -V answer at once: the first of them, or of an unknown option,
// decides, as with the usual tools (`vexa --help --bogus` shows the help).
#pragma once

#include <string>
#include <vector>

#include "supervision/startup.h"

namespace vexa {

struct CommandLine {
  bool help = false;               // -h, --help
  bool version = false;            // -V, --version
  bool lone_lf_ends_line = false;  // -l, --lf
  bool entities_only = false;      // -e, --entities
  bool host_names = false;         // -n, --host-names
  bool batch_answer_given = false;
  std::string batch_answer;  // BATCHFILE, as given
};

// A command line that cannot be run: `problem` is the line that names it,
// without the program's name.
struct UsageError {
  std::string problem;
};

// Reads the arguments after the program's name. Raises UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The texts of --help and --version, each line ended by LF.
std::string help_text();
std::string version_text();

// The program's first step, for either form (a skip count's option names
// the direct form: cli/direct_command_line.h). Answers --help and
// --version on standard output (exit 0) and a usage error on standard
// error (the problem, then "Try 'vexa --help'.", exit 2), before anything
// else has run: nothing is read, no file is opened and the terminal is
// left alone. Otherwise puts the options (or the direct form's job) into
// the run state and returns the form.
ProgramForm take_command_line(int argc, const char* const* argv);

}  // namespace vexa
