#include "errors/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "errors/failure.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

constexpr std::string_view kUnprintable = "Unprintable error";

// The screen of a run that ends with the error: its report alone, the
// output being redirected, so that no prompt follows.
std::string screen_of_a_run_raising(uint8_t code) {
  FakePlatform fake;
  ScopedPlatform installed(fake);
  reset_run_state();
  run_state.output_redirected = true;
  try {
    run_program([code] {
      note_call_site(CallSite{"batch.cpp", 0x31});
      raise_error(code);
    });
  } catch (const ProcessExit&) {
  }
  return fake.console;
}

// What the user reads when a run fails: the error's own text, in the
// module field of eight characters.
TEST(MessageText, AFailedRunReportsTheTextOfItsError) {
  struct Case {
    uint8_t code;
    std::string text;
  };
  const Case cases[] = {
      {2, "Syntax error"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {69, "Communication-buffer overflow"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {1, "Unprintable error"},
      {255, "Unprintable error"},
  };
  const std::string at = " at address " + location_text(CallSite{"batch.cpp", 0x31}) + "\r\n";
  for (const Case& c : cases) {
    EXPECT_EQ(screen_of_a_run_raising(c.code), "\r\n" + c.text + " in module VEXA13  " + at)
        << int{c.code};
  }
}

// Exactly these run-time error codes have a text of their own; every other
// code is shown as "Unprintable error".
TEST(MessageText, CodesWithoutATextAreUnprintable) {
  std::set<int> with_text = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                             25, 27, 39, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61,
                             62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};
  for (int code = 0; code <= 254; ++code) {
    std::string_view text = message_text(static_cast<uint16_t>(code));
    EXPECT_FALSE(text.empty()) << code;
    if (with_text.count(code) != 0) {
      EXPECT_NE(text, kUnprintable) << code;
    } else {
      EXPECT_EQ(text, kUnprintable) << code;
    }
  }
}

TEST(MessageText, KeysOutsideTheTableAreUnprintable) {
  for (uint16_t key : {message_key(kClassFragments, 1), message_key(kClassFragments, 255),
                       message_key(kClassStartup, 1), message_key(kClassSystem, 3),
                       message_key(0x11, 53), uint16_t{0xFFFF}}) {
    EXPECT_EQ(message_text(key), kUnprintable) << key;
  }
}

}  // namespace
}  // namespace vexa::test
