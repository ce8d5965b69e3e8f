// The run state: what the supervision knows about the run as a whole.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace vexa {

// The direct form's command line: the drawings and what to make of them
// (conversion/direct.h).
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

struct RunState {
  // The cause of the end: 0 normal, a class-0x10 code after raise_error,
  // 0x800D after a break, 0x9800 after the start-up failure.
  uint16_t error_key = 0;
  // Set once at start-up: standard input, or standard output, is not the
  // console (a file, or a device other than the terminal).
  bool input_redirected = false;
  bool output_redirected = false;
  // Break checking as found at start-up, put back at the end.
  bool saved_break_checking = false;
  // Whether start-up has installed the critical-error handler and switched
  // break checking off, so that the end knows what to put back.
  bool handler_installed = false;
  bool break_checking_saved = false;
  // The run has begun (run_program): a failure from then on is a run-time
  // error; before it, in the start, a system failure.
  bool running = false;
  // Memory put aside at the start for the end of the run, given back as an
  // end that may need it begins (supervision/termination.h); nullptr when
  // there is none.
  void* ending_memory = nullptr;
  // What std::terminate did before the program's own handler went in, and
  // whether that handler has begun an end.
  std::terminate_handler found_terminate = nullptr;
  bool ending_at_terminate = false;

  // From the command line, set before start-up.
  // The batch file's name as the command line gave it: the answer to the
  // question, shown as if typed; the question then reads nothing.
  bool batch_answer_given = false;
  std::string batch_answer;
  // --lf: an LF alone also ends a line, wherever lines are read (the batch
  // file, the drawings, a redirected answer). The field rules read it.
  bool lone_lf_ends_line = false;
  // --entities: the seek of a drawing's first header passes over the
  // headers that stand in a section other than ENTITIES.
  bool entities_only = false;
  // -n: the batch file's name and the names in it are host paths
  // (channels/host_channels.h).
  bool host_names = false;
  // The direct form's job, when the command line named it.
  DirectJob direct_job;

  // The note on an answer with an LF line end, written at the end of a
  // failed run (supervision/line_end_notes.h); empty when there is none.
  std::string lf_answer_note;
};

extern RunState run_state;
// A run as it is before the command line is read.
void reset_run_state();

}  // namespace vexa
