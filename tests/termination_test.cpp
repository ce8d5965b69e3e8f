#include "supervision/termination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "channels/print.h"
#include "errors/messages.h"
#include "supervision/device_error.h"
#include "supervision/run_state.h"
#include "support/channel_calls.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

const std::string kPrompt = "\r\nHit any key to return to system\r\n";

int run_ending_with(const std::function<void()>& body) {
  try {
    run_program(body);
  } catch (const ProcessExit& end) {
    return end.code;
  }
  ADD_FAILURE() << "run_program came back";
  return -1;
}

void fails_with_file_not_found() {
  // report_of_53 builds its expected address from an equal CallSite, so the two must be changed
  // together.
  note_call_site(CallSite{"batch.cpp", 0x31});
  raise_error(kFileNotFound);
}

void ends_normally() { end_program(); }
void ends_after_its_own_message() { end_program(kExitFailure); }
void returns() {}
void breaks() { break_program(); }

bool has_event(const FakePlatform& fake, const std::string& event) {
  return std::find(fake.events.begin(), fake.events.end(), event) != fake.events.end();
}

std::string report_of_53() {
  return "\r\nFile not found in module VEXA13   at address " +
         location_text(CallSite{"batch.cpp", 0x31}) + "\r\n";
}

// A report both starts and ends with a line break, so two in a row have an empty line between
// them.
std::string report_at(uint8_t code, CallSite site) {
  return "\r\n" + std::string(message_text(code)) + " in module VEXA13   at address " +
         location_text(site) + "\r\n";
}

// Noted by the bodies or passed to the call that ends or closes, so the reports of failing closes
// are expected to carry this location too.
const CallSite kLastSite{"batch.cpp", 0x40};

// Five outputs with a line each waiting in their buffers; the first, third
// and fourth fail when they are written out or closed.
void open_five_outputs() {
  int16_t number = 1;
  for (const char* name : {"FULL.DXF", "GOOD1.DXF", "NOTREADY.DXF", "STUCK.DXF", "GOOD2.DXF"}) {
    open_channel(name, number, -1, ChannelMode::Output);
    print_statement(number, "0123456789");
    ++number;
  }
  note_call_site(kLastSite);
}

void fails_with_five_outputs_open() {
  open_five_outputs();
  raise_error(kFileNotFound);
}

void ends_normally_with_five_outputs_open() {
  open_five_outputs();
  // The site is passed along with the normal exit code because closing can still fail and then
  // needs a location to report.
  end_program(kExitNormal, kLastSite);
}

using TerminationTest = FakeRunTest;

class ClosingTest : public FakeRunTest {
 protected:
  ClosingTest() {
    platform().set_critical_error_handler(device_error);
    // Each line is 12 bytes with its line end, so a capacity of 4 keeps "0123" and the rest meets
    // a full disk.
    fake.behaviour("C:\\FULL.DXF").capacity = 4;
    fake.behaviour("C:\\NOTREADY.DXF").critical_on_write = CriticalError{true, kCritNotReady};
    fake.behaviour("C:\\STUCK.DXF").refuse_close = kDosAccessDenied;
  }

  void expect_every_channel_ended() {
    EXPECT_EQ(first_channel(), nullptr);
    EXPECT_EQ(fake.open_handle_count(), 0);  // a failed close gives its handle back too
    EXPECT_EQ(fake.file("C:\\GOOD1.DXF"), "0123456789\r\n");
    EXPECT_EQ(fake.file("C:\\GOOD2.DXF"), "0123456789\r\n");
    EXPECT_EQ(fake.file("C:\\FULL.DXF"), "0123");
    // Only the close of this file is refused, so its buffered line has already been written in
    // full.
    EXPECT_EQ(fake.file("C:\\STUCK.DXF"), "0123456789\r\n");
  }
};

// Each close that fails is reported after the report that led to the end,
// and the channels after it are still written out and closed.
TEST_F(ClosingTest, EachFailingCloseIsReportedInTurnAndTheRestAreClosed) {
  EXPECT_EQ(run_ending_with(fails_with_five_outputs_open), kExitFailure);
  // One report for the raised error, then one for each failing close in channel order, and a
  // single prompt after them all.
  EXPECT_EQ(fake.console, report_at(kFileNotFound, kLastSite) + report_at(kDiskFull, kLastSite) +
                              report_at(kDiskNotReady, kLastSite) +
                              report_at(kPathFileAccessError, kLastSite) + kPrompt);
  // The key of the latest failure replaces that of the error which began the end.
  EXPECT_EQ(run_state.error_key, kPathFileAccessError);
  expect_every_channel_ended();
}

