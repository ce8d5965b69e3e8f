#include "platform/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "platform/host_names.h"
#include "platform/platform_state.h"

namespace vexa {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMostLinks = 40;
// The kernel asks for a retry when a rename raced with a "..".
constexpr int kMostRetries = 8;

std::deque<std::string> components_of(const std::string& path) {
  std::deque<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// The folders walked into, below the root; closed when the walk ends.
struct FolderStack {
  int root;
  std::vector<int> below;
  ~FolderStack() {
    for (int fd : below) ::close(fd);
  }
  int current() const { return below.empty() ? root : below.back(); }
};

int fail(int error_number) {
  errno = error_number;
  return -1;
}

bool read_link(int dirfd, const std::string& name, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t n = readlinkat(dirfd, name.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<size_t>(n) == sizeof buffer) return false;
  target.assign(buffer, static_cast<size_t>(n));
  return true;
}

int open_by_kernel(int root_fd, const std::string& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0;; ++attempt) {
    long fd = syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EAGAIN && errno != EINTR) || attempt == kMostRetries)
      return static_cast<int>(fd);
  }
}

}  // namespace

int open_beneath(int root_fd, const std::string& relative, int flags, mode_t mode) {
  // A name of one component made exclusively resolves nothing but itself
  // in the folder: an exclusive create follows no link, not even its own
  // name, so a plain open that succeeds made the file inside. A failure
  // is asked again below, for the error the resolution beneath gives.
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
      relative.find('/') == std::string::npos) {
    int fd = openat(root_fd, relative.c_str(), flags, mode);
    if (fd >= 0) return fd;
  }
  if (platform_state.kernel_resolves_beneath) {
    int fd = open_by_kernel(root_fd, relative, flags, mode);
    if (fd >= 0 || errno != ENOSYS) return fd;
    platform_state.kernel_resolves_beneath = false;
  }
  return open_beneath_by_walk(root_fd, relative, flags, mode);
}

int open_beneath_by_walk(int root_fd, const std::string& relative, int flags, mode_t mode) {
  FolderStack folders{root_fd, {}};
  std::deque<std::string> pending = components_of(relative);
  int links = 0;
  while (!pending.empty()) {
    std::string name = pending.front();
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.below.empty()) return fail(EXDEV);
      ::close(folders.below.back());
      folders.below.pop_back();
      continue;
    }
    struct stat st;
    if (fstatat(folders.current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      std::string target;
      if (++links > kMostLinks) return fail(ELOOP);
      if (!read_link(folders.current(), name, target)) return -1;
      if (target.empty()) return fail(ENOENT);
      if (target[0] == '/') return fail(EXDEV);
      std::deque<std::string> inner = components_of(target);
      pending.insert(pending.begin(), inner.begin(), inner.end());
      continue;
    }
    if (pending.empty()) {
      // A link put here after the look is refused, not followed.
      return openat(folders.current(), name.c_str(), flags | O_NOFOLLOW, mode);
    }
    int next = openat(folders.current(), name.c_str(), kListedFolder | O_NOFOLLOW);
    // A folder that may be entered but not listed is walked through as the
    // kernel's own resolution would.
    if (next < 0 && errno == EACCES)
      next = entered_folder(openat(folders.current(), name.c_str(), kEnteredFolder | O_NOFOLLOW));
    if (next < 0) return -1;
    folders.below.push_back(next);
  }
  // The name ends in a folder (".." or a link to one).
  return openat(folders.current(), ".", flags & ~(O_CREAT | O_TRUNC), mode);
}

}  // namespace vexa
