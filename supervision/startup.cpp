#include "supervision/startup.h"

#include <exception>
#include <new>

#include "channels/print.h"
#include "console/console.h"
#include "console/console_input.h"
#include "errors/messages.h"
#include "platform/platform.h"
#include "supervision/device_error.h"
#include "supervision/line_end_notes.h"
#include "supervision/report.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"

namespace vexa {
namespace {

constexpr uint16_t kLowestVersion = 0x020A;  // 2.10

// Not the console: a file, or a device that is neither the keyboard nor the
// display.
bool redirected(Handle handle) {
  DeviceInfo info = platform().device_info(handle);
  return !info.char_device || !(info.console_input || info.console_output);
}

[[noreturn]] void end_with_startup_report() {
  run_state.error_key = kRequiresDos;
  report_error();
  restore_startup_changes();
  exit_process(kExitFailure);
}

// The system the program runs on, and the critical-error handler.
void check_system() {
  Platform& p = platform();
  Version version = p.version();
  // Too old to run at all, and too old to be told why.
  if (version.major < 2) exit_process(kExitFailure);
  if (!p.start_floating_point()) system_failure(kNoFloatingPoint);
  if ((version.major << 8 | version.minor) < kLowestVersion) end_with_startup_report();

  p.set_critical_error_handler(device_error);
  run_state.handler_installed = true;
}

}  // namespace

void install_console_handlers() { set_console_handlers({break_program, note_lf_answer}); }

void start_up() {
  Platform& p = platform();
  check_system();
  install_console_handlers();
  // Keys typed from here to the end are not echoed into the screen.
  p.take_terminal();

  // The console's column is read before anything is written.
  run_state.output_redirected = redirected(kStdoutHandle);
  run_state.input_redirected = redirected(kStdinHandle);
  start_console(run_state.output_redirected,
                run_state.output_redirected ? 0 : p.display_cursor_column());
  start_console_input(run_state.input_redirected, run_state.lone_lf_ends_line);

  run_state.saved_break_checking = p.break_checking();
  run_state.break_checking_saved = true;
  p.set_break_checking(false);
}

void start_up_direct() { check_system(); }

ProgramForm start_program(CommandLineStep take_command_line, int argc, const char* const* argv) {
  // First: short of memory, the failure is shown without a throw.
  if (!put_ending_memory_aside()) system_failure(kNoMemory);
  run_state.found_terminate = std::set_terminate(end_at_terminate);
  try {
    ProgramForm form = take_command_line(argc, argv);
    if (form == ProgramForm::Batch) {
      start_up();
    } else {
      start_up_direct();
    }
    return form;
  } catch (const std::bad_alloc&) {
    system_failure(kNoMemory);
  }
}

}  // namespace vexa
