#include "platform/folder_index.h"

#include <dirent.h>
#include <linux/magic.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "platform/platform_state.h"

namespace vexa {
namespace {

constexpr uint32_t kFilterBits = 64 * 1024 * 8;  // a power of two
constexpr int kPositionsPerName = 4;

constexpr unsigned long kZfsMagic = 0x2FC12FC1;  // not among the kernel's own
constexpr size_t kNotificationBuffer = 16 * 1024;

// Local file systems: every change to one of their folders, by any process,
// sends a notification.
constexpr unsigned long kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC,  // ext2, ext3, ext4
    XFS_SUPER_MAGIC,
    BTRFS_SUPER_MAGIC,
    TMPFS_MAGIC,
    OVERLAYFS_SUPER_MAGIC,
    F2FS_SUPER_MAGIC,
    kZfsMagic,
};

FolderIndexState& index_state() { return platform_state.folder_index; }

// A 64-bit digest of the name in upper case: FNV-1a, then mixed so that
// both of its halves are usable as hashes.
uint64_t digest(const char* name) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = name; *p != '\0'; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    h = (h ^ c) * 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// The filter's positions for a name: h1 + i * h2 for i = 0, 1, 2, 3.
void positions(const char* name, uint32_t out[kPositionsPerName]) {
  uint64_t h = digest(name);
  uint32_t h1 = static_cast<uint32_t>(h);
  uint32_t h2 = static_cast<uint32_t>(h >> 32) | 1;
  for (int i = 0; i < kPositionsPerName; ++i) out[i] = (h1 + static_cast<uint32_t>(i) * h2) & (kFilterBits - 1);
}

void add_name(IndexedFolder& f, const char* name) {
  uint32_t bits[kPositionsPerName];
  positions(name, bits);
  for (uint32_t bit : bits) f.bits[bit / 64] |= uint64_t{1} << (bit % 64);
}

bool has_name(const IndexedFolder& f, const char* name) {
  uint32_t bits[kPositionsPerName];
  positions(name, bits);
  for (uint32_t bit : bits) {
    if ((f.bits[bit / 64] >> (bit % 64) & 1) == 0) return false;
  }
  return true;
}

void forget(IndexedFolder& f) {
  f.watch = -1;
  f.bits.reset();
}

void forget_all() {
  for (IndexedFolder& f : index_state().folders) forget(f);
}

// Notifications end for good: without them no index can be trusted.
void stop_indexing() {
  forget_all();
  if (index_state().notifications >= 0) close(index_state().notifications);
  index_state().notifications = -1;
}

IndexedFolder* folder_with_watch(int watch) {
  for (IndexedFolder& f : index_state().folders) {
    if (f.watch == watch) return &f;
  }
  return nullptr;
}

void take_notification(const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    forget_all();  // some were lost: each folder is read again when next asked
    return;
  }
  IndexedFolder* f = folder_with_watch(event.wd);
  if (f == nullptr) return;
  if ((event.mask & IN_IGNORED) != 0) {
    forget(*f);  // the folder is gone, or no longer watched
  } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event.len > 0) {
    add_name(*f, event.name);
  }
}

// Applies every notification that waits, so that the index knows of every
// entry made before this moment.
void take_notifications() {
  alignas(inotify_event) char buffer[kNotificationBuffer];
  while (index_state().notifications >= 0) {
    ssize_t n = read(index_state().notifications, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      stop_indexing();
      return;
    }
    for (ssize_t at = 0; at < n;) {
      const inotify_event& event = *reinterpret_cast<const inotify_event*>(buffer + at);
      take_notification(event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

bool is_local(int dirfd) {
  struct statfs fs;
  if (fstatfs(dirfd, &fs) != 0) return false;
  for (unsigned long type : kLocalFileSystems) {
    if (static_cast<unsigned long>(fs.f_type) == type) return true;
  }
  return false;
}

// Adds every entry of the folder to the filter; false when it cannot be read.
bool read_folder(int dirfd, IndexedFolder& f) {
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) add_name(f, entry->d_name);
  bool complete = errno == 0;
  closedir(dir);
  return complete;
}

// Indexes a folder: the notifications first, so that no entry made while the
// folder is read can be missed. Returns nullptr when it cannot be indexed.
IndexedFolder* index_folder(int dirfd, const struct stat& st) {
  if (!is_local(dirfd)) return nullptr;
  IndexedFolder* f = folder_with_watch(-1);
  if (f == nullptr) return nullptr;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", dirfd);
  int watch = inotify_add_watch(index_state().notifications, path, IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
  if (watch < 0) return nullptr;
  f->bits.reset(new (std::nothrow) uint64_t[kFilterBits / 64]());
  if (!f->bits) return nullptr;
  f->device = st.st_dev;
  f->inode = st.st_ino;
  f->watch = watch;
  if (!read_folder(dirfd, *f)) {
    forget(*f);
    return nullptr;
  }
  return f;
}

IndexedFolder* indexed(const struct stat& st) {
  for (IndexedFolder& f : index_state().folders) {
    if (f.watch >= 0 && f.device == st.st_dev && f.inode == st.st_ino) return &f;
  }
  return nullptr;
}

}  // namespace

bool folder_may_hold(int dirfd, const std::string& name) {
  if (!index_state().started) {
    index_state().started = true;
    index_state().notifications = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (index_state().notifications < 0) return true;
  struct stat st;
  if (fstat(dirfd, &st) != 0) return true;
  take_notifications();
  IndexedFolder* f = indexed(st);
  if (f == nullptr) {
    f = index_folder(dirfd, st);
    if (f == nullptr) return true;
    take_notifications();  // entries made while the folder was read
    f = indexed(st);       // an overflow has just dropped it
    if (f == nullptr) return true;
  }
  return has_name(*f, name.c_str());
}

}  // namespace vexa
