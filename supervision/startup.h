// The checks before the program's body starts: the system's version, the
// floating-point support, the critical-error handler, the console, whether
// standard input and output are redirected, and break checking off. A
// failed check ends the process; otherwise start_up returns.
#pragma once

#include <cstdint>

namespace vexa {

void start_up();

// The start-up of the direct form, which has no console and leaves the
// terminal alone: the system's checks and the critical-error handler.
void start_up_direct();

// The form of the program that the command line asks for: the batch form,
// with its console and its question, or drawings named on the command line.
enum class ProgramForm : uint8_t { Batch, Direct };

// The step that reads the command line, which the layer above supervision
// owns; it tells the form.
using CommandLineStep = ProgramForm (*)(int argc, const char* const* argv);

// The program's start, before its body: the memory for the end of the run
// put aside and std::terminate's handler put in, then the command line
// (take_command_line) and the start-up of the form it names (start_up or
// start_up_direct). An allocation that fails before the body starts is a
// system failure, R6009 "not enough memory" (exit code 255), with the
// terminal put back as it was found. Returns the form.
ProgramForm start_program(CommandLineStep take_command_line, int argc, const char* const* argv);

// The handlers through which the console reaches the supervision: the
// break key, and the note of an answer with an LF line end. start_up
// installs them, as does a test of the question.
void install_console_handlers();

}  // namespace vexa
