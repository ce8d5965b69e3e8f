// Opening and closing channels on real files in a temporary folder: the
// refusals, the host's letter case and 8.3 names, the errors of Linux
// opens, the emptying of an output file, and the keyboard device.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/program_run.h"
#include "support/raised.h"
#include "support/temp_folder.h"
#include "textio/channels.h"
#include "textio/print.h"

namespace vexa {
namespace {

using test_support::fresh_subfolder;
using test_support::host_entries;
using test_support::raised_code;
using test_support::read_host_file;
using test_support::write_host_file;
using Names = std::vector<std::string>;

[[maybe_unused]] const bool in_temp_folder = test_support::use_temp_folder();

class Channels : public ::testing::Test {
 protected:
  void TearDown() override { close_all_channels(); }
};

Text next_field(int16_t number) {
  Text field;
  read_field(number, field);
  return field;
}

void print_line(int16_t number, const Text& line) {
  select_print_channel(number);
  print_text(line, PrintSep::EndLine);
}

// The code an open raises, or 0; a refused open must leave the channels
// as they were.
int open_code(const Text& name, int16_t number, ChannelMode mode, int16_t record_length = -1) {
  Channel* before = find_channel(number);
  int code = raised_code([&] { open_channel(name, number, record_length, mode); });
  if (code != 0 && find_channel(number) != before) {
    ADD_FAILURE() << "a refused open of " << name << " changed the channel on " << number;
  }
  return code;
}

TEST_F(Channels, OpensThatAreRefused) {
  const struct {
    const char* name;
    int16_t number;
    ChannelMode mode;
    int16_t record_length;
    int code;
  } cases[] = {
      {"", 1, ChannelMode::Input, -1, kBadFileNameOrNumber},
      {"A*.DXF", 1, ChannelMode::Input, -1, kBadFileName},
      {"A?.DXF", 1, ChannelMode::Output, -1, kBadFileName},
      {"ABCDEFGHIJ.DXF", 1, ChannelMode::Output, -1, kBadFileName},
      {"..\\X.DXF", 1, ChannelMode::Output, -1, kBadFileName},
      {"SUB\\..\\..\\X.DXF", 1, ChannelMode::Input, -1, kBadFileName},
      {"D:X.DXF", 1, ChannelMode::Output, -1, kDeviceUnavailable},
      {"X.DXF", 0, ChannelMode::Output, -1, kBadFileNameOrNumber},
      {"X.DXF", 256, ChannelMode::Output, -1, kBadFileNameOrNumber},
      {"X.DXF", -1, ChannelMode::Output, -1, kBadFileNameOrNumber},
      {"X.DXF", -2, ChannelMode::Output, -1, kBadFileNameOrNumber},
      {"A*.DXF", 0, ChannelMode::Output, -1, kBadFileName},  // the name is looked at first
      {"X.DXF", 1, ChannelMode::Output, 0, kIllegalFunctionCall},
      {"X.DXF", 1, ChannelMode::Output, -2, kIllegalFunctionCall},
      {"PIPE:", 1, ChannelMode::Input, -1, kDeviceUnavailable},
      {"pipe:", 1, ChannelMode::Output, -1, kDeviceUnavailable},
      {"COM1:", 1, ChannelMode::Output, -1, kDeviceUnavailable},
      {"COM2:9600", 1, ChannelMode::Input, -1, kDeviceUnavailable},
      {"SCRN:", 1, ChannelMode::Input, -1, kBadFileMode},
      {"KYBD:", 1, ChannelMode::Output, -1, kBadFileMode},
      {"CONS:", 1, ChannelMode::Input, -1, kBadFileMode},
      {"LPT1:", 1, ChannelMode::Input, -1, kBadFileMode},
      {"LPT2:XYZ", 1, ChannelMode::Output, -1, kBadFileName},
      {"LPT3: BIN x", 1, ChannelMode::Output, -1, kBadFileName},
      {"KYBD:", 0, ChannelMode::Input, -1, kBadFileNameOrNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " on " << c.number);
    EXPECT_EQ(open_code(c.name, c.number, c.mode, c.record_length), c.code);
  }
  EXPECT_EQ(first_channel(), nullptr);
  EXPECT_FALSE(test_support::host_file_exists("x.dxf"));
  EXPECT_FALSE(test_support::host_file_exists("X.DXF"));
}

TEST_F(Channels, PrinterWithoutItsDeviceIsUnavailable) {
  if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  EXPECT_EQ(open_code("LPT1:", 1, ChannelMode::Output), kDeviceUnavailable);
  EXPECT_EQ(open_code("lpt1: bin ", 1, ChannelMode::Output), kDeviceUnavailable);
}

TEST_F(Channels, NamesMatchTheHostWithoutRegardToCase) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/a.dxf", "lower a\r\n");
  write_host_file(folder + "/abcdefgh.ijk", "long name\r\n");
  test_support::make_host_folder(folder + "/Sub");
  write_host_file(folder + "/Sub/Data.Txt", "in sub\r\n");
  const struct {
    const char* name;
    const char* field;
  } cases[] = {
      {"\\A.DXF", "lower a"},          {"\\a.dxf", "lower a"},     {"\\ABCDEFGHIJK", "long name"},
      {"\\abcdefghijklm", "long name"}, {"\\SUB\\DATA.TXT", "in sub"}, {"/sub/data.txt", "in sub"},
      {"\\SUB\\..\\A.DXF", "lower a"}, {"\\.\\A.DXF", "lower a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_channel(folder + c.name, 1, -1, ChannelMode::Input);
    EXPECT_EQ(next_field(1), c.field);
    close_channel({1});
  }
  EXPECT_EQ(host_entries(folder), (Names{"Sub", "a.dxf", "abcdefgh.ijk"}));
}

TEST_F(Channels, AnExactMatchComesFirst) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/x.dxf", "lower\r\n");
  write_host_file(folder + "/X.DXF", "upper\r\n");
  open_channel(folder + "\\x.dxf", 1, -1, ChannelMode::Input);
  open_channel(folder + "\\X.DXF", 2, -1, ChannelMode::Input);
  EXPECT_EQ(next_field(1), "lower");
  EXPECT_EQ(next_field(2), "upper");
}

TEST_F(Channels, NewOutputFileTakesTheCaseAsWritten) {
  std::string folder = fresh_subfolder();
  test_support::make_host_folder(folder + "/Sub");
  open_channel(folder + "\\Out.Dxf", 3, -1, ChannelMode::Output);
  print_line(3, "first");
  close_channel({3});
  open_channel(folder + "\\sub\\abcdefghijk", 3, -1, ChannelMode::Output);
  print_line(3, "second");
  close_channel({3});
  EXPECT_EQ(host_entries(folder), (Names{"Out.Dxf", "Sub"}));
  EXPECT_EQ(host_entries(folder + "/Sub"), (Names{"abcdefgh.ijk"}));
  EXPECT_EQ(read_host_file(folder + "/Out.Dxf"), "first\r\n");
  EXPECT_EQ(read_host_file(folder + "/Sub/abcdefgh.ijk"), "second\r\n");

  // Named again in another case, it is the same file.
  open_channel(folder + "\\OUT.DXF", 1, -1, ChannelMode::Input);
  EXPECT_EQ(next_field(1), "first");
  close_channel({1});
  open_channel(folder + "\\out.dxf", 3, -1, ChannelMode::Output);
  print_line(3, "third");
  close_channel({3});
  EXPECT_EQ(host_entries(folder), (Names{"Out.Dxf", "Sub"}));
  EXPECT_EQ(read_host_file(folder + "/Out.Dxf"), "third\r\n");
}

TEST_F(Channels, OnePathInAnyCaseIsOpenOnce) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/a.dxf", "one\r\ntwo\r\n");
  open_channel(folder + "\\a.dxf", 1, -1, ChannelMode::Input);
  EXPECT_EQ(find_channel(1)->path, "C:\\" + folder + "\\A.DXF");
  EXPECT_EQ(open_code(folder + "\\A.DXF", 2, ChannelMode::Output), kFileAlreadyOpen);
  EXPECT_EQ(open_code(folder + "\\a.Dxf", 2, ChannelMode::Append), kFileAlreadyOpen);
  // Either separator names the same path: the input must not be emptied.
  EXPECT_EQ(open_code(folder + "/a.dxf", 2, ChannelMode::Output), kFileAlreadyOpen);
  EXPECT_EQ(open_code("./" + folder + "/../" + folder + "/a.dxf", 2, ChannelMode::Output), kFileAlreadyOpen);
  EXPECT_EQ(open_code(folder + "\\other.dxf", 1, ChannelMode::Output), kFileAlreadyOpen);
  EXPECT_EQ(open_code(folder + "\\a.dxf", 1, ChannelMode::Input), kFileAlreadyOpen);

