// Notes on LF line ends: one line each on standard error, for a run that
// files or an answer with LF line ends have made fail, naming the way out.
// Standard output, the files and the exit status are not touched. A run
// with --lf gets none: there an LF ends a line.
#pragma once

#include <string>

namespace vexa {

// "vexa: note: NAME has LF line ends; run vexa with --lf, or convert it:
// sed 's/$/\r/' NAME > COPY", the copy's name with "-dos" before the
// extension, after at most 4 letters of the stem (a DOS name: 8 letters
// and 3); names the shell would split are quoted.
std::string lf_file_note(const std::string& name);
// The same for the answer to the question, read from a redirected standard
// input: --lf, or the name (`line`, the answer read) as an argument.
std::string lf_answer_note(const std::string& line);

// Writes the note of a file now.
void write_lf_file_note(const std::string& name);
// The answer ended without a CR but held an LF: its note is written at the
// end of the run, after the report.
void note_lf_answer(const std::string& line);
// At the end of a failed run, after its report: the answer's note, then one
// for each open input file that has met a lone LF.
void write_lf_notes();

}  // namespace vexa
