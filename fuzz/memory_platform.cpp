/*
 * Keeps files as strings in a map and serves the platform calls through a table of open handles.
 * Opening appends an entry with the upper-cased path and a position. Reads, writes and seeks find
 * that entry through file_of, then look the content up by path, so two handles on one path share
 * bytes but not positions. One static instance serves the whole run and is emptied between inputs.
 */
#include "memory_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "textio/channels.h"
#include "textio/print.h"

namespace vexa {
namespace {

constexpr Handle kFirstHandle = 5;

std::string upper_case(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

void MemoryPlatform::reset() {
  files.clear();
  handles_.clear();
  read_piece = 512;
}

// Handle 5 is entry 0. The pointer holds only until the next open, which may move the vector's
// entries.
MemoryPlatform::OpenFile* MemoryPlatform::file_of(Handle handle) {
  size_t index = static_cast<size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || index >= handles_.size() || !handles_[index].open) return nullptr;
  return &handles_[index];
}

OpenResult MemoryPlatform::open_file(const std::string& dos_path, Access) {
  std::string path = upper_case(dos_path);
  if (files.count(path) == 0) return OpenResult{-1, kDosFileNotFound};
  handles_.push_back(OpenFile{true, path, 0});
  return OpenResult{static_cast<Handle>(handles_.size() - 1) + kFirstHandle, kDosOk};
}

OpenResult MemoryPlatform::create_file(const std::string& dos_path) {
  files[upper_case(dos_path)].clear();
  return open_file(dos_path, Access::Write);
}

IoResult MemoryPlatform::read(Handle handle, uint8_t* buffer, uint32_t size) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return IoResult{0, kDosInvalidHandle};
  const std::string& bytes = files[f->path];
  // The inner min keeps the subtraction from wrapping when another handle has cut the file below
  // this position. At the end n is 0, still with kDosOk.
  size_t n = std::min<size_t>({size_t{size}, size_t{read_piece}, bytes.size() - std::min(f->position, bytes.size())});
  std::memcpy(buffer, bytes.data() + f->position, n);
  f->position += n;
  return IoResult{static_cast<uint32_t>(n), kDosOk};
}

IoResult MemoryPlatform::write(Handle handle, const uint8_t* bytes, uint32_t size) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return IoResult{0, kDosInvalidHandle};
  std::string& content = files[f->path];
  // As in DOS, a write of no bytes cuts the file at the position; here it never lengthens it.
  if (size == 0) {
    content.resize(std::min(f->position, content.size()));
    return IoResult{0, kDosOk};
  }
  if (content.size() < f->position) content.resize(f->position);
  // With 10 bytes held, position 8 and size 4, the last 2 bytes give way to 4 and the file grows
  // to 12.
  content.replace(f->position, std::min<size_t>(size, content.size() - f->position),
                  reinterpret_cast<const char*>(bytes), size);
  f->position += size;
  return IoResult{size, kDosOk};
}

uint16_t MemoryPlatform::close(Handle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return kDosInvalidHandle;
  // The entry stays in the table, so no handle number comes back before reset.
  f->open = false;
  return kDosOk;
}

uint16_t MemoryPlatform::seek_to_end(Handle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return kDosInvalidHandle;
  f->position = files[f->path].size();
  return kDosOk;
}

bool MemoryPlatform::current_directory(uint8_t drive, std::string& directory) {
  directory.clear();
  return drive == 2;
}

void MemoryPlatform::exit_process(int) {
  // Nothing that a target calls ends the process.
  std::abort();
}

MemoryPlatform& fresh_memory_platform() {
  static MemoryPlatform instance;
  set_platform(&instance);
  try {
    // Channels close before reset, while the handles they hold are still in the table; afterwards
    // file_of would not find them.
    close_all_channels();
  } catch (const RunTimeError&) {
    std::abort();  // closing cannot fail on this disk
  }
  instance.reset();
  start_console(true, 0);
  return instance;
}

std::string expand_runs(const uint8_t* data, size_t size, size_t limit) {
  std::string out;
  for (size_t i = 0; i < size && out.size() < limit; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      // FF 01 41 appends 512 bytes of 41h.
      out.append((static_cast<size_t>(data[i + 1]) + 1) * 256, static_cast<char>(data[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(data[i]);
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace vexa
