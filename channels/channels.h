// Channels and field input: the system's files.
//
// A channel is an open file or named device on a file number 1..255.
// open_channel makes one, close_channel and close_all_channels end it,
// at_end tells whether an input channel has data left, and read_field and
// read_int16_field take the next field by fixed rules: a field ends at a
// line end (CR, with an LF after it used up), leading and trailing spaces
// are not part of it, an LF alone never ends a field, and 1Ah ends the data
// of a file. Under a channel's field rule a field also ends at a comma, and
// quotes protect commas and spaces; or it is the whole line, commas and
// quotes included; and an LF alone may end a line too (set_field_rule).
//
// Every failure raises a RunTimeError (errors/failure.h); nothing here
// returns an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "errors/failure.h"
#include "text/text.h"

namespace vexa {

enum class ChannelMode : uint8_t {
  Input = 1,
  Output = 2,
  Record = 4,
  Append = 8,
  Bytes = 32,
};

// The operations the program calls. The file numbers are 16-bit values; a
// record length of -1 means none is given.
void open_channel(const Text& name, int16_t number, int16_t record_length, ChannelMode mode,
                  CallSite site = CallSite::here());
void close_channel(std::initializer_list<int16_t> numbers, CallSite site = CallSite::here());
void close_all_channels();
bool at_end(int16_t number, CallSite site = CallSite::here());
// The next field as a text, into `field` (its storage is reused).
void read_field(int16_t number, Text& field, CallSite site = CallSite::here());
// The next field as read_field takes it, without copying it out: a view of
// the bytes in the channel buffer, or of a text the channel keeps when the
// field is not a plain run of the buffer. The view lives as long as the
// channel's buffer holds the field: until the next operation on that channel
// (a read, at_end, or its close).
std::string_view read_field_view(int16_t number, CallSite site = CallSite::here());
int16_t read_int16_field(int16_t number, CallSite site = CallSite::here());
// The field rule of an open channel from now on (a new one has kCommaFields);
// raises 52 "Bad file name or number" when no channel is open on `number`.
void set_field_rule(int16_t number, FieldRule rule, CallSite site = CallSite::here());

// Whether the last number read_int16_field took from the open channel on
// `number` ran over an LF not right after a CR (a file with LF line ends,
// read without the rule that lets an LF end a line) into bytes other than
// spaces, tabs and line ends: bytes that would have been a field's value
// had the LF ended the line. False when none is open there.
bool number_ran_over_lone_lf(int16_t number);
// The names, as open_channel was given them, of the open input channels
// that have met such an LF, in the order of their file numbers.
std::vector<Text> inputs_with_lone_lf();

}  // namespace vexa
