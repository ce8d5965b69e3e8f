#include "platform/name_table.h"

#include <sys/mman.h>

#include <utility>

namespace vexa {
namespace {

constexpr uint64_t kMarked = 1;
constexpr int kFirstBits = 10;
constexpr int kMostBits = 31;
// The old table's slots are given back this many at a time while it grows
// (64 KiB, a whole number of pages).
constexpr uint32_t kReleasedSlots = 8192;

constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Mixes an FNV-1a state so that every bit of the result depends on every
// byte.
uint64_t mixed(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

uint8_t upper_byte(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// FNV-1a over the name, in upper case or as it is.
uint64_t digest(const char* name, bool upper) {
  uint64_t h = kFnvBasis;
  for (const char* p = name; *p != '\0'; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    h = (h ^ (upper ? upper_byte(c) : c)) * kFnvPrime;
  }
  return mixed(h);
}

uint32_t upper_half(uint64_t upper_digest) {
  uint32_t upper = static_cast<uint32_t>(upper_digest >> 32);
  return upper == 0 ? 1 : upper;  // a key is never 0, the mark of a free slot
}

uint32_t exact_half(uint64_t exact_digest) {
  return static_cast<uint32_t>(exact_digest) & ~static_cast<uint32_t>(kMarked);
}

uint32_t upper_of(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

uint32_t home(const NameTable& table, uint32_t upper) { return upper >> (32 - table.bits); }

uint32_t next(const NameTable& table, uint32_t slot) { return (slot + 1) & (table.capacity - 1); }

uint64_t* map_slots(uint32_t capacity) {
  void* p = mmap(nullptr, size_t{capacity} * sizeof(uint64_t), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint64_t*>(p);
}

void unmap_slots(uint64_t* slots, uint32_t count) {
  if (count != 0) munmap(slots, size_t{count} * sizeof(uint64_t));
}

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

// The keys move in the order of the old slots, and so land in the new table
// in about that order: the pages of the old one are given back behind them.
bool grow(NameTable& table) {
  int bits = table.capacity == 0 ? kFirstBits : table.bits + 1;
  if (bits > kMostBits) return false;
  NameTable bigger;
  bigger.bits = bits;
  bigger.capacity = uint32_t{1} << bits;
  bigger.slots = map_slots(bigger.capacity);
  if (bigger.slots == nullptr) return false;
  uint32_t released = 0;
  for (uint32_t s = 0; s < table.capacity; ++s) {
    if (table.slots[s] != 0) place(bigger, table.slots[s]);
    if (s + 1 - released == kReleasedSlots) {
      unmap_slots(table.slots + released, kReleasedSlots);
      released = s + 1;
    }
  }
  unmap_slots(table.slots + released, table.capacity - released);
  table.slots = nullptr;
  table.capacity = 0;
  table = std::move(bigger);
  return true;
}

// Whether `slot` lies cyclically in (from, to].
bool between(uint32_t from, uint32_t slot, uint32_t to) {
  return from <= to ? from < slot && slot <= to : from < slot || slot <= to;
}

}  // namespace

NameTable::NameTable(NameTable&& other) noexcept
    : slots(std::exchange(other.slots, nullptr)),
      capacity(std::exchange(other.capacity, 0)),
      count(std::exchange(other.count, 0)),
      bits(std::exchange(other.bits, 0)) {}

NameTable& NameTable::operator=(NameTable&& other) noexcept {
  if (this != &other) {
    unmap_slots(slots, capacity);
    slots = std::exchange(other.slots, nullptr);
    capacity = std::exchange(other.capacity, 0);
    count = std::exchange(other.count, 0);
    bits = std::exchange(other.bits, 0);
  }
  return *this;
}

NameTable::~NameTable() { unmap_slots(slots, capacity); }

// Both digests in one pass: a folder's names are all digested when it is
// read.
uint64_t name_key(const char* name) {
  uint64_t upper = kFnvBasis;
  uint64_t exact = kFnvBasis;
  for (const char* p = name; *p != '\0'; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    upper = (upper ^ upper_byte(c)) * kFnvPrime;
    exact = (exact ^ c) * kFnvPrime;
  }
  return uint64_t{upper_half(mixed(upper))} << 32 | exact_half(mixed(exact));
}

uint32_t upper_case_digest(const char* name) { return upper_half(digest(name, true)); }

uint32_t exact_digest(const char* name) { return exact_half(digest(name, false)); }

bool add_name(NameTable& table, uint64_t key) {
  uint32_t s = find(table, key);
  if (s < table.capacity) {
    table.slots[s] |= kMarked;
    return true;
  }
  // At most three quarters full, so that a search ends soon.
  if ((table.count + uint64_t{1}) * 4 > table.capacity * uint64_t{3} && !grow(table)) return false;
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

int exact_digests(const NameTable& table, uint32_t upper_digest, uint32_t* exact, int most) {
  if (table.capacity == 0) return 0;
  int n = 0;
  for (uint32_t s = home(table, upper_digest); table.slots[s] != 0; s = next(table, s)) {
    if (upper_of(table.slots[s]) != upper_digest) continue;
    if (n < most) exact[n] = exact_half(table.slots[s]);
    ++n;
  }
  return n;
}

}  // namespace vexa
