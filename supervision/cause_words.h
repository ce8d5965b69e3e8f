// The causes of run-time errors in words, for the line that follows an
// error's report and for the direct form's line about a drawing that
// failed: "no such file", "the disk is full", "a bad name: more than 8
// letters before the dot". The words never name the file; the line does.
#pragma once

#include <cstdint>
#include <string>

#include "text/text.h"

namespace vexa {

// A name as a note shows it: control bytes as \xHH, so that nothing a
// name holds acts on the terminal.
std::string shown_name(const Text& name);

// What the reading of a file met where it failed, as far as the words of
// the failure need it.
enum class Reading : uint8_t {
  None,
  Answer,        // the answer on standard input
  SkipCount,     // the batch file's first field
  BatchName,     // a name in the batch file
  NoHeader,      // a drawing whose seek found no LINE or 3DFACE
  NoEntities,    // the same with --entities
  BeforeEndsec,  // a drawing after its first header
};

// Which open file a name reached, where an open found it open already.
enum class OpenAs : uint8_t { Unknown, BatchFile, PairInput };

// A failure as its words need it: the error code, the host's refusal
// behind it where there is one, what the reading met, the file's name and
// whether it was opened for writing.
struct Failure {
  uint8_t code = 0;    // 0: no run-time error, the host's refusal alone
  int host_error = 0;  // an errno, 0 for none
  Reading reading = Reading::None;
  Text name;
  bool writing = false;
  OpenAs open_as = OpenAs::Unknown;
  Text field;  // the skip count's field as read, where it matters
};

// The cause in words, without the name: "no such file", "the disk is full",
// "a bad name: more than 8 letters before the dot".
std::string cause_in_words(const Failure& failure);
// The rule of DOS names that `name` breaks, "" when it breaks none.
std::string bad_name_rule(const Text& name);

}  // namespace vexa
