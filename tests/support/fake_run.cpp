/*
 * Brings the state that outlives a single test back to its start, and formats call sites as
 * reports show them.
 */
#include "support/fake_run.h"

#include <cstdio>

#include "channels/channel_table_internal.h"
#include "console/console_internal.h"
#include "errors/failure.h"
#include "supervision/explain.h"
#include "supervision/run_state.h"
#include "supervision/startup.h"

namespace vexa::test {

std::string location_text(CallSite site) {
  Location l = location_of(site);
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", l.area, l.place);
  return text;
}

void reset_every_state() {
  reset_run_state();
  reset_failure_state();
  reset_channels();
  reset_console();
  install_console_handlers();
  reset_explain_state();
}

// Members are built before this body runs, so the fake platform is already installed when the
// states are reset.
FakeRunTest::FakeRunTest() { reset_every_state(); }

}  // namespace vexa::test
