#include "platform/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "platform/name_table.h"
#include "platform/platform_state.h"

namespace vexa {
namespace {

constexpr unsigned long kZfsMagic = 0x2FC12FC1;  // not among the kernel's own
constexpr size_t kNotificationBuffer = 16 * 1024;
constexpr size_t kLongestNotification = sizeof(inotify_event) + NAME_MAX + 1;
constexpr uint32_t kChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
// A folder's listing is read in blocks this large, few calls for a large
// folder (the kernel's time per entry is the same for any block).
constexpr size_t kListingBuffer = 128 * 1024;
// A folder this large (by its status) is indexed at its first search: a
// search reads thousands of entries, which costs more than the watch.
constexpr off_t kLargeFolder = 64 * 1024;
// The most letters of a name whose case spellings are asked of the host
// (2^11 of them): an 8.3 name's.
constexpr int kMostSpelledLetters = 11;
// The most keys of one upper-case digest whose spellings are looked for.
constexpr int kMostKeys = 8;

// Local file systems: every change to one of their folders, by any process,
// sends a notification.
constexpr unsigned long kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC,  // ext2, ext3, ext4
    XFS_SUPER_MAGIC,       BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
    OVERLAYFS_SUPER_MAGIC, F2FS_SUPER_MAGIC,  kZfsMagic,
};

FolderIndexState& index_state() { return platform_state.folder_index; }

// Frees the slot; the watch goes too, so that no notification of it is
// queued any more.
void forget(IndexedFolder& f) {
  if (f.watch >= 0) inotify_rm_watch(index_state().notifications, f.watch);
  f = IndexedFolder{};
}

// Drops the index but keeps the slot at `stage`: kRefused, so that the
// folder is not read again, or kSearched, so that the next search reads it.
void unindex(IndexedFolder& f, FolderStage stage) {
  if (f.watch >= 0) inotify_rm_watch(index_state().notifications, f.watch);
  f.watch = -1;
  f.stage = stage;
  f.names = NameTable{};
}

// Notifications end for good: without them no index can be trusted.
void stop_indexing() {
  for (IndexedFolder& f : index_state().folders) f = IndexedFolder{};
  if (index_state().notifications >= 0) close(index_state().notifications);
  index_state().notifications = -1;
}

IndexedFolder* folder_with_watch(int watch) {
  for (IndexedFolder& f : index_state().folders) {
    if (f.stage == FolderStage::kIndexed && f.watch == watch) return &f;
  }
  return nullptr;
}

void take_notification(const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    // Some were lost: each folder is read again when next searched.
    for (IndexedFolder& f : index_state().folders) {
      if (f.stage == FolderStage::kIndexed) unindex(f, FolderStage::kSearched);
    }
    return;
  }
  IndexedFolder* f = folder_with_watch(event.wd);
  if (f == nullptr) return;
  if ((event.mask & IN_IGNORED) != 0) {
    f->watch = -1;  // the folder is gone, or no longer watched
    forget(*f);
  } else if (event.len == 0) {
    return;
  } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
    if (!add_name(f->names, name_key(event.name))) unindex(*f, FolderStage::kRefused);
  } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
    remove_name(f->names, name_key(event.name));
  }
}

// Applies every notification that waits, so that the index knows of every
// change made before this moment.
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
    // A read stops only when no notification waits or the next does not
    // fit: with room left for the longest, none was waiting.
    if (sizeof buffer - static_cast<size_t>(n) >= kLongestNotification) return;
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

// Adds every entry of the folder to the table. False when the folder cannot
// be read whole (`no_memory` tells when the table could not hold it).
bool read_folder(int dirfd, NameTable& names, bool& no_memory) {
  no_memory = false;
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kListingBuffer]);
  bool complete = buffer != nullptr;
  while (complete) {
    ssize_t n = getdents64(fd, buffer.get(), kListingBuffer);
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const dirent64& entry = *reinterpret_cast<const dirent64*>(buffer.get() + at);
      if (!add_name(names, name_key(entry.d_name))) {
        no_memory = true;
        complete = false;
        break;
      }
      at += entry.d_reclen;
    }
  }
  close(fd);
  return complete;
}

