// The channel tests' own calls: a field read, a line printed, an open
// whose refusal must leave the channels as they were, every channel closed
// whatever its closes raise.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "channels/print.h"
#include "support/raised.h"

namespace vexa::test {

inline Text next_field(int16_t number = 1) {
  Text field;
  read_field(number, field);
  return field;
}

// A line printed as the statement prints it (select_print_channel, then
// print_text), not through the program's print_line.
inline void print_statement(int16_t number, const Text& line) {
  select_print_channel(number);
  print_text(line, PrintSep::EndLine);
}

// The code an open raises, or 0; a refused open must leave the channels
// as they were.
inline int open_code(const Text& name, int16_t number, ChannelMode mode,
                     int16_t record_length = -1) {
  Channel* before = find_channel(number);
  int code = raised_code([&] { open_channel(name, number, record_length, mode); });
  if (code != 0 && find_channel(number) != before) {
    ADD_FAILURE() << "a refused open of " << name << " changed the channel on " << number;
  }
  return code;
}

// Ends every open channel, going on past a close that fails: a test that
// makes writes and closes fail leaves no channel open behind it.
inline void close_every_channel() {
  while (first_channel() != nullptr) {
    try {
      close_all_channels();
    } catch (const RunTimeError&) {
    }
  }
}

}  // namespace vexa::test
