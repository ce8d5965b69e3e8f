// Opening a DOS path on the host: its folders and its file found without
// regard to case, the file opened (beneath the start folder when it is
// written) and taken into the table of handles as what the host says it is.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_state.h"

namespace vexa {

// Takes a descriptor into the table of handles, as what the host says it
// is (`st`, its status; nullptr: to be asked for).
HandleState* adopt(int fd, const struct stat* st = nullptr);

// The device and inode of a handle's file, asked for where they are not
// known yet (a new file's); false when the host cannot tell them.
bool learn_identity(Handle handle, HandleState& state);

// Two runs share a file as the system's sharing rule has it: a file open
// for writing is one run's alone, one open for reading may be read by
// other runs too. The lock is the open file description's, over the whole
// file however it grows, and goes with the open's last descriptor; a run's
// lock is met by another run's opens wherever the host keeps locks. A lock
// that a handle of the program's own holds refuses nothing (kNone), nor
// does a file system that keeps no locks. `st` is the file's status,
// nullptr when not asked for yet (it is asked for only when the lock is
// refused).
enum class Lock : uint8_t { kHeld, kNone, kRefused };
Lock lock_for_sharing(int fd, Access access, const struct stat* st);

// An open that met another run's conflicting lock: `fd` closed, refused as
// a sharing violation, the file untouched.
OpenResult sharing_violation(int fd);

// Opens (or, with `create`, creates or cuts) the file a DOS path names.
OpenResult open_path(const std::string& dos_path, Access access, bool create);

}  // namespace vexa
