// Stand-in: the start-up checks.
#include "supervision/startup.h"

#include "platform/platform.h"
#include "supervision/run_state.h"
#include "textio/print.h"

namespace vexa {

RunState run_state;

void start_up() {
  Platform& p = platform();
  DeviceInfo out = p.device_info(kStdoutHandle);
  DeviceInfo in = p.device_info(kStdinHandle);
  run_state.output_redirected = !out.console_output;
  run_state.input_redirected = !in.console_input;
  start_console(run_state.output_redirected, run_state.output_redirected ? 0 : p.display_cursor_column());
  p.set_break_checking(false);
}

}  // namespace vexa
