// The terminal on Linux: where the screen goes, the keys typed before the
// question, a terminal opened as the batch file, the suspend key, and the
// echo while the run owns the terminal. The built program on a
// pseudo-terminal, but for the cursor's answer.
#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "supervision/termination.h"
#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sanitized.h"

namespace vexa::test {
namespace {

TEST(CursorAnswer, IsTakenOutOfTheKeysAroundIt) {
  struct Case {
    std::string bytes;
    bool found;
    int column;
    std::string left;
  };
  const Case cases[] = {
      {"\x1b[3;17R", true, 17, ""},
      {"jobs.txt\n\x1b[1;1R", true, 1, "jobs.txt\n"},
      {"\x1b[Da\x1b[12;40Rb", true, 40, "\x1b[Dab"},  // an arrow key is no answer
      {"\x1b[1;5D\x1b[2;3R", true, 3, "\x1b[1;5D"},
      {"ab\x1b[2;", false, 0, "ab\x1b[2;"},  // not whole yet
      {"\x1b[;5R\x1b[R", false, 0, "\x1b[;5R\x1b[R"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    int column = 0;
    EXPECT_EQ(take_cursor_answer(bytes, column), c.found) << c.bytes;
    EXPECT_EQ(column, c.column) << c.bytes;
    EXPECT_EQ(bytes, c.left) << c.bytes;
  }
}

const std::string kLeft = "\x1b[D", kBreak = "\x03", kSuspend = "\x1a";
const std::string kPrompt = "Hit any key to return to system";

bool echoes(const termios& t) { return (t.c_lflag & ECHO) != 0; }

class OnTheTerminal : public TerminalRunTest {
 protected:
  bool shows(const std::string& text) {
    return written_bytes(session).find(text) != std::string::npos;
  }

  void expect_ended_as_found(int exit_code) {
    ASSERT_TRUE(wait_for_end(session)) << session.shown;
    EXPECT_EQ(session.exit_code, exit_code) << session.shown;
    EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
  }
};

// Standard output is the terminal however standard input reaches it: read
// only, or not at all and with no controlling terminal to open.
TEST_F(OnTheTerminal, TheScreenIsStandardOutput) {
  folder.write("jobs.txt", "0\r\n");
  folder.write("typed.txt", "jobs.txt\r");
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "input from a file, no controlling terminal" : "input read only");
    std::string input = detached ? folder.file("typed.txt") : "/dev/tty";
    ASSERT_NO_FATAL_FAILURE(start(PtyRedirection{input, "", detached}));
    ASSERT_TRUE(wait_for_text(session, "input name of batchfile")) << session.shown;
    if (!detached) {
      ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
      type_keys(session, "jobs.txt\r");
    }
    ASSERT_TRUE(wait_for_text(session, "all done!")) << session.shown;
    expect_ended_as_found(kExitNormal);
    EXPECT_TRUE(shows("? jobs.txt\r\n")) << session.shown;
    close_session(session);
    session = PtySession{};
  }
}

// Keys typed before the question stands (a paste, or typing while the
// shell was busy) answer it: the start-up's question for the cursor keeps
// them. Typed in the terminal's usual mode, Enter comes as LF.
TEST_F(OnTheTerminal, KeysTypedAheadAnswerTheQuestion) {
  folder.write("jobs.txt", "0\r\n");
  for (const std::string& typed : {std::string("jobs.txt\r"), kLeft + "jobs.txt\r"}) {
    ASSERT_NO_FATAL_FAILURE(start());
    type_keys(session, typed);  // before the program has asked anything
    ASSERT_TRUE(wait_for_text(session, "all done!")) << session.shown;
    expect_ended_as_found(kExitNormal);
    EXPECT_TRUE(shows("\r\n? jobs.txt\r\n")) << session.shown;
    EXPECT_EQ(unread_keys(session), "");
    close_session(session);
    session = PtySession{};
  }
}

// Keys the run does not use are left for the program after it: here a
// run that asks nothing, between a shell's sleep and its read. Typed in
// the keys' mode, where Enter stays CR, a line ends with LF.
class KeysLeftOver : public OnTheTerminal {
 protected:
  struct Typed {
    std::string before_start, before_answer, after_answer, after_run;
  };

