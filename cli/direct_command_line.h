// The command line of the direct form: vexa -s N [-o OUT | -d DIR]
// [--entities] [-q] DRAWING...
//
// The form is chosen by the skip count's option (-s N, --skip=N) anywhere
// before "--". Options and drawings may come in any order; "--" ends the
// options and "-" alone is a drawing (standard input). Short options may
// be joined, and one that takes a value takes the rest of its argument or
// the next one ("-qs4", "-s 4").
#pragma once

#include <string>
#include <vector>

#include "supervision/run_state.h"

namespace vexa {

// Whether the arguments after the program's name ask for the direct form.
bool names_direct_form(const std::vector<std::string>& args);

// Reads the arguments after the program's name. Raises UsageError
// (cli/command_line.h). `help` or `version` set: nothing else was looked
// at.
struct DirectCommandLine {
  bool help = false;
  bool version = false;
  DirectJob job;
};
DirectCommandLine parse_direct_command_line(const std::vector<std::string>& args);

}  // namespace vexa
