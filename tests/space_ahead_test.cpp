// Space allocated ahead of a large output's writes, end to end with the
// built program: on a small disk that fills, the output ends at the byte
// and with the report that a disk full at that byte gives whatever the
// reservations (a file size limit there stands for it: it fails the writes
// at one byte, and reserves nothing); the space reserved and not written is
// given back; the file's size is never more than the bytes written. The
// small disks are file systems mounted in a mount namespace of this test's
// own process, which the program run from it shares; where none can be
// mounted the tests skip.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

#include "support/program_run.h"

namespace vexa::test {
namespace {

constexpr long kMiB = 1 << 20;

// A drawing whose output passes the size at which reservations start, and
// the size of the largest small disk below, with room to spare.
constexpr int kLines = 450000;

const std::string& big_drawing() {
  static const std::string kDrawing = dxf_with_lines(kLines);
  return kDrawing;
}

// What it becomes with a skip count of 4: the layer is dropped after each
// LINE.
const std::string& big_output() {
  static const std::string kOutput = [] {
    std::string out = dxf_head();
    for (int i = 0; i < kLines; ++i) out += lines_of("3DFACE 10 1.0 11 2.0 0");
    return out + dxf_trailer();
  }();
  return kOutput;
}

// A file system of `bytes` mounted at `path`, a folder; false where none
// can be mounted.
bool mount_small_disk(const std::string& path, long bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

struct Converted {
  bool mounted = true;
  RunResult run;
  std::string output;
  long long space_held = 0;    // the bytes of disk space the output holds
  long long space_needed = 0;  // its size in whole blocks of the disk
};

// The big drawing converted in a folder of its own into out\big2.dxf: on
// a small disk of `disk` bytes mounted at out (when not 0), under a file
// size limit of `file_size_limit` (when not -1).
Converted convert_big(long disk, long file_size_limit) {
  TempFolder folder;
  folder.write("big.dxf", big_drawing());
  folder.write("jobs.txt", dos_lines({"4", "big.dxf", "out\\big2.dxf"}));
  folder.make_folder("out");
  Converted c;
  if (disk != 0 && !mount_small_disk(folder.file("out"), disk)) {
    c.mounted = false;
    return c;
  }
  c.run = run_program(program_path(), folder.path(),
                      RunOptions{.input = "jobs.txt\r", .file_size_limit = file_size_limit});
  c.output = folder.read("out/big2.dxf");
  struct stat st {};
  if (stat(folder.file("out/big2.dxf").c_str(), &st) == 0) {
    const long long block = 4096;
    c.space_held = static_cast<long long>(st.st_blocks) * 512;
    c.space_needed = (static_cast<long long>(st.st_size) + block - 1) / block * block;
  }
  if (disk != 0) umount2(folder.file("out").c_str(), MNT_DETACH);
  return c;
}

// Disks that fill before the first reservation would fit, after it fits
// and before the second, and after the second: the output ends at the
// disk's last byte, with the report of a write that fails there.
TEST(SpaceAhead, AFullDiskEndsTheOutputWhereTheWritesMeetIt) {
  for (long disk : {5 * kMiB, 8 * kMiB + 20 * 4096, 12 * kMiB + 75 * 4096}) {
    ASSERT_GT(big_output().size(), static_cast<size_t>(disk));
    Converted full = convert_big(disk, -1);
    if (!full.mounted) GTEST_SKIP() << "no file system can be mounted here";
    Converted limited = convert_big(0, disk);
    EXPECT_NE(full.run.screen.find("Disk full"), std::string::npos) << full.run.screen;
    EXPECT_EQ(full.run.screen, limited.run.screen) << "a disk of " << disk << " bytes";
    EXPECT_EQ(full.run.exit_code, 1);
    EXPECT_TRUE(full.output == big_output().substr(0, static_cast<size_t>(disk)))
        << "a disk of " << disk << " bytes: " << full.output.size() << " bytes kept";
    EXPECT_TRUE(full.output == limited.output) << "a disk of " << disk << " bytes";
    EXPECT_EQ(full.space_held, full.space_needed) << "a disk of " << disk << " bytes";
  }
}

// On a disk with room for it, the output is whole, its size that of its
// bytes, and it holds no space past its end once the run is over.
TEST(SpaceAhead, TheSpaceNotWrittenIsGivenBack) {
  Converted on_disk = convert_big(64 * kMiB, -1);
  if (!on_disk.mounted) GTEST_SKIP() << "no file system can be mounted here";
  Converted flat = convert_big(0, -1);
  EXPECT_EQ(on_disk.run.exit_code, 0) << on_disk.run.screen;
  EXPECT_EQ(on_disk.run.screen, flat.run.screen);
  EXPECT_TRUE(on_disk.output == big_output()) << on_disk.output.size() << " bytes";
  EXPECT_TRUE(flat.output == big_output()) << flat.output.size() << " bytes";
  EXPECT_EQ(on_disk.space_held, on_disk.space_needed);
}

}  // namespace
}  // namespace vexa::test
