// What the terminal's settings and its signal handlers share, inside the
// platform: the settings put back or set up from a signal handler, and
// the dispositions the handlers take over.
#pragma once

#include <signal.h>

namespace vexa {

// Async-signal-safe: the settings found put back, where the run changed
// them; the settings the run wants now put in place again.
void put_found_settings();
void put_program_settings();

// The ending signals, the suspend key and the going on after it taken
// over (once); their dispositions as found put back.
void install_restoring_handlers();
void restore_found_dispositions();
// The interrupt's disposition while break checking is on.
void break_disposition(struct sigaction& act);

}  // namespace vexa