  void expect_left_for_the_shell(const Typed& typed) {
    folder.write("jobs.txt", "0\r\n");
    session = start_command_on_terminal(
        {"sh", "-c", "sleep 0.5; '" + program_path() + "' jobs.txt; read l; echo \"GOT[$l]\""},
        folder.path());
    ASSERT_GT(session.pid, 0);
    type_keys(session, typed.before_start);
    session.keys_before_answer = typed.before_answer;
    session.keys_after_answer = typed.after_answer;
    ASSERT_TRUE(wait_for_text(session, "all done!")) << session.shown;
    type_keys(session, typed.after_run);
    ASSERT_TRUE(wait_for_end(session)) << session.shown;
    EXPECT_EQ(session.exit_code, 0);
    EXPECT_NE(written_bytes(session).find("GOT[left over]"), std::string::npos) << session.shown;
    EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
    close_session(session);
    session = PtySession{};
  }
};

TEST_F(KeysLeftOver, TypedBeforeTheStartOrAfterTheAnswer) {
  const std::pair<const char*, Typed> cases[] = {
      {"a line typed before the start", {"left over\r", "", "", ""}},
      {"a line begun before the start", {"left", "", "", " over\r"}},
      {"typed after the answer", {"", "", "left over\n", ""}},
  };
  for (const auto& [name, typed] : cases) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(expect_left_for_the_shell(typed));
  }
}

// Keys that come while the answer is waited for are read with it; they
// go back where the kernel lets a program put keys into its terminal.
TEST_F(KeysLeftOver, TypedWhileTheAnswerIsWaitedFor) {
  PtySession probe = start_function_on_terminal([] {
    char key = 'x';
    _exit(ioctl(STDIN_FILENO, TIOCSTI, &key) == 0 ? 0 : 1);
  });
  bool handed_back = wait_for_end(probe) && probe.exit_code == 0;
  close_session(probe);
  if (!handed_back) GTEST_SKIP() << "the kernel lets no program put keys into its terminal";
  expect_left_for_the_shell({"", "left over\n", "", ""});
}

// CON as the batch file: its fields come as typed, Enter (CR) ends each,
// and the terminal does not echo them.
TEST_F(OnTheTerminal, TheTerminalAsTheBatchFile) {
  folder.write("in.dxf", dxf_with_lines(2));
  ASSERT_NO_FATAL_FAILURE(start_at_question());
  type_keys(session, "CON\r");
  ASSERT_TRUE(wait_for_text(session, "CON\r\r\n")) << session.shown;  // the question is over
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  termios raw = terminal_settings(session);
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u);
  EXPECT_FALSE(echoes(raw));
  size_t shown_before = session.shown.size();
  type_keys(session, "0\rin.dxf\rout.dxf\r");
  EXPECT_TRUE(still_running_after_a_pause(session));
  EXPECT_EQ(session.shown.substr(shown_before), "");
  // A field's end is known once the byte after its CR has come.
  type_keys(session, "missing.dxf\rx.dxf,");  // a comma ends the field at once
  ASSERT_TRUE(wait_for_text(session, "File not found")) << session.shown;
  EXPECT_TRUE(shows("converted in.dxf to out.dxf")) << session.shown;
  EXPECT_EQ(folder.read("out.dxf").substr(0, 2), "0\r") << folder.read("out.dxf");
  ASSERT_TRUE(wait_for_text(session, kPrompt)) << session.shown;
  ASSERT_TRUE(still_running_after_a_pause(session));
  type_keys(session, "k");
  expect_ended_as_found(kExitFailure);
}

