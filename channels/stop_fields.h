// The fields that end a copy of fields as lines (line_copy.h), and the ones
// among them the copy may replace itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "errors/failure.h"

namespace vexa {

// The fields that end a copy, each compared whole: a small table the caller
// makes once, when the program is built.
struct StopFields {
  static constexpr size_t kMaxFields = 4;
  static constexpr size_t kWordSize = 8;
  std::string_view fields[kMaxFields] = {};
  size_t count = 0;
  // A bit for each length of a stop field below 64: a quick path compares
  // a field shorter than 64 bytes only when its length has its bit.
  uint64_t lengths = 0;
  // A field of up to 8 bytes as the word that they make, read in the
  // processor's order (its first byte the lowest), the bytes after it 0.
  // Of a field that holds no NUL, the word alone tells its length too: the
  // word of each such stop field, and one that no field without NULs and
  // CRs makes in the other places, so that a field of a plain line is the
  // stop field whose word it makes (and it makes no other).
  uint64_t plain_words[kMaxFields] = {kNoPlainWord, kNoPlainWord, kNoPlainWord, kNoPlainWord};
  static constexpr uint64_t kNoPlainWord = 0x0D0D0D0D0D0D0D0D;  // eight CRs

  static constexpr uint64_t low_bytes(size_t length) {
    return length >= kWordSize ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
  }

  consteval StopFields(std::initializer_list<std::string_view> list) {
    if (list.size() > kMaxFields) throw "more stop fields than the table holds";
    for (std::string_view field : list) {
      if (field.size() < 64) lengths |= uint64_t{1} << field.size();
      uint64_t word = 0;
      for (size_t i = 0; i < field.size() && i < kWordSize; ++i)
        word |= uint64_t{static_cast<uint8_t>(field[i])} << (8 * i);
      if (field.size() <= kWordSize && field.find('\0') == std::string_view::npos)
        plain_words[count] = word;
      fields[count++] = field;
    }
  }
};

// What a pass over fields (read_fields_until) notes of the groups of fields
// it passes: a stop field that opens a group, whose name is the field after
// the next when the next is `key`, and one that closes it. The pass takes
// such a field itself where it, and the key and the name after an opening
// one, are plain lines of one block with another plain line after them, the
// name no stop field and at most kMaxName bytes; it notes what it took here.
// Every other stop field it leaves to its caller, as it would without them.
struct GroupNotes {
  static constexpr size_t kMaxName = 16;
  int opens = -1;   // the index among the stop fields of the one that opens a group
  int closes = -1;  // and of the one that closes it
  std::string_view key;
  // What the pass took last, since `taken` was cleared: a group opened and
  // its name, or (`open` false) one closed.
  bool taken = false;
  bool open = false;
  uint8_t name_size = 0;
  char name[kMaxName] = {};
};

// Stop fields that the copy may take itself rather than return: in place of
// such a field it prints `line`, and the `dropped` fields after it (none
// when below 1) it reads and does not print. The caller does the same with
// a field the copy returns; the copy takes one itself only when that comes
// to the same in every way (see copy_fields_as_lines).
// A replacement may be sampled: while fewer than `sample` of its fields
// have been looked at (*looked_at, which the caller keeps), the copy takes
// a field itself only where it sees every field it drops and no group code
// among them that a note names (is_noted_code); it counts each it takes in
// *looked_at and returns every other one to the caller.
struct Replacement {
  std::string_view field;
  std::string_view line;
  int32_t dropped = 0;
  int64_t* looked_at = nullptr;
  int64_t sample = 0;
};

// The group code a field holds: a field of one to four digits is one; -1
// for any other field.
constexpr int group_code(const char* text, size_t size) {
  if (size == 0 || size > 4) return -1;
  int code = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    code = code * 10 + (text[i] - '0');
  }
  return code;
}

// A group code that the skip count should not drop: a coordinate's (10 to
// 39) or an entity's end (0).
constexpr bool is_noted_code(const char* text, size_t size) {
  const int code = group_code(text, size);
  return code == 0 || (code >= 10 && code <= 39);
}
struct Replacements {
  static constexpr size_t kMaxEntries = 2;
  Replacement entries[kMaxEntries] = {};
  size_t count = 0;
  CallSite line_site;  // where the caller prints `line`
  int64_t* made;       // one more for each field replaced
};

}  // namespace vexa
