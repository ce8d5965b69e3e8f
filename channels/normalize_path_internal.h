// The full path of a file name: drive, colon, directory and 8.3 name.
#pragma once

#include "text/text.h"

namespace vexa {

// The full path of a name: drive letter, colon, directory and 8.3 name, in
// upper case; raises 64 "Bad file name" or 68 "Device unavailable".
Text normalize_path(const Text& name);
// The same path with the letters in the case they were written: what the
// platform is given, so that a new file takes the user's case.
Text normalize_path_keeping_case(const Text& name);
// Both at once, from one look at the name.
void normalize_both(const Text& name, Text& path, Text& host_path);

}  // namespace vexa
