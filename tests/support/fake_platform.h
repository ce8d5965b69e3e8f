// A platform for tests: an in-memory disk, a captured console, scripted
// keys and standard input, and failures on demand.
//
// Install it for the length of a test:
//
//   FakePlatform fake;
//   ScopedPlatform use(fake);          // set_platform(&fake), undone at the end
//   fake.add_file("C:\\JOBS.TXT", "1\r\nA.DXF,B.DXF\r\n");
//   fake.behaviour("C:\\B.DXF").capacity = 100;   // the disk fills up
//   EXPECT_THROW(run_something(), ProcessExit);
//   EXPECT_EQ(fake.console, "...");
//
// The disk. Files are kept by DOS path ("C:\DIR\NAME.EXT"); paths match
// without regard to letter case, and a created file keeps the case it was
// created with (file_name). The root of every drive that has a current
// directory (drives; C: only at first) exists; other folders exist once
// add_directory or add_file has named them. A path in a folder that does
// not exist gives kDosPathNotFound.
//
// Failures. behaviour(path) scripts how a file behaves, also before it
// exists (an output file that is yet to be created): a capacity beyond which
// a write stores nothing more (a short write, as on a full disk), the most
// bytes one read gives (as from a pipe), a DosError for every open, read,
// write or close, read-only, a character device, and a critical error for
// an open, read, write or close. A critical error calls
// the installed critical-error handler from inside the call, as the real
// platform does; a handler that returns (ignores the failure) leaves the
// call failing with kDosAccessDenied. A refused close closes the handle all
// the same.
//
// Printers are the files "LPT1" to "LPT3": open_printer(unit) creates or
// opens the file, a character device, so their output and refusals are
// scripted like any file's.
//
// Standard handles: handle 0 reads `stdin_bytes`, handle 1 writes to
// `console` (as console_write does). Both are the console unless the test
// says otherwise with redirect_stdin / redirect_stdout or standard_info.
//
// Keys. `typeahead` holds keys typed before the program asks (dropped by
// discard_typeahead), `keys` those typed afterwards. read_key takes from
// typeahead first, then from keys; with both empty it gives kKeyTimeout for
// a timed read and kKeyEnd for a read that would wait for ever. A
// kKeyTimeout among the keys is a pause in the typing.
//
// The end. exit_process records the code and throws ProcessExit, so a test
// can catch the end of the run.
//
// `events` lists, in order, the calls that change the system's state or
// end a file: "open C:\X", "create C:\X", "close C:\X", "reset_disks",
// "take_terminal", "discard_typeahead", "read_key", "end_key_input",
// "break_checking 0", "critical_handler", "restore_system_state", "exit 1".
// It and `writes` are kept while keep_events is set, as it is at first.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vexa::test {

struct ProcessExit {
  int code;
};

struct FileBehaviour {
  uint32_t capacity = UINT32_MAX;    // bytes the file can hold
  uint32_t read_limit = UINT32_MAX;  // most bytes one read gives, as a pipe may
  uint16_t refuse_open = kDosOk;     // open and create
  uint16_t refuse_read = kDosOk;
  uint16_t refuse_write = kDosOk;
  uint16_t refuse_close = kDosOk;
  uint16_t refuse_raw_mode = kDosOk;  // a character device that stays cooked
  bool read_only = false;
  bool char_device = false;
  std::optional<CriticalError> critical_on_open;
  std::optional<CriticalError> critical_on_read;
  std::optional<CriticalError> critical_on_write;
  std::optional<CriticalError> critical_on_close;
};

class FakePlatform final : public Platform {
 public:
  FakePlatform();

  // Puts the platform back as a new one is: no files, folders, behaviours or
  // open handles, every setting and record as at the start. The entries of
  // the files and behaviours, with the storage of the files' bytes, are kept
  // for the ones made next, so that a platform used for one input after
  // another (the fuzz targets') makes its entries and large buffers once.
  void reset();

  // --- the disk ---
  void add_file(const std::string& dos_path, const std::string& bytes);
  void add_directory(const std::string& dos_path);
  bool has_file(const std::string& dos_path) const;
  // The bytes of a file, "" when there is none; by reference, so that they
  // change as the file does, until reset.
  const std::string& file(const std::string& dos_path) const;
  // The name the file was made with, in its letter case; "" when none.
  std::string file_name(const std::string& dos_path) const;
  FileBehaviour& behaviour(const std::string& dos_path);
  // Handles opened and not yet closed (the standard handles not counted).
  int open_handle_count() const;

  // Current directories by drive (0 A:, 2 C:); a drive absent here does not
  // exist. The directory is given without drive and without "\".
  std::map<uint8_t, std::string> drives{{2, ""}};
  uint8_t drive = 2;
  int handle_limit = 20;  // files open at once; more gives kDosNoFreeHandle
  uint16_t extended_error_value = 0;

  // --- the system ---
  Version version_value{5, 0};
  bool floating_point_works = true;
  CriticalErrorHandler critical_handler = nullptr;
  std::optional<CriticalError> critical_on_reset;  // reported by reset_disks
  int reset_count = 0;
  bool break_checking_on = true;

