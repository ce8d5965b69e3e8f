// Console input: the system's one question to the user.
//
// console_input shows the prompt and "? ", reads one typed line of at most
// 255 bytes, and splits it into one value per item by the field rules of
// extract_text and parse_number. A line that does not fit the items, or
// whose conversion raises an error, is answered with "Redo from start" (the
// error's message first) and the question is asked again; the caller only
// ever receives a line that fits. Ctrl-C while the line is typed ends the
// run through the supervision's break handler. When standard input is not
// a terminal the line is read from it byte by byte, CR ending it; its end
// before a CR raises 62. On a terminal the line is edited in place (below).
//
// Values are delivered for TextItem and Int16Item; a list with any other
// item type raises 5 "Illegal function call" before anything is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "errors/failure.h"
#include "text/text.h"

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

// The answer comes from standard input, byte by byte, when it is
// redirected, and is typed on the terminal otherwise; with lone_lf_ends_line
// (--lf) an LF alone ends a redirected answer too. Set once at start-up.
void start_console_input(bool input_redirected, bool lone_lf_ends_line);

void console_input(const Text& prompt, uint8_t flags, const std::vector<InputItemType>& items,
                   std::vector<InputValue>& values, CallSite site = CallSite::here());

// The splitting of console_input on its own: one value per item from a
// typed line, or false when console_input would answer the line with
// "Redo from start". A conversion that fails raises its error.
bool split_typed_line(const Text& line, const std::vector<InputItemType>& items,
                      std::vector<InputValue>& values);

// The question answered beforehand (the batch file's name on the command
// line): shows the prompt, "? ", the line and the line end as console_input
// shows an answer read from a redirected standard input, reads nothing, and
// delivers the values. The line must fit the items (split_typed_line), and
// be at most 255 bytes long, as a typed line is.
void console_input_given(const Text& prompt, uint8_t flags, const Text& line,
                         const std::vector<InputItemType>& items, std::vector<InputValue>& values,
                         CallSite site = CallSite::here());

// --- The typed line on a terminal ------------------------------------------
//
// Keys are read one at a time, echoed on the display and edited in place.
//
// The line is shown from where the display's cursor stands, wrapping at
// column 80 as all console output does, and the line on the display always
// equals the line in the buffer. Left and Right, Home and End move in it;
// Backspace and Delete take a byte out; Insert switches between inserting
// (the start) and overtyping; Esc clears the line. A key that would make
// the line longer than 255 bytes beeps (07h to standard output) and
// changes nothing. Enter ends the line with the cursor after its last
// byte and the terminal back in the mode it was found in. Ctrl-C puts the
// cursor after the last byte and ends the run through the supervision's
// break handler. A terminal that goes away raises 62 "Input past end of
// file".
//
// `byte_before` is the byte shown just before the line (the last byte of
// the prompt): a line that fills its last row exactly has its end after
// that row's last cell, and the cursor gets there only by showing the
// byte of that cell again.
void edit_typed_line(Text& line, uint8_t byte_before);

// --- Keys, as the terminal sends them ----------------------------------------
//
// A terminal sends most keys as one byte and the cursor and editing keys
// as escape sequences (ESC [ ... final, or ESC O final). read_line_key
// reads one whole key: a sequence is consumed to its end, so no byte of it
// reaches the line, and the keys the line editing does not know come back
// as Ignored. A lone Esc is told from the start of a sequence by a short
// wait for the byte after it.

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
  Break,  // Ctrl-C
  Ignored,
  InputEnd,  // the terminal has gone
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
