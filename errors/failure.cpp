#include "errors/failure.h"

#include "platform/platform.h"

namespace vexa {

FailureState failure_state;

void reset_failure_state() { failure_state = FailureState{}; }

namespace {

const char* base_name(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

// The code area of a source file: a hash of its base name, so that it does
// not depend on where the tree was built, folded to 16 bits (FNV-1a).
uint16_t area_of(const char* file) {
  uint32_t hash = 2166136261u;
  for (const char* p = base_name(file); *p != '\0'; ++p) {
    hash ^= static_cast<uint8_t>(*p);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

// A failure ends the statement being printed: what it has shown so far is
// out before the failure is dealt with.
void raise_error(uint8_t code) {
  write_waiting_output();
  throw RunTimeError{code};
}

void defer_failure(uint8_t code) {
  FailureState& f = failure_state;
  if (f.deferred_count == kMostDeferred) return;
  f.deferred[(f.deferred_first + f.deferred_count) % kMostDeferred] = code;
  ++f.deferred_count;
}

bool take_deferred_failure(uint8_t& code) {
  FailureState& f = failure_state;
  if (f.deferred_count == 0) return false;
  code = f.deferred[f.deferred_first];
  f.deferred_first = (f.deferred_first + 1) % kMostDeferred;
  --f.deferred_count;
  return true;
}

// Member by member: a copy of the whole record goes through the stack, and
// every field and every line of a drawing notes a site.
void note_call_site(CallSite site) {
  failure_state.site.file = site.file;
  failure_state.site.line = site.line;
}

CallSite last_call_site() { return failure_state.site; }

Location location_of(CallSite site) {
  if (site.file == nullptr || site.file[0] == '\0') return Location{0, 0};
  return Location{area_of(site.file), static_cast<uint16_t>(site.line)};
}

}  // namespace vexa
