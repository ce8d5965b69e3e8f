// What a refusal of the host is in DOS terms: a DOS error number, or a
// critical device failure handed to the installed critical-error handler.
#pragma once

#include <cstdint>

namespace vexa {

void report_critical(bool disk, uint8_t number);

// The conditions the device-failure table names, recognised from errno.
// Returns true when the failure was handed to the critical-error handler.
bool critical_condition(int error_number, bool disk, bool writing);

// Maps a host errno of an open or a read to a DOS error number.
uint16_t dos_error_of_errno(int error_number);

}  // namespace vexa
