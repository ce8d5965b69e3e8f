// What one open leaves for the next. A new output is opened three times in
// a row: the open that finds no file, the create, and, after the created
// file is closed with nothing written, the open that writes it. The second
// and third need not ask the host again what the first and second have
// just learned:
// - the create of the path whose open has just found no file takes that
//   answer, without looking for the name in its folder again;
// - the close of a file just created, with nothing written to it, keeps it
//   open, and the next open of it for writing by the same path is given it
//   back: the same empty file, at its start, as a new open would give.
// Anything else that opens in between first closes the kept file.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vexa {

// The open of `dos_path` found no file.
void remember_absent(const std::string& dos_path);
// Whether the open just before this one found no file by `dos_path`; it is
// forgotten either way.
bool known_absent(const std::string& dos_path);

// At the close of a handle: true when it is a file just created and still
// empty, now kept open.
bool park_created(Handle handle);
// The kept file when the open of `dos_path` with `access` may have it, or
// -1; a kept file that does not fit is closed.
Handle take_parked(const std::string& dos_path, Access access);
void close_parked();

}  // namespace vexa
