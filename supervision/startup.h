// The checks before the program's body starts: the system's version, the
// floating-point support, the critical-error handler, the console, whether
// standard input and output are redirected, and break checking off. A
// failed check ends the process; otherwise start_up returns.
#pragma once

namespace vexa {

void start_up();

// The step that reads the command line, which the layer above supervision
// owns.
using CommandLineStep = void (*)(int argc, const char* const* argv);

// The program's start, before its body: the memory for the end of the run
// put aside and std::terminate's handler put in, then the command line
// (take_command_line) and the start-up checks (start_up). An allocation
// that fails before the body starts is a system failure, R6009 "not enough
// memory" (exit code 255), with the terminal put back as it was found.
void start_program(CommandLineStep take_command_line, int argc, const char* const* argv);

// The handlers through which the console reaches the supervision: the
// break key, and the note of an answer with an LF line end. start_up
// installs them, as does a test of the question.
void install_console_handlers();

}  // namespace vexa
