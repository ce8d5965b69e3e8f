/*
 * Keeps two results of one open for the next in platform_state.open_memo: a path found absent, and
 * one empty created file whose descriptor stays open. The parked file's state moves out of the
 * handle table and later back into the same slot, so the handle keeps its number.
 */
#include "platform/open_memo.h"

#include <unistd.h>

#include "platform/platform_state.h"

namespace vexa {
namespace {

OpenMemo& memo() { return platform_state.open_memo; }

}  // namespace

void remember_absent(const std::string& dos_path) { memo().absent = dos_path; }

bool known_absent(const std::string& dos_path) {
  bool known = !memo().absent.empty() && memo().absent == dos_path;
  memo().absent.clear();
  return known;
}

bool park_created(Handle handle) {
  HandleTable& handles = platform_state.handles;
  if (handle < 0 || static_cast<size_t>(handle) >= handles.size() || !handles[handle]) return false;
  HandleState& state = *handles[handle];
  if (state.created_as.empty() || !state.empty) return false;
  // Only one file can be parked, so an earlier one is closed before its descriptor is overwritten
  // and lost.
  close_parked();
  memo().parked_fd = handle;
  memo().parked = std::move(handles[handle]);
  return true;
}

Handle take_parked(const std::string& dos_path, Access access) {
  OpenMemo& s = memo();
  if (s.parked_fd < 0) return -1;
  if (access != Access::Write || s.parked->created_as != dos_path) {
    close_parked();
    return -1;
  }
  Handle handle = s.parked_fd;
  s.parked->created_as.clear();  // given back once only
  platform_state.handles[handle] = std::move(s.parked);
  s.parked_fd = -1;
  return handle;
}

void close_parked() {
  OpenMemo& s = memo();
  if (s.parked_fd < 0) return;
  ::close(s.parked_fd);
  s.parked_fd = -1;
  s.parked.reset();
}

}  // namespace vexa
