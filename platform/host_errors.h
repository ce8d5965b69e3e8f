// What a refusal of the host is in DOS terms: a DOS error number, or a
// critical device failure handed to the installed critical-error handler.
#pragma once

#include <cstdint>

#include "platform/platform_state.h"

namespace vexa {

void report_critical(bool disk, uint8_t number);

// The conditions the device-failure table names, recognised from errno.
// Returns true when the failure was handed to the critical-error handler.
bool critical_condition(int error_number, bool disk, bool writing);

// Maps a host errno of an open or a read to a DOS error number.
uint16_t dos_error_of_errno(int error_number);

// The last refusal of the host that the platform turned into a DOS error
// or a critical failure, for the words that explain a run's failure: its
// errno, and whether a write (or an open for writing) met it; 0 when
// there is none since forget_host_failure. The mappings above note it, and
// so do the refusals that the platform tells without them. It is kept in
// platform_state.host_failure.
void note_host_failure(int error_number, bool writing = false);
HostFailure last_host_failure();
void forget_host_failure();

}  // namespace vexa
