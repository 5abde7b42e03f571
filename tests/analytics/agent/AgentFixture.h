// A clean agent for each test: its folders in a temporary directory, fixed
// device facts, a network that is up, and the agent's singletons released
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include "analytics/agent/Tally.h"
#include "analytics/agent/TallyGlobalVariableStorage.h"
#include "analytics/agent/TallyNetworkUtil.h"
#include "analytics/agent/TallySession.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/Object.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Reachability.h"
#include "tests/support/TempDir.h"

namespace cb::test {

class FixedDevice : public DeviceInfo {
 public:
  MemoryReading memory() const override { return {1000, 2000, 3000, 4000, true}; }
  float cpuLoad() const override { return 12.5f; }
  int64_t bootTime() const override { return 1700000000; }
  bool diskSpace(const std::string&, uint64_t& total, uint64_t& free) const override {
    total = 64000;
    free = 16000;
    return true;
  }
  float batteryLevel() const override { return -1.0f; }
  bool batteryCharging() const override { return false; }
  std::string model() const override { return "x86_64"; }
  std::string osVersion() const override { return "6.1.0"; }
  std::string localeIdentifier() const override { return "en_GB"; }
  std::string timeZoneName() const override { return "Europe/London"; }
  std::string preferredLanguage() const override { return "en"; }
  std::string hardwareAddress() const override { return mac; }
  int screenWidth() const override { return 480; }
  int screenHeight() const override { return 320; }

  std::string mac;
};

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tallyRegisterArchivableClasses();
    Tally::shutdown();
    TallyUtil::resetForTesting();
    TallySession::resetLimits();
    TallyUtil::setApplicationSupportDirectory(dir.file("support"));
    TallyUtil::setLibraryDirectory(dir.file("library"));
    DeviceInfo::setCurrent(&device);
    Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{{"eth0", true, false, true}}; });
    TallyNetworkUtil::setServerURL("");
    TallyNetworkUtil::setRequestTimeout(20);
  }
  void TearDown() override {
    Tally::shutdown();
    TallySession::setFileKey("");
    Reachability::setSource(nullptr);
    DeviceInfo::setCurrent(nullptr);
    TallyUtil::resetForTesting();
  }

  AutoreleasePool pool;
  TempDir dir{"cb-analytics"};
  FixedDevice device;
};

}  // namespace cb::test
