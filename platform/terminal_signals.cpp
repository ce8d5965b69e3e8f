// The signals that give the terminal back: each that ends the process
// puts the settings found back first, then ends it as it would have; the
// suspend key stops the program with the terminal as found, and the going
// on sets it up again.
#include <signal.h>

#include <cerrno>

#include "platform/gathered_output.h"
#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/posix_terminal_internal.h"

namespace vexa {
namespace {

using enum TerminalState::Mode;

// The signals whose default action ends the process (the real-time ones
// apart, whose numbers are known at run time only), whose handlers give
// the terminal back before the signal ends it. Not among them: the
// interrupt, whose disposition break checking decides, and the signals the
// platform ignores for the whole run, SIGPIPE and SIGXFSZ, so that a write
// to a closed pipe or past the file size limit is a failed write.
constexpr int kEndingSignals[] = {SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// The ending signals end the process as they would have, by the signal's
// default action (SA_RESETHAND has put it back), after the terminal has
// been given back as it was found and the run's own step has been taken.
// The program's settings are wanted no more, so that a going on after a
// stop in between does not set them up again. The raised signal takes
// effect as the handler returns; a fault comes again where it came, and a
// fault in the handler itself ends the process at once.
void restore_and_resignal(int signal_number) {
  TerminalState& t = platform_state.terminal;
  t.mode = kFound;
  put_found_settings();
  // The console's statement, as far as it came, joins the screen's
  // gathered bytes after those before it; all go out in their order.
  write_waiting_output();
  write_gathered();
  if (t.ending_step != nullptr) t.ending_step();
  raise(signal_number);
}

// The disposition of an ending signal. SIGTTOU is held off while it runs:
// a program that the terminal's foreground no longer holds still gives the
// settings back, where it would be stopped for that instead of ending.
struct sigaction ending_action() {
  struct sigaction act {};
  act.sa_handler = restore_and_resignal;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  sigaddset(&act.sa_mask, SIGTTOU);
  return act;
}

struct sigaction handler_action(void (*handler)(int)) {
  struct sigaction act {};
  act.sa_handler = handler;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  return act;
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction act = handler_action(handler);
  sigaction(signal_number, &act, nullptr);
}

// The suspend key: the terminal as found while the program is stopped.
void stop_with_terminal_given_back(int) {
  int saved_errno = errno;
  put_found_settings();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Going on again; also at once when no stop was made (a process group
  // that no shell looks after is not stopped).
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  set_handler(SIGTSTP, stop_with_terminal_given_back);
  put_program_settings();
  errno = saved_errno;
}

// Nothing is redrawn: the screen is as the program left it.
void set_up_again(int) {
  int saved_errno = errno;
  put_program_settings();
  errno = saved_errno;
}

bool at_default(const struct sigaction& act) {
  return (act.sa_flags & SA_SIGINFO) == 0 && act.sa_handler == SIG_DFL;
}

}  // namespace

// What break checking on means: the interrupt key ends the process as it
// would have, with the terminal given back first.
void break_disposition(struct sigaction& act) {
  act = platform_state.terminal.found_actions[SIGINT];
  if (at_default(act)) act = ending_action();
}

namespace {

// Puts `act` in place of the signal's disposition, which is kept. A signal
// that the parent ignored stays ignored; one with a handler of its own (a
// sanitizer's, a profiler's) keeps it, unless `also_handled`. The swap is
// one call, undone where the found disposition stays: the caller holds
// the signals off meanwhile, so none meets the one that is undone.
void take_over(int signal_number, const struct sigaction& act, bool also_handled) {
  struct sigaction& found = platform_state.terminal.found_actions[signal_number];
  sigaction(signal_number, &act, &found);
  if (!(at_default(found) || (also_handled && found.sa_handler != SIG_IGN)))
    sigaction(signal_number, &found, nullptr);
}

// The signals the run's handlers take over: the ending ones, the real-time
// signals among them (their numbers are known at run time only), the
// suspend key and the going on after it.
template <typename Visit>
void for_each_handled_signal(Visit visit) {
  for (int s : kEndingSignals) visit(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s);
  visit(SIGTSTP);
  visit(SIGCONT);
}

}  // namespace

void install_restoring_handlers() {
  TerminalState& t = platform_state.terminal;
  if (t.handlers_installed) return;
  t.handlers_installed = true;
  sigaction(SIGINT, nullptr, &t.found_actions[SIGINT]);
  struct sigaction on;
  break_disposition(on);
  if (t.break_checking) sigaction(SIGINT, &on, nullptr);
  struct sigaction ending = ending_action();
  sigset_t every, before;
  sigfillset(&every);
  sigprocmask(SIG_SETMASK, &every, &before);
  for_each_handled_signal([&ending](int s) {
    if (s == SIGTSTP) {
      take_over(s, handler_action(stop_with_terminal_given_back), true);
    } else if (s == SIGCONT) {
      take_over(s, handler_action(set_up_again), true);
    } else {
      take_over(s, ending, false);
    }
  });
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore_found_dispositions() {
  for_each_handled_signal(
      [](int s) { sigaction(s, &platform_state.terminal.found_actions[s], nullptr); });
}

}  // namespace vexa
