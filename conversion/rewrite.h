// The rewrite of one DXF file: a minimal file holding one ENTITIES section,
// the input's entity stream from its first LINE or 3DFACE header to the next
// ENDSEC, every LINE and 3DFACE header turned into a 3DFACE header with the
// fields that follow it dropped, closed by a dummy 3DFACE and EOF.
#pragma once

#include <cstdint>

#include "channels/channels.h"

namespace vexa {

// Reads in_name on file number 2, writes out_name on file number 3, and
// returns the count of the converted headers. skip_count fields are
// dropped after a 3DFACE header, skip_count - 2 after a LINE header.
// `faces_so_far`, when given, holds the count as it grows: what a caller
// that catches a failure knows of how far the drawing came.
int64_t rewrite_entities(const Text& in_name, const Text& out_name, const int16_t& skip_count,
                         int64_t* faces_so_far = nullptr);

}  // namespace vexa
