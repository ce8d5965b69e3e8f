// Runs the built program on a pseudo-terminal of 80 columns, as a user
// at a terminal would: keys are typed into it and what it shows is read
// back, both as the raw bytes and as the screen they draw.
//
// The terminal keeps its usual settings: in line mode it turns a typed CR
// into LF, and it shows each LF as CR LF. A test therefore types a line
// only once the program reads single keys (wait_for_key_mode).
//
// The program asks the terminal where its cursor is at start; the session
// answers that it stands at the start of a line. A wait that sees nothing
// new for a long while gives up, so a test that waits for the wrong thing
// fails instead of hanging.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_model.h"
#include "support/temp_folder.h"

namespace vexa::test {

struct PtySession {
  pid_t pid = -1;
  int master = -1;
  std::string shown;   // every byte the program wrote to the terminal
  size_t matched = 0;  // wait_for_text looks after this point of `shown`
  Screen screen;
  bool ended = false;
  int exit_code = -1;        // after the program exited; -1 when a signal ended it
  int signal = 0;            // the signal that ended the program; 0 when it exited
  bool core_dumped = false;  // the signal's end made a core dump
  termios initial{};         // the terminal's settings before the program started
  // Keys typed with the next answer to the cursor's question, before and
  // after it: typed while the program waits for the answer.
  std::string keys_before_answer;
  std::string keys_after_answer;
};

// Files that take a standard handle away from the terminal; "" keeps it there.
struct PtyRedirection {
  std::string input_file;   // standard input reads from it, opened for reading only
  std::string output_file;  // created or emptied; standard output writes to it
  // The terminal is not the program's controlling terminal (as after
  // setsid): /dev/tty does not open.
  bool detached = false;
};

// Starts `program` in `folder` with the terminal as standard input and
// output, but for what `redirection` takes away from it.
PtySession start_on_terminal(const std::string& program, const std::string& folder,
                             const PtyRedirection& redirection = {});

// Starts the command `argv` in `folder` on a new terminal, as the leader of
// its session: a shell started so has job control. Its first word is found
// as a shell finds it; `environment` ("NAME=value") is added to the test's.
PtySession start_command_on_terminal(const std::vector<std::string>& argv,
                                     const std::string& folder,
                                     const std::vector<std::string>& environment = {});

// Runs `body` in a child process on a new terminal, as start_command_on_terminal
// runs a command, in the current folder; the child ends with 0 when `body`
// returns.
PtySession start_function_on_terminal(const std::function<void()>& body);

// Starts `program` as a shell starts a job: in a process group of its own,
// in the terminal's foreground unless `in_background`, with a parent in the
// terminal's session (a small shell that waits for it and ends as it ends).
// So the suspend key stops it, and so does a change of the terminal's
// settings made in the background, neither of which a program alone in its
// session would see.
PtySession start_as_job(const std::string& program, const std::string& folder,
                        const PtyRedirection& redirection = {}, bool in_background = false);

// The process group in the terminal's foreground: the job's.
pid_t foreground_group(const PtySession& session);

// Whether the process is stopped.
bool is_stopped(pid_t pid);

void type_keys(PtySession& session, std::string_view keys);

// Reads what the program shows until `text` has come after the last match
// (the terminal shows a line end CR LF as CR CR LF);
// false when the program ends first or shows nothing new for long.
bool wait_for_text(PtySession& session, std::string_view text);

// Reads until `done` holds; false when the program ends first or shows
// nothing new for long.
bool wait_until(PtySession& session, const std::function<bool()>& done);

// Reads until the terminal leaves its line mode (the program waits for
// single keys); false when that does not happen.
bool wait_for_key_mode(PtySession& session);

// Reads until the program has ended; false when it does not end.
bool wait_for_end(PtySession& session);

// Reads for a short while; true when the program is still running then.
bool still_running_after_a_pause(PtySession& session);

void send_signal(const PtySession& session, int signal_number);

// The bytes the program wrote to the terminal: `shown` without the CR that
// the terminal puts before each LF.
std::string written_bytes(const PtySession& session);

// The bytes typed into the terminal that nobody has read, taken from it;
// for after the program has ended.
std::string unread_keys(const PtySession& session);

// The terminal's current settings.
termios terminal_settings(const PtySession& session);
bool same_settings(const termios& a, const termios& b);

// Ends the program if it still runs and closes the terminal.
void close_session(PtySession& session);

// The fixture of the tests that run the built program on a terminal: a
// folder of its own to run in, and the session, closed after the test.
class TerminalRunTest : public ::testing::Test {
 protected:
  void TearDown() override { close_session(session); }

  // Starts the program in the folder.
  void start(const PtyRedirection& redirection = {});
  // Starts the program and waits until it reads the keys of its question.
  void start_at_question();

  TempFolder folder;
  PtySession session;
};

}  // namespace vexa::test
