// The names of one host folder, for the folder index: a set of 64-bit keys
// in one open-addressed table (linear probing, 8 bytes a slot, at most three
// quarters full), so that an index of 100,000 names takes 1 or 2 MiB and one
// of 10 million 128 MiB.
//
// A key holds two digests of a name: in its high half a digest of the name
// in upper case (ASCII letters), which the questions are asked by and which
// picks the name's place in the table (its highest bits: a name's place in
// a table twice as large is twice as far, which lets the table grow in
// order); in its low half, but for the lowest bit, a digest of the name as
// it is, which tells the entries "a.dxf" and "A.DXF" of one folder apart, so
// that the one that goes takes its own key out, and which tells which case
// spellings of a name may be entries. A name added that is there already
// (the folder was being read when it came, or a rename put it over one of
// the same name) cannot be told from another name of the same key; its key
// is marked (the lowest bit) and kept for the rest of the run: the table may
// say "maybe" too often, never "no" wrongly.
#pragma once

#include <cstdint>

namespace vexa {

// The slots are a mapping of their own, so that a table that grows gives
// back the pages of the old one as it moves their keys: while it grows it
// holds little more than the new table.
struct NameTable {
  uint64_t* slots = nullptr;  // 0: a free slot
  uint32_t capacity = 0;      // 1 << bits, or 0
  uint32_t count = 0;
  int bits = 0;

  NameTable() = default;
  NameTable(NameTable&& other) noexcept;
  NameTable& operator=(NameTable&& other) noexcept;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  ~NameTable();
};

uint64_t name_key(const char* name);
// The digest of the name in upper case: the high half of its key.
uint32_t upper_case_digest(const char* name);
// The digest of the name as it is: the low half of its key, unmarked.
uint32_t exact_digest(const char* name);

// False when no memory is left for the table to grow.
bool add_name(NameTable& table, uint64_t key);
// Takes the key out unless it was marked; a key not there is no error.
void remove_name(NameTable& table, uint64_t key);
// Whether a name with this upper-case digest may be in the table.
bool may_hold(const NameTable& table, uint32_t upper_digest);
// The exact digests of the keys with this upper-case digest, the first
// `most` of them into `exact`; returns how many keys there are.
int exact_digests(const NameTable& table, uint32_t upper_digest, uint32_t* exact, int most);

}  // namespace vexa
