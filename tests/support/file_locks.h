// Locks on host files as another run of the program holds them: an open
// file description's lock over the whole file (F_OFD_SETLK), shared for a
// file read, exclusive for a file written.
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa::test {

// A lock held by another process: a child that opens the file (for reading
// under a shared lock, for reading and writing under an exclusive one) and
// locks it, until the holder goes.
class LockHolder {
 public:
  LockHolder(const std::string& path, bool exclusive);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // False when the child could not open the file or take its lock.
  bool held() const { return held_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;  // closed, it lets the child go
  bool held_ = false;
};

// Whether another process could take such a lock on the file now.
bool another_process_could_lock(const std::string& path, bool exclusive);

// A lock of this process's own, on a descriptor it opens: -1 when the file
// cannot be opened or locked. Closing the descriptor ends the lock.
int lock_here(const std::string& path, bool exclusive);

}  // namespace vexa::test
