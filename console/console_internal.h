// The console's internals: its state, and the steps the question and its
// line editing share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa {

// No byte: nothing read ahead is waiting.
constexpr int kNoKey = -100;

// The most bytes of a statement the console keeps for its one write; a
// longer statement goes out in writes of this size.
constexpr uint32_t kConsoleWaitingSize = 4096;

// Where the bytes waiting on the console go: the redirected standard output
// or the display.
enum class ConsoleSink : uint8_t { Output, Display };

// The state of the console: where its output stands, how the question
// reads its answer, and the bytes of the keyboard or standard input read
// ahead of the key or answer they belong to.
struct ConsoleState {
  bool redirected = false;  // standard output is not the display
  int column = 0;           // the redirected stream's own count
  // The display: the terminal, with the system's own 80-column rule. At
  // column 80 the cursor waits at the end of the line; the next shown byte
  // goes to the start of the next line first.
  int display_column = 0;
  // The answer comes from a redirected standard input, and an LF alone
  // ends it there (start_console_input).
  bool input_redirected = false;
  bool lone_lf_ends_line = false;
  // A byte read while looking for the end of a key's sequence that turned
  // out not to belong to it: it is the next key.
  int pushed_back_key = kNoKey;
  // Where an LF alone ends a line, the second byte of the last redirected
  // answer's line end (CR LF or LF CR): passed over at the start of the next.
  int answer_line_end_pair = kNoKey;
  // The bytes of the statement being printed, not yet handed to the system,
  // all for one sink.
  uint8_t waiting[kConsoleWaitingSize];
  uint32_t waiting_size = 0;
  ConsoleSink waiting_sink = ConsoleSink::Output;
};
extern ConsoleState console_state;
// A console as it is before start_console, with nothing read ahead.
void reset_console();

// Hands the system what the files hold back (set_held_output_writer).
void write_held_output();

// The supervision's handlers (set_console_handlers). The break's ends the
// run; without one the process aborts. Without the other there is no note.
[[noreturn]] void hand_over_break();
void hand_over_lf_answer(const std::string& line);

}  // namespace vexa
