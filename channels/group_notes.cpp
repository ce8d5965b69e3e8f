// The pass over a drawing's fields follows the groups it passes itself
// where their lines are plain: taking a stop field there costs the pass
// nothing like a return to its caller, which reads the field and the ones
// after it one by one.
#include <cstring>

#include "channels/block_copy_internal.h"
#include "channels/block_copy_state_internal.h"

namespace vexa {

size_t take_group_field(GroupNotes& g, const StopFields& stops, int stop, const uint8_t* block,
                        size_t end, BlockLines& lines) {
  if (stop == g.closes) {
    g.taken = true;
    g.open = false;
    g.name_size = 0;
    return end;
  }
  if (stop != g.opens) return 0;
  BlockLines after = lines;
  size_t key_start, key_end, name_start, name_end;
  if (!take_line(after, key_start, key_end) || !take_line(after, name_start, name_end)) return 0;
  const std::string_view key(reinterpret_cast<const char*>(block + key_start), key_end - key_start);
  const size_t size = name_end - name_start;
  if (key != g.key || size > GroupNotes::kMaxName) return 0;
  if ((stops.lengths >> size & 1) && stop_index(stops, block + name_start, size) >= 0) return 0;
  std::memcpy(g.name, block + name_start, size);
  g.name_size = static_cast<uint8_t>(size);
  g.open = true;
  g.taken = true;
  lines = after;
  return name_end;
}

}  // namespace vexa
