// The devices a channel opens on the host: NUL, which takes all and gives
// nothing, a printer without its device, and KYBD: on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "platform/platform.h"
#include "support/channel_calls.h"
#include "support/raised.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

using Channels = ChannelFileTest;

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
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal";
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
    p.display_write(reinterpret_cast<const uint8_t*>(report.data()),
                    static_cast<uint32_t>(report.size()));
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

}  // namespace
}  // namespace vexa::test
