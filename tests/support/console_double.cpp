/*
 * Serves scripted keys and standard input from memory and collects the two outputs in separate
 * strings. The read positions only move forward, and an exhausted script answers kKeyEnd.
 */
#include "support/console_double.h"

namespace vexa {

bool ConsoleDouble::current_directory(uint8_t drive, std::string& directory) {
  directory.clear();
  return drive == 2;
}

void ConsoleDouble::console_write(const uint8_t* bytes, uint32_t size) {
  standard_output.append(reinterpret_cast<const char*>(bytes), size);
}

void ConsoleDouble::display_write(const uint8_t* bytes, uint32_t size) {
  display.append(reinterpret_cast<const char*>(bytes), size);
}

int ConsoleDouble::read_key(int timeout_ms) {
  key_mode = true;
  // A wait without a timeout passes over the pauses; a read with a timeout returns each one as
  // kKeyTimeout.
  if (timeout_ms < 0) {
    while (keys_read < keys.size() && keys[keys_read] == kKeyTimeout) ++keys_read;
    if (on_key_wait) on_key_wait();
  }
  if (keys_read == keys.size()) return kKeyEnd;
  return keys[keys_read++];
}

int ConsoleDouble::read_stdin_byte() {
  if (input_read == standard_input.size()) return kKeyEnd;
  // The cast keeps bytes above 127 from turning negative.
  return static_cast<uint8_t>(standard_input[input_read++]);
}

std::vector<int> keys_of(const std::string& typed) {
  std::vector<int> keys;
  for (char c : typed) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

}  // namespace vexa
