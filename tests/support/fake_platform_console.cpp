// The fake platform's system, console and keyboard (its disk is in
// fake_platform.cpp).
#include <deque>
#include <string>

#include "support/fake_platform.h"

namespace vexa::test {

// --- Platform: the system -------------------------------------------------------

Version FakePlatform::version() { return version_value; }

// The flag is a plain member, so a test can choose the answer before start-up asks for it.
bool FakePlatform::start_floating_point() { return floating_point_works; }

void FakePlatform::set_critical_error_handler(CriticalErrorHandler handler) {
  event("critical_handler");
  critical_handler = handler;
}

void FakePlatform::reset_disks() {
  event("reset_disks");
  ++reset_count;
  critical(critical_on_reset);
}

// --- Platform: console and keyboard -----------------------------------------------

void FakePlatform::console_write(const uint8_t* bytes, uint32_t size) {
  ++console_write_calls;
  console.append(reinterpret_cast<const char*>(bytes), size);
  if (keep_events) writes.push_back("console");
  if (keep_log) note("console " + std::string(reinterpret_cast<const char*>(bytes), size));
}

void FakePlatform::error_write(const uint8_t* bytes, uint32_t size) {
  errors.append(reinterpret_cast<const char*>(bytes), size);
  if (keep_log) note("error " + std::string(reinterpret_cast<const char*>(bytes), size));
}

bool FakePlatform::has_display() { return display_present; }

void FakePlatform::display_write(const uint8_t* bytes, uint32_t size) {
  // Without a display the bytes are dropped: they reach neither the display text nor the log.
  if (!display_present) return;
  display.append(reinterpret_cast<const char*>(bytes), size);
  if (keep_log) note("display " + std::string(reinterpret_cast<const char*>(bytes), size));
}

void FakePlatform::take_terminal() { event("take_terminal"); }

int FakePlatform::display_cursor_column() { return cursor_column; }

int FakePlatform::read_key(int timeout_ms) {
  event("read_key");
  note("read_key");
  // A negative timeout is a wait without end. The hook runs before a queue is chosen, so keys it
  // adds can answer this very call.
  if (timeout_ms < 0 && before_key_wait) before_key_wait();
  // Typeahead goes first: with 65 in typeahead and 66 in keys, two calls return 65, then 66. The
  // reference makes the pop below take the key from the member itself.
  std::deque<int>& queue = typeahead.empty() ? keys : typeahead;
  // With no key left, a wait without end gets kKeyEnd, and a bounded one gets kKeyTimeout at once,
  // whatever its length.
  if (queue.empty()) return timeout_ms < 0 ? kKeyEnd : kKeyTimeout;
  int key = queue.front();
  queue.pop_front();
  return key;
}

void FakePlatform::end_key_input() { event("end_key_input"); }

void FakePlatform::discard_typeahead() {
  event("discard_typeahead");
  // The keys in the other queue stay, and read_key goes on to them.
  typeahead.clear();
}

int FakePlatform::read_stdin_byte() {
  note("stdin");
  if (stdin_position >= stdin_bytes.size()) return kKeyEnd;
  // The cast keeps a byte of 0xFF as 255 instead of a negative number.
  return static_cast<uint8_t>(stdin_bytes[stdin_position++]);
}

bool FakePlatform::break_checking() { return break_checking_on; }

void FakePlatform::set_break_checking(bool on) {
  event(on ? "break_checking 1" : "break_checking 0");
  break_checking_on = on;
}

void FakePlatform::restore_system_state() { event("restore_system_state"); }

void FakePlatform::exit_process(int code) {
  event("exit " + std::to_string(code));
  exit_code = code;
  // The throw leaves the caller's code without ending the test process; the code is stored first,
  // so it can be read afterwards.
  throw ProcessExit{code};
}

}  // namespace vexa::test