// The suspend key at the question: the terminal is given back while the
// program is stopped and set up again when it goes on, nothing redrawn.
TEST_F(OnTheTerminal, SuspendedAtTheQuestionAndBroughtBack) {
  session = start_as_job(program_path(), folder.path());
  ASSERT_GT(session.pid, 0);
  ASSERT_TRUE(wait_for_text(session, "? ")) << session.shown;
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  pid_t job = foreground_group(session);
  ASSERT_GT(job, 0);
  type_keys(session, "ab");
  ASSERT_TRUE(wait_for_text(session, "ab"));
  type_keys(session, kSuspend);
  ASSERT_TRUE(wait_until(session, [&] { return is_stopped(job); })) << session.shown;
  EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
  size_t shown_before = session.shown.size();
  kill(job, SIGCONT);
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  EXPECT_TRUE(still_running_after_a_pause(session));
  EXPECT_EQ(session.shown.size(), shown_before) << session.shown;
  type_keys(session, kLeft + "c" + kBreak);  // the keys are read as keys again
  ASSERT_TRUE(wait_until(session, [&] { return screen_row(session.screen, 3) == "? acb*Break*"; }))
      << session.shown;
  ASSERT_TRUE(wait_for_text(session, kPrompt)) << session.shown;
  ASSERT_TRUE(still_running_after_a_pause(session));
  type_keys(session, "k");
  expect_ended_as_found(kExitBreak);
}

// A batch run in the background with its standard handles redirected
// leaves the terminal to the foreground: it is not stopped for changing
// the terminal's settings, and it runs to its end.
TEST_F(OnTheTerminal, ARunInTheBackgroundLeavesTheTerminalAlone) {
  folder.write("jobs.txt", "0\r\n");
  folder.write("typed.txt", "jobs.txt\r");
  session = start_as_job(program_path(), folder.path(),
                         PtyRedirection{folder.file("typed.txt"), folder.file("screen.txt")}, true);
  ASSERT_GT(session.pid, 0);
  ASSERT_TRUE(wait_for_end(session)) << session.shown;
  EXPECT_EQ(session.exit_code, kExitNormal);
  EXPECT_NE(folder.read("screen.txt").find("all done!"), std::string::npos)
      << folder.read("screen.txt");
  EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
}

// An interactive shell with job control on the terminal, as a user has it.
class InAShell : public OnTheTerminal {
 protected:
  void start_shell() {
    session = start_command_on_terminal({"bash", "--norc", "--noprofile", "--noediting", "-i"},
                                        folder.path(), {"PS1=$ ", "HISTFILE="});
    ASSERT_GT(session.pid, 0);
    ASSERT_TRUE(wait_for_text(session, "$ ")) << session.shown;
    before = terminal_settings(session);
  }

  // Brings the stopped run at its question to the foreground and answers
  // it: the keys are read as keys, shown once (by the program, not echoed
  // by the terminal), and the terminal is as before at the end.
  void answer_in_the_foreground() {
    folder.write("jobs.txt", "0\r\n");
    type_keys(session, "fg\n");
    ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
    type_keys(session, "jobs.txt\r");
    ASSERT_TRUE(wait_for_text(session, "all done!")) << session.shown;
    ASSERT_TRUE(wait_for_text(session, "$ ")) << session.shown;
    std::string shown = written_bytes(session);
    size_t typed = shown.find("jobs.txt", shown.find("fg\n"));
    ASSERT_NE(typed, std::string::npos) << shown;
    EXPECT_EQ(shown.find("jobs.txt", typed + 1), std::string::npos) << shown;
    EXPECT_TRUE(same_settings(terminal_settings(session), before));
  }

  termios before{};
};

