// The game executable crashes while its analytics session runs; the next
// launch hands the crash report to the collector inside that session.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/CrashReporter.h"
#include "tests/game/foundation/GameProcess.h"
#include "tests/support/AnalyticsCollector.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

constexpr const char* kKey = "HANDOVERKEY0123456789";

// The game with the collector's settings, running `frames` frames.
test::GameProcess gameProcess(const std::string& config, const std::string& data, const std::string& frames,
                              const std::string& screenshot) {
  return test::GameProcess(
      {"--headless", "--frames", frames, "--config", config, "--data-dir", data, "--screenshot", screenshot});
}

TEST(GameCrashHandOverTest, NextLaunchSendsTheCrashedSessionWithTheReport) {
  test::TempDir dir("cb-game-crash");
  test::AnalyticsCollector collector;
  std::string config = dir.write("settings.toml", "crash_reporting = true\n[analytics]\nserver_url = \"" +
                                                      collector.baseUrl() + "\"\nkey = \"" + kKey + "\"\n");
  std::string data = dir.file("data");
  std::string shot = dir.file("shot.png");

  {
    test::GameProcess game = gameProcess(config, data, "10000000", shot);
    ASSERT_TRUE(game.started());
    // The agent's first report means the session is running and stored.
    ASSERT_TRUE(collector.waitForRequests(1, 60));
    game.signal(SIGSEGV);
    int status = game.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  }
  TallyLTCrashReporter reporter("cinderbramble", CB_VERSION, TallyLTCrashReporterConfig(0, 3), data + "/Caches");
  ASSERT_TRUE(reporter.hasPendingCrashReport()) << reporter.crashReportPath();
  std::ifstream in(reporter.crashReportPath(), std::ios::binary);
  std::vector<uint8_t> report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(TallyLTCrashReport::initWithData(report));

  size_t before = collector.requestCount();
  {
    test::GameProcess game = gameProcess(config, data, "5", shot);
    ASSERT_TRUE(game.started());
    int status = game.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Uploads run on the agent's own thread and may still be answered after
  // the game ended; the crashed session may also come in a later launch's
  // report, but never later than this one's.
  const test::DecodedSession* crashed = nullptr;
  std::vector<test::AnalyticsCollector::Request> requests;
  // Each round waits (on the collector's signal, not a nap) for one request
  // more than were seen.
  for (size_t seen = before; !crashed && collector.waitForRequests(seen + 1, 5.0);) {
    requests = collector.requests();
    for (size_t i = seen; i < requests.size(); ++i) {
      const auto& r = requests[i];
      ASSERT_TRUE(r.decoded) << r.decodeError;
      EXPECT_EQ(r.report.apiKey, kKey);
      for (const auto& s : r.report.sessions)
        if (!s.errors.empty()) crashed = &s;
    }
    seen = requests.size();
  }
  ASSERT_NE(crashed, nullptr) << requests.size() - before << " requests, none with the crashed session";
  EXPECT_EQ(crashed->errors.back().type, 3);
  EXPECT_EQ(crashed->errors.back().report, report);
  EXPECT_FALSE(reporter.hasPendingCrashReport());
}

}  // namespace
}  // namespace cb