  // A second Input open reads the file from its start on its own.
  open_channel(folder + "\\A.DXF", 2, -1, ChannelMode::Input);
  EXPECT_EQ(next_field(1), "one");
  EXPECT_EQ(next_field(2), "one");
  EXPECT_EQ(next_field(2), "two");
  EXPECT_EQ(next_field(1), "two");

  // An output path is closed to a second output and to nothing else.
  open_channel(folder + "\\New.Dxf", 3, -1, ChannelMode::Output);
  EXPECT_EQ(open_code(folder + "\\NEW.DXF", 4, ChannelMode::Output), kFileAlreadyOpen);
  open_channel(folder + "\\NEW.DXF", 4, -1, ChannelMode::Input);
}

TEST_F(Channels, Closing) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/a.txt", "x\r\n");
  open_channel(folder + "\\A.TXT", 1, -1, ChannelMode::Input);
  open_channel(folder + "\\A.TXT", 2, -1, ChannelMode::Input);
  open_channel(folder + "\\A.TXT", 3, -1, ChannelMode::Input);

  EXPECT_EQ(raised_code([] { close_channel({7}); }), 0);  // not open: passed over
  close_channel({1, 7, 3});
  EXPECT_EQ(find_channel(1), nullptr);
  EXPECT_NE(find_channel(2), nullptr);
  EXPECT_EQ(find_channel(3), nullptr);

  // A closed number is free for a new channel.
  open_channel(folder + "\\A.TXT", 1, -1, ChannelMode::Input);
  EXPECT_EQ(next_field(1), "x");
  close_channel({});
  EXPECT_EQ(first_channel(), nullptr);
  EXPECT_EQ(raised_code([] { at_end(2); }), kBadFileNameOrNumber);
}

