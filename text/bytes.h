// The bytes that the field rules, printing and the keys give a meaning,
// and the letters that names compare without regard to case.
#pragma once

#include <cstdint>

namespace vexa {

// Letters a to z in upper case; every other byte as it is. Names and number
// text compare letters so; bytes from 80h up are never changed.
inline char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The bytes the field rules name: the line end, the quote, and 1Ah, which
// ends the data of a file.
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
constexpr uint8_t kQuote = 0x22;
constexpr uint8_t kCtrlZ = 0x1A;

// Control bytes that printing and the keys give a meaning. Bytes below the
// blank are control bytes: printing them moves no column on.
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kVerticalTab = 0x0B;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kDel = 0x7F;

// The bytes a text item's value skips over at its start.
inline bool is_blank(uint8_t b) { return b == ' ' || b == '\t' || b == kLF; }

// The line end that files and the console are given.
constexpr uint8_t kCrLf[2] = {kCR, kLF};

}  // namespace vexa
