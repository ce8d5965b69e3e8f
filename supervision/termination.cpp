#include "supervision/termination.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "supervision/line_end_notes.h"
#include "supervision/messages.h"
#include "supervision/report.h"
#include "supervision/run_state.h"
#include "textio/channels.h"
#include "textio/console_input.h"
#include "textio/held_back.h"

namespace vexa {
namespace {

// The pause before the exit prompt's wait, so that a key struck just as
// the prompt appears (while the output scrolled by) does not end it.
constexpr std::chrono::milliseconds kPromptPause{200};

// Reports a failure that ends the run, then each failure that waited for
// it; the last reported is the cause of the end.
void report_failure(uint8_t code) {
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
    } catch (const RunTimeError& failure) {
      report_failure(failure.code);
      exit_code = kExitFailure;
    }
  }
}

// The failure that ends the run: a held-back block whose write fails, as
// it would have failed before this one came about, or else this one.
uint8_t first_failure(uint8_t code) {
  try {
    write_held_back();
  } catch (const RunTimeError& earlier) {
    return earlier.code;
  }
  return code;
}

bool prompt_due() {
  uint16_t key = run_state.error_key;
  return key != 0 && (key >> 8) < kClassStartup && !run_state.input_redirected &&
         !run_state.output_redirected;
}

}  // namespace

void restore_startup_changes() {
  Platform& p = platform();
  if (run_state.break_checking_saved) p.set_break_checking(run_state.saved_break_checking);
  if (run_state.handler_installed) p.set_critical_error_handler(nullptr);
  p.restore_system_state();
}

void terminate_program(int exit_code) {
  try {
    write_held_back();
  } catch (const RunTimeError& failure) {
    report_failure(failure.code);
    exit_code = kExitFailure;
  }
  // While the files are open: the notes name the ones with LF line ends.
  if (exit_code == kExitFailure) write_lf_notes();
  exit_code = close_every_channel(exit_code);
  if (prompt_due()) exit_prompt();
  restore_startup_changes();
  exit_process(exit_code);
}

void run_program(void (*body)()) {
  try {
    body();
  } catch (const RunTimeError& failure) {
    report_failure(first_failure(failure.code));
    terminate_program(kExitFailure);
  }
  end_program();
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
  read_line_key();  // any key, Ctrl-C included, all the bytes the terminal sends for it; it is not
                    // shown
  p.end_key_input();
  write_console_line_end();
}

}  // namespace vexa
