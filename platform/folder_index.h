// Which names a host folder certainly does not hold, without reading it:
// the first search of a folder without regard to case reads it once into a
// table of its names' digests (name_table.h), which the kernel's change
// notifications (inotify) keep current whoever changes the folder. A name
// whose digest is not there is not in the folder; for the others the folder
// is searched as before. Only local folders are indexed, a few at most.
#pragma once

#include <string>

namespace vexa {

// False when the folder open on dirfd holds no entry equal to `name`
// without regard to case (ASCII letters); true when it may.
bool folder_may_hold(int dirfd, const std::string& name);

// Removes the folders' watches before the process ends: the exit then
// does not wait, as it does for a descriptor that still watches, until the
// kernel may free them (some milliseconds, each run). The indexes are gone.
void end_folder_indexes();

}  // namespace vexa
