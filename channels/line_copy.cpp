// Copying fields as lines: the inner loop of a drawing's conversion.
//
// Most lines of a drawing are a short field alone on its line: a few
// spaces, a group code or a value, CR LF. Such a line's field is the bytes
// between the spaces and the CR, and print_line writes exactly those bytes
// and CR LF: the line as it stands, without its leading spaces. So the copy
// finds it with one 16-byte look and moves it with one 16-byte store, and
// leaves every other line to read_field_view and print_line.
#include "channels/line_copy.h"

#include <cstring>

#include "channels/block_copy_internal.h"
#include "channels/channel_table_internal.h"
#include "channels/copy_job_internal.h"
#include "channels/plain_line_internal.h"
#include "channels/print.h"

namespace vexa {
namespace {

// Most fields are told apart from the stop fields by the test of their
// length alone.
bool is_stop(const StopFields& stops, std::string_view field) {
  if (field.size() < 64 && !(stops.lengths >> field.size() & 1)) return false;
  for (size_t i = 0; i < stops.count; ++i) {
    if (field == stops.fields[i]) return true;
  }
  return false;
}

// Copies the short lines that wait whole in the input buffer, while the
// output buffer has room for them, into the output buffer. Stops before
// any other line, leaving it unread; or after a stop field, which it
// returns in `stop` (a view of the input buffer), true then.
//
// A short line, at the input position p: spaces, then at most 14 bytes
// that a field of the input's rule simply stores, not starting with a byte
// that a plain field does not start with and not ending with a space, then
// CR LF (or, where an LF alone ends a line, LF or LF CR), all in the
// buffer, the line end's first byte among the 16 bytes from p.
// read_field_view takes the bytes between the spaces and the line end as
// the field and the line end with it; print_line puts the field and CR LF
// in the output buffer, no write being due while it has room, and leaves
// the column at 0. Made for each choice of LF, so that the copy of CR LF
// lines pays nothing for the other line ends.
template <bool kLoneLfEndsLine>
bool copy_short_lines(Channel& src, Channel& dst, const StopFields& stops, std::string_view& stop) {
  const uint8_t* in = src.buffer.get();
  uint8_t* out = dst.buffer.get();
  size_t p = src.position;
  size_t q = dst.position;
  const size_t room_end = dst.buffer_size;
  const PlainBytes& plain = src.rule_tables->bytes;
  const Classifier& look = src.rule_tables->look;
  bool stopped = false;
  for (;;) {
    // At worst the stop byte after the valid input ends the look: a NUL.
    Marks m = marks_of(look, in + p);
    if (m.stops == 0) break;
    size_t end = p + static_cast<size_t>(__builtin_ctz(m.stops));
    size_t start = p + static_cast<size_t>(__builtin_ctz(~m.blanks));  // never past end
    size_t taken = 2;  // the input bytes of the line end
    if (in[end] != kCR || in[end + 1] != kLF) {
      if constexpr (!kLoneLfEndsLine) break;
      taken = lone_lf_end_length(src.rule, in, end);
      if (taken == 0) break;
    }
    if (start < end && (plain.odd_first[in[start]] || in[end - 1] == ' ')) break;
    size_t line = end + 2 - start;
    if (line > kLook) break;
    std::string_view field(reinterpret_cast<const char*>(in + start), end - start);
    if (is_stop(stops, field)) {
      p = end + taken;
      stop = field;
      stopped = true;
      break;
    }
    if (q + line > room_end) break;
    move16(out + q, in + start);
    if constexpr (kLoneLfEndsLine) {
      out[q + line - 2] = kCR;
      out[q + line - 1] = kLF;
    }
    q += line;
    p = end + taken;
  }
  src.position = static_cast<uint32_t>(p);
  if (q != dst.position) dst.column = 0;
  dst.position = static_cast<uint32_t>(q);
  return stopped;
}

// --- the copy ---------------------------------------------------------------------

bool copies_directly(const Channel* src, const Channel* dst) {
  return src != nullptr && dst != nullptr && src->fields_in_buffer && src->data_pending &&
         dst->prints_into_buffer;
}

// Whole lines with CR LF ends: the rule of a drawing, and of the block loop.
bool copies_blocks(const Channel& src) {
  return !src.rule.commas_separate && !src.rule.lone_lf_ends_line;
}

// The fields after the first, for one choice of LF.
template <bool kLoneLfEndsLine>
std::string_view copy_following_fields(int16_t in, int16_t out, const CopyJob& job) {
  for (;;) {
    // Looked up afresh: the steps below may end a channel (and raise).
    Channel* src = find_channel(in);
    Channel* dst = find_channel(out);
    std::string_view field;
    if (copies_directly(src, dst)) {
      if (!kLoneLfEndsLine && copies_blocks(*src) && copy_plain_blocks(*src, *dst, job, field))
        return field;
      if (copy_short_lines<kLoneLfEndsLine>(*src, *dst, job.stops, field)) return field;
    }
    field = read_field_view(in, job.site);
    if (is_stop(job.stops, field)) return field;
    print_line(out, field, job.site);
  }
}

// The copy of a file with LF line ends, kept out of the common one's way.
[[gnu::noinline]] std::string_view copy_following_lf_fields(int16_t in, int16_t out,
                                                            const CopyJob& job) {
  return copy_following_fields<true>(in, out, job);
}

}  // namespace

std::string_view copy_fields_as_lines(int16_t in, int16_t out, std::string_view first,
                                      const StopFields& stops, const Replacements* replacements,
                                      CallSite site) {
  print_line(out, first, site);
  const CopyJob job = copy_job(stops, replacements, site);
  // The rule is the input's for the whole copy; either copy is right under
  // either rule, the one for CR LF only slower on LF line ends.
  Channel* src = find_channel(in);
  if (src != nullptr && src->rule.lone_lf_ends_line) return copy_following_lf_fields(in, out, job);
  return copy_following_fields<false>(in, out, job);
}

void read_fields_until(int16_t in, const StopFields& stops, Text& field, CallSite site,
                       GroupNotes* groups) {
  while (!at_end(in, site) && !is_stop(stops, field)) {
    // Lines that would be read and found no stop field, one after the
    // other, are passed over in blocks: no read of them can fail, the data
    // does not end among them, and none of their values is kept.
    Channel* src = find_channel(in);
    if (src != nullptr && src->fields_in_buffer && src->data_pending && copies_blocks(*src))
      skip_plain_blocks(*src, stops, groups);
    read_field(in, field, site);
  }
}

}  // namespace vexa
