// The progress line of a long run: when standard error is a terminal and
// the work has taken about half a second, one line on it, written over in
// place a few times a second: the drawings done of all, the current one's
// name and how far its input has been read. It is cleared before anything
// else is written to standard error and when the work is done. Where
// standard error is not a terminal nothing is ever written: a log gets no
// CR and no escape.
//
// The line is written from a timer's signal, so that the conversion itself
// does nothing for it; the run tells what it is doing through plain values
// that the signal reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

// Starts the timer for a run of `total` drawings (nothing where standard
// error is not a terminal).
void start_progress(size_t total);
// Whether the line may be shown: the timer is running.
bool progress_wanted();
// The drawing now begun: `done` before it; its name (kept by the caller
// until the next call); the descriptor its bytes are read from and its size
// (a size of 0: the percent is not known).
void progress_drawing(size_t done, const char* name, int input_fd, int64_t size);
// Around each write of the run's own to standard error: hold(true) clears
// the line and keeps it away, hold(false) lets it come back.
void hold_progress(bool held);
// Stops the timer and clears the line.
void end_progress();
// Clears the line, from a signal handler (async-signal-safe).
void clear_progress_from_signal();

}  // namespace vexa
