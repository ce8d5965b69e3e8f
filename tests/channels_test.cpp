// Opening and closing channels on real files in a temporary folder: the
// refusals, the host's letter case and 8.3 names, the errors of Linux
// opens, the emptying of an output file, output that does not fit, and the
// devices: NUL, which takes all and gives nothing, a printer without its
// device, and KYBD: on a terminal.
#include "channels/channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/held_back_internal.h"
#include "platform/platform.h"
#include "support/channel_calls.h"
#include "support/pty_session.h"
#include "support/raised.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

using Channels = ChannelFileTest;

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
  EXPECT_FALSE(host_file_exists("x.dxf"));
  EXPECT_FALSE(host_file_exists("X.DXF"));
}

TEST_F(Channels, NamesMatchTheHostWithoutRegardToCase) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/a.dxf", "lower a\r\n");
  write_host_file(folder + "/abcdefgh.ijk", "long name\r\n");
  make_host_folder(folder + "/Sub");
  write_host_file(folder + "/Sub/Data.Txt", "in sub\r\n");
  const struct {
    const char* name;
    const char* field;
  } cases[] = {
      {"\\A.DXF", "lower a"},          {"\\a.dxf", "lower a"},
      {"\\ABCDEFGHIJK", "long name"},  {"\\abcdefghijklm", "long name"},
      {"\\SUB\\DATA.TXT", "in sub"},   {"/sub/data.txt", "in sub"},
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
  make_host_folder(folder + "/Sub");
  open_channel(folder + "\\Out.Dxf", 3, -1, ChannelMode::Output);
  print_statement(3, "first");
  close_channel({3});
  open_channel(folder + "\\sub\\abcdefghijk", 3, -1, ChannelMode::Output);
  print_statement(3, "second");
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
  print_statement(3, "third");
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
  EXPECT_EQ(open_code("./" + folder + "/../" + folder + "/a.dxf", 2, ChannelMode::Output),
            kFileAlreadyOpen);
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
  close_channel({4});

  // The new file, made by its open, is known by its host file all the same:
  // a link to it made afterwards is no way to write it twice.
  std::string host = temp_folder() + "/" + folder;
  ASSERT_EQ(link((host + "/New.Dxf").c_str(), (host + "/alias.dxf").c_str()), 0);
  EXPECT_EQ(open_code(folder + "\\ALIAS.DXF", 4, ChannelMode::Output), kFileAlreadyOpen);
  EXPECT_EQ(open_code(folder + "\\alias.dxf", 4, ChannelMode::Append), kFileAlreadyOpen);
  print_statement(3, "kept");
  close_channel({3});
  EXPECT_EQ(read_host_file(folder + "/alias.dxf"), "kept\r\n");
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
    print_statement(3, "abc");
    EXPECT_EQ(read_host_file(folder + "/short.txt"), old);  // still in the buffer
    close_channel({3});
    EXPECT_EQ(read_host_file(folder + "/short.txt"), "abc\r\n");
  }
  {
    SCOPED_TRACE("more than a buffer");
    write_host_file(folder + "/long.txt", old);
    open_channel(folder + "\\LONG.TXT", 3, -1, ChannelMode::Output);
    std::string written;
    for (int i = 0; written.size() <= kHeldBackSize; ++i) {
      std::string line = "line " + std::to_string(i);
      print_statement(3, line);
      written += line + "\r\n";
    }
    // The first blocks have gone out in one write, and the old content with
    // them.
    EXPECT_EQ(read_host_file(folder + "/long.txt"), written.substr(0, kHeldBackSize));
    for (int i = 0; i < 500; ++i) {
      print_statement(3, std::string(static_cast<size_t>(i % 90), 'z'));
      written += std::string(static_cast<size_t>(i % 90), 'z') + "\r\n";
    }
    close_channel({3});
    EXPECT_EQ(read_host_file(folder + "/long.txt"), written);
  }
}

// Opens that Linux refuses, as the process is. A refused open leaves no
// channel behind.
TEST_F(Channels, HostRefusalsOfAnOpen) {
  std::string folder = fresh_subfolder();
  make_host_folder(folder + "/dir");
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
  return raised_code([&] {
    open_channel(name, 1, -1, mode);
    close_all_channels();
  });
}

