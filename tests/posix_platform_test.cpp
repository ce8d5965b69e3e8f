// The POSIX platform's files and handles: the drive and the version it
// reports, reading ahead, pipes and FIFOs, cutting a file, the handles it
// did not give.
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/real_files.h"

namespace vexa::test {
namespace {

TEST_F(PosixPlatform, DrivesAndVersion) {
  EXPECT_EQ(os().current_drive(), 2);
  std::string directory = "junk";
  EXPECT_TRUE(os().current_directory(2, directory));
  EXPECT_EQ(directory, "");
  EXPECT_FALSE(os().current_directory(0, directory));
  EXPECT_FALSE(os().current_directory(3, directory));
  EXPECT_EQ(os().version().major, 5);
  EXPECT_EQ(os().version().minor, 0);
}

// A handle that the platform never gave, or has taken back, reaches nothing.
TEST_F(PosixPlatform, HandlesItDidNotGive) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/file.txt", "x");
  OpenResult closed = os().open_file(dos(folder + "/file.txt"), Access::Read);
  ASSERT_EQ(closed.error, kDosOk);
  ASSERT_EQ(os().close(closed.handle), kDosOk);
  uint8_t byte = 0;
  for (Handle h : {closed.handle, Handle{999}, Handle{-1}}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(os().read(h, &byte, 1).error, kDosInvalidHandle);
    EXPECT_EQ(os().write(h, &byte, 1).error, kDosInvalidHandle);
    EXPECT_EQ(os().seek_to_end(h), kDosInvalidHandle);
  }
  EXPECT_EQ(os().close(999), kDosInvalidHandle);
}

TEST_F(PosixPlatform, ReadingAheadGivesTheFileInOrder) {
  std::string folder = fresh_subfolder();
  std::string bytes;
  for (int i = 0; bytes.size() < 300 * 1024 + 17; ++i) bytes += static_cast<char>(i * 7 % 251);
  write_host_file(folder + "/big.bin", bytes);
  for (uint32_t block : {1u, 512u, 4096u, 65536u, 200000u}) {
    SCOPED_TRACE(block);
    Handle h = open_ok(dos(folder + "/big.bin"), Access::Read);
    EXPECT_EQ(read_all(h, block), bytes);
    uint8_t byte;
    EXPECT_EQ(os().read(h, &byte, 1).count, 0u);  // the end stays the end
  }
}

// What is not a regular file is read as asked, never ahead: the bytes a
// read did not ask for are still there for the next reader.
TEST_F(PosixPlatform, NoReadingAheadFromAPipe) {
  std::string folder = fresh_subfolder();
  std::string host = temp_folder() + "/" + folder + "/pipe";
  ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
  int writer = open(host.c_str(), O_RDWR);  // a writer there already: the open does not wait
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "abcdef", 6), 6);
  Handle h = open_ok(dos(folder + "/PIPE"), Access::Read);
  close(writer);
  uint8_t two[2];
  ASSERT_EQ(os().read(h, two, 2).count, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 2), "ab");
  EXPECT_FALSE(os().device_info(h).char_device);
  fcntl(h, F_SETFL, fcntl(h, F_GETFL) | O_NONBLOCK);
  char rest[16];
  ASSERT_EQ(read(h, rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "cdef");
}

// A FIFO with no writer yet is waited for, as other programs wait: the
// open comes back once a writer is there, and the reads give its bytes.
// Named as its entry is, or found without regard to case.
TEST_F(PosixPlatform, AFifoWaitsForItsWriter) {
  for (const char* name : {"late", "LATE"}) {
    std::string folder = fresh_subfolder();
    std::string host = temp_folder() + "/" + folder + "/late";
    ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
    std::thread writer([host] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader is first
      int fd = open(host.c_str(), O_WRONLY);
      if (fd < 0) return;
      if (write(fd, "late", 4) != 4) ADD_FAILURE() << "the writer could not write";
      close(fd);
    });
    Handle h = open_ok(dos(folder + "/" + name), Access::Read);
    EXPECT_EQ(read_all(h, 512), "late") << name;
    writer.join();
  }
}