TEST_F(Channels, AtEndAndReadOnChannelsThatAreNotInput) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/app.txt", "");
  open_channel(folder + "\\OUT.TXT", 3, -1, ChannelMode::Output);
  open_channel(folder + "\\APP.TXT", 4, -1, ChannelMode::Append);
  open_channel("CONS:", 5, -1, ChannelMode::Output);
  EXPECT_EQ(raised_code([] { at_end(3); }), kBadFileMode);
  EXPECT_EQ(raised_code([] { at_end(4); }), kBadFileMode);
  EXPECT_EQ(raised_code([] { at_end(5); }), kBadFileMode);
  EXPECT_EQ(raised_code([] { next_field(3); }), kInputPastEnd);
  EXPECT_EQ(raised_code([] { read_int16_field(4); }), kInputPastEnd);
  EXPECT_EQ(raised_code([] { at_end(9); }), kBadFileNameOrNumber);
}

TEST_F(Channels, OutputReplacesTheOldContent) {
  std::string folder = fresh_subfolder();
  const std::string old(5000, 'o');
  {
    SCOPED_TRACE("nothing written");
    write_host_file(folder + "/empty.txt", old);
    open_channel(folder + "\\EMPTY.TXT", 3, -1, ChannelMode::Output);
    EXPECT_EQ(read_host_file(folder + "/empty.txt"), old);  // kept until the close
    close_channel({3});
    EXPECT_EQ(read_host_file(folder + "/empty.txt"), "");
  }
  {
    SCOPED_TRACE("less than the old content");
    write_host_file(folder + "/short.txt", old);
    open_channel(folder + "\\SHORT.TXT", 3, -1, ChannelMode::Output);
    print_line(3, "abc");
    EXPECT_EQ(read_host_file(folder + "/short.txt"), old);  // still in the buffer
    close_channel({3});
    EXPECT_EQ(read_host_file(folder + "/short.txt"), "abc\r\n");
  }
  {
    SCOPED_TRACE("more than a buffer");
    write_host_file(folder + "/long.txt", old);
    open_channel(folder + "\\LONG.TXT", 3, -1, ChannelMode::Output);
    std::string written;
    for (int i = 0; written.size() <= kChannelBufferSize; ++i) {
      std::string line = "line " + std::to_string(i);
      print_line(3, line);
      written += line + "\r\n";
    }
    // The first full buffer has gone out, and the old content with it.
    EXPECT_EQ(read_host_file(folder + "/long.txt"), written.substr(0, kChannelBufferSize));
    for (int i = 0; i < 500; ++i) {
      print_line(3, std::string(static_cast<size_t>(i % 90), 'z'));
      written += std::string(static_cast<size_t>(i % 90), 'z') + "\r\n";
    }
    close_channel({3});
    EXPECT_EQ(read_host_file(folder + "/long.txt"), written);
  }
}

