// The state of the platform: everything it keeps between calls, in one
// record. The POSIX platform starts at its first use, from the folder
// current then; reset_platform puts the process back as before that use.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/name_table.h"
#include "platform/platform.h"
#include "platform/standard_files.h"

namespace vexa {

// What the platform keeps about one open handle (posix_platform.cpp). What
// the host said the file is when it was opened stays true while it is open.
struct HandleState {
  bool regular = false;      // a regular file: read ahead, cut on a zero write
  bool char_device = false;  // a character device
  bool terminal = false;     // writes are shown, never obeyed
  // A file opened empty for writing, with nothing written to it and the
  // handle not moved since: while the file stays empty, a cut changes nothing.
  bool empty = false;
  bool made_by_open = false;  // a new file, made by the open: see DeviceInfo
  bool locked = false;        // holds its lock for the sharing between runs
  uint64_t serial = 0;        // the order of the opens: later ones have more
  dev_t device = 0;
  ino_t inode = 0;         // 0 until known: a new file's is asked for when needed
  std::string created_as;  // the DOS path it was created by, or ""
  std::unique_ptr<uint8_t[]> ahead;
  uint32_t ahead_count = 0;
  uint32_t ahead_position = 0;
  // The space allocated ahead of the writes (space_ahead.h): the bytes
  // written through the handle, how many of the reserved ones lie ahead of
  // it, whether any may lie past the file's end, and whether the host
  // refused a reservation.
  int64_t written = 0;
  int64_t reserved_ahead = 0;
  bool reserved = false;
  bool reserve_refused = false;
};

// The bytes a regular file is read ahead by.
inline constexpr uint32_t kReadAheadSize = 64 * 1024;

using HandleTable = std::vector<std::unique_ptr<HandleState>>;  // by descriptor

// The terminal the run owns (posix_terminal.cpp).
struct TerminalState {
  // The settings the terminal can be in; the program's settings are made
  // once, from the ones found, so that the signal handlers only apply them.
  enum Mode : sig_atomic_t { kFound, kQuiet, kKeys, kModes };

  bool probed = false;
  int display_fd = -1;   // -1: nothing to show on
  int key_fd = -1;       // -1: no keyboard
  int settings_fd = -1;  // the terminal whose settings the run owns
  dev_t device = 0;      // its device, to know a handle on it
  bool saved = false;
  termios settings[kModes]{};
  // Read by the signal handlers: the settings the run wants, and whether
  // the terminal holds settings of the run's (so that it must be put back).
  volatile sig_atomic_t mode = kFound;
  volatile sig_atomic_t changed = 0;
  bool taken = false;            // from take_terminal to the restore
  bool reading_keys = false;     // from read_key to end_key_input
  std::vector<int> raw_handles;  // terminal handles in raw mode
  std::string typeahead;         // keys read along with the cursor's answer
  size_t typeahead_at = 0;

  bool break_checking = true;
  // Taken by the ending signals before the process ends (terminal_end_on_signals).
  void (*ending_step)() = nullptr;
  // The dispositions found before the run's handlers went in, by signal
  // number.
  bool handlers_installed = false;
  struct sigaction found_actions[NSIG] {};
};

// The index of host folders (folder_index.cpp): at most kMaxFolders.
constexpr int kMaxFolders = 8;

enum class FolderStage : uint8_t {
  kFree,      // the slot is free
  kSearched,  // searched once, without an index: the next search makes it
  kIndexed,   // its names are in `names`, kept current by `watch`
  kRefused,   // not indexed, and not tried again: searches read it
};

struct IndexedFolder {
  FolderStage stage = FolderStage::kFree;
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;  // the notification watch
  NameTable names;
};

struct FolderIndexState {
  bool started = false;    // notifications asked for
  int notifications = -1;  // -1: none (yet)
  bool root_known = false;
  struct stat root {};  // the start folder's identity
  IndexedFolder folders[kMaxFolders];
};

// The memo one open leaves for the next (open_memo.cpp): the last name
// found absent, and a file just made.
struct OpenMemo {
  std::string absent;  // the DOS path whose last open found no file, or ""
  // A file just created and closed with nothing written, kept open for the
  // open that follows a create; -1: none.
  int parked_fd = -1;
  std::unique_ptr<HandleState> parked;
};

// The last refusal of the host behind a DOS error (host_errors.h): its
// errno, and whether a write (or an open for writing) met it.
struct HostFailure {
  int error_number = 0;
  bool writing = false;
};

// Outputs made whole or not at all (atomic_output.cpp).
struct OutputState {
  bool nameless = true;  // false: every output takes a temporary name
  unsigned serial = 0;   // of the temporary names made
  void (*before_end)() = nullptr;
  // The temporary name in use, for the signal handlers: the bytes are in
  // place before `temp_in_use` says so.
  volatile sig_atomic_t temp_in_use = 0;
  char temp_path[4097] = {};
};

// The progress line (progress_line.cpp): read by the timer's handler,
// written by the run between its ticks.
constexpr size_t kProgressLineBytes = 512;
struct ProgressState {
  volatile sig_atomic_t on = 0;
  volatile sig_atomic_t held = 0;
  volatile sig_atomic_t shown = 0;
  volatile sig_atomic_t input_fd = -1;
  int width = 80;  // the terminal's columns, where it does not tell
  size_t total = 0;
  volatile size_t done = 0;
  volatile int64_t size = 0;
  const char* volatile name = "";
  struct sigaction found_alarm {};
  // The line shown last: an unchanged one is not written again.
  char last[kProgressLineBytes] = {};
  size_t last_size = 0;
};

// The screen's bytes gathered while standard output is not a terminal
// (gathered_output.cpp): read by the ending signals' handler, which writes
// them. Bytes count in `size` only once they are in place.
constexpr uint32_t kGatheredBytes = 4096;
// The coarse clock's tick (at most 4 ms) under the 0.1 s that gathered
// bytes may wait, so that the first service after it finds them due.
constexpr int64_t kMostWaitNs = 95 * 1000 * 1000;
struct GatheredOutput {
  bool decided = false;  // standard output looked at, at the first write
  bool on = false;       // standard output is not a terminal
  dev_t device = 0;      // standard output's file, for writes that reach it
  ino_t inode = 0;
  volatile sig_atomic_t size = 0;
  int64_t since_ns = 0;  // when the first of them came, on the coarse clock
  uint8_t bytes[kGatheredBytes];
};

// Standard input's bytes read ahead for a line of the console, where it is
// a regular file (stdin_lines.h); those after the line's end go back to it.
constexpr uint32_t kStdinAheadBytes = 256;
struct StdinAhead {
  uint32_t count = 0;
  uint32_t at = 0;
  uint8_t bytes[kStdinAheadBytes];
};

struct PlatformState {
  Platform* installed = nullptr;  // the platform in use; nullptr: none yet

  // The POSIX platform.
  bool started = false;  // the standard handles are held, the root is open
  int root_fd = -1;      // drive C:, the folder current at the start
  HandleTable handles;
  uint64_t opens = 0;  // the handles taken into the table so far
  CriticalErrorHandler critical_handler = nullptr;
  uint16_t extended_error = 0;          // of the last refusal
  HostFailure host_failure;             // of the last refusal, for its words
  bool kernel_resolves_beneath = true;  // until the kernel says it cannot
  TerminalState terminal;
  FolderIndexState folder_index;
  OpenMemo open_memo;
  OutputState outputs;
  ProgressState progress;
  GatheredOutput gathered;
  StdinAhead stdin_ahead;
  StandardFile standard[2];  // standard input and output (standard_files.h)
};

extern PlatformState platform_state;

}  // namespace vexa
