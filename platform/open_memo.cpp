#include "platform/open_memo.h"

#include <unistd.h>

#include "platform/platform_state.h"

namespace vexa {
namespace {

ReopenState& reopen_state() { return platform_state.reopen; }

}  // namespace

void remember_absent(const std::string& dos_path) { reopen_state().absent = dos_path; }

bool known_absent(const std::string& dos_path) {
  bool known = !reopen_state().absent.empty() && reopen_state().absent == dos_path;
  reopen_state().absent.clear();
  return known;
}

bool park_created(Handle handle) {
  HandleTable& handles = platform_state.handles;
  if (handle < 0 || static_cast<size_t>(handle) >= handles.size() || !handles[handle]) return false;
  HandleState& state = *handles[handle];
  if (state.created_as.empty() || !state.empty) return false;
  close_parked();
  reopen_state().parked_fd = handle;
  reopen_state().parked = std::move(handles[handle]);
  return true;
}

Handle take_parked(const std::string& dos_path, Access access) {
  ReopenState& s = reopen_state();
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
  ReopenState& s = reopen_state();
  if (s.parked_fd < 0) return;
  ::close(s.parked_fd);
  s.parked_fd = -1;
  s.parked.reset();
}

}  // namespace vexa
