// Break and device failures.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vexa {

// The break key while the question is answered: "*Break*" at the cursor,
// then the end of the run (exit code 130).
[[noreturn]] void break_program();

// The platform's critical-error handler: maps the failure to its run-time
// error and raises it. Never asks the user, never returns.
void device_error(const CriticalError& failure);

// The error code device_error raises for a failure (without the sharing and
// lock violations, which it asks the platform for first).
uint8_t device_error_code(const CriticalError& failure);

// A failure of the program's own set-up: "run-time error " and the
// failure's own text (R6002, no floating point; R6009, no memory for the
// start), then the exit code 255.
[[noreturn]] void system_failure(uint8_t code);

}  // namespace vexa