// `vexa jobs.txt &`: the run converts in the background and shows its
// screen there, is not stopped, asks the terminal nothing and leaves its
// settings as they were.
TEST_F(InAShell, ABackgroundBatchRunRunsToItsEnd) {
  folder.write("in.dxf", dxf_with_lines(2));
  folder.write("jobs.txt", dos_lines({"4", "in.dxf", "out.dxf"}));
  ASSERT_NO_FATAL_FAILURE(start_shell());
  // The shell's wait ends when the job ends or is stopped (status 128 and
  // the signal); the quotes keep the echoed line from matching.
  type_keys(session, program_path() + " jobs.txt & wait $!; echo ENDED\"[$?]\"\n");
  ASSERT_TRUE(wait_for_text(session, "ENDED[")) << session.shown;
  ASSERT_TRUE(wait_for_text(session, "]")) << session.shown;
  std::string shown = written_bytes(session);
  EXPECT_NE(shown.find("ENDED[0]"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Stopped"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[6n"), std::string::npos) << shown;  // no question for the cursor
  EXPECT_NE(shown.find("converted in.dxf to out.dxf...  2  polygons found."), std::string::npos)
      << shown;
  EXPECT_TRUE(folder.read("out.dxf").ends_with(dos_lines({"ENDSEC", "0", "EOF"})));
  EXPECT_TRUE(same_settings(terminal_settings(session), before));
}

// `vexa &` asks its question in the background: it is stopped when it
// wants the keys, and reads them as keys once brought to the foreground.
TEST_F(InAShell, AQuestionAskedInTheBackgroundWaitsForTheForeground) {
  ASSERT_NO_FATAL_FAILURE(start_shell());
  type_keys(session, program_path() + " & wait $!\n");  // the wait ends at the stop
  ASSERT_TRUE(wait_for_text(session, "Stopped")) << session.shown;
  ASSERT_TRUE(wait_for_text(session, "$ ")) << session.shown;
  ASSERT_NO_FATAL_FAILURE(answer_in_the_foreground());
}

// The suspend key at the question, then `bg`: going on in the background,
// the run wants the keys and is stopped again. Left reading them there,
// it would read them with the terminal as found once `fg` gave it the
// terminal: the shell sends nothing to a job that runs.
TEST_F(InAShell, AQuestionSentToTheBackgroundWaitsForTheForeground) {
  ASSERT_NO_FATAL_FAILURE(start_shell());
  type_keys(session, program_path() + "\n");
  ASSERT_TRUE(wait_for_text(session, "? ")) << session.shown;
  ASSERT_TRUE(wait_for_key_mode(session)) << session.shown;
  pid_t job = foreground_group(session);
  type_keys(session, kSuspend);
  ASSERT_TRUE(wait_for_text(session, "Stopped")) << session.shown;
  ASSERT_TRUE(wait_for_text(session, "$ ")) << session.shown;
  type_keys(session, "bg\n");
  ASSERT_TRUE(wait_for_text(session, "$ ")) << session.shown;
  ASSERT_TRUE(wait_until(session, [&] { return is_stopped(job); })) << session.shown;
  ASSERT_NO_FATAL_FAILURE(answer_in_the_foreground());
}

// While a pair is converted (its input a FIFO that gives nothing yet) the
// terminal does not echo what is typed; an ending signal then gives the
// terminal back as found.
class DuringTheRun : public OnTheTerminal {
 protected:
  void start_a_waiting_conversion() {
    ASSERT_EQ(mkfifo(folder.file("slow.dxf").c_str(), 0600), 0);
    writer = open(folder.file("slow.dxf").c_str(), O_RDWR);  // a writer before the reader comes
    ASSERT_GE(writer, 0);
    folder.write("jobs.txt", dos_lines({"4", "slow.dxf", "out.dxf"}));
    ASSERT_NO_FATAL_FAILURE(start_at_question());
    type_keys(session, "jobs.txt\r");
    ASSERT_TRUE(
        wait_until(session, [&] { return std::filesystem::exists(folder.file("out.dxf")); }));
    ASSERT_TRUE(
        wait_until(session, [&] { return (terminal_settings(session).c_lflag & ICANON) != 0; }));
  }

  void TearDown() override {
    if (writer >= 0) close(writer);
    OnTheTerminal::TearDown();
  }

  int writer = -1;
};

