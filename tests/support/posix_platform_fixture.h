// The fixture of the tests of the POSIX platform on real files: the
// platform itself, DOS paths below the root of C:, and the handles a test
// opens, closed at its end with the platform reset.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/posix_platform.h"

namespace vexa::test {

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