TEST_F(Channels, NulTakesOutputAndGivesNoInput) {
  std::string folder = fresh_subfolder();
  for (const char* name : {"NUL", "nul.dxf", "SUB\\NUL.TXT"}) {
    SCOPED_TRACE(name);
    open_channel(folder + "\\" + name, 3, -1, ChannelMode::Output);
    EXPECT_TRUE(find_channel(3)->char_device);
    for (int i = 0; i < 100; ++i) print_line(3, "discarded");
    close_channel({3});
  }
  EXPECT_EQ(host_entries(folder), Names{});

  open_channel(folder + "\\NUL", 1, -1, ChannelMode::Input);
  EXPECT_EQ(at_end(1), -1);
  EXPECT_EQ(raised_code([] { next_field(1); }), kInputPastEnd);
}

// Opens that Linux refuses, as the process is. A refused open leaves no
// channel behind.
TEST_F(Channels, HostRefusalsOfAnOpen) {
  std::string folder = fresh_subfolder();
  test_support::make_host_folder(folder + "/dir");
  write_host_file(folder + "/file.txt", "x\r\n");
  const struct {
    const char* name;
    ChannelMode mode;
    int code;
  } cases[] = {
      {"MISSING.DXF", ChannelMode::Input, kFileNotFound},
      {"NODIR\\X.DXF", ChannelMode::Input, kPathNotFound},
      {"NODIR\\X.DXF", ChannelMode::Output, kPathNotFound},
      {"FILE.TXT\\X.DXF", ChannelMode::Input, kPathNotFound},
      {"FILE.TXT\\X.DXF", ChannelMode::Output, kPathNotFound},
      {"DIR", ChannelMode::Input, kPathFileAccessError},
      {"DIR", ChannelMode::Output, kPathFileAccessError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_code(folder + "\\" + c.name, 1, c.mode), c.code);
  }
  EXPECT_EQ(host_entries(folder), (Names{"dir", "file.txt"}));
}

// The code of an open in a child process, where it may be denied by file
// modes or a limit; 0 when it succeeds.
int child_open_code(const std::string& name, ChannelMode mode) {
  int code = raised_code([&] {
    open_channel(name, 1, -1, mode);
    close_all_channels();
  });
  return code;
}

TEST_F(Channels, AccessDeniedByFileModes) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/readonly.dxf", "old\r\n");
  chmod((test_support::temp_folder() + "/" + folder + "/readonly.dxf").c_str(), 0444);
  write_host_file(folder + "/secret.dxf", "hidden\r\n");
  chmod((test_support::temp_folder() + "/" + folder + "/secret.dxf").c_str(), 0);
  test_support::make_host_folder(folder + "/locked");
  chmod((test_support::temp_folder() + "/" + folder + "/locked").c_str(), 0555);
  const struct {
    const char* name;
    ChannelMode mode;
    int code;
  } cases[] = {
      {"READONLY.DXF", ChannelMode::Output, kPathFileAccessError},
      {"READONLY.DXF", ChannelMode::Input, 0},
      {"SECRET.DXF", ChannelMode::Input, kPathFileAccessError},
      {"LOCKED\\NEW.DXF", ChannelMode::Output, kPathFileAccessError},  // the create is refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = folder + "\\" + c.name;
    ChannelMode mode = c.mode;
    EXPECT_EQ(test_support::run_unprivileged([&] { return child_open_code(name, mode); }), c.code);
  }
  EXPECT_EQ(read_host_file(folder + "/readonly.dxf"), "old\r\n");
  EXPECT_EQ(host_entries(folder + "/locked"), Names{});
}

