/*
 * Finds or adds an output by its path digest with linear probing; the table grows before the
 * search, so a probe has a free slot to stop at.
 */
#include "supervision/outputs_met.h"

#include <utility>

namespace vexa {
namespace {

OutputLine& output_slot(std::vector<OutputLine>& table, uint64_t digest) {
  const size_t mask = table.size() - 1;
  size_t i = (digest ^ (digest >> 32)) & mask;
  while (table[i].digest != 0 && table[i].digest != digest) i = (i + 1) & mask;
  return table[i];
}

}  // namespace

uint64_t path_digest(std::string_view path) {
  uint64_t digest = 0xcbf29ce484222325;
  for (char c : path) {
    digest ^= static_cast<uint8_t>(c == '/' ? '\\' : c);
    digest *= 0x100000001b3;
  }
  return digest != 0 ? digest : 1;
}

OutputLine& find_output(OutputsMet& outputs, uint64_t digest, bool& added) {
  // An empty table gives 4 > 0 and gets 64 slots; with 48 taken, 196 > 192 doubles them. Growth
  // moves the entries, so references from earlier calls no longer hold.
  if ((outputs.count + 1) * 4 > outputs.slots.size() * 3) {
    std::vector<OutputLine> old = std::move(outputs.slots);
    outputs.slots.assign(old.empty() ? 64 : 2 * old.size(), OutputLine{});
    for (const OutputLine& o : old) {
      if (o.digest != 0) output_slot(outputs.slots, o.digest) = o;
    }
  }
  OutputLine& slot = output_slot(outputs.slots, digest);
  added = slot.digest == 0;
  if (added) {
    slot.digest = digest;
    ++outputs.count;
  }
  return slot;
}

}  // namespace vexa
