/*
 * Checks which run-time error a critical device failure becomes. The fixture installs device_error
 * as the fake platform's critical error handler; code_of_failing_write then arms a failure, writes
 * one byte and returns the code of the error thrown out through the write. The tests vary the
 * failure, the extended error, the DOS version and the disk reset, and the last one calls
 * system_failure directly.
 */
#include "supervision/device_error.h"

#include <gtest/gtest.h>

#include "errors/failure.h"
#include "errors/messages.h"
#include "supervision/run_state.h"
#include "support/fake_run.h"

namespace vexa::test {
namespace {

constexpr bool kDisk = true;
constexpr bool kCharDevice = false;
const char kPath[] = "C:\\OUT.DXF";

class DeviceErrorTest : public FakeRunTest {
 protected:
  DeviceErrorTest() {
    fake.add_file(kPath, "");
    platform().set_critical_error_handler(device_error);
  }

  // The code raised when a write to a file meets the critical failure; 0
  // when none is raised.
  int code_of_failing_write(CriticalError failure) {
    // Only the write is armed, so the open before it must succeed; each call replaces the failure
    // armed by the one before.
    fake.behaviour(kPath).critical_on_write = failure;
    OpenResult opened = platform().open_file(kPath, Access::Write);
    EXPECT_EQ(opened.error, kDosOk);
    const uint8_t byte = 'x';
    int code = 0;
    try {
      platform().write(opened.handle, &byte, 1);
    } catch (const RunTimeError& e) {
      // The code is kept rather than returned here, so that the handle is closed whether or not
      // the write threw.
      code = e.code;
    }
    platform().close(opened.handle);
    return code;
  }
};

TEST_F(DeviceErrorTest, MapsEachFailureToItsError) {
  struct Case {
    bool disk;
    uint8_t number;
    uint8_t code;
  };
  // The kind of device matters for some numbers: not ready is kDiskNotReady on a disk but
  // kDeviceTimeout on a character device. The two bare numbers at the end expect the general
  // kDeviceIoError.
  const Case cases[] = {
      {kDisk, kCritWriteProtected, kPermissionDenied},
      {kCharDevice, kCritWriteProtected, kPermissionDenied},
      {kDisk, kCritUnknownUnit, kDeviceUnavailable},
      {kCharDevice, kCritUnknownUnit, kDeviceUnavailable},
      {kCharDevice, kCritOutOfPaper, kOutOfPaper},
      {kDisk, kCritWriteFault, kDeviceFault},
      {kCharDevice, kCritWriteFault, kDeviceFault},
      {kDisk, kCritNotReady, kDiskNotReady},
      {kCharDevice, kCritNotReady, kDeviceTimeout},
      {kDisk, kCritUnknownMedium, kDiskMediaError},
      {kCharDevice, kCritUnknownMedium, kDeviceIoError},
      {kDisk, kCritGeneralFailure, kDeviceIoError},
      {kDisk, 3, kDeviceIoError},
      {kCharDevice, 0x0B, kDeviceIoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_of_failing_write(CriticalError{c.disk, c.number}), c.code)
        << "disk " << c.disk << " number " << int(c.number);
  }
  EXPECT_EQ(fake.open_handle_count(), 0);
}

TEST_F(DeviceErrorTest, ASharingOrLockViolationIsPermissionDenied) {
  for (uint16_t extended : {kExtSharingViolation, kExtLockViolation}) {
    fake.extended_error_value = extended;
    // Not ready alone would give kDiskNotReady, so kPermissionDenied here can only come from the
    // extended error.
    EXPECT_EQ(code_of_failing_write(CriticalError{kDisk, kCritNotReady}), kPermissionDenied);
  }
  // Before DOS 3.0 there is no extended error to ask for.
  fake.version_value = Version{2, 11};
  // The lock violation from the loop's last round is still set; only the version has changed, and
  // the plain mapping returns.
  EXPECT_EQ(code_of_failing_write(CriticalError{kDisk, kCritNotReady}), kDiskNotReady);
}

TEST_F(DeviceErrorTest, AWriteProtectedDiskIsResetAndAFailureDuringTheResetIgnored) {
  // The reset meets a failure of its own; if that one won, the code would be kDiskNotReady instead
  // of kPermissionDenied.
  fake.critical_on_reset = CriticalError{kDisk, kCritNotReady};
  EXPECT_EQ(code_of_failing_write(CriticalError{kDisk, kCritWriteProtected}), kPermissionDenied);
  EXPECT_EQ(fake.reset_count, 1);
  EXPECT_EQ(code_of_failing_write(CriticalError{kDisk, kCritNotReady}), kDiskNotReady);
  // Still 1: a disk that is not ready is not reset.
  EXPECT_EQ(fake.reset_count, 1);
}

TEST_F(DeviceErrorTest, NeverAsksTheUser) {
  code_of_failing_write(CriticalError{kDisk, kCritNotReady});
  EXPECT_EQ(fake.console, "");
  for (const std::string& event : fake.events) EXPECT_NE(event, "read_key");
}

TEST_F(DeviceErrorTest, ASystemFailureEndsWith255AndNoPrompt) {
  run_state.error_key = 0;
  try {
    system_failure(kNoFloatingPoint);
    // Reached only if system_failure returns, which it must not do.
    FAIL();
  } catch (const ProcessExit& end) {
    EXPECT_EQ(end.code, 255);
  }
  // The whole console text is compared, so a prompt after the message would fail the test.
  EXPECT_EQ(fake.console, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
}

}  // namespace
}  // namespace vexa::test
