/*
 * Tells device names from file names and builds the channel for a device. The name test looks at
 * the first five characters only. The open checks number, device, mode, printer options and
 * display in that order, so the first check to fail decides the error, and a printer is opened
 * only once all have passed.
 */
#include "channels/named_devices_internal.h"
#include "console/console.h"
#include "platform/platform.h"

namespace vexa {
namespace {

struct NamedDevice {
  char name[5];
  int8_t device;
};

constexpr NamedDevice kNamedDevices[] = {
    {"KYBD", kKeyboard}, {"SCRN", kScreen}, {"CONS", kConsole}, {"COM1", kCom1}, {"COM2", kCom2},
    {"LPT1", kLpt1},     {"LPT2", kLpt2},   {"LPT3", kLpt3},    {"PIPE", kPipe},
};

// What may follow "LPTn:": nothing, blanks, or BIN with blanks around it.
// Returns false for anything else; sets raw for BIN.
bool printer_options(const Text& name, bool& raw) {
  // Needs a name of at least five characters, as named_device_of demands; with fewer, the
  // subtraction below would wrap around.
  size_t i = 5;
  while (i < name.size() && name[i] == ' ') ++i;
  raw = false;
  if (i == name.size()) return true;
  if (name.size() - i < 3) return false;
  if (ascii_upper(name[i]) != 'B' || ascii_upper(name[i + 1]) != 'I' ||
      ascii_upper(name[i + 2]) != 'N')
    return false;
  i += 3;
  while (i < name.size() && name[i] == ' ') ++i;
  raw = true;
  // "LPT1: bin " passes, while "LPT1:BINARY" stops at the A and fails.
  return i == name.size();
}

bool device_accepts(int8_t device, ChannelMode mode) {
  switch (device) {
    case kKeyboard: return mode == ChannelMode::Input;
    case kScreen: return mode == ChannelMode::Output || mode == ChannelMode::Record;
    case kConsole: return mode == ChannelMode::Output;
    default:
      return is_printer_device(device) &&
             (mode == ChannelMode::Output || mode == ChannelMode::Record);
  }
}

}  // namespace

int8_t named_device_of(const Text& name) {
  if (name.size() < 5 || name[4] != ':') return kFileSystem;
  for (const NamedDevice& d : kNamedDevices) {
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && ascii_upper(name[i]) == d.name[i];
    if (same) return d.device;
  }
  return kFileSystem;
}

void open_device_channel(const Text& name, int8_t device, int16_t number, int16_t record_length,
                         ChannelMode mode) {
  require_free_number(number, record_length);
  if (device == kPipe || device == kCom1 || device == kCom2) raise_error(kDeviceUnavailable);
  if (!device_accepts(device, mode)) raise_error(kBadFileMode);

  bool printer_raw = false;
  if (is_printer_device(device) && !printer_options(name, printer_raw)) raise_error(kBadFileName);
  Platform& p = platform();
  if ((device == kScreen || device == kKeyboard) && !p.has_display())
    raise_error(kDeviceUnavailable);

  // The screen and the keyboard keep -1: they get no system handle.
  Handle handle = -1;
  if (device == kConsole) handle = kStdoutHandle;
  if (is_printer_device(device)) {
    // Counts up as device numbers go down: kLpt1 gives 1, the number below it 2.
    OpenResult r = p.open_printer(kLpt1 - device + 1);
    if (r.error != kDosOk) raise_error(kDeviceUnavailable);
    handle = r.handle;
  }
  std::unique_ptr<Channel> ch =
      new_channel(number, mode == ChannelMode::Record ? ChannelMode::Output : mode, 1);
  ch->device = device;
  ch->handle = handle;
  ch->printer_raw = printer_raw;
  ch->line_width = device == kScreen || is_printer_device(device) ? kConsoleWidth : kNoLineWidth;
  add_channel(std::move(ch));
}

}  // namespace vexa
