#include "support/fake_run.h"

#include <cstdio>

#include "supervision/failure.h"
#include "supervision/run_state.h"
#include "textio/print.h"

namespace vexa {

std::string location_text(CallSite site) {
  Location l = location_of(site);
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", l.area, l.place);
  return text;
}

FakeRunTest::FakeRunTest() {
  run_state = RunState{};
  note_call_site(CallSite{});
  start_console(false, 0);
}

}  // namespace vexa
