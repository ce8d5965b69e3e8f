// A test fixture for reading real files: each case writes its bytes to a
// new file in the tests' temporary folder and opens it for Input; every
// channel is closed after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "channels/channels.h"
#include "support/temp_folder.h"

namespace vexa::test {

class InputFileTest : public ::testing::Test {
 protected:
  void TearDown() override { close_all_channels(); }

  // Writes the bytes to a new file and opens it for Input.
  static void open_bytes(const std::string& bytes, int16_t number = 1) {
    std::string folder = fresh_subfolder();
    write_host_file(folder + "/in.txt", bytes);
    open_channel(folder + "\\IN.TXT", number, -1, ChannelMode::Input);
  }

  static Text next_field(int16_t number = 1) {
    Text field;
    read_field(number, field);
    return field;
  }
};

}  // namespace vexa::test
