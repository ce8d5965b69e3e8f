/*
 * Turns a Failure into one phrase for the user. cause_in_words branches on the error code; where
 * an errno may lie behind the code, host_cause puts it in words if it fits, and or_else supplies a
 * general phrase if it does not. A bad name is read through again by bad_name_rule, which stops at
 * the first rule broken, and an unavailable device is explained from its name by
 * device_unavailable_words. Between these functions an empty string means that there is nothing to
 * say, and the caller then moves on to its next choice.
 */
#include "supervision/cause_words.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "errors/failure.h"
#include "errors/messages.h"
#include "platform/host_errors.h"

namespace vexa {
namespace {

using namespace std::string_view_literals;

// Only the first five bytes count, in either case of letters: "lpt1:bin" matches "LPT1", while
// "LPT1" without its colon does not. `device` must hold at least four characters, in capitals.
bool is_named_device(const Text& name, std::string_view device) {
  if (name.size() < 5 || name[4] != ':') return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
    if (c != device[i]) return false;
  }
  return true;
}

bool names_any_device(const Text& name) {
  for (std::string_view d :
       {"KYBD"sv, "SCRN"sv, "CONS"sv, "COM1"sv, "COM2"sv, "LPT1"sv, "LPT2"sv, "LPT3"sv, "PIPE"sv}) {
    if (is_named_device(name, d)) return true;
  }
  return false;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  return out;
}

// The DOS device a name names as a file (in any folder, with any
// extension), "" for none.
std::string dos_device_of(const Text& name) {
  // A drive's two characters are skipped only where no separator follows, since otherwise the last
  // separator already lies past them. "C:\tmp\con.txt" starts at 7 and "c:con.txt" at 2; both
  // leave "CON.TXT", which is cut at its first dot to "CON".
  size_t start = name.find_last_of("\\/");
  start = start == Text::npos ? 0 : start + 1;
  if (name.size() >= 2 && name[1] == ':' && start == 0) start = 2;
  std::string base = upper(std::string_view(name).substr(start));
  base = base.substr(0, base.find('.'));
  for (const char* device :
       {"CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}) {
    if (base == device) return device;
  }
  return "";
}

std::string device_unavailable_words(const Text& name) {
  // The drive is looked at before the device names, so "D:CON" is answered with the missing drive
  // D: and not with CON.
  if (name.size() >= 2 && name[1] == ':' && upper(name.substr(0, 1)) != "C")
    return "there is no drive " + upper(name.substr(0, 2)) + " (the start folder is C:)";
  if (is_named_device(name, "KYBD") || is_named_device(name, "SCRN"))
    return upper(name.substr(0, 5)) + " needs a terminal";
  // The system counts its printers from 0, so the digit goes down by one: LPT1 is /dev/lp0.
  if (is_named_device(name, "LPT1") || is_named_device(name, "LPT2") ||
      is_named_device(name, "LPT3"))
    return "the printer /dev/lp" + std::string(1, static_cast<char>(name[3] - 1)) +
           " cannot be opened";
  // KYBD, SCRN and the printers have been answered above; this is for CONS, COM1, COM2 and PIPE.
  if (names_any_device(name)) return upper(name.substr(0, 5)) + " is not available";
  std::string device = dos_device_of(name);
  if (!device.empty()) return device + " is a device that vexa does not use";
  return "the device is not available";
}

// An errno not listed gives "", which the callers test for: a new case here also changes what
// cause_in_words says for code 0, where these words come before strerror's.
std::string host_words(int host_error) {
  switch (host_error) {
    case ENOENT: return "no such file";
    case ENOTDIR: return "a folder of the name is a file";
    case ENAMETOOLONG: return "the name is too long for the system";
    case ELOOP: return "too many symbolic links";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a folder";
    case EXDEV: return "it leads out of the start folder (through a link)";
    case EPIPE: return "the pipe has no reader";
    case ETXTBSY: return "the file is a program that is running";
    case EBUSY:
    case EAGAIN: return "the file is locked by another run";
    case EROFS: return "the file system is read-only";
    case ENOSPC: return "the disk is full";
    case EFBIG: return "the file has reached the size limit";
    case EDQUOT: return "the disk quota is used up";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "an input/output error";
    case ENOMEDIUM: return "no medium in the drive";
    case EMEDIUMTYPE: return "the medium is not recognised";
    case ENXIO:
    case ENODEV: return "no such device";
    default: return "";
  }
}

// The host's own words where its refusal is one the code may come from.
std::string host_cause(const Failure& f, std::initializer_list<int> fitting) {
  // An errno outside the list is dropped, not shown: kDiskFull with EIO still reads "the disk is
  // full", because EIO is not among the errors that the caller names for that code.
  for (int e : fitting) {
    if (f.host_error == e) return host_words(e);
  }
  return "";
}

std::string or_else(std::string words, const char* fallback) {
  return words.empty() ? std::string(fallback) : words;
}

}  // namespace

std::string shown_name(const Text& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : name) {
    // Unsigned, so that a byte from 0x80 up is not taken for a negative value below 0x20; such
    // bytes pass as they are, and 0x1B becomes \x1B.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string bad_name_rule(const Text& name) {
  // A printer's name: only BIN may follow its colon.
  if (is_named_device(name, "LPT1") || is_named_device(name, "LPT2") ||
      is_named_device(name, "LPT3")) {
    // The name has at least five characters here, so substr(5) is in range and may be empty.
    // Blanks around BIN are allowed: "LPT1: bin " leaves " BIN ", which passes, while "LPT1:BINX"
    // breaks the rule.
    std::string rest = upper(name.substr(5));
    size_t i = rest.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    if (rest.compare(i, 3, "BIN") == 0 && rest.find_first_not_of(' ', i + 3) == std::string::npos)
      return "";
    return "only BIN may follow a printer's colon";
  }
  if (names_any_device(name)) return "";
  size_t i = 0;
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return "";  // no such drive: not the name's fault
    i = 2;
  }
  if (i < name.size() && (name[i] == '\\' || name[i] == '/')) ++i;
  // The components kept, each as long as its 8.3 form; each is looked at
  // when its separator or the end comes, each byte as it comes: the order
  // in which the name is read.
  std::vector<std::string> components;
  std::vector<size_t> lengths;
  std::string component;
  // The loop goes one step past the last byte, so that the last component is checked as well. A
  // forbidden byte is reported before the length of its own component: "TOOLONGNAME.A+" fails for
  // the '+', not for its 11 letters before the dot.
  for (; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      // The two vectors are pushed and popped together, so that they stay in step. "A\.." is
      // accepted and leaves nothing; "A\..\.." fails at the second "..".
      if (component == "..") {
        if (components.empty()) return "\"..\" would go above the start folder";
        components.pop_back();
        lengths.pop_back();
      } else if (!component.empty() && component != ".") {
        if (component[0] == '.') return "it begins with a dot";
        size_t dot = component.find('.');
        if (dot != std::string::npos && dot > 8) return "more than 8 letters before the dot";
        if (dot != std::string::npos && component.find('.', dot + 1) != std::string::npos)
          return "more than one dot";
        size_t base = dot == std::string::npos ? component.size() : dot;
        size_t extension = dot == std::string::npos ? 0 : component.size() - dot - 1;
        // Only a component without a dot can be this long here. Its letters past the eighth count
        // as an extension: "DRAWINGS12" is measured as DRAWINGS.12, 11 characters.
        if (base > 8) {
          extension = base - 8;
          base = 8;
        }
        // A dot counts even with nothing after it, so "A." measures 2. An extension is measured as
        // three characters at most, though a longer one is not refused.
        bool point = extension > 0 || dot != std::string::npos;
        lengths.push_back(base + (point ? 1 : 0) + std::min<size_t>(extension, 3));
        components.push_back(component);
      }
      component.clear();
      continue;
    }
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20) return "a control character (" + shown_name(Text(1, static_cast<char>(c))) + ")";
    // A drive's colon has been stepped over before the loop, so a colon met here is out of place,
    // as the second one in "C:A:B".
    if (std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos)
      return std::string("the character '") + static_cast<char>(c) + "'";
    component += static_cast<char>(c);
  }
  // Only the last component still kept is searched, after the whole name has been read; one that a
  // later ".." removed no longer matters.
  if (!components.empty() && components.back().find_first_of("*?") != std::string::npos)
    return "the wildcards * and ?";
  // The sum is the full path from the root, with a separator before each component but the first:
  // "A\B.C" gives 3 + 1 + (3 + 1) = 8, the length of C:\A\B.C. Fourteen components of 8 letters
  // make 128 and pass; fifteen make 137 and fail.
  size_t path_length = 3;  // "C:\\"
  for (size_t k = 0; k < lengths.size(); ++k) path_length += lengths[k] + (k > 0 ? 1 : 0);
  if (path_length > 129) return "more than 129 characters as a DOS path";
  return "";
}

