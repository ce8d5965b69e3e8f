/*
 * Simulates a DOS disk in memory: files, folders and scripted behaviours sit in three tables
 * searched by upper-case path, and an open handle is a slot pointing at one file and one
 * behaviour. open_file and create_file try the scripted failures first, then the path, and hand
 * out a slot last; reads, writes and closes then work from the slot alone. Because the behaviour
 * entry is shared with the slot, a failure scripted after an open still reaches the next call on
 * that handle.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace vexa::test {
namespace {

constexpr uint32_t kShortRead = 16;

// Letter case as DOS folds it: ASCII letters only.
char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void set_key(std::string& key, std::string_view path) {
  key.assign(path);
  for (char& c : key) c = upper_char(c);
}

// Whether a path, in any letter case, is the one of a key.
bool is_key_of(const std::string& key, std::string_view path) {
  // Only the path is folded here, so the key must already be in upper case, as set_key leaves it.
  if (key.size() != path.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (upper_char(path[i]) != key[i]) return false;
  }
  return true;
}

// The folder part of a path: "C:\DIR" for "C:\DIR\NAME", "C:" for "C:\NAME".
std::string_view folder_of(std::string_view path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

template <typename Entry, typename Key>
Entry* find_entry(std::deque<Entry>& entries, size_t used, std::string_view path, Key key) {
  // Entries from `used` on are left over from before a reset and still hold their old keys, so the
  // search must stop short of them.
  for (size_t i = 0; i < used; ++i) {
    if (is_key_of(key(entries[i]), path)) return &entries[i];
  }
  return nullptr;
}

// The next entry of a table: a kept one, or a new one.
template <typename Entry>
Entry& next_entry(std::deque<Entry>& entries, size_t& used) {
  // A kept entry comes back with its old contents, so the caller has to set every field. Growing a
  // deque at its end leaves references to its elements valid, which the pointers in open handles
  // depend on.
  if (used == entries.size()) entries.emplace_back();
  return entries[used++];
}

std::string printer_name(int unit) { return "LPT" + std::to_string(unit); }

}  // namespace

FakePlatform::FakePlatform() = default;

// --- the disk -----------------------------------------------------------------

void FakePlatform::add_file(const std::string& dos_path, const std::string& bytes) {
  // The folders come first so that the file can be opened by its path; the drive itself must
  // already be in `drives`. A second call for the same path replaces both name and bytes.
  add_directory(std::string(folder_of(dos_path)));
  File& file = new_or_existing_file(dos_path);
  file.name = dos_path;
  file.bytes = bytes;
}

void FakePlatform::add_directory(const std::string& dos_path) {
  // Climbs from the folder towards the root: "C:\A\B" adds "C:\A\B", then "C:\A", and stops at
  // "C:", which has no backslash and is looked up in `drives` instead.
  for (std::string_view key = dos_path; key.find('\\') != std::string_view::npos;
       key = folder_of(key)) {
    if (!is_folder(key)) set_key(next_entry(folders_.entries, folders_.used), key);
  }
}

bool FakePlatform::has_file(const std::string& dos_path) const {
  return find_file(dos_path) != nullptr;
}

const std::string& FakePlatform::file(const std::string& dos_path) const {
  // The result is a reference, so a missing file needs an empty string that outlives the call.
  static const std::string none;
  const File* f = find_file(dos_path);
  return f == nullptr ? none : f->bytes;
}

std::string FakePlatform::file_name(const std::string& dos_path) const {
  const File* f = find_file(dos_path);
  return f == nullptr ? std::string() : f->name;
}

FileBehaviour& FakePlatform::behaviour(const std::string& dos_path) {
  return behaviour_of(dos_path);
}

int FakePlatform::open_handle_count() const { return open_count_; }

void FakePlatform::reset() {
  files_.used = 0;
  folders_.used = 0;
  behaviours_.used = 0;
  // Open handles point at entries that are about to be reused; one left open would act on whatever
  // file took its entry next.
  handles_.clear();
  open_count_ = 0;
  // The one drive of a new platform, kept in place where it is the only one.
  if (drives.size() == 1 && drives.begin()->first == 2) {
    drives.begin()->second.clear();
  } else {
    drives = {{2, ""}};
  }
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

FakePlatform::File& FakePlatform::new_or_existing_file(std::string_view dos_path) {
  // Looking first keeps one entry to a path, whatever the letter case.
  if (File* f = find_file(dos_path)) return *f;
  File& file = next_entry(files_.entries, files_.used);
  set_key(file.key, dos_path);
  file.name.clear();
  file.bytes.clear();
  return file;
}

// An entry is made even for a path without a file, so a failure can be scripted ahead and each
// handle has a behaviour to point at.
FileBehaviour& FakePlatform::behaviour_of(std::string_view dos_path) {
  Behaviour* found = find_entry(behaviours_.entries, behaviours_.used, dos_path,
                                [](const Behaviour& b) -> const std::string& { return b.key; });
  if (found != nullptr) return found->behaviour;
  Behaviour& made = next_entry(behaviours_.entries, behaviours_.used);
  set_key(made.key, dos_path);
  // A kept entry may still carry failures scripted before a reset, so it starts again from the
  // defaults.
  made.behaviour = FileBehaviour{};
  return made.behaviour;
}

FakePlatform::File* FakePlatform::find_file(std::string_view dos_path) {
  return find_entry(files_.entries, files_.used, dos_path,
                    [](const File& f) -> const std::string& { return f.key; });
}

const FakePlatform::File* FakePlatform::find_file(std::string_view dos_path) const {
  // The search changes nothing, so the cast only lets both versions share one lookup.
  return const_cast<FakePlatform*>(this)->find_file(dos_path);
}

bool FakePlatform::is_folder(std::string_view dos_path) const {
  for (size_t i = 0; i < folders_.used; ++i) {
    if (is_key_of(folders_.entries[i], dos_path)) return true;
  }
  return false;
}

bool FakePlatform::folder_exists(std::string_view dos_path) const {
  // A bare drive stands for its root: "c:" gives 2, and exists while `drives` has an entry for 2.
  if (dos_path.size() == 2 && dos_path[1] == ':') {
    int number = upper_char(dos_path[0]) - 'A';
    return drives.count(static_cast<uint8_t>(number)) != 0;
  }
  // The folder is empty for a name without a backslash, such as "LPT1", and then counts as
  // existing.
  return dos_path.empty() || is_folder(dos_path);
}

bool FakePlatform::critical(const std::optional<CriticalError>& failure) {
  if (!failure) return false;
  // With no handler installed the failure counts as ignored. A handler may also throw to end the
  // run, and then nothing after this call happens in the caller.
  if (critical_handler != nullptr) critical_handler(*failure);
  return true;
}

bool FakePlatform::handle_free() const { return open_count_ < handle_limit; }

OpenResult FakePlatform::open_handle(File& file, FileBehaviour& behaviour, Access access) {
  if (!handle_free()) return OpenResult{-1, kDosNoFreeHandle};
  // With handles 5, 6 and 7 open, closing 6 empties slot 1, and the next open gets 6 again.
  size_t slot = 0;  // the lowest free handle
  while (slot < handles_.size() && handles_[slot].file != nullptr) ++slot;
  if (slot == handles_.size()) handles_.emplace_back();
  // Each open starts at the beginning of the file; appending takes a seek_to_end first.
  handles_[slot] = OpenFile{access, 0, &file, &behaviour};
  ++open_count_;
  return OpenResult{static_cast<Handle>(kFirstFileHandle + slot), kDosOk};
}

// --- Platform: files -----------------------------------------------------------

OpenResult FakePlatform::open_file(const std::string& dos_path, Access access) {
  if (keep_events) events.push_back("open " + dos_path);
  FileBehaviour& b = behaviour_of(dos_path);
  // Scripted failures come before the path checks, so they also work for a path whose folder or
  // file does not exist. The event is already recorded by then, so a refused open is listed too.
  if (critical(b.critical_on_open)) return OpenResult{-1, kDosAccessDenied};
  if (b.refuse_open != kDosOk) return OpenResult{-1, b.refuse_open};
  if (!folder_exists(folder_of(dos_path))) return OpenResult{-1, kDosPathNotFound};
  if (is_folder(dos_path)) return OpenResult{-1, kDosAccessDenied};
  File* file = find_file(dos_path);
  if (file == nullptr) return OpenResult{-1, kDosFileNotFound};
  if (b.read_only && access != Access::Read) return OpenResult{-1, kDosAccessDenied};
  return open_handle(*file, b, access);
}

OpenResult FakePlatform::create_file(const std::string& dos_path) {
  if (keep_events) events.push_back("create " + dos_path);
  FileBehaviour& b = behaviour_of(dos_path);
  if (critical(b.critical_on_open)) return OpenResult{-1, kDosAccessDenied};
  if (b.refuse_open != kDosOk) return OpenResult{-1, b.refuse_open};
  if (!folder_exists(folder_of(dos_path))) return OpenResult{-1, kDosPathNotFound};
  if (is_folder(dos_path) || b.read_only) return OpenResult{-1, kDosAccessDenied};
  // Checked before the file is touched: open_handle would refuse as well, but only after the old
  // bytes were cleared or a new empty file made.
  if (!handle_free()) return OpenResult{-1, kDosNoFreeHandle};
  bool existed = find_file(dos_path) != nullptr;
  File& file = new_or_existing_file(dos_path);
  // Creating over a file keeps its first letter case: after "C:\Out.dxf", creating "C:\OUT.DXF"
  // leaves the name "C:\Out.dxf".
  if (!existed) file.name = dos_path;
  file.bytes.clear();
  return open_handle(file, b, Access::Write);
}

IoResult FakePlatform::read_stdin(uint8_t* buffer, uint32_t size) {
  // Capped at what is left, so the end of the input shows as 0 bytes with kDosOk.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, stdin_bytes.size() - stdin_position));
  std::memcpy(buffer, stdin_bytes.data() + stdin_position, n);
  stdin_position += n;
  note("stdin");
  return IoResult{n, kDosOk};
}

void FakePlatform::record_write(std::string entry) {
  // The log gets a copy, so this must come before the entry is moved into `writes`.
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
  // The first test spares a call to critical for each read of a file with nothing scripted.
  if (b.critical_on_read && critical(b.critical_on_read)) return IoResult{0, kDosAccessDenied};
  if (b.refuse_read != kDosOk) return IoResult{0, b.refuse_read};
  const std::string& bytes = open->file->bytes;
  // The position can lie past the end when the file has since been cut through another handle or
  // replaced by add_file; a plain subtraction would then wrap around to a huge count.
  size_t available = open->position < bytes.size() ? bytes.size() - open->position : 0;
  // The smallest of three limits wins: 512 bytes asked for, a read_limit of 100 and 30 bytes left
  // give 30.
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
    // At position 4 in a file of 10 bytes, the first 4 stay. The position does not move, and a
    // file that ends at or before it is left alone.
    if (open->position < file.size()) file.resize(open->position);
    return IoResult{0, kDosOk};
  }
  // With a capacity of 100 and the position at 90, a write of 20 stores 10 and still answers
  // kDosOk; only the count tells the caller that the disk is full.
  size_t room = b.capacity > open->position ? b.capacity - open->position : 0;
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, room));
  // The file only grows here, so a write in its middle keeps the bytes after it.
  if (file.size() < open->position + n) file.resize(open->position + n);
  std::memcpy(file.data() + open->position, bytes, n);
  open->position += n;
  if (keep_events || keep_log) record_write("write " + open->file->name + " " + std::to_string(n));
  return IoResult{n, kDosOk};
}

uint16_t FakePlatform::close(Handle handle) {
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return kDosInvalidHandle;
  // Both references are to table entries, not to the slot, so they stay valid once the slot is
  // emptied below.
  const File& file = *open->file;
  FileBehaviour& b = *open->behaviour;
  *open = OpenFile{};  // closed whatever the answer
  --open_count_;
  if (keep_events) events.push_back("close " + file.name);
  // The handle is already given back here, so the count of open handles is right even if the
  // handler throws.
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
  // The key is in upper case, so handles opened as "C:\a.dxf" and "C:\A.DXF" get the same
  // identity.
  identity = FileIdentity{1, std::hash<std::string>{}(open->file->key)};  // one file to a path
  return true;
}

DeviceInfo FakePlatform::device_info(Handle handle) {
  if (handle == kStdinHandle || handle == kStdoutHandle) return standard_info[handle];
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return DeviceInfo{false, false, false};
  return DeviceInfo{open->behaviour->char_device, false, false};
}

uint16_t FakePlatform::set_raw_mode(Handle handle) {
  // The standard handles have no slot and would otherwise be answered as invalid.
  if (handle <= kStdoutHandle) return kDosOk;
  OpenFile* open = handle_state(handle);
  if (open == nullptr) return kDosInvalidHandle;
  return open->behaviour->refuse_raw_mode;
}

uint16_t FakePlatform::extended_error() { return extended_error_value; }

uint8_t FakePlatform::current_drive() { return drive; }

bool FakePlatform::current_directory(uint8_t drive_number, std::string& directory) {
  auto it = drives.find(drive_number);
  // For a drive that does not exist, `directory` is left as it was.
  if (it == drives.end()) return false;
  directory = it->second;
  return true;
}

OpenResult FakePlatform::open_printer(int unit) {
  std::string name = printer_name(unit);
  FileBehaviour& b = behaviour_of(name);
  // Set at each open, because a behaviour made anew has it off.
  b.char_device = true;
  if (critical(b.critical_on_open)) return OpenResult{-1, kDosAccessDenied};
  if (b.refuse_open != kDosOk) return OpenResult{-1, b.refuse_open};
  File* file = find_file(name);
  if (file == nullptr) {
    file = &new_or_existing_file(name);
    file->name = name;
  }
  // Recorded only after the scripted refusals, unlike in open_file, so a printer refused by them
  // leaves no event.
  if (keep_events) events.push_back("open " + name);
  return open_handle(*file, b, Access::Write);
}

}  // namespace vexa::test