TEST_F(ClosingTest, AFailingCloseTurnsANormalEndIntoAFailure) {
  // The body asks for kExitNormal; the failing closes alone change the code and bring up the
  // prompt.
  EXPECT_EQ(run_ending_with(ends_normally_with_five_outputs_open), kExitFailure);
  EXPECT_EQ(fake.console, report_at(kDiskFull, kLastSite) + report_at(kDiskNotReady, kLastSite) +
                              report_at(kPathFileAccessError, kLastSite) + kPrompt);
  expect_every_channel_ended();
}

// An output whose last block is refused, or does not fit, and whose handle
// then meets a device failure as it is closed on the way out: no close may
// raise while the first failure unwinds, so the device failure is reported
// after it, and the run ends as any other.
void closes_a_failing_output() {
  open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
  print_statement(3, "0123456789");
  close_channel({3}, kLastSite);
}

void fails_with_a_failing_output_open() {
  open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
  print_statement(3, "0123456789");
  note_call_site(kLastSite);
  raise_error(kFileNotFound);
}

TEST_F(ClosingTest, AFailingCloseWhileAnotherFailureUnwindsIsReportedAfterIt) {
  const struct {
    const char* what;
    void (*body)();
    uint16_t refuse_write;
    uint32_t capacity;
    // The reports expected before the device failure, which is the same in each case and is added
    // in the loop.
    std::string reports;
  } cases[] = {
      {"closed by the program, the write refused", closes_a_failing_output, kDosAccessDenied,
       UINT32_MAX, report_at(kPathFileAccessError, kLastSite)},
      {"closed by the program, the disk full", closes_a_failing_output, kDosOk, 4,
       report_at(kDiskFull, kLastSite)},
      {"closed at the end, the write refused", fails_with_a_failing_output_open, kDosAccessDenied,
       UINT32_MAX,
       report_at(kFileNotFound, kLastSite) + report_at(kPathFileAccessError, kLastSite)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform for each case keeps console text, files and handles from one case out of the
    // next.
    FakePlatform other;
    ScopedPlatform use(other);
    // The fixture set its handler on `fake`; the platform now in use needs its own.
    platform().set_critical_error_handler(device_error);
    other.add_file("C:\\OUT.DXF", "old");  // made before: its create would meet the failure too
    FileBehaviour& b = other.behaviour("C:\\OUT.DXF");
    // Each case has one cause for its write failure: kDosOk refuses nothing, and UINT32_MAX leaves
    // ample room for the 12 bytes.
    b.refuse_write = c.refuse_write;
    b.capacity = c.capacity;
    b.critical_on_close = CriticalError{true, kCritNotReady};
    EXPECT_EQ(run_ending_with(c.body), kExitFailure);
    EXPECT_EQ(other.console, c.reports + report_at(kDiskNotReady, kLastSite) + kPrompt);
    EXPECT_EQ(run_state.error_key, kDiskNotReady);
    EXPECT_EQ(first_channel(), nullptr);
    EXPECT_EQ(other.open_handle_count(), 0);
  }
}

// An allocation that fails (std::bad_alloc) is 7 "Out of memory", where it
// fails in the body and where it fails as the end closes a file: reported
// after what led to the end, the other files written out and closed all
// the same. NOMEM.DXF meets it inside its write, as a write to a terminal
// that cannot have its buffer would.
void with_two_outputs_open() {
  open_channel("NOMEM.DXF", 3, -1, ChannelMode::Output);
  print_statement(3, "0123456789");
  open_channel("GOOD.DXF", 4, -1, ChannelMode::Output);
  print_statement(4, "0123456789");
  note_call_site(kLastSite);
}

void runs_out_of_memory() {
  open_channel("GOOD.DXF", 4, -1, ChannelMode::Output);
  print_statement(4, "0123456789");
  note_call_site(kLastSite);
  throw std::bad_alloc();
}

void fails_with_two_outputs_open() {
  with_two_outputs_open();
  raise_error(kFileNotFound);
}

void ends_normally_with_two_outputs_open() {
  with_two_outputs_open();
  end_program(kExitNormal, kLastSite);
}

void no_memory_inside_the_call(const CriticalError&) { throw std::bad_alloc(); }

TEST_F(TerminationTest, AnAllocationThatFailsEndsTheRunAsOutOfMemory) {
  const struct {
    const char* what;
    void (*body)();
    std::string reports;
  } cases[] = {
      {"in the body", runs_out_of_memory, report_at(kOutOfMemory, kLastSite)},
      {"closing a file after a failure", fails_with_two_outputs_open,
       report_at(kFileNotFound, kLastSite) + report_at(kOutOfMemory, kLastSite)},
      {"closing a file after a normal end", ends_normally_with_two_outputs_open,
       report_at(kOutOfMemory, kLastSite)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform other;
    ScopedPlatform use(other);
    platform().set_critical_error_handler(no_memory_inside_the_call);
    other.behaviour("C:\\NOMEM.DXF").critical_on_write = CriticalError{true, kCritWriteFault};
    EXPECT_EQ(run_ending_with(c.body), kExitFailure);
    EXPECT_EQ(other.console, c.reports + kPrompt);
    EXPECT_EQ(run_state.error_key, kOutOfMemory);
    EXPECT_EQ(other.file("C:\\GOOD.DXF"), "0123456789\r\n");
    EXPECT_EQ(first_channel(), nullptr);
    EXPECT_EQ(other.open_handle_count(), 0);
    EXPECT_TRUE(has_event(other, "restore_system_state"));
  }
}

int terminate_ending() {
  try {
    end_at_terminate();
  } catch (const ProcessExit& end) {
    return end.code;
  }
}

// The last resort, where no exception could be made for want of memory:
// before the run has begun, the system failure; after, the end of any
// run-time error; and once only, the terminal put back and nothing more.
TEST_F(TerminationTest, TerminateEndsARunShortOfMemoryAsItsFailures) {
  const struct {
    const char* what;
    bool running;
    bool ending_already;
    int code;
    std::string console;
  } cases[] = {
      {"at the start", false, false, kExitSystemFailure,
       "\r\nrun-time error R6009\r\n- not enough memory\r\n"},
      {"in the run", true, false, kExitFailure, report_at(kOutOfMemory, kLastSite) + kPrompt},
      {"in the end it began", true, true, kExitFailure, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform other;
    ScopedPlatform use(other);
    reset_run_state();
    run_state.running = c.running;
    run_state.ending_at_terminate = c.ending_already;
    note_call_site(kLastSite);
    EXPECT_EQ(terminate_ending(), c.code);
    EXPECT_EQ(other.console, c.console);
    EXPECT_TRUE(has_event(other, "restore_system_state"));
  }
}

// Any other exception that reaches std::terminate goes where it went before.
TEST_F(TerminationTest, TerminateLeavesOtherExceptionsToTheHandlerFoundBefore) {
  run_state.running = true;
  run_state.found_terminate = [] { throw ProcessExit{99}; };
  try {
    throw 5;
  } catch (...) {
    EXPECT_EQ(terminate_ending(), 99);
  }
  EXPECT_EQ(fake.console, "");
  EXPECT_FALSE(run_state.ending_at_terminate);
}

TEST_F(TerminationTest, ChannelsAreClosedBeforeThePrompt) {
  auto body = [] {
    open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
    print_statement(3, "0");
    raise_error(kInputPastEnd);
  };
  fake.keys = {'k'};
  EXPECT_EQ(run_ending_with(body), kExitFailure);
  EXPECT_EQ(fake.file("C:\\OUT.DXF"), "0\r\n");
  auto closed = std::find(fake.events.begin(), fake.events.end(), "close C:\\OUT.DXF");
  auto prompted = std::find(fake.events.begin(), fake.events.end(), "read_key");
  EXPECT_LT(closed, prompted);
}

TEST_F(TerminationTest, AnErrorIsReportedThenPromptedOnTheConsole) {
  fake.typeahead = {'x', 'y'};  // typed before the prompt: not the answer
  fake.keys = {'\r', 'z'};
  EXPECT_EQ(run_ending_with(fails_with_file_not_found), kExitFailure);
  EXPECT_EQ(run_state.error_key, kFileNotFound);
  EXPECT_EQ(fake.console, report_of_53() + kPrompt);
  // One key ends the wait, and only the one typed after the prompt.
  EXPECT_EQ(fake.keys, std::deque<int>{'z'});
  // The last five events fix the order: old keys are dropped before the wait, and key input is
  // ended before the system state is restored and the process exits.
  std::vector<std::string> tail(fake.events.end() - 5, fake.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"discard_typeahead", "read_key", "end_key_input",
                                            "restore_system_state", "exit 1"}));
}

TEST_F(TerminationTest, NoPromptWhenEitherStandardHandleIsRedirected) {
  // Exactly one handle is redirected in each round, so either one must be enough to suppress the
  // prompt.
  for (bool output : {true, false}) {
    FakePlatform other;
    ScopedPlatform use(other);
    run_state.output_redirected = output;
    run_state.input_redirected = !output;
    other.keys = {'k'};
    EXPECT_EQ(run_ending_with(fails_with_file_not_found), kExitFailure);
    EXPECT_EQ(other.console, report_of_53());
    EXPECT_FALSE(has_event(other, "read_key"));
    EXPECT_TRUE(has_event(other, "restore_system_state"));
  }
}

TEST_F(TerminationTest, ANormalEndWritesNothingAndNeverPrompts) {
  struct Case {
    void (*body)();
    int code;
  };
  // A body that simply returns counts as a normal end. One that ends with kExitFailure after its
  // own message keeps that code, yet gets no report, no prompt and an error key of 0.
  for (Case c : {Case{ends_normally, kExitNormal}, Case{returns, kExitNormal},
                 Case{ends_after_its_own_message, kExitFailure}}) {
    FakePlatform other;
    ScopedPlatform use(other);
    EXPECT_EQ(run_ending_with(c.body), c.code);
    EXPECT_EQ(run_state.error_key, 0);
    EXPECT_EQ(other.console, "");
    EXPECT_FALSE(has_event(other, "read_key"));
    EXPECT_TRUE(has_event(other, "restore_system_state"));
  }
}

TEST_F(TerminationTest, ABreakShowsItselfAtTheCursorThenPrompts) {
  fake.keys = {kCtrlC};  // Ctrl-C ends the wait like any key
  EXPECT_EQ(run_ending_with(breaks), kExitBreak);
  EXPECT_EQ(run_state.error_key, kBreakKey);
  // The mark has no line break before it, unlike a report; the one after it belongs to kPrompt.
  EXPECT_EQ(fake.console, "*Break*" + kPrompt);
  EXPECT_EQ(fake.events.front(), "discard_typeahead");
  EXPECT_TRUE(fake.keys.empty());
}

TEST_F(TerminationTest, ABreakWithOutputRedirectedIsOnlyItsMark) {
  run_state.output_redirected = true;
  // Redirection removes the prompt but leaves the exit code of a break unchanged.
  EXPECT_EQ(run_ending_with(breaks), kExitBreak);
  EXPECT_EQ(fake.console, "*Break*");
}

TEST_F(TerminationTest, TheEndPutsBackWhatTheStartChanged) {
  // Stands in for what a start would have left behind. The saved break checking differs from the
  // present one, so that putting it back shows.
  run_state.handler_installed = true;
  run_state.break_checking_saved = true;
  run_state.saved_break_checking = true;
  fake.critical_handler = device_error;
  fake.break_checking_on = false;
  EXPECT_EQ(run_ending_with(ends_normally), kExitNormal);
  EXPECT_TRUE(fake.break_checking_on);
  EXPECT_EQ(fake.critical_handler, nullptr);
  EXPECT_EQ(fake.events.back(), "exit 0");
}

// The fake has no keys queued here, yet the prompt is still written.
TEST_F(TerminationTest, ThePromptOnlyWaitsForAKeyThatComes) {
  // No terminal to read from: the wait ends at once instead of hanging.
  EXPECT_EQ(run_ending_with(fails_with_file_not_found), kExitFailure);
  EXPECT_TRUE(fake.console.ends_with(kPrompt));
}

}  // namespace
}  // namespace vexa::test
