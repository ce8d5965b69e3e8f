// Runs the built program on a pseudo-terminal, as a user at a terminal
// would: keys typed on the terminal, the screen read from it.
//
// The terminal starts in its usual line mode, but without output
// processing (the bytes on the screen are the program's own) and with CR as
// an end of line (Enter sends CR). The program's question for the cursor's
// position is answered with column 1. Every wait is bounded, so that a
// program that hangs fails the test instead of stopping it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

namespace vexa::test {

// Files to take a standard handle away from the terminal; "" keeps it there.
struct PtyRedirection {
  std::string stdin_file;   // read from
  std::string stdout_file;  // created or emptied, written to
};

class PtyRun {
 public:
  // Starts the program in the folder.
  PtyRun(const std::string& program, const std::string& folder, const PtyRedirection& redirection = {});
  ~PtyRun();  // ends a program still running
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  void type(const std::string& keys);
  // Reads the screen until it holds `text`; false when the program ended or
  // the wait ran out first.
  bool wait_for(const std::string& text);
  // True while the program runs, after giving it `milliseconds` to end.
  bool still_running_after(int milliseconds);
  // Waits for the end and reads the rest of the screen: the exit code, or
  // -1 when a signal ended it.
  int wait_end();
  int end_signal() const { return signal_; }
  void send_signal(int signal_number);

  const std::string& screen() const { return screen_; }
  // The terminal's settings now, and as they were when the program started.
  termios settings() const;
  const termios& settings_at_start() const { return start_settings_; }

 private:
  // Reads what is there within the timeout; false at the end of the screen.
  bool read_some(int timeout_ms);
  bool reap(bool wait);

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  int exit_code_ = -1;
  int signal_ = 0;
  std::string screen_;
  size_t answered_ = 0;  // how far the screen was looked at for the cursor query
  termios start_settings_{};
};

}  // namespace vexa::test