// A writer that came first waits in its open for a reader; the program's
// open lets it in, and the bytes it then writes at once all come through.
TEST_F(PosixPlatform, AFifoWhoseWriterCameFirstGivesAllItsBytes) {
  signal(SIGPIPE, SIG_IGN);  // a write without a reader fails, and says so
  for (int round = 0; round < 40; ++round) {
    std::string folder = fresh_subfolder();
    std::string host = temp_folder() + "/" + folder + "/early";
    ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
    bool written = false;
    std::thread writer([host, &written] {
      int fd = open(host.c_str(), O_WRONLY);
      if (fd < 0) return;
      written = write(fd, "early", 5) == 5;
      close(fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the writer is first
    Handle h = open_ok(dos(folder + "/early"), Access::Read);
    EXPECT_EQ(read_all(h, 512), "early") << "round " << round;
    writer.join();
    EXPECT_TRUE(written) << "round " << round;
    if (HasFailure()) return;
  }
}

TEST_F(PosixPlatform, ZeroByteWriteCutsTheFileHere) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/cut.txt", "0123456789");
  Handle h = open_ok(dos(folder + "/cut.txt"), Access::Write);
  EXPECT_EQ(read_host_file(folder + "/cut.txt"), "0123456789");  // the open cuts nothing
  write_ok(h, "ab");
  IoResult r = os().write(h, nullptr, 0);
  EXPECT_EQ(r.error, kDosOk);
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(read_host_file(folder + "/cut.txt"), "ab");

  write_host_file(folder + "/end.txt", "abc");
  Handle e = open_ok(dos(folder + "/end.txt"), Access::Write);
  EXPECT_EQ(os().seek_to_end(e), kDosOk);
  write_ok(e, "d");
  EXPECT_EQ(read_host_file(folder + "/end.txt"), "abcd");
}

// A file opened empty is cut as any other once a handle of the program's
// has put something in it; one that is still empty stays so.
TEST_F(PosixPlatform, ZeroByteWriteOnAFileOpenedEmpty) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/empty.txt", "");
  Handle cutter = open_ok(dos(folder + "/empty.txt"), Access::Write);
  EXPECT_EQ(os().write(cutter, nullptr, 0).error, kDosOk);
  EXPECT_EQ(read_host_file(folder + "/empty.txt"), "");
  write_ok(open_ok(dos(folder + "/EMPTY.TXT"), Access::ReadWrite), "by another handle");
  EXPECT_EQ(os().write(cutter, nullptr, 0).error, kDosOk);
  EXPECT_EQ(read_host_file(folder + "/empty.txt"), "");

  Handle own = create_ok(dos(folder + "/own.txt"));
  write_ok(own, "abc");
  EXPECT_EQ(os().write(own, nullptr, 0).error, kDosOk);
  EXPECT_EQ(read_host_file(folder + "/own.txt"), "abc");

  // The host is asked whether the file is still empty only when another
  // handle of the program's own is open on it: what another program writes
  // into a file opened empty is not cut.
  write_host_file(folder + "/theirs.txt", "");
  Handle mine = open_ok(dos(folder + "/theirs.txt"), Access::Write);
  write_host_file(folder + "/theirs.txt", "xyz");  // by another program
  EXPECT_EQ(os().write(mine, nullptr, 0).error, kDosOk);
  EXPECT_EQ(read_host_file(folder + "/theirs.txt"), "xyz");

  // A file that its create made, where the open just before found none,
  // is new: another handle is asked about only if opened after it, here by
  // a link made afterwards.
  EXPECT_EQ(os().open_file(dos(folder + "/made.txt"), Access::Write).error, kDosFileNotFound);
  Handle made = create_ok(dos(folder + "/made.txt"));
  EXPECT_TRUE(os().device_info(made).made_by_open);
  EXPECT_EQ(os().write(made, nullptr, 0).error, kDosOk);
  std::string host = temp_folder() + "/" + folder;
  ASSERT_EQ(link((host + "/made.txt").c_str(), (host + "/alias.txt").c_str()), 0);
  write_ok(open_ok(dos(folder + "/ALIAS.TXT"), Access::ReadWrite), "by another handle");
  EXPECT_EQ(os().write(made, nullptr, 0).error, kDosOk);
  EXPECT_EQ(read_host_file(folder + "/made.txt"), "");

  write_host_file(folder + "/grown.txt", "");
  Handle grown = open_ok(dos(folder + "/grown.txt"), Access::Write);
  write_host_file(folder + "/grown.txt", "12345");  // by another program
  EXPECT_EQ(os().seek_to_end(grown), kDosOk);
  write_ok(grown, "6");
  EXPECT_EQ(os().write(grown, nullptr, 0).error, kDosOk);
  EXPECT_EQ(read_host_file(folder + "/grown.txt"), "123456");
}

TEST_F(PosixPlatform, AFileIsNoDevice) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/plain.txt", "x");
  DeviceInfo info = os().device_info(open_ok(dos(folder + "/plain.txt"), Access::Read));
  EXPECT_FALSE(info.char_device);
  EXPECT_FALSE(info.console_input);
  EXPECT_FALSE(info.console_output);
}

}  // namespace
}  // namespace vexa::test
