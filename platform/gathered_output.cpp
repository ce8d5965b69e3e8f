#include "platform/gathered_output.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/posix_terminal.h"
#include "platform/standard_files.h"

namespace vexa {
namespace {

int64_t coarse_now_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Decided at the screen's first write: whether standard output is a
// terminal, and which file it reaches.
void decide(GatheredOutput& g) {
  g.decided = true;
  g.on = !standard_is_terminal(STDOUT_FILENO);
  const StandardFile& out = standard_file(STDOUT_FILENO);
  if (g.on && out.known) {
    g.device = out.device;
    g.inode = out.inode;
  }
}

}  // namespace

void gather_screen_bytes(const uint8_t* bytes, uint32_t size) {
  GatheredOutput& g = platform_state.gathered;
  if (!g.decided) decide(g);
  if (!g.on) {
    write_ignoring_errors(STDOUT_FILENO, bytes, size);
    return;
  }
  if (kGatheredBytes - static_cast<uint32_t>(g.size) < size) write_gathered();
  if (size >= kGatheredBytes) {
    write_ignoring_errors(STDOUT_FILENO, bytes, size);
    return;
  }
  if (g.size == 0) g.since_ns = coarse_now_ns();
  std::memcpy(g.bytes + g.size, bytes, size);
  // The bytes are in place before they count, for a signal handler that
  // writes them.
  std::atomic_signal_fence(std::memory_order_release);
  g.size = g.size + static_cast<sig_atomic_t>(size);
}

void write_gathered() {
  GatheredOutput& g = platform_state.gathered;
  uint32_t size = static_cast<uint32_t>(g.size);
  // Handed over whatever becomes of them: a signal that comes during the
  // write does not write them again.
  g.size = 0;
  std::atomic_signal_fence(std::memory_order_acq_rel);
  if (size > 0) write_ignoring_errors(STDOUT_FILENO, g.bytes, size);
}

bool gathered_time_is_up() {
  const GatheredOutput& g = platform_state.gathered;
  return g.size != 0 && coarse_now_ns() - g.since_ns >= kMostWaitNs;
}

}  // namespace vexa