  // --- the console and the keyboard ---
  std::string console;  // everything console_write (and handle 1) was given
  int console_write_calls = 0;
  std::string errors;   // everything error_write was given
  std::string display;  // everything display_write was given
  bool display_present = true;
  int cursor_column = 0;
  std::deque<int> typeahead;
  std::deque<int> keys;
  // Called by a read_key without a timeout before it takes its key: the
  // moment a reader of keys has dealt with all keys before it.
  std::function<void()> before_key_wait;
  std::string stdin_bytes;
  size_t stdin_position = 0;
  DeviceInfo standard_info[2] = {{true, true, true}, {true, true, true}};
  void redirect_stdin() { standard_info[kStdinHandle] = DeviceInfo{false, false, false}; }
  void redirect_stdout() { standard_info[kStdoutHandle] = DeviceInfo{false, false, false}; }

  bool keep_events = true;  // cleared by a user that looks at neither list
  std::vector<std::string> events;
  // The writes, in order: "write C:\X 512" with the bytes a file took, "cut
  // C:\X" for a write of nothing, "console" for what standard output got.
  std::vector<std::string> writes;
  // What the console, standard error and the files were handed and what was
  // read, in order, one entry a call: "console BYTES", "display BYTES",
  // "error BYTES", "write C:\X 512", "cut C:\X", "read C:\X 100",
  // "read_key", "stdin" (a read of standard input). Kept only when
  // keep_log is set: a long run reading a byte at a time would make it huge.
  bool keep_log = false;
  std::vector<std::string> log;
  std::optional<int> exit_code;

  // --- Platform ---
  OpenResult open_file(const std::string& dos_path, Access access) override;
  OpenResult create_file(const std::string& dos_path) override;
  IoResult read(Handle handle, uint8_t* buffer, uint32_t size) override;
  IoResult write(Handle handle, const uint8_t* bytes, uint32_t size) override;
  uint16_t close(Handle handle) override;
  uint16_t seek_to_end(Handle handle) override;
  DeviceInfo device_info(Handle handle) override;
  uint16_t set_raw_mode(Handle handle) override;
  bool file_identity(Handle handle, FileIdentity& identity) override;
  uint16_t extended_error() override;
  uint8_t current_drive() override;
  bool current_directory(uint8_t drive_number, std::string& directory) override;
  OpenResult open_printer(int unit) override;
  Version version() override;
  bool start_floating_point() override;
  void set_critical_error_handler(CriticalErrorHandler handler) override;
  void reset_disks() override;
  void take_terminal() override;
  void console_write(const uint8_t* bytes, uint32_t size) override;
  void error_write(const uint8_t* bytes, uint32_t size) override;
  bool has_display() override;
  void display_write(const uint8_t* bytes, uint32_t size) override;
  int display_cursor_column() override;
  int read_key(int timeout_ms) override;
  void end_key_input() override;
  void discard_typeahead() override;
  int read_stdin_byte() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  void restore_system_state() override;
  [[noreturn]] void exit_process(int code) override;

 private:
  void note(std::string entry) {
    if (keep_log) log.push_back(std::move(entry));
  }
  void event(std::string entry) {
    if (keep_events) events.push_back(std::move(entry));
  }
  // A write's entry in `writes` and in the log.
  void record_write(std::string entry);

  static constexpr Handle kFirstFileHandle = 5;  // 0..4 are the system's own

  // The disk's tables are short lists, looked through in order: a test
  // names a few files, and a fuzz target one or two for every input. Their
  // entries stay where they are (a deque grows at its end only) and are
  // kept by reset, with the storage of their keys, names and bytes, for
  // the ones made next; `used` counts those in use. A key is the path in
  // upper case.
  struct File {
    std::string key;
    std::string name;  // as created
    std::string bytes;
  };
  struct Behaviour {
    std::string key;
    FileBehaviour behaviour;
  };
  template <typename Entry>
  struct Table {
    std::deque<Entry> entries;
    size_t used = 0;
  };
  struct OpenFile {
    Access access = Access::Read;
    size_t position = 0;
    // Its entries among the files and behaviours, which stay where they are
    // while the file exists: a read need not look them up by name. A free
    // handle has no file.
    File* file = nullptr;
    FileBehaviour* behaviour = nullptr;
  };

  File* find_file(std::string_view dos_path);
  const File* find_file(std::string_view dos_path) const;
  // The file of a path, made empty when there is none (with spare storage).
  File& new_or_existing_file(std::string_view dos_path);
  // The behaviour of a path, made as a new one when there is none.
  FileBehaviour& behaviour_of(std::string_view dos_path);
  bool folder_exists(std::string_view dos_path) const;
  bool is_folder(std::string_view dos_path) const;
  // Reports a scripted critical error to the handler; true when there was one
  // and the handler let the call go on.
  bool critical(const std::optional<CriticalError>& failure);
  bool handle_free() const;
  OpenResult open_handle(File& file, FileBehaviour& behaviour, Access access);
  // The open file of a handle, or nullptr; inline, as every read asks it.
  [[gnu::always_inline]] OpenFile* handle_state(Handle handle) {
    if (handle < kFirstFileHandle) return nullptr;
    size_t slot = static_cast<size_t>(handle - kFirstFileHandle);
    if (slot >= handles_.size() || handles_[slot].file == nullptr) return nullptr;
    return &handles_[slot];
  }
  IoResult read_stdin(uint8_t* buffer, uint32_t size);
  void note_read(const File& file, uint32_t count);

  Table<File> files_;
  Table<std::string> folders_;  // their keys
  Table<Behaviour> behaviours_;
  std::vector<OpenFile> handles_;  // by handle, from the first one a file gets
  int open_count_ = 0;
};

// Installs a platform for the life of the object, then puts back the one
// that was in use (so scopes nest).
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& replacement) : previous_(&platform()) {
    set_platform(&replacement);
  }
  ~ScopedPlatform() { set_platform(previous_); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace vexa::test