// With no file handle left, the system says 4; an Input open makes that 53
// and an Output open 67.
TEST_F(Channels, NoFreeHandle) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/there.dxf", "x\r\n");
  const struct {
    const char* name;
    ChannelMode mode;
    int code;
  } cases[] = {
      {"THERE.DXF", ChannelMode::Input, kFileNotFound},
      {"THERE.DXF", ChannelMode::Output, kTooManyFiles},
      {"NEW.DXF", ChannelMode::Output, kTooManyFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = folder + "\\" + c.name;
    ChannelMode mode = c.mode;
    int code = test_support::run_in_child([&] {
      platform().current_drive();  // in use, as it is from the start of a run
      int next_fd = dup(0);
      if (next_fd < 0) return 250;
      close(next_fd);
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(next_fd);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 251;
      return child_open_code(name, mode);
    });
    EXPECT_EQ(code, c.code);
  }
  EXPECT_EQ(read_host_file(folder + "/there.dxf"), "x\r\n");
}

// A file that cannot grow takes fewer bytes than a write of the output
// buffer asks for: the run-time error is 61, and the channel is gone
// before it is raised, so that its number is free.
TEST_F(Channels, OutputThatDoesNotFit) {
  std::string folder = fresh_subfolder();
  std::string name = folder + "\\FULL.TXT";
  int code = test_support::run_in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 251;
    open_channel(name, 3, -1, ChannelMode::Output);
    int raised = raised_code([] {
      for (int i = 0; i < 100; ++i) print_line(3, std::string(48, 'x'));
    });
    if (find_channel(3) != nullptr) return 252;
    open_channel(name, 3, -1, ChannelMode::Output);  // the number is free again
    return raised;
  });
  EXPECT_EQ(code, kDiskFull);
  EXPECT_EQ(read_host_file(folder + "/FULL.TXT").size(), 1000u);
}

