// Opening a file by its host path as the user wrote it: any length, its own
// case, absolute or relative, through any link; no DOS device names, no 8.3
// form, no start folder to stay beneath. "-" is standard input for a read
// and standard output for a write.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vexa {

// Opens `path` for `access`; a write creates the file when it is missing
// (cut later by the channel, as a DOS create would be). A FIFO read waits
// for its writer. A folder is kDosAccessDenied. A regular file takes the
// lock a DOS path's open takes (platform/host_opens.h); another run's lock
// refuses it as a sharing violation (errno EAGAIN). A refusal's errno is
// kept as any host refusal is (last_host_failure, host_errors.h). The
// handle is in the platform's table, so the platform's services work on it.
OpenResult open_host_path(const std::string& path, Access access);

}  // namespace vexa
