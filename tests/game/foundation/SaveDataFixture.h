// A save-data folder of its own and fixed settings for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/Values.h"
#include "platform/services/Localization.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "tests/support/TempDir.h"

namespace cb::test {

class SaveDataTest : public ::testing::Test {
 protected:
  static constexpr const char* kRunningVersion = "1.5";

  void SetUp() override {
    settings_ = std::make_shared<Settings>();
    settings_->set(settings::kShortVersion.name, std::string(kRunningVersion));
    Settings::setCurrent(settings_);
  }
  void TearDown() override { Settings::setCurrent(nullptr); }

  // A manager as a fresh launch makes it (retained by the autorelease pool
  // of the test).
  TrovDataManager* launch() { return TrovDataManager::managerWithFolder(dir_.path()); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  size_t fileSize(const std::string& name) const {
    Data* d = Data::dataWithContentsOfFile(path(name));
    return d ? d->length() : 0;
  }
  bool fileExists(const std::string& name) const { return Data::dataWithContentsOfFile(path(name)) != nullptr; }
  // Every name a damaged `name` could be kept under is taken (by folders,
  // since tests may run as root).
  void takeEveryKeptName(const std::string& name) {
    for (int i = 0; i < 100; ++i) dir_.write((i == 0 ? name : name + "." + std::to_string(i)) + ".bad/inside", "x");
  }

  TempDir dir_{"cb-savedata"};
  std::shared_ptr<Settings> settings_;
};

}  // namespace cb::test
