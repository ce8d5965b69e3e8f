// The terminal on Linux, behind the console services of the platform: the
// display, the keyboard and its key mode, break checking, and the signal
// handlers that give the terminal back as it was found.
#pragma once

#include <cstdint>

namespace vexa {

// Writes every byte unless the descriptor refuses; the console and the
// display report no errors.
void write_ignoring_errors(int fd, const uint8_t* bytes, uint32_t size);

bool terminal_has_display();
void terminal_display_write(const uint8_t* bytes, uint32_t size);
int terminal_cursor_column();

int terminal_read_key(int timeout_ms);
void terminal_end_key_input();
void terminal_discard_typeahead();

bool terminal_break_checking();
void terminal_set_break_checking(bool on);

// Puts the terminal and the interrupt key's disposition back as found.
void terminal_restore_system_state();

}  // namespace vexa
