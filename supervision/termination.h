// The end of the run, in all its forms. Every way out closes every channel
// (writing out pending output), shows the exit prompt after an error or a
// break on an unredirected console, puts the system back as it was found
// and ends the process.
//
// Exit codes: 0 normal end; 1 after a run-time error, after "error: no file
// list!" and after the start-up failure; 2 after a wrong command line, before
// the run starts; 130 after a break; 255 after a system failure. A channel that fails to close at
// the end is reported like any run-time error, becomes the cause of the end and makes the code 1.
#pragma once

#include <cstdint>

#include "supervision/failure.h"

namespace vexa {

constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBreak = 130;
constexpr int kExitSystemFailure = 255;

// Runs the body of the program; a RunTimeError that escapes it is reported
// and ends the run. Never returns.
[[noreturn]] void run_program(void (*body)());

// The normal end (exit code 0), or the end after the program's own error
// message with kExitFailure. Writes nothing.
[[noreturn]] void end_program(int exit_code = kExitNormal, CallSite site = CallSite::here());

// Closes all channels (reporting and re-entering for each close that
// fails), shows the exit prompt when due, restores the system state and
// ends the process with the exit code.
[[noreturn]] void terminate_program(int exit_code);

// "Hit any key to return to system", then a wait for one key.
void exit_prompt();

// Puts back what the start-up has changed so far (the break checking, the
// critical-error handler) and the terminal as it was found.
void restore_startup_changes();

}  // namespace vexa
