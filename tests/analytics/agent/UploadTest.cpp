#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "analytics/agent/TallyDataSender.h"
#include "analytics/agent/TallyImpl.h"
#include "analytics/agent/TallyStorage.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/Settings.h"
#include "tests/analytics/agent/AgentFixture.h"
#include "tests/support/AnalyticsCollector.h"
#include "tests/support/FileEvents.h"

namespace cb {
namespace {

using Answer = test::AnalyticsCollector::Answer;

bool eventually(const std::function<bool()>& done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class UploadTest : public test::AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    Tally::setServerURL(collector.baseUrl());
  }

  // Stored blocks under the current key, read on the agent's queue.
  size_t storedBlocks() {
    size_t n = 0;
    TallyImpl::instance()->queue().sync([&] {
      if (TallyDataSender* s = TallyDataSender::instance())
        n = s->dataIndex()->notSentBlocksForDataKey(TallyDataSender::dataKey())->count();
    });
    return n;
  }
  size_t running() {
    size_t n = 0;
    TallyImpl::instance()->queue().sync([&] {
      if (TallyDataSender* s = TallyDataSender::instance()) n = s->runningTaskCount();
    });
    return n;
  }
  void sendOnQueue(const ByteBuffer& bytes) {
    TallyImpl::instance()->queue().sync([&] { TallyDataSender::instance()->sendSessionsData(bytes); });
  }
  void restart(const std::string& key) {
    Tally::shutdown();
    Tally::setServerURL(collector.baseUrl());
    Tally::startSession(key);
  }
  static size_t filesIn(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
      std::string name = e.path().filename();
      if (name.size() == 36 && name[8] == '-') n++;  // block files are named by their UUID
    }
    return n;
  }

  // The first stored block's identifier.
  std::string firstBlock() {
    std::string id;
    TallyImpl::instance()->queue().sync([&] {
      Array* blocks = TallyDataSender::instance()->dataIndex()->notSentBlocksForDataKey(TallyDataSender::dataKey());
      if (blocks->count() > 0) id = blocks->at<TallyDataSenderBlockInfo>(0)->identifier();
    });
    return id;
  }
  // Whether a request from the one numbered `from` on was accepted with this body.
  bool acceptedBody(size_t from, const std::vector<uint8_t>& body) {
    auto requests = collector.requests();
    for (size_t i = from; i < requests.size(); ++i)
      if (requests[i].answeredStatus == 200 && requests[i].body == body) return true;
    return false;
  }
  // Whether a request from the one numbered `from` on was accepted with a session holding this event.
  bool acceptedEvent(size_t from, const std::string& event) {
    auto requests = collector.requests();
    for (size_t i = from; i < requests.size(); ++i)
      for (const auto& s : requests[i].report.sessions)
        for (const auto& e : s.events)
          if (requests[i].answeredStatus == 200 && e.name == event) return true;
    return false;
  }
  static std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    readRegularFile(path, &bytes);
    return bytes;
  }
  static void putBack(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::remove_all(path);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  test::AnalyticsCollector collector;
};

TEST_F(UploadTest, FirstStartPostsAReportWithNoSessions) {
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  auto r = collector.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/collect.do");
  EXPECT_EQ(r.contentType, "application/octet-stream");
  ASSERT_TRUE(r.decoded) << r.decodeError;
  EXPECT_EQ(r.report.apiKey, "KEY");
  EXPECT_EQ(r.report.sessions.size(), 0u);
  EXPECT_EQ(r.report.previousReportSent, 0);
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0; }));
}

