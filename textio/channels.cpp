// Stand-in, being written.
#include "textio/channels.h"

namespace vexa {

void open_channel(const Text&, int16_t, int16_t, ChannelMode, CallSite site) { note_call_site(site); raise_error(kFileNotFound); }
void close_channel(std::initializer_list<int16_t>, CallSite site) { note_call_site(site); }
void close_all_channels() {}
int16_t at_end(int16_t, CallSite site) { note_call_site(site); return -1; }
Channel* find_channel(int16_t) { return nullptr; }
Channel* first_channel() { return nullptr; }
Text normalize_path(const Text& name) { return name; }
Text normalize_path_keeping_case(const Text& name) { return name; }
int next_byte(Channel&) { return kEndOfData; }
void unread_byte(Channel&) {}
void flush_channel(Channel&) {}
void close_one_channel(Channel&) {}
void discard_channel(Channel&) {}

}  // namespace vexa
