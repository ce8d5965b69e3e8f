#include "support/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vexa::test {
namespace {

constexpr uint32_t kShortRead = 16;

std::string upper(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// The folder part of a path: "C:\DIR" for "C:\DIR\NAME", "C:" for "C:\NAME".
std::string folder_of(const std::string& key) {
  size_t slash = key.find_last_of('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string printer_name(int unit) { return "LPT" + std::to_string(unit); }

}  // namespace

FakePlatform::FakePlatform() = default;

// --- the disk -----------------------------------------------------------------

void FakePlatform::add_file(const std::string& dos_path, const std::string& bytes) {
  add_directory(folder_of(dos_path));
  File& file = new_or_existing_file(upper(dos_path));
  file.name = dos_path;
  file.bytes = bytes;
}

void FakePlatform::add_directory(const std::string& dos_path) {
  std::string key = upper(dos_path);
  while (key.find('\\') != std::string::npos) {
    folders_.insert(key);
    key = folder_of(key);
  }
}

bool FakePlatform::has_file(const std::string& dos_path) const {
  return find_file(dos_path) != nullptr;
}

const std::string& FakePlatform::file(const std::string& dos_path) const {
  static const std::string none;
  const File* f = find_file(dos_path);
  return f == nullptr ? none : f->bytes;
}

std::string FakePlatform::file_name(const std::string& dos_path) const {
  const File* f = find_file(dos_path);
  return f == nullptr ? std::string() : f->name;
}

FileBehaviour& FakePlatform::behaviour(const std::string& dos_path) {
  return behaviour_of(upper(dos_path));
}

int FakePlatform::open_handle_count() const { return open_count_; }

void FakePlatform::reset() {
  while (!files_.empty()) spare_files_.push_back(files_.extract(files_.begin()));
  folders_.clear();
  while (!behaviours_.empty())
    spare_behaviours_.push_back(behaviours_.extract(behaviours_.begin()));
  handles_.clear();
  open_count_ = 0;
  drives = {{2, ""}};
  drive = 2;
  handle_limit = 20;
  extended_error_value = 0;
  version_value = Version{5, 0};
  floating_point_works = true;
  critical_handler = nullptr;
  critical_on_reset.reset();
  reset_count = 0;
  break_checking_on = true;
  console.clear();
  console_write_calls = 0;
  errors.clear();
  display.clear();
  display_present = true;
  cursor_column = 0;
  typeahead.clear();
  keys.clear();
  before_key_wait = nullptr;
  stdin_bytes.clear();
  stdin_position = 0;
  standard_info[kStdinHandle] = DeviceInfo{true, true, true};
  standard_info[kStdoutHandle] = DeviceInfo{true, true, true};
  events.clear();
  writes.clear();
  keep_events = true;
  keep_log = false;
  log.clear();
  exit_code.reset();
}

FakePlatform::File& FakePlatform::new_or_existing_file(const std::string& key) {
  auto it = files_.find(key);
  if (it != files_.end()) return it->second;
  if (spare_files_.empty()) return files_.try_emplace(key).first->second;
  auto node = std::move(spare_files_.back());
  spare_files_.pop_back();
  node.key() = key;
  node.mapped().name.clear();
  node.mapped().bytes.clear();
  return files_.insert(std::move(node)).position->second;
}

FileBehaviour& FakePlatform::behaviour_of(const std::string& key) {
  auto it = behaviours_.find(key);
  if (it != behaviours_.end()) return it->second;
  if (spare_behaviours_.empty()) return behaviours_.try_emplace(key).first->second;
  auto node = std::move(spare_behaviours_.back());
  spare_behaviours_.pop_back();
  node.key() = key;
  node.mapped() = FileBehaviour{};
  return behaviours_.insert(std::move(node)).position->second;
}

FakePlatform::File* FakePlatform::find_file(const std::string& dos_path) {
  auto it = files_.find(upper(dos_path));
  return it == files_.end() ? nullptr : &it->second;
}

const FakePlatform::File* FakePlatform::find_file(const std::string& dos_path) const {
  auto it = files_.find(upper(dos_path));
  return it == files_.end() ? nullptr : &it->second;
}

bool FakePlatform::folder_exists(const std::string& key) const {
  if (key.size() == 2 && key[1] == ':') {
    int number = std::toupper(static_cast<unsigned char>(key[0])) - 'A';
    return drives.count(static_cast<uint8_t>(number)) != 0;
  }
  return key.empty() || folders_.count(key) != 0;
}

bool FakePlatform::critical(const std::optional<CriticalError>& failure) {
  if (!failure) return false;
  if (critical_handler != nullptr) critical_handler(*failure);
  return true;
}

bool FakePlatform::handle_free() const { return open_count_ < handle_limit; }

OpenResult FakePlatform::open_handle(const std::string& key, Access access) {
  if (!handle_free()) return OpenResult{-1, kDosNoFreeHandle};
  size_t slot = 0;  // the lowest free handle
  while (slot < handles_.size() && handles_[slot].file != nullptr) ++slot;
  if (slot == handles_.size()) handles_.emplace_back();
  handles_[slot] = OpenFile{key, access, 0, &files_.at(key), &behaviour_of(key)};
  ++open_count_;
  return OpenResult{static_cast<Handle>(kFirstFileHandle + slot), kDosOk};
}

// --- Platform: files -----------------------------------------------------------

OpenResult FakePlatform::open_file(const std::string& dos_path, Access access) {
  std::string key = upper(dos_path);
  if (keep_events) events.push_back("open " + dos_path);
  FileBehaviour& b = behaviour_of(key);
  if (critical(b.critical_on_open)) return OpenResult{-1, kDosAccessDenied};
  if (b.refuse_open != kDosOk) return OpenResult{-1, b.refuse_open};
  if (!folder_exists(folder_of(key))) return OpenResult{-1, kDosPathNotFound};
  if (folders_.count(key) != 0) return OpenResult{-1, kDosAccessDenied};
  if (files_.count(key) == 0) return OpenResult{-1, kDosFileNotFound};
  if (b.read_only && access != Access::Read) return OpenResult{-1, kDosAccessDenied};
  return open_handle(key, access);
}

OpenResult FakePlatform::create_file(const std::string& dos_path) {
  std::string key = upper(dos_path);
  if (keep_events) events.push_back("create " + dos_path);
  FileBehaviour& b = behaviour_of(key);
  if (critical(b.critical_on_open)) return OpenResult{-1, kDosAccessDenied};
  if (b.refuse_open != kDosOk) return OpenResult{-1, b.refuse_open};
  if (!folder_exists(folder_of(key))) return OpenResult{-1, kDosPathNotFound};
  if (folders_.count(key) != 0 || b.read_only) return OpenResult{-1, kDosAccessDenied};
  if (!handle_free()) return OpenResult{-1, kDosNoFreeHandle};
  bool existed = files_.count(key) != 0;
  File& file = new_or_existing_file(key);
  if (!existed) file.name = dos_path;
  file.bytes.clear();
  return open_handle(key, Access::Write);
}

IoResult FakePlatform::read_stdin(uint8_t* buffer, uint32_t size) {
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, stdin_bytes.size() - stdin_position));
  std::memcpy(buffer, stdin_bytes.data() + stdin_position, n);
  stdin_position += n;
  note("stdin");
  return IoResult{n, kDosOk};
}

void FakePlatform::record_write(std::string entry) {
  note(entry);
  if (keep_events) writes.push_back(std::move(entry));
}

void FakePlatform::note_read(const File& file, uint32_t count) {
  note("read " + file.name + " " + std::to_string(count));
}

// A file read a byte at a time comes here for every byte: what only the log
// and standard input need is done apart.
IoResult FakePlatform::read(Handle handle, uint8_t* buffer, uint32_t size) {
  if (handle == kStdinHandle) return read_stdin(buffer, size);
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return IoResult{0, kDosInvalidHandle};
  if (open->access == Access::Write) return IoResult{0, kDosAccessDenied};
  const FileBehaviour& b = *open->behaviour;
  if (b.critical_on_read && critical(b.critical_on_read)) return IoResult{0, kDosAccessDenied};
  if (b.refuse_read != kDosOk) return IoResult{0, b.refuse_read};
  const std::string& bytes = open->file->bytes;
  size_t available = open->position < bytes.size() ? bytes.size() - open->position : 0;
  uint32_t n = size < b.read_limit ? size : b.read_limit;
  if (n > available) n = static_cast<uint32_t>(available);
  const char* from = bytes.data() + open->position;
  if (n <= kShortRead) {
    // A few bytes: copied in place, without a call to memcpy.
    for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(from[i]);
  } else {
    std::memcpy(buffer, from, n);
  }
  open->position += n;
  if (keep_log) note_read(*open->file, n);
  return IoResult{n, kDosOk};
}

IoResult FakePlatform::write(Handle handle, const uint8_t* bytes, uint32_t size) {
  if (handle == kStdoutHandle) {
    console.append(reinterpret_cast<const char*>(bytes), size);
    if (keep_events) writes.push_back("console");
    if (keep_log) note("console " + std::string(reinterpret_cast<const char*>(bytes), size));
    return IoResult{size, kDosOk};
  }
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return IoResult{0, kDosInvalidHandle};
  if (open->access == Access::Read) return IoResult{0, kDosAccessDenied};
  FileBehaviour& b = *open->behaviour;
  if (critical(b.critical_on_write)) return IoResult{0, kDosAccessDenied};
  if (b.refuse_write != kDosOk) return IoResult{0, b.refuse_write};
  std::string& file = open->file->bytes;
  if (size == 0) {  // a write of nothing cuts the file here
    if (keep_events || keep_log) record_write("cut " + open->file->name);
    if (open->position < file.size()) file.resize(open->position);
    return IoResult{0, kDosOk};
  }
  size_t room = b.capacity > open->position ? b.capacity - open->position : 0;
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, room));
  if (file.size() < open->position + n) file.resize(open->position + n);
  std::memcpy(file.data() + open->position, bytes, n);
  open->position += n;
  if (keep_events || keep_log) record_write("write " + open->file->name + " " + std::to_string(n));
  return IoResult{n, kDosOk};
}