TEST_F(UploadTest, ResignActivePostsTheSessionWithAutoEndedEvents) {
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  Dictionary* params = Dictionary::dictionary();
  params->setObject(String::string("Ice"), "world");
  Tally::logEvent("stage_start", params, true);
  Tally::logEvent("coin", nullptr, true);
  TallyImpl::instance()->queue().drain();  // the events are dated when the queue records them
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  NotificationCenter::defaultCenter().postNotificationName(kTallyAppWillResignActiveNotification, nullptr);
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  auto r = collector.requests()[1];
  ASSERT_TRUE(r.decoded) << r.decodeError;
  ASSERT_EQ(r.report.sessions.size(), 1u);
  const auto& s = r.report.sessions[0];
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].name, "stage_start");
  EXPECT_EQ(s.events[0].parameters, (std::vector<std::pair<std::string, std::string>>{{"world", "Ice"}}));
  EXPECT_GE(s.events[0].duration, 15);  // ended by the pause
  EXPECT_GE(s.length, s.events[0].duration);
  EXPECT_EQ(s.eventCounts.size(), 2u);
  EXPECT_EQ(s.parameter("memory.used.wired.end"), "1000");
}

TEST_F(UploadTest, FailedBlockIsPostedAgainThenDeleted) {
  collector.script({Answer{500}});
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return running() == 0; }));
  EXPECT_EQ(storedBlocks(), 1u);
  // The network goes away and comes back: what is stored goes out again.
  Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{}; });
  TallyNetworkUtil::updateNetworkStatus();
  Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{{"wlan0", true, false, true}}; });
  TallyNetworkUtil::updateNetworkStatus();
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  auto requests = collector.requests();
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0; }));
  EXPECT_EQ(filesIn(dir.file("support/TallyFiles")), 0u);
}

TEST_F(UploadTest, NothingStoredIsRetransmittedInTheBackground) {
  collector.script({Answer{500}});
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return running() == 0; }));
  TallyUtil::setApplicationInBackground(true);
  Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{}; });
  TallyNetworkUtil::updateNetworkStatus();
  Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{{"wlan0", true, false, true}}; });
  TallyNetworkUtil::updateNetworkStatus();
  TallyImpl::instance()->queue().drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(collector.requestCount(), 1u);
  EXPECT_EQ(storedBlocks(), 1u);
}

TEST_F(UploadTest, AtMostNineUploadsInFlight) {
  collector.setFallback(Answer{200, 30});
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForHeld(1, 10));
  for (int i = 0; i < 9; ++i) sendOnQueue(ByteBuffer{1, 2, 3, static_cast<uint8_t>(i)});
  ASSERT_TRUE(collector.waitForHeld(9, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(collector.requestCount(), 9u);
  EXPECT_EQ(storedBlocks(), 10u);
  EXPECT_EQ(running(), 9u);
  collector.setFallback(Answer{200});
  collector.release();
  ASSERT_TRUE(collector.waitForRequests(10, 10));
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0; }));
}

TEST_F(UploadTest, MoreThanFiftyStoredBlocksKeepTheNewest) {
  collector.setFallback(Answer{500});
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return running() == 0; }));
  std::vector<std::string> ids;
  TallyImpl::instance()->queue().sync([&] {
    for (int i = 0; i < 59; ++i) TallyDataSender::instance()->storeData(ByteBuffer{static_cast<uint8_t>(i)});
  });
  EXPECT_EQ(storedBlocks(), 60u);
  // The next completed upload trims the store.
  sendOnQueue(ByteBuffer{0xEE});
  EXPECT_TRUE(eventually([&] { return running() == 0 && storedBlocks() == 50; }));
  TallyImpl::instance()->queue().sync([&] {
    Array* blocks = TallyDataSender::instance()->dataIndex()->notSentBlocksForDataKey(TallyDataSender::dataKey());
    auto newest = blocks->at<TallyDataSenderBlockInfo>(blocks->count() - 1)->data();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(*newest, ByteBuffer{0xEE});
  });
  EXPECT_EQ(filesIn(dir.file("support/TallyFiles")), 50u);
}

TEST_F(UploadTest, BlocksOfAnotherKeyAreDeletedWithoutPosting) {
  collector.setFallback(Answer{500});
  Tally::startSession("OLD");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return running() == 0; }));
  EXPECT_EQ(storedBlocks(), 1u);
  collector.setFallback(Answer{200});
  restart("NEW");
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0 && running() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto requests = collector.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].report.apiKey, "NEW");
  EXPECT_EQ(filesIn(dir.file("support/TallyFiles")), 0u);
}

