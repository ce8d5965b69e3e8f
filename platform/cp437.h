// How the display shows a byte that is not plain ASCII text: as the glyph a
// DOS display would show for it (code page 437), in UTF-8, one column wide.
// A byte from data never reaches the terminal raw, so no byte of a file name
// or a field can drive it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

// True for the bytes that the display shows as they are: 20h to 7Eh.
inline bool shows_as_itself(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// The UTF-8 bytes of the glyph of `byte` (1 to 3 bytes) into out.
size_t cp437_glyph(uint8_t byte, char out[3]);

}  // namespace vexa
