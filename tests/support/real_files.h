// The fixtures of the tests on real files. A test program that includes
// this header runs in a temporary folder of its own, made current before
// the first test (see temp_folder.h), and each test works in a subfolder
// of it (fresh_subfolder).
//
// ChannelFileTest: channels opened on the host's files, every one closed
// after the test. PosixPlatform: the POSIX platform itself, DOS paths
// below the root of C:, and the handles a test opens, closed at its end
// with the platform reset.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/posix_platform.h"
#include "support/channel_calls.h"
#include "support/temp_folder.h"

namespace vexa::test {

[[maybe_unused]] inline const bool kInTempFolder = use_temp_folder();

class ChannelFileTest : public ::testing::Test {
 protected:
  void TearDown() override { close_all_channels(); }

  // Writes the bytes to a new file and opens it for Input.
  static void open_bytes(const std::string& bytes, int16_t number = 1) {
    std::string folder = fresh_subfolder();
    write_host_file(folder + "/in.txt", bytes);
    open_channel(folder + "\\IN.TXT", number, -1, ChannelMode::Input);
  }
};

inline Platform& os() { return posix_platform(); }

// A DOS path below the root of C: from a host path relative to it.
inline std::string dos(const std::string& relative) {
  std::string path = "C:\\" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Opens a file that must open; the handle is closed at the end of the test,
// and the platform is reset, so that the next test starts it afresh.
class PosixPlatform : public ::testing::Test {
 protected:
  void TearDown() override {
    close_handles();
    reset_platform();
  }

  void close_handles() {
    for (Handle h : handles_) EXPECT_EQ(os().close(h), kDosOk);
    handles_.clear();
  }

  Handle open_ok(const std::string& dos_path, Access access) {
    OpenResult r = os().open_file(dos_path, access);
    EXPECT_EQ(r.error, kDosOk) << dos_path;
    if (r.error == kDosOk) handles_.push_back(r.handle);
    return r.handle;
  }

  Handle create_ok(const std::string& dos_path) {
    OpenResult r = os().create_file(dos_path);
    EXPECT_EQ(r.error, kDosOk) << dos_path;
    if (r.error == kDosOk) handles_.push_back(r.handle);
    return r.handle;
  }

  static std::string read_all(Handle h, uint32_t block) {
    std::string bytes;
    std::vector<uint8_t> buffer(block);
    for (;;) {
      IoResult r = os().read(h, buffer.data(), block);
      EXPECT_EQ(r.error, kDosOk);
      if (r.error != kDosOk || r.count == 0) return bytes;
      EXPECT_LE(r.count, block);
      bytes.append(reinterpret_cast<const char*>(buffer.data()), r.count);
    }
  }

  static void write_ok(Handle h, const std::string& bytes) {
    IoResult r = os().write(h, reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(r.error, kDosOk);
    EXPECT_EQ(r.count, bytes.size());
  }

 private:
  std::vector<Handle> handles_;
};

}  // namespace vexa::test