uint16_t FakePlatform::close(Handle handle) {
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return kDosInvalidHandle;
  const File& file = *open->file;
  FileBehaviour& b = *open->behaviour;
  *open = OpenFile{};  // closed whatever the answer
  --open_count_;
  if (keep_events) events.push_back("close " + file.name);
  if (critical(b.critical_on_close)) return kDosAccessDenied;
  return b.refuse_close;
}

uint16_t FakePlatform::seek_to_end(Handle handle) {
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return kDosInvalidHandle;
  open->position = open->file->bytes.size();
  return kDosOk;
}

bool FakePlatform::file_identity(Handle handle, FileIdentity& identity) {
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return false;
  identity = FileIdentity{1, std::hash<std::string>{}(open->key)};  // one file to a path
  return true;
}

DeviceInfo FakePlatform::device_info(Handle handle) {
  if (handle == kStdinHandle || handle == kStdoutHandle) return standard_info[handle];
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return DeviceInfo{false, false, false};
  return DeviceInfo{open->behaviour->char_device, false, false};
}

uint16_t FakePlatform::set_raw_mode(Handle handle) {
  if (handle <= kStdoutHandle) return kDosOk;
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return kDosInvalidHandle;
  return open->behaviour->refuse_raw_mode;
}

uint16_t FakePlatform::extended_error() { return extended_error_value; }

