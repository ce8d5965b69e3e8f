/*
 * Throws run-time errors by code and remembers the last call site noted, whose line becomes a
 * location's place.
 */
#include "supervision/failure.h"

namespace vexa {
namespace {

CallSite current_site;

}  // namespace

void raise_error(uint8_t code) { throw RunTimeError{code}; }

void note_call_site(CallSite site) { current_site = site; }

CallSite last_call_site() { return current_site; }

Location location_of(CallSite site) { return Location{0, static_cast<uint16_t>(site.line)}; }

}  // namespace vexa
