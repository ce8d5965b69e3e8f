/*
 * Gives each fuzz input a clean disk by closing channels and resetting one shared platform in
 * place, and turns the mode byte and raw bytes of an input into a read size and file content.
 */
#include "fuzz_disk.h"

#include <algorithm>
#include <cstdlib>

#include "channels/channels.h"
#include "channels/print.h"
#include "console/console.h"
#include "errors/failure.h"
#include "supervision/explain.h"

namespace vexa {
namespace {

// Must keep 16 entries, as read_piece indexes it with four bits.
constexpr uint32_t kPieces[16] = {kWholeBlock, 1,   2,   3,   5,   7,   13,  64,
                                  255,         256, 257, 300, 500, 510, 511, kWholeBlock};
constexpr size_t kMaxFile = 40000;

test::FakePlatform& disk() {
  static test::FakePlatform platform;
  return platform;
}

// Channels are closed first, while the files they use are still on the disk.
void close_and_empty() {
  try {
    close_all_channels();
  } catch (const RunTimeError&) {
    std::abort();  // closing cannot fail on this disk
  }
  disk().reset();
  disk().keep_events = false;  // the targets look at the files alone
  reset_explain_state();
}

}  // namespace

test::FakePlatform& fresh_disk() {
  close_and_empty();
  set_platform(&disk());
  start_console(true, 0);
  return disk();
}

void end_input() { close_and_empty(); }

void expand_runs(const uint8_t* data, size_t size, size_t limit, std::string& out) {
  out.clear();
  for (size_t i = 0; i < size && out.size() < limit; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      size_t run = (static_cast<size_t>(data[i + 1]) + 1) * 256;
      // FF 01 41 gives 512 bytes of 41h. The loop condition keeps limit above out.size(), so the
      // subtraction cannot wrap.
      out.append(std::min(run, limit - out.size()), static_cast<char>(data[i + 2]));
      // The loop's own step passes the third byte.
      i += 2;
    } else {
      out += static_cast<char>(data[i]);
    }
  }
}

uint32_t read_piece(uint8_t mode) { return kPieces[mode & 0x0F]; }

bool same_reads_as_whole(uint32_t piece, size_t size) {
  // With a piece of 500, a file of 300 bytes comes in one read either way.
  return piece == kWholeBlock || size <= piece;
}

void file_of(uint8_t mode, const uint8_t* data, size_t size, std::string& out) {
  if (mode & 0x10) {
    expand_runs(data, size, kMaxFile, out);
  } else {
    out.assign(reinterpret_cast<const char*>(data), size);
  }
}

}  // namespace vexa