TEST_F(DuringTheRun, TypedKeysAreNotEchoed) {
  ASSERT_NO_FATAL_FAILURE(start_a_waiting_conversion());
  EXPECT_FALSE(echoes(terminal_settings(session)));
  size_t shown_before = session.shown.size();
  type_keys(session, "typed" + kBreak + kBreak);
  EXPECT_TRUE(still_running_after_a_pause(session));
  EXPECT_EQ(session.shown.substr(shown_before), "");
  std::string dxf = dxf_with_lines(1);
  ASSERT_EQ(write(writer, dxf.data(), dxf.size()), static_cast<ssize_t>(dxf.size()));
  close(writer);
  writer = -1;
  ASSERT_TRUE(wait_for_text(session, "all done!")) << session.shown;
  expect_ended_as_found(kExitNormal);
  EXPECT_EQ(written_bytes(session).find("typed"), std::string::npos) << session.shown;
}

TEST_F(DuringTheRun, AnEndingSignalGivesTheTerminalBack) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    ASSERT_NO_FATAL_FAILURE(start_a_waiting_conversion());
    send_signal(session, signal_number);
    ASSERT_TRUE(wait_for_end(session)) << session.shown;
    EXPECT_EQ(session.signal, signal_number);
    EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
    TearDown();
    std::filesystem::remove(folder.file("slow.dxf"));
    std::filesystem::remove(folder.file("out.dxf"));
    session = PtySession{};
  }
}

// Every signal whose default action ends the process, sent at the question
// (the terminal in key mode) and while a pair is converted (echo off): the
// terminal is given back as found, and the signal ends the process as it
// would have. The sanitizer's handlers of faults are left out of the
// program, so that the default actions are seen in that build too.
class EndingSignals : public DuringTheRun {
 protected:
  enum class Phase { kQuestion, kRun };

  void SetUp() override {
    const char* found = getenv("ASAN_OPTIONS");
    found_options = found == nullptr ? "" : found;
    had_options = found != nullptr;
    std::string options = found_options + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  }

