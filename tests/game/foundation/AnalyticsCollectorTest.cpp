// The game's analytics bridge over the real agent and a loopback collector:
// with the endpoint setting pointing at the collector, the game's events
// arrive there in a decoded session report.
#include <gtest/gtest.h>

#include "game/foundation/TrovServices.h"
#include "analytics/agent/TallyImpl.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovDataManager.h"
#include "platform/services/Folders.h"
#include "platform/services/Settings.h"
#include "tests/analytics/agent/AgentFixture.h"
#include "tests/support/AnalyticsCollector.h"

namespace cb {
namespace {

class BridgeCollectorTest : public test::AgentTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    AgentTest::SetUp();
    Folders::setDataDirectory(dir.file("data"));
    TrovDataManager::prepare();
    auto s = std::make_shared<Settings>();
    s->set("analytics.server_url", collector.baseUrl());
    Settings::setCurrent(s);
  }
  void TearDown() override {
    services_.clear();
    Folders::setDataDirectory("");
    Settings::setCurrent(nullptr);
    AgentTest::TearDown();
  }
  test::AnalyticsCollector collector;
};

TEST_F(BridgeCollectorTest, TheGamesEventsReachTheCollector) {
  TrovAnalytics* anal = TrovAnalytics::prepare();
  ASSERT_NE(anal, nullptr);
  ASSERT_TRUE(collector.waitForRequests(1, 10));  // the start's report
  anal->hintCookieOpened();
  anal->bannerExposed("banner_1");
  Tally::applicationWillResignActive();
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  auto r = collector.requests()[1];
  ASSERT_TRUE(r.decoded) << r.decodeError;
  EXPECT_EQ(r.report.apiKey, "QZ7T4MLP2WXN8CRB5HVD");
  ASSERT_EQ(r.report.sessions.size(), 1u);
  const auto& s = r.report.sessions[0];
  EXPECT_EQ(s.userID, TrovDataManager::dm()->tempData()->installID);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1].parameters.size(), 1u);
}

}  // namespace
}  // namespace cb
