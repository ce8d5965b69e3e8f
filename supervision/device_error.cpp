// Stand-in, being written.
#include "supervision/device_error.h"

#include "supervision/failure.h"
#include "supervision/termination.h"

namespace vexa {

void break_program() { terminate_program(kExitBreak); }
void device_error(const CriticalError&) { raise_error(kDeviceIoError); }
uint8_t device_error_code(const CriticalError&) { return kDeviceIoError; }
void system_failure(uint8_t) { exit_process(kExitSystemFailure); }
void note_channel_in_transition(Channel*) {}

}  // namespace vexa
