#include "console/console_input.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/console_internal.h"
#include "errors/failure.h"
#include "errors/messages.h"
#include "platform/platform.h"
#include "text/bytes.h"
#include "text/parse_number.h"
#include "text/text.h"

namespace vexa {
namespace {

void write_console(std::string_view text) {
  console_write_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void show_question(const Text& prompt, uint8_t flags) {
  write_console(prompt);
  if ((flags & kNoQuestionMark) == 0) write_console("? ");
}

// The byte shown just before the typed line, for the line editing.
uint8_t last_byte_shown(const Text& prompt, uint8_t flags) {
  if ((flags & kNoQuestionMark) == 0 || prompt.empty()) return ' ';
  return static_cast<uint8_t>(prompt.back());
}

// Standard input that is not a terminal: its bytes stand for the keys of
// the same codes. CR ends the line, LF is passed over (or, with --lf, ends
// the line too), every other byte is a byte of the line (1Ah too); past
// 255 bytes each one beeps and is dropped. The line is shown as if typed,
// and its end before a CR is an error of the run, not a line to redo.
void read_redirected_line(Text& line) {
  line.clear();
  size_t beeps = 0;
  size_t before_lf = Text::npos;  // the line's length at its first LF
  bool lone_lf_ends_line = console_state.lone_lf_ends_line;
  for (int pair = lone_lf_ends_line ? std::exchange(console_state.answer_line_end_pair, kNoKey)
                                    : kNoKey;
       ; pair = kNoKey) {
    int b = platform().read_stdin_byte();
    if (b == kKeyEnd) {
      write_console(line);
      if (before_lf != Text::npos) hand_over_lf_answer(line.substr(0, before_lf));
      raise_error(kInputPastEnd);
    }
    if (b == pair) continue;
    if (b == kCR || (b == kLF && lone_lf_ends_line)) {
      if (lone_lf_ends_line) console_state.answer_line_end_pair = b == kCR ? kLF : kCR;
      break;
    }
    if (b == kLF) {
      before_lf = std::min(before_lf, line.size());
      continue;
    }
    if (line.size() < kMaxTypedLine) {
      line += static_cast<char>(b);
    } else {
      ++beeps;
    }
  }
  write_console(line);
  if (beeps > 0) write_held_output();
  for (size_t i = 0; i < beeps; ++i) platform().console_write(&kBell, 1);
}

void read_typed_line(const Text& prompt, uint8_t flags, Text& line) {
  if (console_state.input_redirected) {
    read_redirected_line(line);
  } else {
    edit_typed_line(line, last_byte_shown(prompt, flags));
  }
}

// The line end after the typed line. When standard output is not the
// terminal the typed line was shown on the display only, so the display
// moves past it as well.
void end_typed_line() {
  console_line_end();
  if (!console_state.input_redirected && console_state.redirected) display_line_end();
}

size_t skip_blanks(const uint8_t* bytes, size_t size, size_t at) {
  while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == kLF)) ++at;
  return at;
}

}  // namespace

void start_console_input(bool input_redirected, bool lone_lf_ends_line) {
  console_state.input_redirected = input_redirected;
  console_state.lone_lf_ends_line = lone_lf_ends_line;
}

// A comma must follow every value but the last, and nothing but blanks may
// follow the last.
bool split_typed_line(const Text& line, const std::vector<InputItemType>& items,
                      std::vector<InputValue>& values) {
  values.assign(items.size(), InputValue{});
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line.data());
  size_t size = line.size();
  size_t at = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k] == InputItemType::TextItem) {
      at += extract_text(bytes + at, size - at, values[k].text);
    } else {
      at += parse_number(bytes + at, size - at, values[k].number);
    }
    at = skip_blanks(bytes, size, at);
    bool last = k + 1 == items.size();
    if (last) return at == size;
    if (at == size || bytes[at] != ',') return false;
    ++at;
  }
  return true;
}

namespace {

// Only text and 16-bit integer items have a value to deliver.
void require_known_items(const std::vector<InputItemType>& items) {
  for (InputItemType type : items) {
    if (type != InputItemType::TextItem && type != InputItemType::Int16Item)
      raise_error(kIllegalFunctionCall);
  }
}

void redo_from_start() {
  console_line_end();
  write_console(message_text(kRedoFromStart));
  console_line_end();
}

}  // namespace

void console_input(const Text& prompt, uint8_t flags, const std::vector<InputItemType>& items,
                   std::vector<InputValue>& values, CallSite site) {
  note_call_site(site);
  require_known_items(items);
  Text line;
  std::vector<InputValue> parsed;
  for (;;) {
    show_question(prompt, flags);
    read_typed_line(prompt, flags, line);
    if ((flags & kNoLineEnd) == 0) end_typed_line();
    bool fits = false;
    try {
      fits = split_typed_line(line, items, parsed);
    } catch (const RunTimeError& error) {
      // The one place where a raised error does not end the run: its
      // message is shown and the question asked again.
      console_line_end();
      write_console(message_text(error.code));
    }
    if (fits) {
      values = std::move(parsed);
      write_waiting_output();  // the statement ends: what it showed goes out
      return;
    }
    redo_from_start();
  }
}

void console_input_given(const Text& prompt, uint8_t flags, const Text& line,
                         const std::vector<InputItemType>& items, std::vector<InputValue>& values,
                         CallSite site) {
  note_call_site(site);
  require_known_items(items);
  show_question(prompt, flags);
  write_console(line);
  if ((flags & kNoLineEnd) == 0) console_line_end();
  write_waiting_output();
  // The caller has made sure that the line fits: a line that does not is
  // the program's fault, not the user's.
  if (!split_typed_line(line, items, values)) raise_error(kIllegalFunctionCall);
}

}  // namespace vexa
