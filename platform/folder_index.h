// Which names a host folder certainly does not hold, without reading it:
// the second search of a folder without regard to case reads it once into a
// table of its names' digests (name_table.h), which the kernel's change
// notifications (inotify) keep current whoever changes the folder. The first
// search reads the folder as a search without an index does, unless the
// folder is large: then its index is made at once, as a search would cost as
// much. A name whose digest is not there is not in the folder; for the
// others the table tells which case spellings may be entries, and only those
// are asked of the host. Only local folders are indexed, a few at most.
#pragma once

#include <string>

namespace vexa {

// False when the folder open on dirfd holds no entry equal to `name`
// without regard to case (ASCII letters); true when it may. Each call is a
// search of the folder.
bool folder_may_hold(int dirfd, const std::string& name);

enum class CaseSpelling {
  kNone,     // no entry equals the name without regard to case
  kOne,      // one entry does, and no other
  kUnknown,  // the folder is to be read
};

// The entry equal to `name` without regard to case, where the name as
// written is no entry (the host was asked). `new_search`: this is not the
// search of a folder_may_hold just before.
CaseSpelling folder_case_spelling(int dirfd, const std::string& name, bool new_search,
                                  std::string& spelling);

// Removes the folders' watches before the process ends: the exit then
// does not wait, as it does for a descriptor that still watches, until the
// kernel may free them (some milliseconds, each run). The indexes are gone.
void end_folder_indexes();

}  // namespace vexa