std::string cause_in_words(const Failure& f) {
  switch (f.code) {
    case 0: {
      std::string words = host_words(f.host_error);
      // With an errno of 0 there is nothing to ask strerror about, so the general phrase is used.
      // Otherwise strerror's text is taken with its first letter made small, to fit the other
      // phrases.
      if (!words.empty() || f.host_error == 0) return or_else(words, "the system refused it");
      words = std::strerror(f.host_error);
      if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] + 32);
      return words;
    }
    case kIllegalFunctionCall:
      if (is_named_device(f.name, "KYBD")) return "KYBD: cannot be read as a file of fields";
      return "a line longer than 32,767 bytes";
    case kOverflow:
      // The field brings its own blank after it, so that an empty field leaves no double blank. It
      // is shown through shown_name because it comes from input and may hold control bytes.
      return "the skip count " + (f.field.empty() ? std::string() : shown_name(f.field) + " ") +
             "is outside -32768 to 32767";
    case kOutOfMemory: return "out of memory";
    case kTypeMismatch: return "the skip count's type mark (% or &) does not fit its number";
    case kOutOfStringSpace: return "out of memory for a field's text";
    case kDeviceTimeout: return "the device is not ready";
    case kDeviceFault: return "the device failed while it was written";
    case kOutOfPaper: return "the printer is out of paper";
    case kBadFileNameOrNumber: return "the name is empty";
    case kFileNotFound: return "no such file";
    case kBadFileMode:
      // Five characters take in the device and its colon: "scrn:" opened for reading gives "SCRN:
      // cannot be read".
      return f.writing ? upper(f.name.substr(0, 5)) + " cannot be written"
                       : upper(f.name.substr(0, 5)) + " cannot be read";
    case kFileAlreadyOpen:
      switch (f.open_as) {
        case OpenAs::BatchFile: return "it is the batch file, which is open";
        case OpenAs::PairInput: return "it is this pair's input, which is open";
        default: return "it reaches a file that is open (the batch file or this pair's input)";
      }
    case kDeviceIoError:
      // Tested apart, because host_words would call this a full disk, and here it is a device that
      // was written.
      if (f.host_error == ENOSPC) return "the device takes no more bytes";
      return or_else(host_cause(f, {EIO}), "the device failed");
    case kDiskFull: return or_else(host_cause(f, {ENOSPC, EFBIG, EDQUOT}), "the disk is full");
    case kInputPastEnd:
      switch (f.reading) {
        case Reading::Answer: return "it ended before the CR that ends the answer";
        case Reading::SkipCount: return "the batch file holds no skip count";
        case Reading::BatchName: return "its last line holds only blanks and no line end";
        case Reading::NoHeader: return "the drawing has no LINE or 3DFACE";
        case Reading::NoEntities:
          return "the drawing has no LINE or 3DFACE in its ENTITIES section";
        case Reading::BeforeEndsec: return "the drawing ends before ENDSEC";
        default: return "the file ended before the field that was needed";
      }
    case kBadFileName: {
      std::string rule = bad_name_rule(f.name);
      // For "ABCDEFGHI.DXF" the dot is at 9, and the result is "a bad name: more than 8 letters
      // before the dot".
      return rule.empty() ? "a bad name" : "a bad name: " + rule;
    }
    case kTooManyFiles:
      if (f.host_error == ENOSPC || f.host_error == EDQUOT)
        return "no room for a new file (the disk is full)";
      return or_else(host_cause(f, {EMFILE, ENFILE}), "the file cannot be made");
    case kDeviceUnavailable:
      if (dos_device_of(f.name) == "CON") return "CON is the terminal, and the run has none";
      // A DOS device such as PRN goes on to device_unavailable_words, which names it; any other
      // name gets the system's answer.
      if (f.host_error == ENXIO || f.host_error == ENODEV) {
        std::string device = dos_device_of(f.name);
        if (device.empty()) return "no such device";
      }
      return device_unavailable_words(f.name);
    case kPermissionDenied:
      // An error of 0 means that no system call refused, and it is told as a lock, like EBUSY and
      // EAGAIN. Only ETXTBSY has words of its own here.
      if (f.host_error == ETXTBSY || f.host_error == EBUSY || f.host_error == EAGAIN ||
          f.host_error == 0)
        return or_else(host_cause(f, {ETXTBSY}), "the file is locked by another run");
      return or_else(host_cause(f, {EROFS, EACCES, EPERM}), "permission denied");
    case kDiskNotReady: return "no medium in the drive";
    case kDiskMediaError: return "the medium is not recognised";
    case kPathFileAccessError:
      return or_else(host_cause(f, {EACCES, EPERM, EISDIR, EXDEV, EPIPE, EBUSY, EAGAIN}),
                     "access denied");
    case kPathNotFound: {
      std::string words = host_cause(f, {ENOTDIR, ENAMETOOLONG, ELOOP});
      if (!words.empty()) return words;
      // Not left to host_cause, whose "permission denied" would not tell that a folder on the way
      // is what refused.
      if (f.host_error == EACCES || f.host_error == EPERM)
        return "a folder of the name cannot be entered (permission denied)";
      return "no such folder";
    }
    default: {
      // Every capital is made small here, not just the first letter as for strerror's text.
      std::string text(message_text(f.code));
      for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      return text;
    }
  }
}

}  // namespace vexa
