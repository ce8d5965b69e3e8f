// Opening a file beneath a folder: every step of the name's resolution, the
// symbolic links met on the way included, stays inside the folder. Outputs
// are opened so: a name may go through links the user made inside the
// start folder, but nothing is created, cut or written outside it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa {

// Opens `relative` (host names joined by "/") beneath the folder `root_fd`
// as openat would with `flags` and `mode`. A name whose resolution would
// leave the folder, by ".." or by a symbolic link that leads out or is
// absolute, fails with EXDEV. Uses the kernel's own resolution where it
// has one, else open_beneath_by_walk. Returns the descriptor, or -1 with
// errno set.
int open_beneath(int root_fd, const std::string& relative, int flags, mode_t mode);

// The same by a walk of its own, one component at a time, each opened
// without following a link; a link is read and its target walked in its
// place.
int open_beneath_by_walk(int root_fd, const std::string& relative, int flags, mode_t mode);

}  // namespace vexa
