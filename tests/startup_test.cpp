/*
 * Runs start_up() on a fake platform whose version, floating point, cursor and standard devices
 * are set beforehand, then checks the exit code, console text and state left behind. The tests fix
 * the order of its checks: DOS 1 ends silently, then floating point is tested, then versions below
 * 2.10 are refused. The critical handler and the break setting stay untouched when the version is
 * refused.
 */
#include "supervision/startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "channels/print.h"
#include "console/console.h"
#include "console/console_internal.h"
#include "supervision/device_error.h"
#include "supervision/run_state.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

// The exit code of a start-up that ends the process; -1 when it returns.
int start_up_ending() {
  try {
    // The fake's exit arrives here as an exception, so the test outlives it and can inspect the
    // state.
    start_up();
  } catch (const ProcessExit& end) {
    return end.code;
  }
  return -1;
}

using StartUpTest = FakeRunTest;

TEST_F(StartUpTest, DosOneEndsAtOnceAndSilently) {
  fake.version_value = Version{1, 25};
  fake.floating_point_works = false;  // not even looked at
  EXPECT_EQ(start_up_ending(), 1);
  EXPECT_EQ(fake.console, "");
  EXPECT_EQ(fake.events, std::vector<std::string>{"exit 1"});
  EXPECT_EQ(fake.critical_handler, nullptr);
  EXPECT_TRUE(fake.break_checking_on);
}

TEST_F(StartUpTest, DosTwoZeroIsToldItIsTooOld) {
  fake.version_value = Version{2, 0};
  EXPECT_EQ(start_up_ending(), 1);
  EXPECT_EQ(fake.console, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(run_state.error_key, 0x9800);
  EXPECT_EQ(fake.critical_handler, nullptr);
  EXPECT_TRUE(fake.break_checking_on);
  // The refusal must end the run without waiting for a key.
  EXPECT_EQ(std::count(fake.events.begin(), fake.events.end(), "read_key"), 0);
}

TEST_F(StartUpTest, FloatingPointFailureComesBeforeTheVersionReport) {
  // With 2.0 both failures apply, and the floating point message alone must appear.
  for (Version v : {Version{2, 0}, Version{5, 0}}) {
    FakePlatform other;
    ScopedPlatform use(other);
    other.version_value = v;
    other.floating_point_works = false;
    EXPECT_EQ(start_up_ending(), 255);
    EXPECT_EQ(other.console, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
  }
}

TEST_F(StartUpTest, AGoodStartInstallsTheHandlerAndSwitchesBreakCheckingOff) {
  fake.version_value = Version{2, 10};
  fake.cursor_column = 7;
  EXPECT_EQ(start_up_ending(), -1);
  EXPECT_EQ(fake.console, "");
  EXPECT_EQ(fake.critical_handler, device_error);
  EXPECT_FALSE(fake.break_checking_on);
  // The setting found at the start was on, and it must be saved before the switch-off overwrites
  // it.
  EXPECT_TRUE(run_state.saved_break_checking);
  EXPECT_FALSE(run_state.input_redirected);
  EXPECT_FALSE(run_state.output_redirected);
  EXPECT_EQ(console_column(), 7);  // the console starts where the cursor is
}

TEST_F(StartUpTest, RedirectedIsAnythingButTheConsole) {
  struct Case {
    DeviceInfo info;
    bool redirected;
  };
  const Case cases[] = {
      {{true, true, true}, false},    // the terminal
      {{true, true, false}, false},   // its keyboard side
      {{true, false, true}, false},   // its display side
      {{true, false, false}, true},   // another device, as the null device
      {{false, false, false}, true},  // a file or a pipe
  };
  // Each case is tried on one handle at a time; the other keeps the fake's default and must stay
  // not redirected.
  for (const Case& c : cases) {
    for (Handle h : {kStdinHandle, kStdoutHandle}) {
      FakePlatform other;
      ScopedPlatform use(other);
      other.cursor_column = 5;
      other.standard_info[h] = c.info;
      // run_state outlives each fake platform, so without this a flag set in one round could leak
      // into the next.
      reset_run_state();
      EXPECT_EQ(start_up_ending(), -1);
      EXPECT_EQ(h == kStdinHandle ? run_state.input_redirected : run_state.output_redirected,
                c.redirected);
      EXPECT_EQ(h == kStdinHandle ? run_state.output_redirected : run_state.input_redirected,
                false);
      // A redirected standard output counts its columns from 0.
      EXPECT_EQ(console_column(), h == kStdoutHandle && c.redirected ? 0 : 5);
    }
  }
}

}  // namespace
}  // namespace vexa::test
