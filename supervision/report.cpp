#include "supervision/report.h"

#include "channels/held_back.h"
#include "errors/failure.h"
#include "errors/messages.h"
#include "platform/platform.h"
#include "supervision/explain.h"
#include "supervision/run_state.h"

namespace vexa {
namespace {

void write_hex4(uint16_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  char text[4];
  for (int i = 3; i >= 0; --i) {
    text[i] = kDigits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  write_console_text(std::string_view(text, sizeof text));
}

void write_location(Location location) {
  write_hex4(location.area);
  write_console_text(":");
  write_hex4(location.place);
}

bool is_startup_failure(uint16_t key) { return (key >> 8) == kClassStartup; }

}  // namespace

// One character per call: the console output takes no break check and no
// buffer of ours, so every byte is out even if the process ends abruptly.
void write_console_text(std::string_view text) {
  write_held_back();  // the files have what came before anything shown
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    platform().console_write(&byte, 1);
  }
}

void write_console_line_end() { write_console_text("\r\n"); }

void report_error() {
  uint16_t key = run_state.error_key;
  // The line end comes whatever the cursor's column, so a report that starts
  // at the beginning of a line has an empty line above it.
  write_console_line_end();
  write_console_text(message_text(key));
  if (!is_startup_failure(key)) {
    write_console_text(message_text(kInFragment));
    write_console_text(message_text(kModuleFragment));
    write_console_text(kModuleName);
    write_console_text(message_text(kAtAddressFragment));
    write_location(location_of(last_call_site()));
  }
  write_console_line_end();
  explain_failure(key);  // beside the screen, right after its line
}

}  // namespace vexa
