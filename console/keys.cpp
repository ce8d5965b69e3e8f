#include <utility>

#include "console/console_input.h"
#include "console/console_internal.h"
#include "platform/platform.h"
#include "text/bytes.h"

namespace vexa {
namespace {

int next_byte(int timeout_ms) {
  if (console_state.pushed_back_key != kNoKey)
    return std::exchange(console_state.pushed_back_key, kNoKey);
  return platform().read_key(timeout_ms);
}

Key key(KeyKind kind) { return Key{kind, 0}; }

// The keys sent as ESC [ number ~.
Key tilde_key(int number) {
  switch (number) {
    case 1:
    case 7: return key(KeyKind::Home);
    case 2: return key(KeyKind::Insert);
    case 3: return key(KeyKind::Delete);
    case 4:
    case 8: return key(KeyKind::End);
    default: return key(KeyKind::Ignored);
  }
}

// The key named by the final byte of ESC [ ... or ESC O ...; modifiers in
// the parameters (Ctrl, Shift) do not change what the key does here.
Key final_key(int final_byte, int number) {
  switch (final_byte) {
    case 'C': return key(KeyKind::Right);
    case 'D': return key(KeyKind::Left);
    case 'H': return key(KeyKind::Home);
    case 'F': return key(KeyKind::End);
    case 'M': return key(KeyKind::Enter);  // the keypad's Enter
    case '~': return tilde_key(number);
    default: return key(KeyKind::Ignored);
  }
}

// After ESC [: parameter bytes 30h..3Fh, intermediate bytes 20h..2Fh, then
// one final byte 40h..7Eh. The first number of the parameters is kept.
Key read_control_sequence() {
  int number = 0;
  bool in_first_number = true;
  for (;;) {
    int b = next_byte(kSequenceWaitMs);
    if (b < 0) return key(KeyKind::Ignored);  // a broken sequence is dropped
    if (b >= 0x40 && b <= 0x7E) return final_key(b, number);
    if (b >= 0x20 && b <= 0x3F) {
      if (b >= '0' && b <= '9' && in_first_number) {
        if (number < 1000) number = number * 10 + (b - '0');
      } else {
        in_first_number = false;
      }
      continue;
    }
    console_state.pushed_back_key = b;  // not part of a sequence: the next key
    return key(KeyKind::Ignored);
  }
}

Key read_escape() {
  int b = next_byte(kEscapeWaitMs);
  if (b == kKeyTimeout || b == kKeyEnd) return key(KeyKind::Escape);
  if (b == '[') return read_control_sequence();
  if (b == 'O') {
    int final_byte = next_byte(kSequenceWaitMs);
    return final_byte < 0 ? key(KeyKind::Ignored) : final_key(final_byte, 0);
  }
  if (b == kEsc) {
    console_state.pushed_back_key = b;  // Esc twice: the second may start a sequence
    return key(KeyKind::Escape);
  }
  return key(KeyKind::Ignored);  // Alt and a key
}

}  // namespace

Key read_line_key() {
  int b;
  do {
    b = next_byte(-1);
  } while (b == kKeyTimeout);  // a wait without a timeout ends with a key
  switch (b) {
    case kKeyEnd: return key(KeyKind::InputEnd);
    case kCtrlC: return key(KeyKind::Break);
    case kCR:
    case kLF: return key(KeyKind::Enter);
    case kBackspace:
    case kDel: return key(KeyKind::Backspace);
    case kEsc: return read_escape();
    // A NUL shows as nothing and a BEL only sounds: neither could be seen
    // in the line.
    case 0:
    case kBell: return key(KeyKind::Ignored);
    default: return Key{KeyKind::Character, static_cast<uint8_t>(b)};
  }
}

}  // namespace vexa
