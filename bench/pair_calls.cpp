// The system calls vexa makes for a pair of a batch, made with nothing else
// around them: what the floor (bench/pair_floor.cpp) does, and besides it
// what vexa must ask to answer as it does. The input's status before its
// open (a FIFO is opened so that it waits for its writer) and after it, a
// shared lock on the input and an exclusive one on the output (two runs
// never mix one file), the folder's watch read before the output is looked
// up without regard to case, and the output made exclusively. The time of
// this program against the floor's is the part of vexa's cost per pair that
// no work in user space can take away.
//
//   vexa_pair_calls FOLDER COUNT
//
// The pairs are the generator's, as for the floor. The output holds half
// the input, about what a converted drawing keeps.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

char buffer[1 << 16];
char notifications[16 * 1024];

[[noreturn]] void fail(const char* what, const char* name) {
  std::perror(name);
  std::fprintf(stderr, "vexa_pair_calls: cannot %s %s\n", what, name);
  std::exit(1);
}

void lock(int fd, short type, const char* name) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) fail("lock", name);
}

void copy_pair(int folder, int watch, const char* in_name, const char* out_name) {
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  struct stat st;
  if (fstatat(folder, in_name, &st, 0) != 0) fail("find", in_name);
  int in = openat(folder, in_name, O_RDONLY | flags);
  if (in < 0) fail("open", in_name);
  if (fstat(in, &st) != 0) fail("ask about", in_name);
  lock(in, F_RDLCK, in_name);
  while (read(watch, notifications, sizeof notifications) > 0) {
  }
  int out = openat(folder, out_name, O_WRONLY | O_CREAT | O_EXCL | flags, 0666);
  if (out < 0) fail("create", out_name);
  lock(out, F_WRLCK, out_name);
  ssize_t got = read(in, buffer, sizeof buffer);
  if (got < 0) fail("read", in_name);
  if (close(in) != 0) fail("close", in_name);
  if (write(out, buffer, static_cast<size_t>(got / 2)) != got / 2) fail("write", out_name);
  if (close(out) != 0) fail("close", out_name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) fail("enter", argv[1]);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 ||
      inotify_add_watch(watch, argv[1],
                        IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0)
    fail("watch", argv[1]);
  long count = std::strtol(argv[2], nullptr, 10);
  for (long i = 1; i <= count; ++i) {
    char in_name[32], out_name[32];
    std::snprintf(in_name, sizeof in_name, "i%05ld.dxf", i);
    std::snprintf(out_name, sizeof out_name, "o%05ld.dxf", i);
    copy_pair(folder, watch, in_name, out_name);
  }
  return 0;
}
