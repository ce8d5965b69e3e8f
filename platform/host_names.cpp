#include "platform/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/folder_index.h"

namespace vexa {
namespace {

// The entries of a folder that a name is looked for in, read straight
// into a buffer: a directory stream would ask the descriptor's status and
// flags, and allocate as much, for the same reads.
alignas(8) char listing[32 * 1024];

unsigned char lower(char c) {
  unsigned char x = static_cast<unsigned char>(c);
  return x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x - 'A' + 'a') : x;
}

// A DOS name with a point and no extension ("ABC.") is the name without
// the point.
void add_part(std::vector<std::string>& parts, std::string part) {
  if (part.size() > 1 && part.back() == '.' && part != "..") part.pop_back();
  if (!part.empty()) parts.push_back(std::move(part));
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_dos_device(const std::string& base, std::string_view name) {
  return same_ignoring_case(base, name);
}

std::string base_name(const std::string& component) {
  return component.substr(0, component.find('.'));
}

std::vector<std::string> split_components(const std::string& dos_path) {
  std::vector<std::string> parts;
  size_t start = dos_path.size() >= 2 && dos_path[1] == ':' ? 2 : 0;
  for (size_t i = start; i <= dos_path.size(); ++i) {
    if (i == dos_path.size() || dos_path[i] == '\\' || dos_path[i] == '/') {
      add_part(parts, dos_path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

int entered_folder(int fd) {
  // A name is looked up in a folder only where the folder may be entered:
  // its own "." is such a name.
  struct stat st;
  if (fd >= 0 && fstatat(fd, ".", &st, 0) == 0) return fd;
  if (fd >= 0) close(fd);
  errno = EACCES;
  return -1;
}

std::string match_entry(int dirfd, const std::string& wanted, struct stat* exact_status,
                        bool likely_new) {
  if (exact_status != nullptr) exact_status->st_mode = 0;
  if (likely_new && !folder_may_hold(dirfd, wanted)) return "";
  struct stat st;
  if (fstatat(dirfd, wanted.c_str(), &st, 0) == 0) {
    if (exact_status != nullptr) *exact_status = st;
    return wanted;
  }
  // The index spares reading the folder: it tells which spellings to ask for.
  std::string found;
  switch (folder_case_spelling(dirfd, wanted, !likely_new, found)) {
    case CaseSpelling::kNone: return "";
    case CaseSpelling::kOne: return found;
    case CaseSpelling::kUnknown: found.clear(); break;
  }
  int fd = openat(dirfd, ".", kListedFolder);
  if (fd < 0) return "";  // a folder that cannot be listed: the name as written only
  // A read that fails ends the listing, as it ends a directory stream's.
  ssize_t got;
  std::string_view name(wanted.c_str());  // up to a NUL, as the system would take it
  while (found.empty() && (got = getdents64(fd, listing, sizeof listing)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(listing + at);
      if (same_ignoring_case(entry->d_name, name)) {
        found = entry->d_name;
        break;
      }
      at += entry->d_reclen;
    }
  }
  close(fd);
  return found;
}

}  // namespace vexa
