#include "supervision/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vexa {
namespace {

constexpr std::string_view kUnprintable = "Unprintable error";

TEST(MessageText, GivesTheTextOfEachKind) {
  struct Case {
    uint16_t key;
    std::string_view text;
  };
  const Case cases[] = {
      {53, "File not found"},                       // as raise_error keys it
      {message_key(kClassErrors, 53), "File not found"},
      {2, "Syntax error"},
      {57, "Device I/O error"},
      {69, "Communication-buffer overflow"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {255, kUnprintable},
      {kRedoFromStart, "Redo from start"},
      {kHitAnyKey, "Hit any key to return to system"},
      {kInFragment, " in "},
      {kModuleFragment, "module "},
      {kAtAddressFragment, " at address "},
      {kBreakKey, "*Break*"},
      {kRequiresDos, "Requires DOS 2.10 or later"},
      {kSystemFailurePrefix, "\r\nrun-time error "},
      {kFloatingPointNotLoaded, "R6002\r\n- floating point not loaded\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_text(c.key), c.text) << "key " << c.key;
}

// Exactly these run-time error codes have a text of their own; every other
// code is shown as "Unprintable error".
TEST(MessageText, CodesWithoutATextAreUnprintable) {
  std::set<int> with_text = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24, 25, 27,
                             39, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67,
                             68, 69, 70, 71, 72, 73, 74, 75, 76};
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

TEST(ModuleName, IsAFieldOfEightCharacters) {
  EXPECT_EQ(kModuleName, "VEXA13  ");
  EXPECT_EQ(kModuleName.size(), 8u);
}

}  // namespace
}  // namespace vexa
