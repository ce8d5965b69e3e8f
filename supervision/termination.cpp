#include "supervision/termination.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <typeinfo>

#include "channels/channels.h"
#include "channels/held_back.h"
#include "console/console_input.h"
#include "errors/messages.h"
#include "platform/platform.h"
#include "supervision/device_error.h"
#include "supervision/explain.h"
#include "supervision/line_end_notes.h"
#include "supervision/report.h"
#include "supervision/run_state.h"

namespace vexa {
namespace {

// The pause before the exit prompt's wait, so that a key struck just as
// the prompt appears (while the output scrolled by) does not end it.
constexpr std::chrono::milliseconds kPromptPause{200};

// Larger than the store of exceptions that the C++ library makes for itself
// before main, with the heap's first growth around it: when this memory
// could be had, so could that, and a failure can be thrown however short of
// memory the run is later. An end needs far less.
constexpr size_t kEndingMemory = 256 * 1024;

// The code of the failure being handled, from within its handler: a
// run-time error's own, or 7 "Out of memory" for an allocation that failed.
// Anything else is no failure of the run, and goes on.
uint8_t caught_failure() {
  try {
    throw;
  } catch (const RunTimeError& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

void give_back_ending_memory() {
  std::free(run_state.ending_memory);
  run_state.ending_memory = nullptr;
}

// Reports a failure that ends the run, then each failure that waited for
// it; the last reported is the cause of the end.
void report_failure(uint8_t code) {
  give_back_ending_memory();
  do {
    run_state.error_key = code;
    report_error();
  } while (take_deferred_failure(code));
}

// Closes every channel. A close that fails is reported like any other
// failure and takes the place of the cause of the end; the failing channel
// has already been given up, so the closing starts again with the rest and
// ends after at most one report per channel.
int close_every_channel(int exit_code) {
  for (;;) {
    try {
      close_all_channels();
      return exit_code;
    } catch (...) {
      report_failure(caught_failure());
      exit_code = kExitFailure;
    }
  }
}

// The failure that ends the run: a held-back block whose write fails, as
// it would have failed before this one came about, or else this one.
uint8_t first_failure(uint8_t code) {
  try {
    write_held_back();
  } catch (...) {
    return caught_failure();
  }
  return code;
}

bool prompt_due() {
  uint16_t key = run_state.error_key;
  return key != 0 && (key >> 8) < kClassStartup && !run_state.input_redirected &&
         !run_state.output_redirected;
}

// A failure that ends the run: its report, or the report of a held-back
// block whose write fails, then the end.
[[noreturn]] void end_by_failure(uint8_t code) {
  give_back_ending_memory();
  report_failure(first_failure(code));
  terminate_program(kExitFailure);
}

}  // namespace

void restore_startup_changes() {
  Platform& p = platform();
  if (run_state.break_checking_saved) p.set_break_checking(run_state.saved_break_checking);
  if (run_state.handler_installed) p.set_critical_error_handler(nullptr);
  p.restore_system_state();
}

void terminate_program(int exit_code) {
  // A normal end needs the memory only for a step that fails, and the
  // report of that failure gives it back first; otherwise it goes with the
  // process.
  if (exit_code != kExitNormal || run_state.error_key != 0) give_back_ending_memory();
  try {
    write_held_back();
  } catch (...) {
    report_failure(caught_failure());
    exit_code = kExitFailure;
  }
  // While the files are open: the notes name the ones with LF line ends.
  if (exit_code == kExitFailure) {
    try {
      write_lf_notes();
    } catch (...) {
      report_failure(caught_failure());
    }
  }
  exit_code = close_every_channel(exit_code);
  if (exit_code == kExitFailure) explain_end();  // the outputs' sizes are known now
  if (prompt_due()) exit_prompt();
  restore_startup_changes();
  exit_process(exit_code);
}

void run_program(const std::function<void()>& body) {
  run_state.running = true;
  try {
    body();
  } catch (...) {
    end_by_failure(caught_failure());
  }
  end_program();
}

bool put_ending_memory_aside() {
  // Not new: that throws, and the throw itself needs memory.
  if (run_state.ending_memory == nullptr) run_state.ending_memory = std::malloc(kEndingMemory);
  return run_state.ending_memory != nullptr;
}

void end_at_terminate() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  bool no_memory = type == nullptr || *type == typeid(std::bad_alloc) ||
                   *type == typeid(std::bad_array_new_length);
  if (!no_memory && run_state.found_terminate != nullptr) run_state.found_terminate();
  if (!no_memory) std::abort();
  // Once only: an end that itself comes here gives the terminal back.
  if (run_state.ending_at_terminate) {
    restore_startup_changes();
    exit_process(kExitFailure);
  }
  run_state.ending_at_terminate = true;
  if (!run_state.running) system_failure(kNoMemory);
  end_by_failure(kOutOfMemory);
}

void end_program(int exit_code, CallSite site) {
  note_call_site(site);
  run_state.error_key = 0;
  terminate_program(exit_code);
}

void exit_prompt() {
  Platform& p = platform();
  write_console_line_end();
  write_console_text(message_text(kHitAnyKey));
  std::this_thread::sleep_for(kPromptPause);
  // Keys typed before the prompt, or during its pause, do not end the wait.
  p.discard_typeahead();
  // Any key, Ctrl-C included, with all the bytes the terminal sends for it;
  // it is not shown.
  read_line_key();
  p.end_key_input();
  write_console_line_end();
}

}  // namespace vexa
