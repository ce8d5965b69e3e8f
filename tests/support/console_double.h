// A platform for tests of the console question: standard input, the
// keyboard and both outputs are scripted in memory; files do not exist.
// Ending the process throws ProcessEnd, so a test sees a break or an error
// report end the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vexa {

struct ProcessEnd {
  int code;
};

class ConsoleDouble final : public Platform {
 public:
  std::string standard_input;   // what read_stdin_byte gives, then kKeyEnd
  size_t input_read = 0;
  std::vector<int> keys;        // what read_key gives, then kKeyEnd; a
                                // kKeyTimeout entry is a pause in typing,
                                // seen only by a read that has a timeout
  size_t keys_read = 0;
  std::string standard_output;  // console_write
  std::string display;          // display_write
  bool key_mode = false;        // between the first read_key and end_key_input
  int typeahead_discards = 0;
  bool restored = false;
  // Called when a read waits for a key without a timeout: the start of a
  // key, with the keys before it handled.
  std::function<void()> on_key_wait;

  OpenResult open_file(const std::string&, Access) override { return OpenResult{-1, kDosFileNotFound}; }
  OpenResult create_file(const std::string&) override { return OpenResult{-1, kDosAccessDenied}; }
  IoResult read(Handle, uint8_t*, uint32_t) override { return IoResult{0, kDosInvalidHandle}; }
  IoResult write(Handle, const uint8_t*, uint32_t) override { return IoResult{0, kDosInvalidHandle}; }
  uint16_t close(Handle) override { return kDosOk; }
  uint16_t seek_to_end(Handle) override { return kDosOk; }
  DeviceInfo device_info(Handle) override { return DeviceInfo{false, false, false}; }
  uint16_t set_raw_mode(Handle) override { return kDosOk; }
  uint16_t extended_error() override { return 0; }
  uint8_t current_drive() override { return 2; }
  bool current_directory(uint8_t drive, std::string& directory) override;
  OpenResult open_printer(int) override { return OpenResult{-1, kDosFileNotFound}; }
  Version version() override { return Version{5, 0}; }
  bool start_floating_point() override { return true; }
  void set_critical_error_handler(CriticalErrorHandler) override {}
  void reset_disks() override {}

  void console_write(const uint8_t* bytes, uint32_t size) override;
  bool has_display() override { return true; }
  void display_write(const uint8_t* bytes, uint32_t size) override;
  int display_cursor_column() override { return 0; }

  int read_key(int timeout_ms) override;
  void end_key_input() override { key_mode = false; }
  void discard_typeahead() override { ++typeahead_discards; }
  int read_stdin_byte() override;

  bool break_checking() override { return false; }
  void set_break_checking(bool) override {}
  void restore_system_state() override {
    key_mode = false;
    restored = true;
  }

  [[noreturn]] void exit_process(int code) override { throw ProcessEnd{code}; }
};

// The bytes of a text as keys.
std::vector<int> keys_of(const std::string& typed);

}  // namespace vexa
