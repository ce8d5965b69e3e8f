// Which names a host folder certainly does not hold, without reading it.
//
// A DOS name is found in a host folder by its exact name first and then,
// when that is not there, by reading the whole folder for an entry equal to
// it without regard to letter case. A batch that makes many new files in a
// crowded folder would read it once for each file. So the first such search
// in a folder indexes it: the kernel's change notifications (inotify) are
// asked for, the folder is read once, and every entry's name goes into a
// table of digests (name_table.h). The notifications then keep the table
// current, whoever changes the folder: entries made, linked or renamed into
// it go in, entries deleted or renamed out of it go out. A name whose
// upper-case digest is not in the table is not in the folder; one whose
// digest is there is, but for the rare names that share a digest, and the
// folder is then searched as before.
//
// The notifications are applied in their order after the first read, so an
// entry that came or went while the folder was being read is known as it is
// at the end. When the kernel had to drop notifications, every index is
// dropped and built again at its folder's next search.
//
// Only folders on local file systems are indexed (on a network file system
// another machine's changes send no notification), at most a few of them,
// and none of more than some 190,000 entries; a folder without an index is
// read at every search. The index takes one descriptor for the
// notifications and 8 bytes for each entry of an indexed folder.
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
