/*
 * Gives callers the platform in use, but first lets out the bytes that wait: the set writer's,
 * then the gathered ones once their time is up. It also ends the process through that platform,
 * and can close and clear its state.
 */
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/gathered_output.h"
#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/posix_platform.h"
#include "platform/posix_terminal.h"

namespace vexa {
namespace {

// Apart from the platform's state: a signal handler reads it, and it belongs
// to whoever keeps the waiting output.
std::atomic<void (*)()> waiting_output_writer{nullptr};

}  // namespace

void set_waiting_output_writer(void (*write_out)()) {
  waiting_output_writer.store(write_out, std::memory_order_relaxed);
}

void write_waiting_output() {
  // Cleared before the call, as the writer itself goes through platform() and would otherwise be
  // called again without end.
  void (*write_out)() = waiting_output_writer.exchange(nullptr, std::memory_order_relaxed);
  if (write_out != nullptr) write_out();
}

Platform& platform() {
  if (waiting_output_writer.load(std::memory_order_relaxed) != nullptr) write_waiting_output();
  if (gathered_time_is_up()) write_gathered();
  Platform*& installed = platform_state.installed;
  if (installed == nullptr) installed = &posix_platform();
  return *installed;
}

void set_platform(Platform* replacement) { platform_state.installed = replacement; }

void exit_process(int code) {
  platform().exit_process(code);
  std::abort();  // a platform's exit never comes back
}

void reset_platform() {
  PlatformState& s = platform_state;
  write_gathered();
  terminal_reset();
  if (s.folder_index.notifications >= 0) ::close(s.folder_index.notifications);
  // A parked file's slot in the handle table is empty, so the loop below would miss it.
  if (s.open_memo.parked_fd >= 0) ::close(s.open_memo.parked_fd);
  for (size_t fd = STDERR_FILENO + 1; fd < s.handles.size(); ++fd) {
    if (s.handles[fd]) ::close(static_cast<int>(fd));
  }
  if (s.root_fd >= 0) ::close(s.root_fd);
  // Last, since the closes above read their descriptors from it.
  s = PlatformState{};
}

}  // namespace vexa
