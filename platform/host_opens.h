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

// Opens (or, with `create`, creates or cuts) the file a DOS path names.
OpenResult open_path(const std::string& dos_path, Access access, bool create);

}  // namespace vexa
