// The report of a crash reaches the collector with the next start of the
// analytics agent, inside the session that was running when it crashed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "analytics/agent/Tally.h"
#include "analytics/agent/TallySession.h"
#include "analytics/crash/CrashReport.h"
#include "analytics/crash/CrashReporter.h"
#include "analytics/crash/agent/TallyCrashReporterBridge.h"
#include "tests/analytics/agent/AgentFixture.h"
#include "tests/support/AnalyticsCollector.h"

extern char** environ;

namespace cb {
namespace {

int crashChild(const std::string& mode, const std::string& caches) {
  std::vector<std::string> argv = {CB_CRASH_CHILD, mode, caches};
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, cargv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class HandOverTest : public test::AgentTest {
 protected:
  test::AnalyticsCollector collector;
};

TEST_F(HandOverTest, NextStartSendsTheCrashedSessionWithTheReport) {
  // The run that crashes: its session is on disk when the process dies.
  Tally::setServerURL(collector.baseUrl());
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  Tally::logEvent("stage_start");
  Tally::shutdown();
  ASSERT_TRUE(std::filesystem::exists(TallySession::currentSessionFilePath()));
  // The crash itself, in a process of its own, leaves the report in the caches folder.
  std::string caches = dir.file("caches");
  int status = crashChild("segv", caches);
  ASSERT_TRUE(WIFSIGNALED(status));
  TallyLTCrashReporter reporter("crash-child", "1.0", TallyLTCrashReporterConfig(0, 3), caches);
  ASSERT_TRUE(reporter.hasPendingCrashReport());
  std::ifstream in(reporter.crashReportPath(), std::ios::binary);
  std::vector<uint8_t> report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(TallyLTCrashReport::initWithData(report));

  // The next launch, with crash reporting on. This process must not take over
  // the fatal signals of the sanitizers: handler type 2 installs none.
  installTallyCrashReporter("crash-child", "1.0", caches, TallyLTCrashReporterConfig(2, 3));
  Tally::setCrashReportingEnabled(true);
  Tally::setServerURL(collector.baseUrl());
  Tally::startSession("KEY");
  // The first run's own upload may be sent again first, if its answer came
  // after that run ended; the crashed session comes in a report of its own.
  const test::DecodedSession* crashed = nullptr;
  std::vector<test::AnalyticsCollector::Request> requests;
  for (int attempt = 0; attempt < 500 && !crashed; attempt++) {
    requests = collector.requests();
    for (const auto& r : requests)
      for (const auto& s : r.report.sessions)
        if (r.decoded && !s.errors.empty()) crashed = &s;
    if (!crashed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(crashed, nullptr) << requests.size() << " requests, none with the crashed session";
  EXPECT_EQ(crashed->errors.back().type, 3);
  EXPECT_EQ(crashed->errors.back().report, report);
  EXPECT_FALSE(reporter.hasPendingCrashReport());
  Tally::shutdown();
  Tally::setCrashReporterFactory(nullptr);
}

}  // namespace
}  // namespace cb