  void TearDown() override {
    DuringTheRun::TearDown();
    if (had_options) {
      setenv("ASAN_OPTIONS", found_options.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
  }

  void start_in(Phase phase) {
    if (phase == Phase::kQuestion) {
      ASSERT_NO_FATAL_FAILURE(start_at_question());
    } else {
      ASSERT_NO_FATAL_FAILURE(start_a_waiting_conversion());
    }
  }

  // Ends the session and takes away what its run made, for the next one.
  void next_run() {
    close_session(session);
    session = PtySession{};
    if (writer >= 0) close(writer);
    writer = -1;
    std::filesystem::remove(folder.file("slow.dxf"));
    std::filesystem::remove(folder.file("out.dxf"));
  }

  void expect_each_ends_the_run(Phase phase) {
    std::vector<int> ending = {SIGHUP,    SIGQUIT,  SIGILL,       SIGTRAP, SIGABRT, SIGBUS,
                               SIGFPE,    SIGUSR1,  SIGSEGV,      SIGUSR2, SIGALRM, SIGTERM,
                               SIGSTKFLT, SIGXCPU,  SIGVTALRM,    SIGPROF, SIGIO,   SIGPWR,
                               SIGSYS,    SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
    for (int signal_number : ending) {
      SCOPED_TRACE(strsignal(signal_number));
      ASSERT_NO_FATAL_FAILURE(start_in(phase));
      send_signal(session, signal_number);
      ASSERT_TRUE(wait_for_end(session)) << session.shown;
      EXPECT_EQ(session.signal, signal_number);
      EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
      next_run();
    }
  }

  // The signals the run ignores, sent one after another to one run, leave
  // it going with the terminal as the run has set it.
  void expect_ignored(Phase phase, const std::vector<int>& ignored) {
    ASSERT_NO_FATAL_FAILURE(start_in(phase));
    termios set = terminal_settings(session);
    for (int signal_number : ignored) send_signal(session, signal_number);
    EXPECT_TRUE(still_running_after_a_pause(session)) << session.shown;
    EXPECT_TRUE(same_settings(terminal_settings(session), set));
    next_run();
  }

  std::string found_options;
  bool had_options = false;
};

TEST_F(EndingSignals, AtTheQuestion) { expect_each_ends_the_run(Phase::kQuestion); }

TEST_F(EndingSignals, DuringTheRun) { expect_each_ends_the_run(Phase::kRun); }

// The interrupt, as break checking is off for the whole run; a write to a
// closed pipe and one past the file size limit are failed writes, so
// their signals are ignored; and the signals the parent ignored (as nohup
// does the hangup) stay ignored.
TEST_F(EndingSignals, TheIgnoredOnesLeaveTheRunGoing) {
  for (Phase phase : {Phase::kQuestion, Phase::kRun}) {
    SCOPED_TRACE(phase == Phase::kQuestion ? "at the question" : "during the run");
    ASSERT_NO_FATAL_FAILURE(expect_ignored(phase, {SIGINT, SIGPIPE, SIGXFSZ}));
    const std::vector<int> by_the_parent = {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN};
    for (int s : by_the_parent) signal(s, SIG_IGN);
    expect_ignored(phase, by_the_parent);
    for (int s : by_the_parent) signal(s, SIG_DFL);
  }
}

// Where a core dump goes into the process's folder, a signal whose default
// action dumps core still does, and one whose action only ends the
// process does not.
TEST_F(EndingSignals, ACoreIsDumpedAsTheDefaultActionDumpsIt) {
  if (kSanitized) GTEST_SKIP() << "the sanitized build makes no core dumps";
  std::string pattern = TempFolder::read_file("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos)
    GTEST_SKIP() << "core dumps go elsewhere here: " << pattern;
  rlimit found{};
  getrlimit(RLIMIT_CORE, &found);
  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  if (setrlimit(RLIMIT_CORE, &unlimited) != 0) GTEST_SKIP() << "core dumps cannot be allowed";
  const std::pair<int, bool> cases[] = {{SIGSEGV, true}, {SIGQUIT, true}, {SIGUSR1, false}};
  for (auto [signal_number, dumps_core] : cases) {
    SCOPED_TRACE(strsignal(signal_number));
    ASSERT_NO_FATAL_FAILURE(start_in(Phase::kRun));
    send_signal(session, signal_number);
    ASSERT_TRUE(wait_for_end(session)) << session.shown;
    EXPECT_EQ(session.signal, signal_number);
    EXPECT_EQ(session.core_dumped, dumps_core);
    next_run();
  }
  setrlimit(RLIMIT_CORE, &found);
}

// A fault of the program's own, not a signal sent to it: the terminal is
// given back, and the fault, coming again with the default action in
// place, ends the process by its signal.
void read_a_forbidden_page() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  (void)*static_cast<volatile char*>(page);
}

void read_past_a_mapped_end() {
  int empty = memfd_create("empty", 0);
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, empty, 0);
  (void)*static_cast<volatile char*>(page);
}

TEST(AFault, GivesTheTerminalBackAndEndsByItsSignal) {
  struct Case {
    const char* name;
    int signal_number;
    void (*fault)();
  };
  const Case cases[] = {
    {"a page that may not be read", SIGSEGV, read_a_forbidden_page},
    {"a mapped file's page past its end", SIGBUS, read_past_a_mapped_end},
    {"abort", SIGABRT, [] { std::abort(); }},
#if defined(__x86_64__) || defined(__i386__)
    {"an undefined instruction", SIGILL, [] { __builtin_trap(); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session = start_function_on_terminal([&c] {
      // As the program starts: the signal at its default action (not the
      // sanitizer's), and no core dump here.
      signal(c.signal_number, SIG_DFL);
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      take_terminal();
      terminal_read_key(0);  // the keys as typed, as at the question
      c.fault();
    });
    ASSERT_GT(session.pid, 0);
    ASSERT_TRUE(wait_for_end(session)) << session.shown;
    EXPECT_EQ(session.signal, c.signal_number);
    EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
    close_session(session);
  }
}

}  // namespace
}  // namespace vexa::test
