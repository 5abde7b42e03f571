// The application's life cycle reaches the analytics agent, checked at an
// independent collector on loopback: the executable that quits sends its
// session whole (real length, user id, screen size, true dates) and the
// next launch sends no crashed former session; in process, focus lost for
// longer than the continue interval starts a new session.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "analytics/agent/Tally.h"
#include "analytics/agent/TallyImpl.h"
#include "analytics/agent/TallyProtocolData.h"
#include "analytics/agent/TallySession.h"
#include "game/foundation/TrovDataManager.h"
#include "platform/app/Application.h"
#include "platform/foundation/Clock.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "tests/analytics/agent/AgentFixture.h"
#include "tests/game/foundation/GameProcess.h"
#include "tests/support/AnalyticsCollector.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

constexpr const char* kKey = "LIFECYCLEKEY01234567";

int64_t realMillisecondsSince1970() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string property(const test::DecodedReport& r, const std::string& key) {
  for (const auto& [k, v] : r.deviceProperties)
    if (k == key) return v;
  return "(none)";
}

TEST(LifeCycleCollectorTest, AQuittingRunSendsItsWholeSessionAndTheNextLaunchNoCrashedOne) {
  test::TempDir dir("cb-lifecycle");
  test::AnalyticsCollector collector;
  const std::string config =
      dir.write("settings.toml", "[analytics]\nserver_url = \"" + collector.baseUrl() + "\"\nkey = \"" + kKey + "\"\n");
  const std::string data = dir.file("data");
  auto run = [&](const char* frames) {
    test::GameProcess game({"--headless", "--frames", frames, "--config", config, "--data-dir", data, "--screenshot",
                            dir.file("shot.png")},
                           dir.file("out.txt"));
    const int status = game.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  };

  const int64_t before = realMillisecondsSince1970();
  run("30");
  const int64_t after = realMillisecondsSince1970();
  AutoreleasePool pool;
  auto id = TrovDataManager::readSecurityFile(data + "/Library/security.dat",
                                              std::string(settings::kDataFilePassword.defaultValue));
  ASSERT_TRUE(id);
  // The session ended at quit reaches the collector from the run itself.
  const test::DecodedSession* ended = nullptr;
  std::vector<test::AnalyticsCollector::Request> requests;
  test::waitFor(
      [&] {
        requests = collector.requests();
        for (const auto& r : requests)
          for (const auto& s : r.report.sessions)
            if (s.length >= 0) ended = &s;
        return ended != nullptr;
      },
      10);
  ASSERT_NE(ended, nullptr) << requests.size() << " requests, no ended session";
  EXPECT_EQ(ended->userID, *id);
  EXPECT_GE(ended->startTime, before);
  EXPECT_LE(ended->startTime + ended->length, after);
  for (const auto& r : requests) {
    ASSERT_TRUE(r.decoded) << r.decodeError;
    EXPECT_EQ(r.report.apiKey, kKey);
    // The main screen in points, and dates from the real clock.
    EXPECT_EQ(property(r.report, "scr.width"), "480");
    EXPECT_EQ(property(r.report, "scr.height"), "320");
    EXPECT_GE(r.report.reportTime, before);
    EXPECT_LE(r.report.reportTime, after);
    EXPECT_GE(r.report.firstRunTime, before);
    EXPECT_LE(r.report.firstRunTime, after);
  }

  const size_t firstRun = collector.requestCount();
  run("30");
  ASSERT_TRUE(test::waitFor([&] { return collector.requestCount() > firstRun; }, 10));
  requests = collector.requests();
  for (size_t i = 0; i < requests.size(); ++i)
    for (const auto& s : requests[i].report.sessions)
      EXPECT_GE(s.length, 0) << "request " << i << ": a crashed former session";
}

