// The message table: every text the supervision and the console question
// show, found by a 16-bit key (class in the high byte, code in the low byte).
#pragma once

#include <cstdint>
#include <string_view>

namespace vexa {

enum MessageClass : uint8_t {
  kClassErrors = 0x10,     // the text of each run-time error code
  kClassFragments = 0x80,  // report fragments and prompts
  kClassStartup = 0x98,    // start-up failures
  kClassSystem = 0x9A,     // system failures
};

constexpr uint16_t message_key(uint8_t message_class, uint8_t code) {
  return static_cast<uint16_t>(message_class << 8 | code);
}

constexpr uint16_t kRedoFromStart = message_key(kClassFragments, 0);
constexpr uint16_t kHitAnyKey = message_key(kClassFragments, 7);
constexpr uint16_t kInFragment = message_key(kClassFragments, 8);
constexpr uint16_t kModuleFragment = message_key(kClassFragments, 11);
constexpr uint16_t kAtAddressFragment = message_key(kClassFragments, 12);
constexpr uint16_t kBreakKey = message_key(kClassFragments, 13);
constexpr uint16_t kRequiresDos = message_key(kClassStartup, 0);
constexpr uint16_t kUnprintableError = message_key(kClassErrors, 255);
// A system failure's report: the prefix (a line end and "run-time error "),
// then the failure's own text.
constexpr uint16_t kSystemFailurePrefix = message_key(kClassSystem, 255);
// The codes given to system_failure, and their texts.
constexpr uint8_t kNoFloatingPoint = 2;
constexpr uint8_t kNoMemory = 9;  // no memory for the start of the program
constexpr uint16_t kFloatingPointNotLoaded = message_key(kClassSystem, kNoFloatingPoint);
constexpr uint16_t kNotEnoughMemory = message_key(kClassSystem, kNoMemory);

// The text of a key. A class byte of 0 is class 0x10; a key without a text
// gives "Unprintable error".
std::string_view message_text(uint16_t key);

// The module name field of the report: exactly 8 characters.
constexpr std::string_view kModuleName = "VEXA13  ";

}  // namespace vexa
