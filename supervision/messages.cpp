// Stand-in, being written.
#include "supervision/messages.h"

namespace vexa {

std::string_view message_text(uint16_t) { return "Unprintable error"; }

}  // namespace vexa
