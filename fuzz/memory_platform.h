// An in-memory disk for the fuzz targets: files by DOS path, no folders but
// the root of drive C:, no devices, nothing that fails. Reads hand out at
// most `read_piece` bytes at a time, so that a target can cut the same bytes
// into blocks of any size and expect the same fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vexa {

class MemoryPlatform final : public Platform {
 public:
  // Files by upper-cased DOS path ("C:\IN.DXF").
  std::map<std::string, std::string> files;
  uint32_t read_piece = 512;

  // Forgets every file and handle.
  void reset();

  OpenResult open_file(const std::string& dos_path, Access access) override;
  OpenResult create_file(const std::string& dos_path) override;
  IoResult read(Handle handle, uint8_t* buffer, uint32_t size) override;
  IoResult write(Handle handle, const uint8_t* bytes, uint32_t size) override;
  uint16_t close(Handle handle) override;
  uint16_t seek_to_end(Handle handle) override;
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
  void console_write(const uint8_t*, uint32_t) override {}
  bool has_display() override { return false; }
  void display_write(const uint8_t*, uint32_t) override {}
  int display_cursor_column() override { return 0; }
  int read_key(int) override { return kKeyEnd; }
  void end_key_input() override {}
  void discard_typeahead() override {}
  int read_stdin_byte() override { return kKeyEnd; }
  bool break_checking() override { return false; }
  void set_break_checking(bool) override {}
  void restore_system_state() override {}
  [[noreturn]] void exit_process(int code) override;

 private:
  struct OpenFile {
    bool open = false;
    std::string path;
    size_t position = 0;
  };
  OpenFile* file_of(Handle handle);

  // Handles start above the standard ones.
  std::vector<OpenFile> handles_;
};

// Installs one MemoryPlatform for the whole fuzzing run and gives it back
// reset, with the channels closed and the console as the print target.
MemoryPlatform& fresh_memory_platform();

// Fuzz inputs may ask for long runs of one byte without being long
// themselves: FF n b stands for (n + 1) * 256 copies of b. Anything else,
// an FF at the end included, stands for itself. The result is cut at
// `limit` bytes.
std::string expand_runs(const uint8_t* data, size_t size, size_t limit);

}  // namespace vexa