// KYBD: reads the typed keys, without echo. A child runs on a
// pseudo-terminal of its own; it says READY once the terminal no longer
// echoes, and then reports what it read.
TEST_F(Channels, KeyboardDevice) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  std::string terminal_name = ptsname(master);
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a hang fails the test instead of stopping it
    close(master);
    setsid();
    int terminal = open(terminal_name.c_str(), O_RDWR);
    if (terminal < 0) _exit(1);
    dup2(terminal, 0);
    dup2(terminal, 1);
    Platform& p = platform();
    p.read_key(0);  // the terminal is in key mode from the first read on
    const char ready[] = "READY";
    p.display_write(reinterpret_cast<const uint8_t*>(ready), sizeof ready - 1);
    std::string report;
    try {
      open_channel("kybd:", 1, -1, ChannelMode::Input);
      int16_t number = read_int16_field(1);
      Text name;
      read_field(1, name);
      report = "DONE " + std::to_string(number) + " " + name + " " +
               std::to_string(raised_code([] { at_end(1); }));
    } catch (const RunTimeError& error) {
      report = "ERROR " + std::to_string(error.code);
    }
    report += "|";
    p.display_write(reinterpret_cast<const uint8_t*>(report.data()), static_cast<uint32_t>(report.size()));
    p.end_key_input();
    _exit(0);
  }

  std::string shown;
  bool typed = false;
  char chunk[256];
  while (shown.find('|') == std::string::npos) {
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(chunk, static_cast<size_t>(n));
    if (!typed && shown.find("READY") != std::string::npos) {
      const char keys[] = "3,Jobs.Dxf\r";
      ASSERT_EQ(write(master, keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
      typed = true;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(shown, "READYDONE 3 Jobs.Dxf 5|");
}

// Refusals that Linux cannot be made to give on demand, from the platform
// double: its error numbers and extended errors are scripted per file.
class ChannelsOnDouble : public ::testing::Test {
 protected:
  void TearDown() override {
    raised_code([] { close_all_channels(); });  // with the double still in use
  }

  FakePlatform fake;

 private:
  ScopedPlatform installed_{fake};
};

// How the system's answer to an open becomes a run-time error.
TEST_F(ChannelsOnDouble, OpenRefusals) {
  const struct {
    const char* what;
    ChannelMode mode;
    bool exists;
    uint16_t refuse_open;  // for the open and the create
    bool read_only;        // refuses a create, or an open for writing, with 5
    int handle_limit;
    uint16_t extended;
    uint8_t major_version;
    int code;
  } cases[] = {
      {"input, 2", ChannelMode::Input, false, kDosOk, false, 20, 0, 5, kFileNotFound},
      {"input, 3", ChannelMode::Input, true, kDosPathNotFound, false, 20, 0, 5, kPathNotFound},
      {"input, 4", ChannelMode::Input, true, kDosOk, false, 0, 0, 5, kFileNotFound},
      {"input, 5", ChannelMode::Input, true, kDosAccessDenied, false, 20, 0, 5, kPathFileAccessError},
      {"input, 5, sharing", ChannelMode::Input, true, kDosAccessDenied, false, 20, 0x20, 5, kPermissionDenied},
      {"input, 5, lock", ChannelMode::Input, true, kDosAccessDenied, false, 20, 0x21, 5, kPermissionDenied},
      {"input, 31", ChannelMode::Input, true, kDosGeneralFailure, false, 20, 0, 5, kFileNotFound},
      {"output, 3", ChannelMode::Output, true, kDosPathNotFound, false, 20, 0, 5, kPathNotFound},
      {"output, 4", ChannelMode::Output, true, kDosOk, false, 0, 0, 5, kTooManyFiles},
      {"output, 5", ChannelMode::Output, true, kDosAccessDenied, false, 20, 0, 5, kPathFileAccessError},
      {"output, 5, read-only", ChannelMode::Output, true, kDosOk, true, 20, 0, 5, kPathFileAccessError},
      {"output, 5, sharing", ChannelMode::Output, true, kDosAccessDenied, false, 20, 0x20, 5, kPermissionDenied},
      {"output, 31", ChannelMode::Output, true, kDosGeneralFailure, false, 20, 0, 5, kTooManyFiles},
      {"create, 4", ChannelMode::Output, false, kDosOk, false, 0, 0, 5, kTooManyFiles},
      {"create, 5", ChannelMode::Output, false, kDosOk, true, 20, 0, 5, kPathFileAccessError},
      {"create, 5, no directory entry", ChannelMode::Output, false, kDosOk, true, 20, 0x52, 5, kTooManyFiles},
      {"create, 5, before DOS 3", ChannelMode::Output, false, kDosOk, true, 20, 0, 2, kTooManyFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform f;
    ScopedPlatform use(f);
    if (c.exists) f.add_file("C:\\X.DXF", "old");
    FileBehaviour& b = f.behaviour("C:\\X.DXF");
    b.refuse_open = c.refuse_open;
    b.read_only = c.read_only;
    f.handle_limit = c.handle_limit;
    f.extended_error_value = c.extended;
    f.version_value = Version{c.major_version, 10};
    EXPECT_EQ(open_code("x.dxf", 2, c.mode), c.code);
    EXPECT_EQ(f.open_handle_count(), 0);
    EXPECT_EQ(f.file("C:\\X.DXF"), c.exists ? "old" : "");
  }
}

TEST_F(ChannelsOnDouble, AnOutputFileIsCreatedAndOpenedAgain) {
  open_channel("c:New.Dxf", 3, -1, ChannelMode::Output);
  EXPECT_EQ(fake.events, (Names{"open C:\\New.Dxf", "create C:\\New.Dxf", "close C:\\New.Dxf", "open C:\\New.Dxf"}));
  EXPECT_EQ(fake.file_name("C:\\NEW.DXF"), "C:\\New.Dxf");
}

TEST_F(ChannelsOnDouble, RefusedReadLeavesTheChannelOpen) {
  const struct {
    const char* what;
    bool char_device;
    uint16_t extended;
    int code;
  } cases[] = {
      {"a file", false, 0, kPathFileAccessError},
      {"a file, sharing", false, 0x20, kPermissionDenied},
      {"a file, lock", false, 0x21, kPermissionDenied},
      {"a character device", true, 0x20, kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.add_file("C:\\IN.TXT", "abc\r\n");
    FileBehaviour& b = fake.behaviour("C:\\IN.TXT");
    b.char_device = c.char_device;
    b.refuse_read = kDosAccessDenied;
    fake.extended_error_value = c.extended;
    open_channel("IN.TXT", 1, -1, ChannelMode::Input);
    EXPECT_EQ(raised_code([] { at_end(1); }), c.code);
    EXPECT_EQ(raised_code([] { next_field(1); }), c.code);
    EXPECT_NE(find_channel(1), nullptr);
    b.refuse_read = kDosOk;  // the read goes through once the system allows it
    EXPECT_EQ(next_field(1), "abc");
    close_channel({1});
    EXPECT_EQ(fake.open_handle_count(), 0);
  }
}

TEST_F(ChannelsOnDouble, RefusedRawModeLeavesNoChannel) {
  fake.add_file("C:\\DEV", "");
  FileBehaviour& b = fake.behaviour("C:\\DEV");
  b.char_device = true;
  b.refuse_raw_mode = kDosGeneralFailure;
  EXPECT_EQ(open_code("DEV", 1, ChannelMode::Input), kDeviceIoError);
  EXPECT_EQ(find_channel(1), nullptr);
  EXPECT_EQ(fake.open_handle_count(), 0);
}

TEST_F(ChannelsOnDouble, RefusedCloseRemovesTheChannel) {
  const struct {
    const char* what;
    bool char_device;
    uint16_t extended;
    int code;
  } cases[] = {
      {"a file", false, 0, kPathFileAccessError},
      {"a file, sharing", false, 0x20, kPermissionDenied},
      {"a character device", true, 0, kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.add_file("C:\\IN.TXT", "abc\r\n");
    FileBehaviour& b = fake.behaviour("C:\\IN.TXT");
    b.char_device = c.char_device;
    b.refuse_close = kDosAccessDenied;
    fake.extended_error_value = c.extended;
    open_channel("IN.TXT", 1, -1, ChannelMode::Input);
    EXPECT_EQ(raised_code([] { close_channel({1}); }), c.code);
    EXPECT_EQ(find_channel(1), nullptr);
    EXPECT_EQ(fake.open_handle_count(), 0);
  }
}

// The 512-byte blocks: the system is asked for the next block only when the
// buffer is used up, and never again once the data has ended.
TEST_F(ChannelsOnDouble, ReadsGoThroughTheBuffer) {
  fake.add_file("C:\\IN.TXT", std::string(600, 'a') + "\r\n\x1A" "after");
  open_channel("IN.TXT", 1, -1, ChannelMode::Input);
  Channel& ch = *find_channel(1);
  EXPECT_EQ(ch.buffer_size, 512);
  EXPECT_EQ(at_end(1), 0);
  EXPECT_EQ(ch.count, 512);
  EXPECT_EQ(next_field(1), std::string(600, 'a'));
  EXPECT_EQ(at_end(1), -1);
  fake.behaviour("C:\\IN.TXT").refuse_read = kDosAccessDenied;  // no more reads are made
  EXPECT_EQ(at_end(1), -1);
  EXPECT_EQ(raised_code([] { next_field(1); }), kInputPastEnd);
}

TEST_F(ChannelsOnDouble, NamedDevices) {
  open_channel("SCRN:", 1, -1, ChannelMode::Output);
  open_channel("lpt2: Bin ", 2, -1, ChannelMode::Output);
  open_channel("KYBD:anything", 3, -1, ChannelMode::Input);
  open_channel("SCRN:", 4, 10, ChannelMode::Record);
  EXPECT_EQ(find_channel(1)->line_width, 80);
  EXPECT_TRUE(find_channel(2)->printer_raw);
  EXPECT_EQ(find_channel(4)->mode, ChannelMode::Output);
  for (int16_t number : {1, 2, 3, 4}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(raised_code([number] { at_end(number); }), kIllegalFunctionCall);
  }
  EXPECT_EQ(raised_code([] { next_field(1); }), kInputPastEnd);

  // Without a terminal there is no screen and no keyboard.
  fake.display_present = false;
  EXPECT_EQ(open_code("SCRN:", 5, ChannelMode::Output), kDeviceUnavailable);
  EXPECT_EQ(open_code("KYBD:", 5, ChannelMode::Input), kDeviceUnavailable);
  // A printer the system refuses is unavailable.
  fake.behaviour("LPT3").refuse_open = kDosAccessDenied;
  EXPECT_EQ(open_code("LPT3:", 5, ChannelMode::Output), kDeviceUnavailable);
}

// The built program, given a batch file in a folder of its own: the names
// of the batch file reach the host as the channels map them.
test::RunResult run_batch(const test::TempFolder& folder, const std::string& batch, uid_t user = 0) {
  folder.write("jobs.txt", batch);
  return test::run_program(test::program_path(), folder.path(), test::RunOptions{"JOBS.TXT\r", -1, user});
}

const std::string kDxf = test::dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "L", "10", "1.0",
                                          "0", "ENDSEC", "0", "EOF"});

Names entries_of(const std::string& path) {
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ChannelsEndToEnd, BatchNamesOnTheHost) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.file("Sub"));
  folder.write("a.dxf", kDxf);
  folder.write("Sub/b.dxf", kDxf);
  folder.write("abcdefgh.ijk", kDxf);
  test::RunResult r = run_batch(folder, test::dos_lines({"0", "A.DXF, Out.Dxf", "SUB\\B.DXF, sub\\New.Dxf",
                                                         "a.dxf, NUL", "ABCDEFGHIJK, c.dxf"}));
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(entries_of(folder.path()), (Names{"Out.Dxf", "Sub", "a.dxf", "abcdefgh.ijk", "c.dxf", "jobs.txt"}));
  EXPECT_EQ(entries_of(folder.file("Sub")), (Names{"New.Dxf", "b.dxf"}));
  EXPECT_NE(folder.read("Out.Dxf"), "");
  EXPECT_EQ(folder.read("Sub/New.Dxf"), folder.read("Out.Dxf"));
  EXPECT_EQ(folder.read("c.dxf"), folder.read("Out.Dxf"));
}

TEST(ChannelsEndToEnd, BatchNamesThatAreRefused) {
  const struct {
    const char* pair;
    bool unprivileged;
    const char* message;
  } cases[] = {
      {"a.dxf, A.DXF", false, "File already open"},
      {"..\\a.dxf, x.dxf", false, "Bad file name"},
      {"a.dxf, D:X.DXF", false, "Device unavailable"},
      {"missing.dxf, x.dxf", false, "File not found"},
      {"nodir\\a.dxf, x.dxf", false, "Path not found"},
      {"a.dxf, nodir\\x.dxf", false, "Path not found"},
      {"dir, x.dxf", false, "Path/File access error"},
      {"a.dxf, dir", false, "Path/File access error"},
      {"a.dxf, readonly.dxf", true, "Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    test::TempFolder folder;
    chmod(folder.path().c_str(), 0755);  // open to the unprivileged user
    std::filesystem::create_directory(folder.file("dir"));
    folder.write("a.dxf", kDxf);
    folder.write("readonly.dxf", "old");
    chmod(folder.file("readonly.dxf").c_str(), 0444);
    uid_t user = c.unprivileged && geteuid() == 0 ? 65534 : 0;
    test::RunResult r = run_batch(folder, test::dos_lines({"0", c.pair}), user);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
    EXPECT_EQ(entries_of(folder.path()), (Names{"a.dxf", "dir", "jobs.txt", "readonly.dxf"}));
    EXPECT_EQ(folder.read("a.dxf"), kDxf);
    EXPECT_EQ(folder.read("readonly.dxf"), "old");
  }
}

}  // namespace
}  // namespace vexa
