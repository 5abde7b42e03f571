// The analytics bridge against the real agent: the session's user and
// position, and the five events with their one parameter each.
#include <gtest/gtest.h>

#include "game/foundation/TrovServices.h"
#include "analytics/agent/TallyImpl.h"
#include "analytics/agent/TallyRecords.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovDataManager.h"
#include "platform/services/Folders.h"
#include "platform/services/Position.h"
#include "platform/services/SettingKeys.h"
#include "tests/analytics/agent/AgentFixture.h"

namespace cb {
namespace {

// The fixture builds on the agent fixture. services_ is constructed before SetUp runs and is
// cleared in TearDown before the data directory and settings are reset.
class AnalyticsBridgeTest : public test::AgentTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    AgentTest::SetUp();
    Folders::setDataDirectory(dir.file("data"));
    TrovDataManager::prepare();
  }
  void TearDown() override {
    services_.clear();
    Folders::setDataDirectory("");
    // This drops any settings a case installed, so the next case starts with none.
    Settings::setCurrent(nullptr);
    AgentTest::TearDown();
  }
  // One event from the session log, flattened to plain strings for comparison.
  struct Seen {
    std::string name;
    std::map<std::string, std::string> parameters;
    bool timed;
  };
  // Everything is copied out inside the withSession callback, so nothing from the session is used
  // after it returns. Every parameter key and value is read as a String.
  std::vector<Seen> events() {
    std::vector<Seen> out;
    TallyImpl::instance()->withSession([&](TallySession* s) {
      for (size_t i = 0; i < s->eventLog()->count(); ++i) {
        auto* e = s->eventLog()->at<TallyEvent>(i);
        Seen seen{e->name(), {}, e->timed()};
        // An event with no parameters gives an empty map.
        if (e->parameters())
          for (const auto& entry : *e->parameters())
            seen.parameters[static_cast<String*>(entry.key.get())->str()] =
                static_cast<String*>(entry.value.get())->str();
        out.push_back(seen);
      }
    });
    return out;
  }
};

TEST_F(AnalyticsBridgeTest, TheSessionCarriesTheInstallIdAndNoPosition) {
  TrovAnalytics::prepare();
  std::string user;
  // lat starts at -1, so a callback that never ran would fail the 0.0 check below.
  double lat = -1;
  TallyImpl::instance()->withSession([&](TallySession* s) {
    user = s->userID();
    lat = s->latitude();
  });
  EXPECT_EQ(user, TrovDataManager::dm()->tempData()->installID);
  EXPECT_EQ(user.size(), 36u);
  EXPECT_EQ(lat, 0.0) << "no position without the setting";
  // The agent's stored location is present even without a position setting, holding zeros.
  auto kept = TallyGlobalVariableStorage::sharedInstance().location();
  ASSERT_TRUE(kept.has_value()) << "the session still gets a position: zeros";
  EXPECT_EQ(kept->latitude, 0.0);
  EXPECT_EQ(kept->longitude, 0.0);
  // With no analytics.key setting, the agent holds the key checked here.
  EXPECT_EQ(TallyImpl::instance()->apiKey(), "QZ4U3QGD6VHQ4VAJ9AKL");
}

// The settings supply latitude, longitude and horizontal accuracy. The vertical accuracy is never
// set and comes through as 0.
TEST_F(AnalyticsBridgeTest, APositionAndAKeyFromTheSettings) {
  auto s = std::make_shared<Settings>();
  s->set("position.latitude", 51.5);
  s->set("position.longitude", -0.12);
  s->set("position.horizontal_accuracy", 30.0);
  s->set("analytics.key", std::string("ABCDEFGHIJKLMNOPQRST"));
  Settings::setCurrent(s);
  TrovAnalytics::prepare();
  auto kept = TallyGlobalVariableStorage::sharedInstance().location();
  ASSERT_TRUE(kept.has_value());
  EXPECT_DOUBLE_EQ(kept->latitude, 51.5);
  EXPECT_DOUBLE_EQ(kept->longitude, -0.12);
  EXPECT_FLOAT_EQ(kept->horizontalAccuracy, 30);
  EXPECT_FLOAT_EQ(kept->verticalAccuracy, 0);
  EXPECT_EQ(TallyImpl::instance()->apiKey(), "ABCDEFGHIJKLMNOPQRST");
  // Out of range: no position at all.
  s->set("position.latitude", 123.0);
  EXPECT_FALSE(Position::current().known);
}

// Two story selections drive the parameters. Story events carry a story name as their key, and the
// value is not always the story's exIndex: index 8 with exIndex 6 reports "0".
TEST_F(AnalyticsBridgeTest, EventsAndTheirParameters) {
  TrovAnalytics* a = TrovAnalytics::prepare();
  TrovStoryData* story = TrovDataManager::dm()->storyData();
  story->selectedIndex = 3;
  story->story[3].exIndex = 4;
  a->starsCollected();
  a->storyCleared();
  a->hintCookieOpened();
  a->hintCookieOpened();
  story->selectedIndex = 8;
  story->story[8].exIndex = 6;
  a->storyCleared();
  a->inAppPurchasedWithID("com.example.gold1");
  a->bannerExposed("Banner_3.png");
  auto seen = events();
  // Seven calls give seven events in call order, and the repeated hint-cookie call is logged
  // twice, not merged.
  ASSERT_EQ(seen.size(), 7u);
  struct Expect {
    const char* name;
    const char* key;
    const char* value;
  } expected[] = {
      {"Stars Collected", "Narrow Cave", "4"}, {"Story Cleared", "Narrow Cave", "4"},
      {"Hint Cookie Opened", "Narrow Cave", "0"}, {"Hint Cookie Opened", "Narrow Cave", "0"},
      {"Story Cleared", "Nasty Dragon", "0"},  {"InApp Purchased", "com.example.gold1", "1"},
      {"Banner Exposed", "Image", "Banner_3.png"},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].name, expected[i].name);
    // Every event the bridge sends is timed, and each carries exactly one parameter.
    EXPECT_TRUE(seen[i].timed);
    ASSERT_EQ(seen[i].parameters.size(), 1u);
    EXPECT_EQ(seen[i].parameters[expected[i].key], expected[i].value);
  }
}

}  // namespace
}  // namespace cb