TEST_F(UploadTest, SuccessFlagSurvivesARestart) {
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0 && running() == 0; }));
  restart("KEY");
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  auto requests = collector.requests();
  EXPECT_EQ(requests[0].report.previousReportSent, 0);
  EXPECT_EQ(requests[1].report.previousReportSent, 1);
}

TEST_F(UploadTest, RedirectsAreFollowedOnlyOnTheSameHost) {
  collector.script({Answer{302, 0, "/moved"}});
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(2, 10));
  EXPECT_EQ(collector.requests()[1].path, "/moved");
  EXPECT_EQ(collector.requests()[1].body, collector.requests()[0].body);
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0 && running() == 0; }));

  // Another host name (even for this machine) is not followed: the block stays.
  std::string elsewhere = "http://localhost:" + std::to_string(collector.port()) + "/moved";
  collector.script({Answer{302, 0, elsewhere}});
  sendOnQueue(ByteBuffer{7, 7, 7});
  EXPECT_TRUE(eventually([&] { return running() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(collector.requestCount(), 3u);
  EXPECT_EQ(storedBlocks(), 1u);
}

TEST_F(UploadTest, LoginChallengesAreNeverAnswered) {
  Answer login(401);
  login.challenge = true;
  collector.script({login});
  Tally::setServerURL("http://user:secret@127.0.0.1:" + std::to_string(collector.port()));
  Tally::startSession("KEY");
  EXPECT_TRUE(eventually([&] { return running() == 0 && storedBlocks() == 1; }, 5));
  EXPECT_EQ(collector.requestCount(), 0u);  // credentials in the address: refused before any traffic

  Tally::setServerURL(collector.baseUrl());
  sendOnQueue(ByteBuffer{1});
  EXPECT_TRUE(eventually([&] { return running() == 0 && collector.requestCount() >= 1; }, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto requests = collector.requests();
  for (auto& r : requests) EXPECT_EQ(r.authorization, "");
  EXPECT_EQ(requests[0].answeredStatus, 401);
}

TEST_F(UploadTest, EndpointAndKeyComeFromTheSettings) {
  Tally::setServerURL("");
  auto settings = std::make_shared<Settings>();
  settings->set("analytics.server_url", collector.baseUrl() + "/");
  settings->set("analytics.key", std::string("FROMSETTINGS"));
  Settings::setCurrent(settings);
  std::string key = tallyApplySettings();
  Settings::setCurrent(nullptr);
  EXPECT_EQ(key, "FROMSETTINGS");
  Tally::startSession(key);
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_EQ(collector.requests()[0].path, "/collect.do");
  EXPECT_EQ(collector.requests()[0].report.apiKey, "FROMSETTINGS");
}

TEST_F(UploadTest, AnswerPastTheTimeoutKeepsTheBlock) {
  TallyNetworkUtil::setRequestTimeout(0.3);
  collector.script({Answer{200, 3}});
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return running() == 0; }, 5));
  EXPECT_EQ(storedBlocks(), 1u);
}

TEST_F(UploadTest, NothingIsSentWithoutAnEndpoint) {
  Tally::setServerURL("");
  Tally::startSession("KEY");
  Tally::logEvent("x");
  Tally::applicationWillResignActive();
  TallyImpl::instance()->queue().drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(collector.requestCount(), 0u);
  EXPECT_EQ(storedBlocks(), 0u);
}

TEST_F(UploadTest, PlainHttpToAnotherMachineIsNeverTried) {
  Tally::setServerURL("http://192.0.2.1:9/");
  Tally::startSession("KEY");
  EXPECT_TRUE(eventually([&] { return running() == 0 && storedBlocks() == 1; }, 5));
}

// A launch leaves a report queued (its upload failed) and its session
// unfinished. At the next launch one of the queue's files cannot be read: it
// is left as it is, and what it holds goes out once it reads again.
TEST_F(UploadTest, AQueueFileThatCannotBeReadIsLeftAndSentOnceItReads) {
  enum class Which { kIndex, kBlock, kSession };
  struct Row {
    const char* what;
    Which which;
  };
  const Row rows[] = {{"index", Which::kIndex}, {"block", Which::kBlock}, {"session", Which::kSession}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string support = dir.file(std::string("support-") + row.what);
    TallyUtil::setApplicationSupportDirectory(support);
    collector.setFallback(Answer{500});
    const size_t first = collector.requestCount();
    restart("KEY");
    ASSERT_TRUE(collector.waitForRequests(first + 1, 10));
    EXPECT_TRUE(eventually([&] { return running() == 0; }));
    const std::vector<uint8_t> queued = collector.requests()[first].body;
    const std::string block = firstBlock();
    ASSERT_FALSE(block.empty());
    Tally::logEvent("first_run");
    Tally::shutdown();

    const std::string files = support + "/TallyFiles/";
    const std::string path = row.which == Which::kIndex   ? files + TallyDataSenderIndex::kFileName
                             : row.which == Which::kBlock ? files + block
                                                          : TallySession::currentSessionFilePath();
    const std::vector<uint8_t> bytes = bytesOf(path);
    ASSERT_FALSE(bytes.empty());
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // reads fail
    collector.setFallback(Answer{200});
    restart("KEY");
    Tally::logEvent("second_run");
    TallyImpl::instance()->queue().drain();
    Tally::shutdown();
    EXPECT_TRUE(std::filesystem::is_directory(path)) << "not left as it was";

    putBack(path, bytes);
    restart("KEY");
    EXPECT_TRUE(eventually([&] { return acceptedBody(first + 1, queued); })) << "the queued report was not sent";
    EXPECT_TRUE(eventually([&] { return acceptedEvent(first + 1, "first_run"); }))
        << "the unfinished session was not sent";
    Tally::shutdown();
  }
}

// The report of an ended session whose entry in the upload index cannot be
// written is not queued: the session stays on disk, and goes out later.
TEST_F(UploadTest, AReportTheIndexCannotNameStaysWithItsSession) {
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_TRUE(eventually([&] { return storedBlocks() == 0 && running() == 0; }));
  Tally::logEvent("kept");
  const std::string index = dir.file("support/TallyFiles/") + TallyDataSenderIndex::kFileName;
  const std::vector<uint8_t> bytes = bytesOf(index);
  ASSERT_FALSE(bytes.empty());
  std::filesystem::remove(index);
  std::filesystem::create_directories(index + "/in-the-way");  // the index's rename fails
  collector.setFallback(Answer{500});
  Tally::endSession();
  Tally::shutdown();
  EXPECT_EQ(filesIn(dir.file("support/TallyFiles")), 0u) << "a block that no index names";

  putBack(index, bytes);
  collector.setFallback(Answer{200});
  restart("KEY");
  EXPECT_TRUE(eventually([&] { return acceptedEvent(1, "kept"); })) << "the ended session was never sent";
}

// The agent's defaults are written through a temporary that a kill before
// its rename leaves behind; the agent's next start removes it. A player's
// file of a like name stays.
TEST_F(UploadTest, WhatAKilledWriteOfTheAgentsDefaultsLeftIsRemovedAtTheNextStart) {
  const std::string library = dir.file("library");
  std::filesystem::create_directories(library);
  test::MovedAwayNames moved(library);
  ASSERT_TRUE(moved.ok());
  TallySharedData::instance().storeAppCloudUserID(std::string("cloud-user"));
  const std::vector<std::string> temporaries = moved.take();
  ASSERT_EQ(temporaries.size(), 1u);
  const std::string left = library + "/" + temporaries[0], players = library + "/TallyDefaults.plist.tmp.mine";
  std::ofstream(left) << "half written";
  std::ofstream(players) << "the player's";
  Tally::startSession("KEY");
  ASSERT_TRUE(collector.waitForRequests(1, 10));
  EXPECT_FALSE(std::filesystem::exists(left)) << temporaries[0] << " was left";
  EXPECT_TRUE(std::filesystem::exists(players));
  EXPECT_EQ(TallySharedData::instance().storedAppCloudUserID(), "cloud-user");
}

}  // namespace
}  // namespace cb