uint8_t FakePlatform::current_drive() { return drive; }

bool FakePlatform::current_directory(uint8_t drive_number, std::string& directory) {
  auto it = drives.find(drive_number);
  if (it == drives.end()) return false;
  directory = it->second;
  return true;
}

OpenResult FakePlatform::open_printer(int unit) {
  std::string name = printer_name(unit);
  FileBehaviour& b = behaviour_of(name);
  b.char_device = true;
  if (critical(b.critical_on_open)) return OpenResult{-1, kDosAccessDenied};
  if (b.refuse_open != kDosOk) return OpenResult{-1, b.refuse_open};
  if (files_.count(name) == 0) new_or_existing_file(name).name = name;
  if (keep_events) events.push_back("open " + name);
  return open_handle(name, Access::Write);
}

// --- Platform: the system -------------------------------------------------------

Version FakePlatform::version() { return version_value; }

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
  if (!display_present) return;
  display.append(reinterpret_cast<const char*>(bytes), size);
  if (keep_log) note("display " + std::string(reinterpret_cast<const char*>(bytes), size));
}

void FakePlatform::take_terminal() { event("take_terminal"); }

int FakePlatform::display_cursor_column() { return cursor_column; }

int FakePlatform::read_key(int timeout_ms) {
  event("read_key");
  note("read_key");
  if (timeout_ms < 0 && before_key_wait) before_key_wait();
  std::deque<int>& queue = typeahead.empty() ? keys : typeahead;
  if (queue.empty()) return timeout_ms < 0 ? kKeyEnd : kKeyTimeout;
  int key = queue.front();
  queue.pop_front();
  return key;
}

void FakePlatform::end_key_input() { event("end_key_input"); }

void FakePlatform::discard_typeahead() {
  event("discard_typeahead");
  typeahead.clear();
}

int FakePlatform::read_stdin_byte() {
  note("stdin");
  if (stdin_position >= stdin_bytes.size()) return kKeyEnd;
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
  throw ProcessExit{code};
}

}  // namespace vexa::test
