// The direct form: drawings named on the command line, each converted to
// its output as the batch form converts a pair (with LF line ends read as
// line ends), each output made whole or not at all, a drawing that fails
// told on standard error and the next one converted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

struct DirectJob {
  int16_t skip_count = 0;
  std::vector<std::string> drawings;  // host paths; "-" is standard input
  bool output_given = false;          // -o: the one drawing's output ("-": standard output)
  std::string output;
  bool output_dir_given = false;  // -d: each drawing to the folder, by its base name
  std::string output_dir;
  bool quiet = false;     // no line per drawing, no summary
  bool entities = false;  // --entities
};

// Converts the drawings and ends the process: 0 when every one was
// converted, 1 when any failed.
[[noreturn]] void run_direct(const DirectJob& job);

}  // namespace vexa
