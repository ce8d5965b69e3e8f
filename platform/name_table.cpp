#include "platform/name_table.h"

#include <new>

namespace vexa {
namespace {

constexpr uint64_t kMarked = 1;
constexpr uint32_t kFirstCapacity = 1024;

// FNV-1a over the name, in upper case or as it is, then mixed so that every
// bit of the result depends on every byte.
uint64_t digest(const char* name, bool upper) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = name; *p != '\0'; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    h = (h ^ c) * 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

uint32_t upper_of(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

uint32_t home(const NameTable& table, uint32_t upper) { return upper & (table.capacity - 1); }

uint32_t next(const NameTable& table, uint32_t slot) { return (slot + 1) & (table.capacity - 1); }

// The slot holding `key` (marked or not), or capacity when none does.
uint32_t find(const NameTable& table, uint64_t key) {
  if (table.capacity == 0) return 0;
  for (uint32_t s = home(table, upper_of(key));; s = next(table, s)) {
    uint64_t held = table.slots[s];
    if (held == 0) return table.capacity;
    if ((held | kMarked) == (key | kMarked)) return s;
  }
}

void place(NameTable& table, uint64_t key) {
  uint32_t s = home(table, upper_of(key));
  while (table.slots[s] != 0) s = next(table, s);
  table.slots[s] = key;
  ++table.count;
}

bool grow(NameTable& table) {
  uint32_t capacity = table.capacity == 0 ? kFirstCapacity : table.capacity * 2;
  if (capacity > kMostNameSlots) return false;
  NameTable bigger;
  bigger.slots.reset(new (std::nothrow) uint64_t[capacity]());
  if (!bigger.slots) return false;
  bigger.capacity = capacity;
  for (uint32_t s = 0; s < table.capacity; ++s) {
    if (table.slots[s] != 0) place(bigger, table.slots[s]);
  }
  table = std::move(bigger);
  return true;
}

// Whether `slot` lies cyclically in (from, to].
bool between(uint32_t from, uint32_t slot, uint32_t to) {
  return from <= to ? from < slot && slot <= to : from < slot || slot <= to;
}

}  // namespace

uint64_t name_key(const char* name) {
  uint64_t upper = upper_case_digest(name);
  uint64_t exact = static_cast<uint32_t>(digest(name, false)) & ~kMarked;
  return upper << 32 | exact;
}

uint32_t upper_case_digest(const char* name) {
  uint32_t upper = static_cast<uint32_t>(digest(name, true) >> 32);
  return upper == 0 ? 1 : upper;  // a key is never 0, the mark of a free slot
}

bool add_name(NameTable& table, uint64_t key) {
  uint32_t s = find(table, key);
  if (s < table.capacity) {
    table.slots[s] |= kMarked;
    return true;
  }
  // At most three quarters full, so that a search ends soon.
  if ((table.count + 1) * uint64_t{4} > table.capacity * uint64_t{3} && !grow(table)) return false;
  place(table, key);
  return true;
}

// Linear probing without tombstones: the names after the freed slot that
// would no longer be reached from their home slot move back into it.
void remove_name(NameTable& table, uint64_t key) {
  uint32_t freed = find(table, key);
  if (freed >= table.capacity || (table.slots[freed] & kMarked) != 0) return;
  for (uint32_t s = next(table, freed); table.slots[s] != 0; s = next(table, s)) {
    if (between(freed, home(table, upper_of(table.slots[s])), s)) continue;
    table.slots[freed] = table.slots[s];
    freed = s;
  }
  table.slots[freed] = 0;
  --table.count;
}

bool may_hold(const NameTable& table, uint32_t upper_digest) {
  if (table.capacity == 0) return false;
  for (uint32_t s = home(table, upper_digest); table.slots[s] != 0; s = next(table, s)) {
    if (upper_of(table.slots[s]) == upper_digest) return true;
  }
  return false;
}

}  // namespace vexa
