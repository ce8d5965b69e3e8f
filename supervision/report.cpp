// Stand-in, being written.
#include "supervision/report.h"

#include "platform/platform.h"

namespace vexa {

void write_console_text(std::string_view text) {
  platform().console_write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}
void write_console_line_end() { write_console_text("\r\n"); }
void report_error() {}

}  // namespace vexa
