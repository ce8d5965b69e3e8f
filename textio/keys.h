// The keys of the typed line, as the terminal sends them.
//
// A terminal sends most keys as one byte and the cursor and editing keys
// as escape sequences (ESC [ ... final, or ESC O final). read_line_key
// reads one whole key: a sequence is consumed to its end, so no byte of it
// reaches the line, and the keys the line editing does not know come back
// as Ignored. A lone Esc is told from the start of a sequence by a short
// wait for the byte after it.
#pragma once

#include <cstdint>

namespace vexa {

enum class KeyKind : uint8_t {
  Character,  // `byte` goes into the line
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  Insert,
  Escape,
  Break,      // Ctrl-C
  Ignored,
  InputEnd,   // the terminal has gone
};

struct Key {
  KeyKind kind;
  uint8_t byte;  // for Character
};

// Waits for the next key on the terminal (platform().read_key).
Key read_line_key();

// How long the byte after an ESC may take to count as part of a sequence,
// and how long each further byte of a sequence may take.
constexpr int kEscapeWaitMs = 100;
constexpr int kSequenceWaitMs = 500;

}  // namespace vexa
