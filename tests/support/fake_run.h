// A test fixture for the run as a whole: the platform double installed, and
// every state of the run fresh: the run's, its failures', the channels' and
// the console's (at column 0 on the display), with the console's handlers
// installed as start-up installs them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "errors/failure.h"
#include "support/fake_platform.h"

namespace vexa::test {

// The location a report shows for a call site: "AAAA:PPPP".
std::string location_text(CallSite site);

// Makes every state of the run fresh, as the fixture does at its start:
// for a test that makes many runs, each on a platform of its own.
void reset_every_state();

class FakeRunTest : public ::testing::Test {
 protected:
  FakeRunTest();

  FakePlatform fake;

 private:
  ScopedPlatform installed_{fake};
};

}  // namespace vexa::test
