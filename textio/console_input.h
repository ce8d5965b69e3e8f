// Console input: the system's one question to the user.
//
// console_input shows the prompt and "? ", reads one typed line of at most
// 255 bytes, and splits it into one value per item by the field rules of
// extract_text and parse_number. A line that does not fit the items, or
// whose conversion raises an error, is answered with "Redo from start" (the
// error's message first) and the question is asked again; the caller only
// ever receives a line that fits. Ctrl-C while the line is typed ends the run
// through break_program. When standard input is not a terminal the line is
// read from it byte by byte, CR ending it; its end before a CR raises 62.
// On a terminal the line is edited as line_editor.h says.
//
// Values are delivered for TextItem and Int16Item; a list with any other
// item type raises 5 "Illegal function call" before anything is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "textio/channels.h"

namespace vexa {

enum InputFlags : uint8_t {
  kNoQuestionMark = 1,  // no "?" and space after the prompt
  kNoLineEnd = 2,       // no console line end after the typed line
};

enum class InputItemType : uint8_t {
  Int16Item = 2,
  TextItem = 3,
  SingleItem = 4,
  DoubleItem = 8,
  Int32Item = 20,
};

// One delivered value: `text` for a TextItem, `number` for an Int16Item.
struct InputValue {
  Text text;
  int16_t number = 0;
};

constexpr size_t kMaxTypedLine = 255;

void console_input(const Text& prompt, uint8_t flags, const std::vector<InputItemType>& items,
                   std::vector<InputValue>& values, CallSite site = CallSite::here());

}  // namespace vexa
