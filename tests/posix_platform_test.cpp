// The Linux services under the channels: DOS error numbers, drive C: at
// the start folder, letter case, CON and NUL, reading ahead, cutting a file.
#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace vexa {
namespace {

using test_support::fresh_subfolder;
using test_support::host_entries;
using test_support::read_host_file;
using test_support::write_host_file;
using Names = std::vector<std::string>;

[[maybe_unused]] const bool in_temp_folder = test_support::use_temp_folder();

Platform& os() { return posix_platform(); }

// A DOS path below the root of C: from a host path relative to it.
std::string dos(const std::string& relative) {
  std::string path = "C:\\" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Opens a file that must open; the handle is closed at the end of the test.
class PosixPlatform : public ::testing::Test {
 protected:
  void TearDown() override { close_handles(); }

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
    IoResult r = os().write(h, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(r.error, kDosOk);
    EXPECT_EQ(r.count, bytes.size());
  }

 private:
  std::vector<Handle> handles_;
};

TEST(DosErrorOfErrno, MapsTheHostErrors) {
  const struct {
    int host;
    uint16_t dos;
  } cases[] = {
      {ENOENT, kDosFileNotFound}, {ENOTDIR, kDosPathNotFound}, {ENAMETOOLONG, kDosPathNotFound},
      {EMFILE, kDosNoFreeHandle}, {ENFILE, kDosNoFreeHandle},  {EACCES, kDosAccessDenied},
      {EPERM, kDosAccessDenied},  {EISDIR, kDosAccessDenied},  {EBADF, kDosInvalidHandle},
      {EXDEV, kDosAccessDenied},  // a name that would leave the start folder
  };
  for (const auto& c : cases) EXPECT_EQ(dos_error_of_errno(c.host), c.dos) << c.host;
}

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

TEST_F(PosixPlatform, OpenErrors) {
  std::string folder = fresh_subfolder();
  test_support::make_host_folder(folder + "/dir");
  write_host_file(folder + "/file.txt", "x");
  const struct {
    std::string path;
    Access access;
    uint16_t error;
  } cases[] = {
      {dos(folder + "/missing.txt"), Access::Read, kDosFileNotFound},
      {dos(folder + "/missing.txt"), Access::Write, kDosFileNotFound},
      {dos(folder + "/nodir/x.txt"), Access::Read, kDosPathNotFound},
      {dos(folder + "/file.txt/x.txt"), Access::Read, kDosPathNotFound},
      {dos(folder + "/dir"), Access::Read, kDosAccessDenied},
      {dos(folder + "/dir"), Access::Write, kDosAccessDenied},
      {dos(folder + "/dir"), Access::ReadWrite, kDosAccessDenied},
      {"C:\\", Access::Read, kDosAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(os().open_file(c.path, c.access).error, c.error);
  }
  EXPECT_EQ(os().create_file(dos(folder + "/nodir/x.txt")).error, kDosPathNotFound);
  EXPECT_EQ(os().create_file(dos(folder + "/dir")).error, kDosAccessDenied);
  EXPECT_EQ(host_entries(folder), (Names{"dir", "file.txt"}));
}

TEST_F(PosixPlatform, ComponentsMatchWithoutRegardToCase) {
  std::string folder = fresh_subfolder();
  test_support::make_host_folder(folder + "/Sub/Deeper");
  write_host_file(folder + "/Sub/Deeper/File.Txt", "found");
  write_host_file(folder + "/same.txt", "lower");
  write_host_file(folder + "/SAME.TXT", "upper");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/SUB/DEEPER/FILE.TXT"), Access::Read), 512), "found");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/sub/deeper/file.txt"), Access::Read), 512), "found");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/same.txt"), Access::Read), 512), "lower");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/SAME.TXT"), Access::Read), 512), "upper");
}

TEST_F(PosixPlatform, CreateTakesTheCaseAsWrittenOrTheExistingFile) {
  std::string folder = fresh_subfolder();
  test_support::make_host_folder(folder + "/Sub");
  write_host_file(folder + "/old.txt", "old content");
  write_ok(create_ok(dos(folder + "/SUB/New.Txt")), "new");
  write_ok(create_ok(dos(folder + "/OLD.TXT")), "replaced");
  write_ok(create_ok(dos(folder + "/Dot.")), "no extension");  // "DOT." is "DOT"
  EXPECT_EQ(host_entries(folder), (Names{"Dot", "Sub", "old.txt"}));
  EXPECT_EQ(host_entries(folder + "/Sub"), (Names{"New.Txt"}));
  close_handles();
  EXPECT_EQ(read_host_file(folder + "/Sub/New.Txt"), "new");
  EXPECT_EQ(read_host_file(folder + "/old.txt"), "replaced");
}

// The root is the folder current at the first use; it stays so when the
// process changes its current directory.
TEST_F(PosixPlatform, RootStaysWhereItWasFound) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/here.txt", "here");
  os().current_drive();
  ASSERT_EQ(chdir("/"), 0);
  OpenResult r = os().open_file(dos(folder + "/here.txt"), Access::Read);
  ASSERT_EQ(chdir(test_support::temp_folder().c_str()), 0);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(read_all(r.handle, 512), "here");
  os().close(r.handle);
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
  std::string host = test_support::temp_folder() + "/" + folder + "/pipe";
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
TEST_F(PosixPlatform, AFifoWaitsForItsWriter) {
  std::string folder = fresh_subfolder();
  std::string host = test_support::temp_folder() + "/" + folder + "/late";
  ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
  std::thread writer([host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader is first
    int fd = open(host.c_str(), O_WRONLY);
    if (fd < 0) return;
    if (write(fd, "late", 4) != 4) ADD_FAILURE() << "the writer could not write";
    close(fd);
  });
  Handle h = open_ok(dos(folder + "/LATE"), Access::Read);
  EXPECT_EQ(read_all(h, 512), "late");
  writer.join();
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

std::vector<CriticalError> critical_errors;
void note_critical(const CriticalError& error) { critical_errors.push_back(error); }

TEST_F(PosixPlatform, DeviceNamesInAnyFolder) {
  std::string folder = fresh_subfolder();
  for (const char* name : {"NUL", "nul.dxf", "NODIR/Nul.Txt"}) {
    SCOPED_TRACE(name);
    Handle h = open_ok(dos(folder + "/" + std::string(name)), Access::Write);
    DeviceInfo info = os().device_info(h);
    EXPECT_TRUE(info.char_device);
    EXPECT_FALSE(info.console_output);
    write_ok(h, "discarded");
    uint8_t byte;
    Handle r = open_ok(dos(folder + "/" + std::string(name)), Access::Read);
    EXPECT_EQ(os().read(r, &byte, 1).count, 0u);
  }
  Handle nul = create_ok(dos(folder + "/NUL"));
  EXPECT_TRUE(os().device_info(nul).char_device);

  // The other DOS devices are an unknown unit, and no file.
  os().set_critical_error_handler(note_critical);
  for (const char* name : {"PRN", "aux.txt", "COM1", "LPT3.DXF"}) {
    SCOPED_TRACE(name);
    critical_errors.clear();
    EXPECT_NE(os().create_file(dos(folder + "/" + std::string(name))).error, kDosOk);
    ASSERT_EQ(critical_errors.size(), 1u);
    EXPECT_EQ(critical_errors[0].number, kCritUnknownUnit);
  }
  os().set_critical_error_handler(nullptr);
  EXPECT_EQ(host_entries(folder), Names{});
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
}  // namespace vexa
