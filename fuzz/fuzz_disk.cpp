#include "fuzz_disk.h"

#include <cstdlib>
#include <memory>

#include "channels/channels.h"
#include "channels/print.h"
#include "console/console.h"
#include "errors/failure.h"

namespace vexa {
namespace {

constexpr uint32_t kPieces[16] = {512, 1,   2,   3,   5,   7,   13,  64,
                                  255, 256, 257, 300, 500, 510, 511, 512};
constexpr size_t kMaxFile = 40000;

}  // namespace

FakePlatform& fresh_disk() {
  static std::unique_ptr<FakePlatform> disk;
  // The channels of the last input belong to the last disk: close them there.
  try {
    close_all_channels();
  } catch (const RunTimeError&) {
    std::abort();  // closing cannot fail on this disk
  }
  disk = std::make_unique<FakePlatform>();
  set_platform(disk.get());
  start_console(true, 0);
  return *disk;
}

std::string expand_runs(const uint8_t* data, size_t size, size_t limit) {
  std::string out;
  for (size_t i = 0; i < size && out.size() < limit; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      out.append((static_cast<size_t>(data[i + 1]) + 1) * 256, static_cast<char>(data[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(data[i]);
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

uint32_t read_piece(uint8_t mode) { return kPieces[mode & 0x0F]; }

std::string file_of(uint8_t mode, const uint8_t* data, size_t size) {
  if (mode & 0x10) return expand_runs(data, size, kMaxFile);
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace vexa