// Runs that quit normally send each report once: an upload under way at
// the quit is answered before the agent goes, so its block is deleted and
// not sent again by the next launch. With the collector slow to answer,
// every quit finds its upload under way.
TEST(LifeCycleCollectorTest, RunsThatQuitSendEachReportOnce) {
  constexpr int kRuns = 3;
  for (double answerDelay : {0.0, 0.5}) {
    SCOPED_TRACE(answerDelay);
    test::TempDir dir("cb-once");
    test::AnalyticsCollector collector;
    collector.setFallback(test::AnalyticsCollector::Answer(200, answerDelay));
    const std::string config = dir.write(
        "settings.toml", "[analytics]\nserver_url = \"" + collector.baseUrl() + "\"\nkey = \"" + kKey + "\"\n");
    for (int run = 0; run < kRuns; ++run) {
      test::GameProcess game({"--headless", "--frames", "30", "--config", config, "--data-dir", dir.file("data"),
                              "--screenshot", dir.file("shot.png")},
                             dir.file("out.txt"));
      const int status = game.wait();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto requests = collector.requests();
    std::map<int64_t, int> endedSessions;  // by start time: how often sent
    for (size_t i = 0; i < requests.size(); ++i) {
      ASSERT_TRUE(requests[i].decoded) << requests[i].decodeError;
      for (size_t j = 0; j < i; ++j)
        EXPECT_NE(requests[i].body, requests[j].body) << "request " << i << " repeats " << j;
      for (const auto& session : requests[i].report.sessions)
        if (session.length >= 0) ++endedSessions[session.startTime];
    }
    EXPECT_EQ(endedSessions.size(), static_cast<size_t>(kRuns));
    for (const auto& [start, count] : endedSessions) EXPECT_EQ(count, 1) << "the session of " << start;
  }
}

// Each report says the main screen's size in points (whatever the pixels per
// point), and a headless run's dates come from the real clock, not from the
// manual clock its frames step on (which would read 2001-01-01).
TEST(LifeCycleCollectorTest, ReportsCarryTheScreenInPointsAndRealDates) {
  const struct {
    const char* size;
    const char* scale;
    const char* width;
    const char* height;
  } rows[] = {{"480x320", "1", "480", "320"}, {"568x320", "2", "568", "320"}};
  constexpr int64_t kJanuary2001 = 978307200000;  // ms since 1970: the manual clock's epoch
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    test::TempDir dir("cb-screen");
    test::AnalyticsCollector collector;
    const std::string config = dir.write(
        "settings.toml", "[analytics]\nserver_url = \"" + collector.baseUrl() + "\"\nkey = \"" + kKey + "\"\n");
    const int64_t before = realMillisecondsSince1970();
    {
      test::GameProcess game({"--headless", "--frames", "30", "--size", row.size, "--scale", row.scale, "--config",
                              config, "--data-dir", dir.file("data"), "--screenshot", dir.file("shot.png")},
                             dir.file("out.txt"));
      const int status = game.wait();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const int64_t after = realMillisecondsSince1970();
    ASSERT_GT(before, kJanuary2001 + 365LL * 24 * 3600 * 1000);
    ASSERT_TRUE(test::waitFor([&] { return collector.requestCount() > 0; }, 10));
    int sessions = 0;
    for (const auto& r : collector.requests()) {
      ASSERT_TRUE(r.decoded) << r.decodeError;
      EXPECT_EQ(property(r.report, "scr.width"), row.width);
      EXPECT_EQ(property(r.report, "scr.height"), row.height);
      for (int64_t t : {r.report.reportTime, r.report.firstRunTime}) {
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
      }
      for (const auto& session : r.report.sessions) {
        ++sessions;
        EXPECT_GE(session.startTime, before);
        EXPECT_LE(session.startTime, after);
      }
    }
    EXPECT_GT(sessions, 0);
  }
}

class FocusCollectorTest : public test::AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    app::Application::shared().reset();
    TallyNetworkUtil::setServerURL(collector.baseUrl());
  }
  void TearDown() override {
    app::Application::shared().reset();
    AgentTest::TearDown();
  }
  int64_t currentStart() {
    int64_t ms = 0;
    TallyImpl::instance()->withSession(
        [&](TallySession* s) { ms = TallyProtocolData::millisecondsSince1970(s->startTime()); });
    return ms;
  }
  test::AnalyticsCollector collector;
};

// The continue interval is 10 s: focus back within it resumes the session,
// focus lost for longer starts a new one, both through the application's
// own life-cycle path.
TEST_F(FocusCollectorTest, FocusLostBeyondTheContinueIntervalStartsANewSession) {
  test::ScopedManualClock clock(0, 500000000.0);
  Tally::setSessionContinueSeconds(10);
  Tally::startSession(kKey);
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  const int64_t first = currentStart();
  app::Application& application = app::Application::shared();
  application.handleEvent(app::AppEvent::FocusLost);
  clock.clock.advance(9);
  application.handleEvent(app::AppEvent::FocusGained);
  EXPECT_EQ(currentStart(), first);

  application.handleEvent(app::AppEvent::FocusLost);
  clock.clock.advance(11);
  application.handleEvent(app::AppEvent::FocusGained);
  EXPECT_EQ(currentStart(), first + 20000);
  // The new session's start sends the paused one, ended.
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  bool sent = false;
  for (const auto& r : collector.requests())
    for (const auto& s : r.report.sessions) sent = sent || (s.startTime == first && s.length >= 0);
  EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace cb
