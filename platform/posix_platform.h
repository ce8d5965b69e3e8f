// The platform services on Linux.
//
// Drive C: is the folder the program was started in and the only drive;
// its current directory is its root. A DOS path is resolved component by
// component below that folder, each matched to an existing entry without
// regard to letter case (an exact match first). CON is the terminal and NUL
// the null device, whatever the directory and extension; the other DOS
// device names are refused as an unknown unit. Regular files are read
// ahead in large blocks; character devices never are.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vexa {

// Started at the first call: the folder current then is drive C:.
Platform& posix_platform();

}  // namespace vexa
