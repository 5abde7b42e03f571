// Shared set-up of the ad SDK tests: a manual process clock, a fresh data
// folder for the SDK's defaults and identity, fixed device facts, a
// publisher-log recorder and an autorelease pool.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/foundation/ADKDevice.h"
#include "ads/foundation/ADKSignals.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/services/Folders.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

namespace cb::test {

class LogRecorder : public ADKLogChecker {
 public:
  void message(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class AdsTest : public ::testing::Test {
 protected:
  // Starts well after zero: a timing started at 0 counts as never started.
  AdsTest() : clock(1000.0, 800000000.0) {}

  void SetUp() override {
    Folders::setDataDirectory(dir.path());
    ADKUserDefaults::setStorePath(dir.file("defaults.plist"));
    ADKSetIdentityFolder(dir.file("identity"));
    ADKDeviceFacts::setCurrent(&device);
    ADKMacros::setLogChecker(&log);
    ADKSharedStatistics::releaseSharedStatistics();
    ADKGestureUtil::resetSamples();
  }
  void TearDown() override {
    ADKSharedStatistics::releaseSharedStatistics();
    ADKMacros::setLogChecker(nullptr);
    ADKDeviceFacts::setCurrent(nullptr);
    ADKSetIdentityFolder("");
    ADKUserDefaults::setStorePath("");
    ADKSetReachabilityFlagSource(nullptr);
    ADKSetKeyWindowProvider(nullptr);
    Folders::setDataDirectory("");
  }

  // As if the process ended and started again: what is in memory is gone,
  // what was saved stays.
  void simulateRestart() {
    ADKSharedStatistics::releaseSharedStatistics();
    ADKUserDefaults::resetStandardUserDefaults();
  }

  ScopedManualClock clock;
  TempDir dir{"cb-ads"};
  ADKFixedDeviceFacts device;
  LogRecorder log;
  AutoreleasePool pool;
};

}  // namespace cb::test
