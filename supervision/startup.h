// The checks before the program's body starts: the system's version, the
// floating-point support, the critical-error handler, the console, whether
// standard input and output are redirected, and break checking off. A
// failed check ends the process; otherwise start_up returns.
#pragma once

namespace vexa {

void start_up();

}  // namespace vexa
