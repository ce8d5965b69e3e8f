/*
 * Takes whole-file locks without waiting, in this process or in a forked child. LockHolder talks
 * to its child over two pipes: one brings back whether the lock was taken, the other keeps the
 * child alive until it is closed.
 */
#include "support/file_locks.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vexa::test {

int lock_here(const std::string& path, bool exclusive) {
  int fd = open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -1;
  // The zeros matter: start 0 and length 0 mean the whole file, and F_OFD_SETLK requires l_pid to
  // be 0.
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

LockHolder::LockHolder(const std::string& path, bool exclusive) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    close(ready[0]);
    // Left open, the child's own copy of this end would keep its read below from ever ending.
    close(release[1]);
    char held = lock_here(path, exclusive) >= 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    char ignored;
    while (read(release[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char held = 'n';
  held_ = read(ready[0], &held, 1) == 1 && held == 'y';
  close(ready[0]);
}

LockHolder::~LockHolder() {
  // This must come before the wait: the child exits, and so drops its lock, only once its read
  // ends.
  close(release_);
  int status;
  waitpid(child_, &status, 0);
}

bool another_process_could_lock(const std::string& path, bool exclusive) {
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) _exit(lock_here(path, exclusive) >= 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vexa::test
