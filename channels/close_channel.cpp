#include <cstdint>
#include <initializer_list>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "channels/held_back.h"
#include "channels/held_back_internal.h"

namespace vexa {
namespace {

// The close of a disk file read as Input shows nothing: what another
// channel holds back may wait past it, most often for that channel's own
// close, whose last block then goes out in the same write. But for a file
// that met a lone LF: the notes of a run that fails name the inputs open
// at its end, so what was held goes out before such a file's close.
bool close_shows_nothing(const Channel& ch) {
  return ch.mode == ChannelMode::Input && ch.device == kFileSystem && !ch.char_device &&
         !ch.met_lone_lf;
}

// Closes the handle of an input whose close shows nothing. Where the close
// fails, what is held back goes out first, as it would have gone before
// the close began: when that write fails, its failure is the one raised,
// and the input stays listed with its close's failure, for the end of the
// run to report when it closes the input, as it would have.
void close_input_handle(Channel& ch) {
  uint8_t refusal;
  try {
    if (platform().close(ch.handle) == kDosOk) return;
    raise_refusal(ch);
  } catch (const RunTimeError& failure) {
    refusal = failure.code;
  }
  try {
    write_held_back();
  } catch (...) {
    ch.close_failure = refusal;
    throw;
  }
  raise_error(refusal);
}

// A channel whose close fails is given up: removed from the list, its
// handle closed (unless the failing step was that close, which releases the
// handle too) without a further write.
void close_one_channel(Channel& ch) {
  if (ch.close_failure != 0) {  // its handle is closed already
    const uint8_t code = ch.close_failure;
    remove_channel(&ch);
    raise_error(code);
  }
  // Before anything of the close: a held-back block that fails would have
  // failed before the close began. The channel's own blocks go out with its
  // last one.
  const bool shows_nothing = close_shows_nothing(ch);
  if (!shows_nothing && !holds_back(ch)) write_held_back();
  bool handle_closed = false;
  try {
    // The move to the file's end that a DOS close makes before the handle
    // goes changes nothing in the file, and nothing uses the position after
    // it: it is left out.
    if (ch.device == kFileSystem && writes_to(ch.mode) && !ch.char_device) {
      flush_channel(ch);
      write_held_back();
    }
    if (owns_handle(ch)) {
      handle_closed = true;
      if (shows_nothing) {
        close_input_handle(ch);
      } else if (platform().close(ch.handle) != kDosOk) {
        raise_refusal(ch);
      }
    }
  } catch (...) {
    // A short write has discarded the channel already; a failed close kept
    // for the end of the run keeps it.
    if (is_listed(&ch) && ch.close_failure == 0) {
      if (!handle_closed) close_while_giving_up(ch);
      remove_channel(&ch);
    }
    throw;
  }
  remove_channel(&ch);
}

}  // namespace

void close_channel(std::initializer_list<int16_t> numbers, CallSite site) {
  note_call_site(site);
  if (numbers.size() == 0) {
    close_all_channels();
    return;
  }
  for (int16_t number : numbers) {
    if (Channel* ch = find_channel(number)) close_one_channel(*ch);
  }
}

void close_all_channels() {
  while (Channel* ch = first_channel()) close_one_channel(*ch);
}

}  // namespace vexa
