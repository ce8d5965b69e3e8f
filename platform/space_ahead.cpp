#include "platform/space_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vexa {
namespace {

// Writes as small as a channel's block never reserve: only the large writes
// of held-back output do.
constexpr uint32_t kLargeWrite = 64 * 1024;
// A file reserves once this much has been written through its handle, so
// that the many small outputs of a batch never make the extra calls.
constexpr int64_t kReserveAfter = 4 << 20;
// Each reservation is of as much as has been written so far (the output
// grows by doubling steps), and at most this much.
constexpr int64_t kMostAhead = 64 << 20;

}  // namespace

void reserve_before_write(Handle handle, HandleState& state, uint32_t size) {
  if (size < kLargeWrite || state.reserve_refused || state.written < kReserveAfter ||
      state.reserved_ahead >= size)
    return;
  const off_t here = lseek(handle, 0, SEEK_CUR);
  // Never less than the write itself, which may pass kMostAhead.
  const int64_t ahead = std::max<int64_t>(size, std::min(state.written, kMostAhead));
  if (here < 0 || fallocate(handle, FALLOC_FL_KEEP_SIZE, here, ahead) != 0) {
    // A call refused for want of space may still have taken part of it (a
    // file system that allocates step by step keeps what it got before the
    // disk filled).
    const bool took_part = here >= 0 && (errno == ENOSPC || errno == EDQUOT);
    state.reserve_refused = true;
    state.reserved = state.reserved || took_part;
    give_back_reserved(handle, state);
    return;
  }
  state.reserved = true;
  state.reserved_ahead = ahead;
}

void note_written(HandleState& state, uint32_t count) {
  state.written += count;
  state.reserved_ahead = std::max<int64_t>(state.reserved_ahead - count, 0);
}

void give_back_reserved(Handle handle, HandleState& state) {
  state.reserved_ahead = 0;
  if (!state.reserved) return;
  state.reserved = false;
  // The file cut at its own size: no byte of it changes, and the space
  // reserved past its end is free again.
  struct stat st;
  if (fstat(handle, &st) == 0) (void)ftruncate(handle, st.st_size);
}

}  // namespace vexa
