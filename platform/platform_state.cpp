#include "platform/platform_state.h"

namespace vexa {

// Not constinit: the terminal's typeahead is a std::string, whose constructor
// not every standard library makes a constant expression.
PlatformState platform_state;

}  // namespace vexa
