// Which names a host folder certainly does not hold, without reading it.
//
// A DOS name is found in a host folder by its exact name first and then,
// when that is not there, by reading the whole folder for an entry equal to
// it without regard to letter case. A batch that makes many new files in one
// folder would read it once for each file, and every file would take longer
// than the one before. So the first such search in a folder indexes it: a
// digest of every entry's name in upper case goes into a table of fixed
// size (a Bloom filter), and the kernel's change notifications (inotify),
// asked for before the folder is read, add every entry that appears in it
// afterwards, whoever makes it. A name whose digest is missing is certainly
// not in the folder; one whose digest is there may be, and the folder is
// read as before. Entries that go are never taken out: the index may say
// "maybe" too often, never "no" wrongly.
//
// Only folders on local file systems are indexed (on a network file system
// another machine's changes send no notification), and at most a few of
// them; without notifications there is no index, and every search reads the
// folder. The index takes one descriptor for the notifications and 64 KiB
// for each folder, however many entries the folder has.
#pragma once

#include <string>

namespace vexa {

// False when the folder open on dirfd certainly holds no entry equal to
// `name` without regard to case (ASCII letters); true when it may.
bool folder_may_hold(int dirfd, const std::string& name);

}  // namespace vexa
