/*
 * Turns a 16-bit message key into its text by walking a constant table from the top. message_text
 * first gives a key without a class the run-time error class, then asks find_message for the
 * entry, and falls back to the "Unprintable error" entry when there is none. Nothing here changes
 * at run time, so lookups need no set-up and may come in any order.
 */
#include "errors/messages.h"

namespace vexa {
namespace {

struct Message {
  uint16_t key;
  // Views a string literal, so a text handed out stays valid for the whole run. System failure
  // texts carry their own CR LF.
  std::string_view text;
};

// Puts a bare error code into the class 0x10 range: 53 becomes 0x1035.
constexpr uint16_t error_key_of(uint8_t code) { return message_key(kClassErrors, code); }

// Every text, by key. A code missing here has no text of its own.
constexpr Message kMessages[] = {
    {error_key_of(2), "Syntax error"},
    {error_key_of(3), "RETURN without GOSUB"},
    {error_key_of(4), "Out of DATA"},
    {error_key_of(5), "Illegal function call"},
    {error_key_of(6), "Overflow"},
    {error_key_of(7), "Out of memory"},
    {error_key_of(9), "Subscript out of range"},
    {error_key_of(10), "Duplicate definition"},
    {error_key_of(11), "Division by zero"},
    {error_key_of(13), "Type mismatch"},
    {error_key_of(14), "Out of string space"},
    {error_key_of(16), "String formula too complex"},
    {error_key_of(19), "No RESUME"},
    {error_key_of(20), "RESUME without error"},
    {error_key_of(24), "Device timeout"},
    {error_key_of(25), "Device fault"},
    {error_key_of(27), "Out of paper"},
    {error_key_of(39), "CASE ELSE expected"},
    {error_key_of(40), "Variable required"},
    {error_key_of(50), "FIELD overflow"},
    {error_key_of(51), "Internal error"},
    {error_key_of(52), "Bad file name or number"},
    {error_key_of(53), "File not found"},
    {error_key_of(54), "Bad file mode"},
    {error_key_of(55), "File already open"},
    {error_key_of(56), "FIELD statement active"},
    {error_key_of(57), "Device I/O error"},
    {error_key_of(58), "File already exists"},
    {error_key_of(59), "Bad record length"},
    {error_key_of(61), "Disk full"},
    {error_key_of(62), "Input past end of file"},
    {error_key_of(63), "Bad record number"},
    {error_key_of(64), "Bad file name"},
    {error_key_of(67), "Too many files"},
    {error_key_of(68), "Device unavailable"},
    {error_key_of(69), "Communication-buffer overflow"},
    {error_key_of(70), "Permission denied"},
    {error_key_of(71), "Disk not ready"},
    {error_key_of(72), "Disk-media error"},
    {error_key_of(73), "Advanced feature unavailable"},
    {error_key_of(74), "Rename across disks"},
    {error_key_of(75), "Path/File access error"},
    {error_key_of(76), "Path not found"},
    {kUnprintableError, "Unprintable error"},

    {kRedoFromStart, "Redo from start"},
    {kHitAnyKey, "Hit any key to return to system"},
    {kInFragment, " in "},
    {kModuleFragment, "module "},
    {kAtAddressFragment, " at address "},
    {kBreakKey, "*Break*"},

    {kRequiresDos, "Requires DOS 2.10 or later"},

    {kSystemFailurePrefix, "\r\nrun-time error "},
    {kFloatingPointNotLoaded, "R6002\r\n- floating point not loaded\r\n"},
    {kNotEnoughMemory, "R6009\r\n- not enough memory\r\n"},
};

// The first entry with the key wins, so a second entry under the same key would never be found.
// Gives null when no entry matches.
const Message* find_message(uint16_t key) {
  for (const Message& m : kMessages) {
    if (m.key == key) return &m;
  }
  return nullptr;
}

}  // namespace

// For example, 53 becomes 0x1035 and gives "File not found", while 8 becomes 0x1008, which has no
// entry, and gives "Unprintable error".
std::string_view message_text(uint16_t key) {
  // raise_error keys carry no class; their texts are the run-time errors'.
  if ((key >> 8) == 0) key = message_key(kClassErrors, static_cast<uint8_t>(key));
  const Message* found = find_message(key);
  // This result is used without a null check, so the kUnprintableError entry must stay in the
  // table.
  if (found == nullptr) found = find_message(kUnprintableError);
  return found->text;
}

}  // namespace vexa
