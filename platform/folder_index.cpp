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

#include "platform/name_table.h"
#include "platform/platform_state.h"

namespace vexa {
namespace {

constexpr unsigned long kZfsMagic = 0x2FC12FC1;  // not among the kernel's own
constexpr size_t kNotificationBuffer = 16 * 1024;
constexpr size_t kLongestNotification = sizeof(inotify_event) + NAME_MAX + 1;
constexpr uint32_t kChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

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

// Keeps the slot, so that the folder is not read again, without an index.
void refuse(IndexedFolder& f) {
  if (f.watch >= 0) inotify_rm_watch(index_state().notifications, f.watch);
  f.watch = -1;
  f.refused = true;
  f.names = NameTable{};
}

void forget_indexes() {
  for (IndexedFolder& f : index_state().folders) {
    if (f.used && !f.refused) forget(f);
  }
}

// Notifications end for good: without them no index can be trusted.
void stop_indexing() {
  for (IndexedFolder& f : index_state().folders) f = IndexedFolder{};
  if (index_state().notifications >= 0) close(index_state().notifications);
  index_state().notifications = -1;
}

IndexedFolder* folder_with_watch(int watch) {
  for (IndexedFolder& f : index_state().folders) {
    if (f.used && f.watch == watch) return &f;
  }
  return nullptr;
}

void take_notification(const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    forget_indexes();  // some were lost: each folder is read again when next asked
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
    if (!add_name(f->names, name_key(event.name))) refuse(*f);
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
// be read whole (`too_large` tells when the table could not hold it).
bool read_folder(int dirfd, NameTable& names, bool& too_large) {
  too_large = false;
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (!add_name(names, name_key(entry->d_name))) {
      too_large = true;
      break;
    }
  }
  bool complete = !too_large && errno == 0;
  closedir(dir);
  return complete;
}

// Indexes a folder: the notifications first, so that no change made while
// the folder is read can be missed. Returns nullptr when no slot is free.
IndexedFolder* index_folder(int dirfd, const struct stat& st) {
  IndexedFolder* f = nullptr;
  for (IndexedFolder& free_slot : index_state().folders) {
    if (!free_slot.used) {
      f = &free_slot;
      break;
    }
  }
  if (f == nullptr) return nullptr;
  f->used = true;
  f->device = st.st_dev;
  f->inode = st.st_ino;
  if (!is_local(dirfd)) {
    refuse(*f);
    return f;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", dirfd);
  f->watch = inotify_add_watch(index_state().notifications, path, kChanges | IN_ONLYDIR);
  bool too_large = false;
  if (f->watch < 0 || !read_folder(dirfd, f->names, too_large)) {
    if (too_large) {
      refuse(*f);
    } else {
      forget(*f);
      return nullptr;
    }
  }
  return f;
}

IndexedFolder* indexed(const struct stat& st) {
  for (IndexedFolder& f : index_state().folders) {
    if (f.used && f.device == st.st_dev && f.inode == st.st_ino) return &f;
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

}  // namespace

void end_folder_indexes() { forget_indexes(); }

bool folder_may_hold(int dirfd, const std::string& name) {
  if (!index_state().started) {
    index_state().started = true;
    index_state().notifications = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (index_state().notifications < 0) return true;
  struct stat st;
  if (!identify(dirfd, st)) return true;
  take_notifications();
  IndexedFolder* f = indexed(st);
  if (f == nullptr) {
    if (index_folder(dirfd, st) == nullptr) return true;
    take_notifications();  // changes made while the folder was read
    f = indexed(st);       // an overflow has just dropped it
    if (f == nullptr) return true;
  }
  if (f->refused) return true;
  return may_hold(f->names, upper_case_digest(name.c_str()));
}

}  // namespace vexa
