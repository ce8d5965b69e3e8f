#include "supervision/line_end_notes.h"

#include "channels/channels.h"
#include "platform/platform.h"
#include "supervision/explain.h"
#include "supervision/run_state.h"

namespace vexa {
namespace {

// A name as the shell takes it back: as it is when it holds nothing the
// shell would read, in single quotes otherwise.
std::string shell_word(const std::string& name) {
  bool plain = !name.empty();
  for (char c : name) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '-' || c == '/' || c == '+' || c == ':';
    plain = plain && safe;
  }
  if (plain && name[0] != '-') return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The converted copy's name: "-dos" before the extension of the last
// component, or at the end when it has none; a stem that would then have
// more than the 8 letters of a DOS name keeps its first 4, so that vexa
// can read the copy.
std::string dos_copy_name(const std::string& name) {
  constexpr size_t kKeptStem = 4;
  size_t last = name.find_last_of("/\\");
  size_t component = last == std::string::npos ? 0 : last + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= component) dot = name.size();
  size_t stem = dot - component;
  if (stem > kKeptStem) stem = kKeptStem;
  return name.substr(0, component + stem) + "-dos" + name.substr(dot);
}

void write_line(const std::string& line) {
  platform().error_write(reinterpret_cast<const uint8_t*>(line.data()),
                         static_cast<uint32_t>(line.size()));
}

}  // namespace

std::string lf_file_note(const std::string& name) {
  return "vexa: note: " + name +
         " has LF line ends; run vexa with --lf, or convert it: sed 's/$/\\r/' " +
         shell_word(name) + " > " + shell_word(dos_copy_name(name)) + "\n";
}

std::string lf_answer_note(const std::string& line) {
  return "vexa: note: the answer on standard input has an LF line end, and only a CR ends it; "
         "run vexa with --lf, or give the name as an argument: vexa " +
         shell_word(line) + "\n";
}

// "vexa: note: " and, for a file the batch file names, where it names it.
void write_lf_file_note(const std::string& name) {
  if (run_state.lone_lf_ends_line) return;
  std::string note = lf_file_note(name);
  write_line(note.insert(std::string("vexa: note: ").size(), batch_place(name)));
}

void note_lf_answer(const std::string& line) {
  if (!run_state.lone_lf_ends_line) run_state.lf_answer_note = lf_answer_note(line);
}

void write_lf_notes() {
  if (run_state.lone_lf_ends_line) return;
  if (!run_state.lf_answer_note.empty()) write_line(run_state.lf_answer_note);
  run_state.lf_answer_note.clear();
  for (const Text& name : inputs_with_lone_lf()) write_lf_file_note(name);
}

}  // namespace vexa
