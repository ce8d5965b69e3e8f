// Stand-in: the end of the run.
#include "supervision/termination.h"

#include <string>

#include "platform/platform.h"
#include "textio/channels.h"

namespace vexa {

void terminate_program(int exit_code) {
  for (;;) {
    try {
      close_all_channels();
      break;
    } catch (const RunTimeError& e) {
      std::string text = "\r\nerror " + std::to_string(e.code) + "\r\n";
      platform().console_write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    }
  }
  platform().restore_system_state();
  exit_process(exit_code);
}

void run_program(void (*body)()) {
  try {
    body();
  } catch (const RunTimeError& e) {
    std::string text = "\r\nerror " + std::to_string(e.code) + "\r\n";
    platform().console_write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    terminate_program(kExitFailure);
  }
  terminate_program(kExitNormal);
}

void end_program(int exit_code, CallSite site) {
  note_call_site(site);
  terminate_program(exit_code);
}

void exit_prompt() {}

}  // namespace vexa