TEST_F(Channels, AccessDeniedByFileModes) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/readonly.dxf", "old\r\n");
  chmod((temp_folder() + "/" + folder + "/readonly.dxf").c_str(), 0444);
  write_host_file(folder + "/secret.dxf", "hidden\r\n");
  chmod((temp_folder() + "/" + folder + "/secret.dxf").c_str(), 0);
  make_host_folder(folder + "/locked");
  chmod((temp_folder() + "/" + folder + "/locked").c_str(), 0555);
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
    EXPECT_EQ(run_unprivileged([&] { return child_open_code(name, c.mode); }), c.code);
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
    EXPECT_EQ(run_with_no_free_descriptor([&] { return child_open_code(name, c.mode); }), c.code);
  }
  EXPECT_EQ(read_host_file(folder + "/there.dxf"), "x\r\n");
}

// A file that cannot grow takes fewer bytes than a write of the output
// buffer asks for: the run-time error is 61, and the channel is gone
// before it is raised, so that its number is free.
TEST_F(Channels, OutputThatDoesNotFit) {
  std::string folder = fresh_subfolder();
  std::string name = folder + "\\FULL.TXT";
  int code = run_with_file_size_limit(1000, [&] {
    open_channel(name, 3, -1, ChannelMode::Output);
    // The blocks held back go out at the close at the latest.
    int raised = raised_code([] {
      for (int i = 0; i < 100; ++i) print_statement(3, std::string(48, 'x'));
      close_channel({3});
    });
    if (find_channel(3) != nullptr) return 252;
    open_channel(name, 3, -1, ChannelMode::Output);  // the number is free again
    return raised;
  });
  EXPECT_EQ(code, kDiskFull);
  EXPECT_EQ(read_host_file(folder + "/FULL.TXT").size(), 1000u);
}

TEST_F(Channels, PrinterWithoutItsDeviceIsUnavailable) {
  if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  EXPECT_EQ(open_code("LPT1:", 1, ChannelMode::Output), kDeviceUnavailable);
  EXPECT_EQ(open_code("lpt1: bin ", 1, ChannelMode::Output), kDeviceUnavailable);
}

TEST_F(Channels, NulTakesOutputAndGivesNoInput) {
  std::string folder = fresh_subfolder();
  for (const char* name : {"NUL", "nul.dxf", "SUB\\NUL.TXT"}) {
    SCOPED_TRACE(name);
    open_channel(folder + "\\" + name, 3, -1, ChannelMode::Output);
    EXPECT_TRUE(find_channel(3)->char_device);
    for (int i = 0; i < 100; ++i) print_statement(3, "discarded");
    close_channel({3});
  }
  EXPECT_EQ(host_entries(folder), Names{});

  open_channel(folder + "\\NUL", 1, -1, ChannelMode::Input);
  EXPECT_TRUE(at_end(1));
  EXPECT_EQ(raised_code([] { next_field(1); }), kInputPastEnd);
}

// KYBD: reads the typed keys, without echo. A child runs on a
// pseudo-terminal of its own; it says READY once the terminal no longer
// echoes, and then reports what it read.
TEST_F(Channels, KeyboardDevice) {
  PtySession session = start_function_on_terminal([] {
    Platform& p = platform();
    auto show = [&p](const std::string& text) {
      p.display_write(reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<uint32_t>(text.size()));
    };
    p.read_key(0);  // the terminal is in key mode from the first read on
    show("READY");
    std::string report;
    try {
      open_channel("kybd:", 1, -1, ChannelMode::Input);
      int16_t number = read_int16_field(1);
      Text name = next_field(1);
      report = "DONE " + std::to_string(number) + " " + name + " " +
               std::to_string(raised_code([] { at_end(1); }));
    } catch (const RunTimeError& error) {
      report = "ERROR " + std::to_string(error.code);
    }
    show(report + "|");
    p.end_key_input();
  });
  if (session.pid < 0) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_TRUE(wait_for_text(session, "READY")) << session.shown;
  type_keys(session, "3,Jobs.Dxf\r");
  EXPECT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, 0);
  EXPECT_EQ(session.shown, "READYDONE 3 Jobs.Dxf 5|");
  close_session(session);
}

}  // namespace
}  // namespace vexa::test
