// What the platform keeps between calls on Linux.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// What the platform keeps about one open handle.
struct HandleState {
  bool regular = false;   // a regular file: read ahead, cut on a zero write
  bool terminal = false;  // writes are shown, never obeyed
  std::unique_ptr<uint8_t[]> ahead;
  uint32_t ahead_count = 0;
  uint32_t ahead_position = 0;
};

// The settings the terminal can be in; the program's settings are made
// once, from the ones found, so that the signal handlers only apply them.
enum Mode : sig_atomic_t { kFound, kQuiet, kKeys };

struct Terminal {
  bool probed = false;
  int display_fd = -1;   // -1: nothing to show on
  int key_fd = -1;       // -1: no keyboard
  int settings_fd = -1;  // the terminal whose settings the run owns
  dev_t device = 0;      // its device, to know a handle on it
  bool saved = false;
  termios settings[3]{};  // by Mode
  // Read by the signal handlers: the settings the run wants, and whether
  // the terminal holds settings of the run's (so that it must be put back).
  volatile sig_atomic_t mode = kFound;
  volatile sig_atomic_t changed = 0;
  bool taken = false;          // from take_terminal to the restore
  bool reading_keys = false;   // from read_key to end_key_input
  std::vector<int> raw_handles;  // terminal handles in raw mode
  std::string typeahead;       // keys read along with the cursor's answer
  size_t typeahead_at = 0;
};

constexpr int kMaxFolders = 8;

struct IndexedFolder {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;  // the notification watch; -1: the slot is free
  std::unique_ptr<uint64_t[]> bits;
};

struct FolderIndex {
  bool started = false;
  int notifications = -1;  // -1: no notifications, so no index
  IndexedFolder folders[kMaxFolders];
};

}  // namespace vexa
