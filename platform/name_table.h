// The names of one host folder, for the folder index: a set of 64-bit keys
// in one open-addressed table (linear probing, 8 bytes a name), so that an
// index of 100,000 names takes 1 or 2 MiB.
//
// A key holds two digests of a name: in its high half a digest of the name
// in upper case (ASCII letters), which the questions are asked by and which
// picks the name's place in the table; in its low half, but for the lowest
// bit, a digest of the name as it is, which tells the entries "a.dxf" and
// "A.DXF" of one folder apart, so that the one that goes takes its own key
// out. A name added that is there already (the folder was being read when it
// came, or a rename put it over one of the same name) cannot be told from
// another name of the same key; its key is marked (the lowest bit) and kept
// for the rest of the run: the table may say "maybe" too often, never "no"
// wrongly.
#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

struct NameTable {
  std::unique_ptr<uint64_t[]> slots;  // 0: a free slot
  uint32_t capacity = 0;              // a power of two, or 0
  uint32_t count = 0;
};

// The most slots one table may take: beyond it a folder is not indexed.
inline constexpr uint32_t kMostNameSlots = uint32_t{1} << 18;

uint64_t name_key(const char* name);
// The digest of the name in upper case: the high half of its key.
uint32_t upper_case_digest(const char* name);

// False when the table would outgrow kMostNameSlots or no memory is left.
bool add_name(NameTable& table, uint64_t key);
// Takes the key out unless it was marked; a key not there is no error.
void remove_name(NameTable& table, uint64_t key);
// Whether a name with this upper-case digest may be in the table.
bool may_hold(const NameTable& table, uint32_t upper_digest);

}  // namespace vexa
