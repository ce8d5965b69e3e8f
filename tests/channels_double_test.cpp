// Channels on the platform double: how the system's answers to an open,
// a read, a raw mode and a close become run-time errors and what each
// leaves behind, the reads of whole buffers, and the named devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "support/channel_calls.h"
#include "support/fake_platform.h"
#include "support/raised.h"

namespace vexa::test {
namespace {

// Refusals that Linux cannot be made to give on demand, from the platform
// double: its error numbers and extended errors are scripted per file.
class ChannelsOnDouble : public ::testing::Test {
 protected:
  void TearDown() override {
    raised_code([] { close_all_channels(); });  // with the double still in use
  }

  // A refusal of the system, on a file or a character device, with the
  // extended error it gives, and the run-time error it becomes.
  struct Refusal {
    const char* what;
    bool char_device;
    uint16_t extended;
    int code;
  };

  // The input file IN.TXT, "abc", set up for the refusal: the caller says
  // which call the system refuses.
  FileBehaviour& input_refusing(const Refusal& c) {
    fake.add_file("C:\\IN.TXT", "abc\r\n");
    FileBehaviour& b = fake.behaviour("C:\\IN.TXT");
    b.char_device = c.char_device;
    fake.extended_error_value = c.extended;
    return b;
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
      {"input, 5", ChannelMode::Input, true, kDosAccessDenied, false, 20, 0, 5,
       kPathFileAccessError},
      {"input, 5, sharing", ChannelMode::Input, true, kDosAccessDenied, false, 20, 0x20, 5,
       kPermissionDenied},
      {"input, 5, lock", ChannelMode::Input, true, kDosAccessDenied, false, 20, 0x21, 5,
       kPermissionDenied},
      {"input, 31", ChannelMode::Input, true, kDosGeneralFailure, false, 20, 0, 5, kFileNotFound},
      {"output, 3", ChannelMode::Output, true, kDosPathNotFound, false, 20, 0, 5, kPathNotFound},
      {"output, 4", ChannelMode::Output, true, kDosOk, false, 0, 0, 5, kTooManyFiles},
      {"output, 5", ChannelMode::Output, true, kDosAccessDenied, false, 20, 0, 5,
       kPathFileAccessError},
      {"output, 5, read-only", ChannelMode::Output, true, kDosOk, true, 20, 0, 5,
       kPathFileAccessError},
      {"output, 5, sharing", ChannelMode::Output, true, kDosAccessDenied, false, 20, 0x20, 5,
       kPermissionDenied},
      {"output, 31", ChannelMode::Output, true, kDosGeneralFailure, false, 20, 0, 5, kTooManyFiles},
      {"create, 4", ChannelMode::Output, false, kDosOk, false, 0, 0, 5, kTooManyFiles},
      {"create, 5", ChannelMode::Output, false, kDosOk, true, 20, 0, 5, kPathFileAccessError},
      {"create, 5, no directory entry", ChannelMode::Output, false, kDosOk, true, 20, 0x52, 5,
       kTooManyFiles},
      {"create, 5, sharing", ChannelMode::Output, false, kDosOk, true, 20, 0x20, 5,
       kPermissionDenied},
      {"create, 5, lock", ChannelMode::Output, false, kDosOk, true, 20, 0x21, 5, kPermissionDenied},
      {"create, 5, before DOS 3", ChannelMode::Output, false, kDosOk, true, 20, 0, 2,
       kTooManyFiles},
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
  EXPECT_EQ(fake.events, (std::vector<std::string>{"open C:\\New.Dxf", "create C:\\New.Dxf",
                                                   "close C:\\New.Dxf", "open C:\\New.Dxf"}));
  EXPECT_EQ(fake.file_name("C:\\NEW.DXF"), "C:\\New.Dxf");
}

TEST_F(ChannelsOnDouble, RefusedReadLeavesTheChannelOpen) {
  const Refusal cases[] = {
      {"a file", false, 0, kPathFileAccessError},
      {"a file, sharing", false, 0x20, kPermissionDenied},
      {"a file, lock", false, 0x21, kPermissionDenied},
      {"a character device", true, 0x20, kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileBehaviour& b = input_refusing(c);
    b.refuse_read = kDosAccessDenied;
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
  const Refusal cases[] = {
      {"a file", false, 0, kPathFileAccessError},
      {"a file, sharing", false, 0x20, kPermissionDenied},
      {"a character device", true, 0, kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileBehaviour& b = input_refusing(c);
    b.refuse_close = kDosAccessDenied;
    open_channel("IN.TXT", 1, -1, ChannelMode::Input);
    EXPECT_EQ(raised_code([] { close_channel({1}); }), c.code);
    EXPECT_EQ(find_channel(1), nullptr);
    EXPECT_EQ(fake.open_handle_count(), 0);
  }
}

// The 512-byte blocks: the system is asked for the next block only when the
// buffer is used up, and never again once the data has ended.
TEST_F(ChannelsOnDouble, ReadsGoThroughTheBuffer) {
  // A disk file is read in large blocks; lines of 102 bytes meet the end
  // of the first one in a field.
  const std::string line = std::string(100, 'a') + "\r\n";
  std::string text;
  for (int i = 0; i < 700; ++i) text += line;
  fake.add_file("C:\\IN.TXT", text +
                                  "\x1A"
                                  "after");
  open_channel("IN.TXT", 1, -1, ChannelMode::Input);
  Channel& ch = *find_channel(1);
  EXPECT_EQ(ch.buffer_size, kInputBlockSize);
  EXPECT_FALSE(at_end(1));
  EXPECT_EQ(ch.count, kInputBlockSize);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(next_field(1), std::string(100, 'a')) << i;
  EXPECT_TRUE(at_end(1));
  fake.behaviour("C:\\IN.TXT").refuse_read = kDosAccessDenied;  // no more reads are made
  EXPECT_TRUE(at_end(1));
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

}  // namespace
}  // namespace vexa::test
