// The terminal on Linux, behind the console services of the platform.
//
// The display is standard output when that is a terminal, else the
// controlling terminal; the keyboard is standard input when that is a
// terminal, else the controlling terminal. From take_terminal to
// terminal_restore_system_state the run owns the keyboard's terminal: typed
// keys are not echoed, and while keys are read (read_key until
// end_key_input, or a terminal handle in raw mode until it is closed) they
// come as typed: no line editing, Enter as CR, the interrupt and quit keys
// as bytes. The suspend key still stops the program; the terminal is given
// back as found while it is stopped and set up again when it goes on. A run
// in the background leaves the settings alone until it wants keys, and
// does not ask where the cursor is. A signal whose default action ends the
// process, a fault of the program's own among them, gives it back first
// and then ends the process by that action; the signals the run ignores
// (and the ones its parent ignored) stay ignored.
#pragma once

#include <cstdint>
#include <string>

namespace vexa {

// Writes every byte unless the descriptor refuses; the console and the
// display report no errors.
void write_ignoring_errors(int fd, const uint8_t* bytes, uint32_t size);

void take_terminal();

bool terminal_has_display();
void terminal_display_write(const uint8_t* bytes, uint32_t size);
int terminal_cursor_column();

int terminal_read_key(int timeout_ms);
void terminal_end_key_input();
void terminal_discard_typeahead();

// Raw mode of a terminal opened as a file: keys as typed until
// terminal_release_raw_mode at its close (which does nothing for a handle
// that holds no raw mode). A terminal that is not the keyboard's keeps its
// settings.
void terminal_hold_raw_mode(int fd);
void terminal_release_raw_mode(int fd);

bool terminal_break_checking();
void terminal_set_break_checking(bool on);

// From now on every ending signal, the interrupt among them (break
// checking on), takes `step` after the terminal is given back and before
// the process ends: the run's own tidying (async-signal-safe; nullptr:
// none).
void terminal_end_on_signals(void (*step)());

// Puts the terminal and the interrupt key's disposition back as found.
void terminal_restore_system_state();

// The terminal's part of reset_platform: the restore, every disposition the
// run's handlers replaced put back, the controlling terminal closed.
void terminal_reset();

// Takes the terminal's answer to the cursor query, ESC [ row ; column R,
// out of `bytes`, leaving the bytes around it in order; false, with
// `bytes` unchanged, when they hold no whole answer. Exposed for tests.
bool take_cursor_answer(std::string& bytes, int& column);

}  // namespace vexa
