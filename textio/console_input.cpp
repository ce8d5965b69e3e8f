// Stand-in: a line read from standard input.
#include "textio/console_input.h"

#include "platform/platform.h"
#include "textio/print.h"

namespace vexa {

// Shows the prompt and "? ", then gathers standard input up to a CR, skipping LFs, and echoes the
// line only once it is complete. Input that ends before a CR raises kInputPastEnd before values is
// touched; otherwise values is reset to one default entry per item.
void console_input(const Text& prompt, uint8_t, const std::vector<InputItemType>& items,
                   std::vector<InputValue>& values, CallSite site) {
  note_call_site(site);
  console_write_bytes(reinterpret_cast<const uint8_t*>(prompt.data()), prompt.size());
  console_write_bytes(reinterpret_cast<const uint8_t*>("? "), 2);
  Text line;
  for (;;) {
    int b = platform().read_stdin_byte();
    if (b == kKeyEnd) raise_error(kInputPastEnd);
    if (b == '\r') break;
    if (b == '\n') continue;
    line += static_cast<char>(b);
  }
  console_write_bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  console_line_end();
  values.assign(items.size(), InputValue{});
  if (!items.empty()) extract_text(reinterpret_cast<const uint8_t*>(line.data()), line.size(), values[0].text);
}

}  // namespace vexa
