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
#include <functional>

#include "errors/failure.h"

namespace vexa {

constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBreak = 130;
constexpr int kExitSystemFailure = 255;

// Runs the body of the program; a RunTimeError that escapes it is reported
// and ends the run, and so is an allocation that fails (std::bad_alloc), as
// 7 "Out of memory". Never returns.
[[noreturn]] void run_program(const std::function<void()>& body);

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

// Memory wanted for nothing but the end of the run, put aside at the start;
// false when it is not there. An end by a failure, or by the break, gives
// it back first, and so does the report of a failure met in the end, so
// that an end that came for want of memory can still report, write the
// notes and close the files.
bool put_ending_memory_aside();

// The handler of std::terminate, for what no handler of the program could
// take: an exception that could not be made for want of memory, or a
// std::bad_alloc that met a function that throws nothing. Either ends the
// run as 7 "Out of memory" does (as a system failure before the run has
// begun). Anything else goes to the handler found before.
[[noreturn]] void end_at_terminate();

}  // namespace vexa