// Indexes the folder of slot f: the notifications first, so that no change
// made while the folder is read can be missed. Where it cannot, the slot is
// refused, or freed when another search may do better.
void index_folder(int dirfd, IndexedFolder& f) {
  FolderIndexState& s = index_state();
  if (!s.started) {
    s.started = true;
    s.notifications = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (s.notifications < 0) {
    stop_indexing();
    return;
  }
  if (!is_local(dirfd)) {
    unindex(f, FolderStage::kRefused);
    return;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", dirfd);
  f.watch = inotify_add_watch(s.notifications, path, kChanges | IN_ONLYDIR);
  bool no_memory = false;
  if (f.watch >= 0 && read_folder(dirfd, f.names, no_memory)) {
    f.stage = FolderStage::kIndexed;
  } else if (no_memory) {
    unindex(f, FolderStage::kRefused);
  } else {
    forget(f);
  }
}

IndexedFolder* slot_of(const struct stat& st) {
  for (IndexedFolder& f : index_state().folders) {
    if (f.stage != FolderStage::kFree && f.device == st.st_dev && f.inode == st.st_ino) return &f;
  }
  return nullptr;
}

// The folder's device and inode. The start folder stays open for the whole
// run, so that its own are asked for once.
bool identify(int dirfd, struct stat& st) {
  FolderIndexState& s = index_state();
  if (dirfd >= 0 && dirfd == platform_state.root_fd && s.root_known) {
    st = s.root;
    return true;
  }
  if (fstat(dirfd, &st) != 0) return false;
  if (dirfd == platform_state.root_fd) {
    s.root = st;
    s.root_known = true;
  }
  return true;
}

// The folder's index, current to this moment, or nullptr when it has none.
// `new_search`: a search of the folder, which makes the index when the
// folder was searched before (or is large).
IndexedFolder* current_index(int dirfd, bool new_search) {
  FolderIndexState& s = index_state();
  if (s.started && s.notifications < 0) return nullptr;
  struct stat st;
  if (!identify(dirfd, st)) return nullptr;
  take_notifications();
  IndexedFolder* f = slot_of(st);
  if (f != nullptr && f->stage == FolderStage::kIndexed) return f;
  if (!new_search || (f != nullptr && f->stage == FolderStage::kRefused)) return nullptr;
  if (f == nullptr) {
    for (IndexedFolder& free_slot : s.folders) {
      if (free_slot.stage == FolderStage::kFree) {
        f = &free_slot;
        break;
      }
    }
    if (f == nullptr) return nullptr;
    f->stage = FolderStage::kSearched;
    f->device = st.st_dev;
    f->inode = st.st_ino;
    if (st.st_size < kLargeFolder) return nullptr;  // this search reads the folder itself
  }
  index_folder(dirfd, *f);
  take_notifications();  // changes made while the folder was read
  f = slot_of(st);       // an overflow has just dropped it
  return f != nullptr && f->stage == FolderStage::kIndexed ? f : nullptr;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Asks the host for each case spelling of `name` whose exact digest is
// among `exact`: every entry equal to the name without regard to case is
// one of them.
CaseSpelling spelling_on_host(int dirfd, const std::string& name, const uint32_t* exact, int keys,
                              std::string& spelling) {
  size_t letters[kMostSpelledLetters];
  int count = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!is_letter(name[i])) continue;
    if (count == kMostSpelledLetters) return CaseSpelling::kUnknown;
    letters[count++] = i;
  }
  std::string spelled = name;
  bool found = false;
  for (uint32_t flips = 0; flips < uint32_t{1} << count; ++flips) {
    for (int b = 0; b < count; ++b) {
      char c = name[letters[b]];
      spelled[letters[b]] = (flips >> b & 1) != 0 ? static_cast<char>(c ^ 0x20) : c;
    }
    uint32_t digest = exact_digest(spelled.c_str());
    bool listed = false;
    for (int k = 0; k < keys; ++k) listed = listed || exact[k] == digest;
    if (!listed) continue;
    struct stat st;
    if (fstatat(dirfd, spelled.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return CaseSpelling::kUnknown;
    }
    // Of two entries the first in the folder's order is the one meant.
    if (found) return CaseSpelling::kUnknown;
    found = true;
    spelling = spelled;
  }
  return found ? CaseSpelling::kOne : CaseSpelling::kNone;
}

}  // namespace

void end_folder_indexes() {
  for (IndexedFolder& f : index_state().folders) {
    if (f.stage == FolderStage::kIndexed) forget(f);
  }
}

bool folder_may_hold(int dirfd, const std::string& name) {
  IndexedFolder* f = current_index(dirfd, true);
  return f == nullptr || may_hold(f->names, upper_case_digest(name.c_str()));
}

CaseSpelling folder_case_spelling(int dirfd, const std::string& name, bool new_search,
                                  std::string& spelling) {
  IndexedFolder* f = current_index(dirfd, new_search);
  if (f == nullptr) return CaseSpelling::kUnknown;
  uint32_t exact[kMostKeys];
  int keys = exact_digests(f->names, upper_case_digest(name.c_str()), exact, kMostKeys);
  if (keys == 0) return CaseSpelling::kNone;
  if (keys > kMostKeys) return CaseSpelling::kUnknown;
  return spelling_on_host(dirfd, name, exact, keys, spelling);
}

}  // namespace vexa
