#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "analytics/agent/TallyImpl.h"
#include "analytics/agent/TallyStorage.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/KeychainStore.h"
#include "tests/analytics/agent/AgentFixture.h"
#include "tests/analytics/agent/GoldenBytes.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/ReportDecoder.h"

namespace cb {
namespace {

using test::Golden;
using test::hex;

// 2023-11-14 22:13:20 UTC, as seconds since the platform's reference date.
constexpr double kStart1970 = 1700000000.0;
constexpr double kStartReference = kStart1970 - Date::kTimeIntervalSince1970;
constexpr int64_t kStartMs = 1700000000000;

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> sessionFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  readRegularFile(path, &bytes);
  return bytes;
}

// A crash reporter whose pending report can be made unreadable.
struct HandOverReporter : TallyCrashReporting {
  bool pending = true;
  bool readable = true;
  std::vector<uint8_t> report{'l', 't', 'c', 'r', 'a', 's', 'h', 2};
  bool enableCrashReporter(std::string*) override { return true; }
  bool hasPendingCrashReport() override { return pending; }
  std::optional<std::vector<uint8_t>> loadPendingCrashReportData(std::string* error) override {
    if (!readable) {
      *error = "Input/output error";
      return std::nullopt;
    }
    return report;
  }
  bool purgePendingCrashReport() override {
    pending = false;
    return true;
  }
  std::optional<std::vector<uint8_t>> generateLiveReport(std::string*) override { return std::nullopt; }
};

class TallySessionTest : public test::AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    TallySession::setFileKey("KEY");
    TallyAutoIncrement::instance().resetAll();
  }
  TallySession* newSession() { return TallySession::sessionWithApiKey("KEY", Date::date()); }
  test::DecodedReport decode(const ByteBuffer& report) {
    test::DecodedReport out;
    std::string error;
    EXPECT_TRUE(test::decodeReport(report, out, &error)) << error;
    return out;
  }
};

TEST_F(TallySessionTest, WholeReportMatchesGoldenBytes) {
  test::ScopedManualClock clock(0, kStartReference);
  TallyUtil::setIdentityFolder(dir.file("identity"));
  dir.write("identity/advertising-id", "11111111-2222-4333-8444-555555555555");
  dir.write("identity/vendor-id", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

  TallySession* s = newSession();
  s->setUserID(std::string("player-1"));
  clock.clock.advance(1.5);
  Dictionary* params = Dictionary::dictionary();
  params->setObject(String::string("Red"), "world");
  s->recordEvent("stage", params, true);
  clock.clock.advance(2.0);
  s->finishSession();
  ByteBuffer report = s->dataForSessions({s->data()});

  Golden g;
  g.u16(27).u16(0).i64(0).u16(0).u16(2).u16(121).i64(kStartMs + 3500).str("KEY").str("0.1.0");
  g.u16(2).u16(7).str("11111111-2222-4333-8444-555555555555").u16(6).str("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
  g.u8(0).u8(0).i64(kStartMs).i64(kStartMs);
  g.u16(5).str("device.model.1").str("x86_64").str("device.os.version").str("6.1.0").str("device.arch").str("arm32");
  g.str("scr.width").str("480").str("scr.height").str("320");
  g.u16(0).u8(0).u16(0);
  g.u16(1);
  // The session record.
  g.u16(2).str("0.1.0").i64(kStartMs).i64(3500).i64(0);
  const std::pair<const char*, const char*> sessionParams[] = {
      {"memory.total", "10000"},          {"memory.used.wired.start", "1000"},
      {"memory.used.active.start", "2000"}, {"memory.used.inactive.start", "3000"},
      {"cpu.load.start", "12.500000"},    {"boot.time", "1700000000"},
      {"disk.size.total", "64000"},       {"disk.size.used", "48000"},
      {"battery.remaining.start", "-100.000000"}, {"battery.charging.start", "0"},
      {"memory.used.wired.end", "1000"},  {"memory.used.active.end", "2000"},
      {"memory.used.inactive.end", "3000"}, {"cpu.load.end", "12.500000"},
      {"battery.remaining.end", "-100.000000"}, {"battery.charging.end", "0"},
  };
  g.u16(16);
  for (auto& [k, v] : sessionParams) g.str(k).str(v);
  g.str("en_GB").str("Europe/London").u8(0).str("player-1").u8(1);
  g.i64(0).i64(0).i32(0).i32(0);  // latitude, longitude (doubles 0), accuracy (float 0), page views
  g.u8(0).u8(0).u8(0xFF).u8(0);   // reserved A, B, gender unknown, no age
  g.u16(1).str("stage").i32(1);
  g.u16(1).u16(1).str("stage").u16(1).str("world").str("Red").i64(1500).i64(2000);
  g.u8(1).i32(0).u16(0).u16(0).u16(0);
  uint32_t crc = test::referenceCrc32(g.b.data(), g.b.size());
  g.be(crc, 4);
  EXPECT_EQ(hex(report), hex(g.b));
  decode(report);
}

TEST_F(TallySessionTest, ReportWithoutSessionsHasEveryHeaderField) {
  TallySession* s = newSession();
  test::DecodedReport r = decode(s->dataForSessions({}));
  EXPECT_EQ(r.protocolVersion, 27);
  EXPECT_EQ(r.agentVersion, 121);
  EXPECT_EQ(r.deviceProperties.size(), 5u);
  EXPECT_TRUE(r.sessions.empty());
}

TEST_F(TallySessionTest, HardwareAddressIdentifierFollowsTheSetting) {
  device.mac = "02:00:00:00:00:01";
  TallySession* s = newSession();
  test::DecodedReport on = decode(s->dataForSessions({}));
  ASSERT_EQ(on.identifiers.back().first, 4);
  std::string mac = device.mac;
  EXPECT_EQ(on.identifiers.back().second, TallyUtil::hashData(mac.data(), mac.size()));
  TallyGlobalVariableStorage::sharedInstance().setMacAddressEnabled(false);
  test::DecodedReport off = decode(s->dataForSessions({}));
  for (auto& [type, bytes] : off.identifiers) EXPECT_NE(type, 4);
}

TEST_F(TallySessionTest, EventLimits) {
  TallySession* s = newSession();
  auto params = [](int n) {
    Dictionary* d = Dictionary::dictionary();
    for (int i = 0; i < n; ++i) d->setObject(String::string("v"), "k" + std::to_string(i));
    return d;
  };
  s->recordEvent("ten", params(10));
  EXPECT_EQ(s->eventLog()->count(), 1u);
  EXPECT_TRUE(s->eventLogComplete());
  s->recordEvent("eleven", params(11));
  EXPECT_EQ(s->eventLog()->count(), 1u);
  EXPECT_FALSE(s->eventLogComplete());

  TallySession* names = newSession();
  for (int i = 0; i < 100; ++i) names->recordEvent("name" + std::to_string(i), nullptr);
  EXPECT_EQ(names->eventCounts()->count(), 100u);
  EXPECT_TRUE(names->eventLogComplete());
  names->recordEvent("name100", nullptr);
  names->recordEvent("name5", nullptr);
  EXPECT_EQ(names->eventCounts()->count(), 100u);
  EXPECT_EQ(names->eventCounts()->get<Number>("name5")->intValue(), 2);
  EXPECT_EQ(names->eventLog()->count(), 101u);
  EXPECT_FALSE(names->eventLogComplete());

  TallySession* many = newSession();
  for (int i = 0; i < 1001; ++i) many->recordEvent("tick", nullptr);
  EXPECT_EQ(many->eventLog()->count(), 1000u);
  EXPECT_EQ(many->eventCounts()->get<Number>("tick")->intValue(), 1001);
  EXPECT_FALSE(many->eventLogComplete());
  test::DecodedReport r = decode(many->dataForSessions({many->data()}));
  EXPECT_EQ(r.sessions[0].events.size(), 1000u);
}

TEST_F(TallySessionTest, EleventhErrorIsCountedAndTheSessionStillSaved) {
  TallySession* s = newSession();
  for (int i = 0; i < 11; ++i) s->recordError("e" + std::to_string(i), "m", "nil", 1, {});
  EXPECT_EQ(s->errors()->count(), 10u);
  EXPECT_EQ(s->totalErrorCount(), 11);
  auto* saved = dynamic_cast<TallySession*>(TallyUtil::safeUnarchiveObjectWithFile(TallySession::currentSessionFilePath()));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->totalErrorCount(), 11);
}

TEST_F(TallySessionTest, FiftyFirstSavedSessionDropsTheOldest) {
  std::vector<std::string> users;
  for (int i = 0; i < 51; ++i) {
    TallySession* s = newSession();
    s->setUserID("user" + std::to_string(i));
    TallySession::addToSavedSessions(s);
    TallySession::removeCurrentSessionFile();  // not a former session for the next one
  }
  Array* saved = TallySession::savedSessions();
  ASSERT_EQ(saved->count(), 50u);
  TallySession* s = newSession();
  std::vector<std::optional<ByteBuffer>> records;
  for (auto& item : *saved) records.emplace_back(static_cast<Data*>(item.get())->vec());
  test::DecodedReport r = decode(s->dataForSessions(records));
  EXPECT_EQ(r.sessions.front().userID, "user1");
  EXPECT_EQ(r.sessions.back().userID, "user50");
}

TEST_F(TallySessionTest, NonStringParameterKeysKeepTheRecordDecodable) {
  TallySession* s = newSession();
  s->sessionParams()->setObject(String::string("x"), Number::numberWithInt(7));
  test::DecodedReport r = decode(s->dataForSessions({s->data()}));
  EXPECT_EQ(r.sessions[0].parameters.size(), 10u);
}

TEST_F(TallySessionTest, CrashedFormerSessionCarriesTheReportAsOneMoreError) {
  struct FakeReporter : TallyCrashReporting {
    bool pending = true;
    bool enableCrashReporter(std::string*) override { return true; }
    bool hasPendingCrashReport() override { return pending; }
    std::optional<std::vector<uint8_t>> loadPendingCrashReportData(std::string*) override {
      return std::vector<uint8_t>{'l', 't', 'c', 'r', 'a', 's', 'h', 1};
    }
    bool purgePendingCrashReport() override {
      pending = false;
      return true;
    }
    std::optional<std::vector<uint8_t>> generateLiveReport(std::string*) override { return std::nullopt; }
  } reporter;
  TallyGlobalVariableStorage::sharedInstance().setTallyCrashReporter(&reporter);

  TallySession* former = newSession();
  for (int i = 0; i < 5; ++i) former->recordError("e", "m", "nil", 1, {});
  former->errors()->removeObjectAtIndex(4);
  for (int i = 0; i < 2; ++i) former->errors()->removeObjectAtIndex(0);  // ids 3 and 4 stay
  // The process "dies": the former session is still on disk.
  former->saveToDisk();
  TallySession* next = newSession();
  EXPECT_FALSE(reporter.pending);
  test::DecodedReport r = decode(next->dataForSessions({TallySession::savedSessions()->count() == 1
                                                            ? std::optional<ByteBuffer>(static_cast<Data*>(
                                                                  TallySession::savedSessions()->objectAtIndex(0))->vec())
                                                            : std::nullopt}));
  ASSERT_EQ(r.sessions.size(), 1u);
  const auto& errors = r.sessions[0].errors;
  EXPECT_EQ(r.sessions[0].totalErrors, 6);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2].id, 5);
  EXPECT_EQ(errors[2].type, 3);
  EXPECT_EQ(errors[2].report, (std::vector<uint8_t>{'l', 't', 'c', 'r', 'a', 's', 'h', 1}));
  TallyGlobalVariableStorage::sharedInstance().setTallyCrashReporter(nullptr);
}

// The session a crashed launch left and the report of its crash go together
// into the saved list, or both stay where they are for a later try: a report
// that cannot be read, or a saved list that cannot be written, loses neither.
TEST_F(TallySessionTest, CrashedSessionAndItsReportStayUntilBothAreSaved) {
  struct Row {
    const char* what;
    bool reportReadable;
    bool savedListInTheWay;  // a directory where the saved list is
  };
  const Row rows[] = {{"report cannot be read", false, false}, {"saved list cannot be read nor written", true, true}};
  HandOverReporter reporter;
  TallyGlobalVariableStorage::sharedInstance().setTallyCrashReporter(&reporter);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TallySession::removeCurrentSessionFile();
    std::filesystem::remove(TallySession::sessionsFilePath());
    TallySession* former = newSession();
    former->recordError("e", "m", "nil", 1, {});
    const std::string current = TallySession::currentSessionFilePath();
    const std::vector<uint8_t> formerBytes = sessionFileBytes(current);
    ASSERT_FALSE(formerBytes.empty());
    reporter.pending = true;
    reporter.readable = row.reportReadable;
    const std::string saved = TallySession::sessionsFilePath();
    if (row.savedListInTheWay) std::filesystem::create_directories(saved + "/in-the-way");

    TallySession* next = newSession();
    next->saveToDisk();
    EXPECT_TRUE(reporter.pending) << "the crash report was purged";
    EXPECT_EQ(sessionFileBytes(current), formerBytes) << "the crashed session was not left as it was";

    // Both can be done now: the next save takes them.
    reporter.readable = true;
    if (row.savedListInTheWay) std::filesystem::remove_all(saved);
    next->saveToDisk();
    EXPECT_FALSE(reporter.pending);
    Array* list = TallySession::savedSessions();
    ASSERT_EQ(list->count(), 1u);
    test::DecodedReport r = decode(next->dataForSessions({static_cast<Data*>(list->objectAtIndex(0))->vec()}));
    ASSERT_EQ(r.sessions.size(), 1u);
    ASSERT_FALSE(r.sessions[0].errors.empty());
    EXPECT_EQ(r.sessions[0].errors.back().type, 3);
    EXPECT_EQ(r.sessions[0].errors.back().report, reporter.report);
    EXPECT_NE(sessionFileBytes(current), formerBytes) << "the new session is still not saved";
  }
  TallyGlobalVariableStorage::sharedInstance().setTallyCrashReporter(nullptr);
}

TEST_F(TallySessionTest, ArchiveRoundTripKeepsTheRecord) {
  test::ScopedManualClock clock(0, kStartReference);
  TallySession* s = newSession();
  s->setUserID(std::string("u"));
  s->setGenderAsString(std::string("f"));
  s->setAgeInYears(30);
  s->setLatitude(51.50735, -0.12776, 5, 15);
  s->recordEvent("a", nullptr, true);
  s->recordError("e", "m", "X: y", 2, {});
  s->setCrashReportData(std::vector<uint8_t>{1, 2, 3});
  clock.clock.advance(1);
  s->pauseSession();
  s->recordEvent("pending", nullptr);
  Data* archive = KeyedArchiver::archivedDataWithRootObject(s);
  ASSERT_NE(archive, nullptr);
  auto* back = dynamic_cast<TallySession*>(KeyedUnarchiver::unarchiveObjectWithData(archive));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(hex(*back->data()), hex(*s->data()));
  EXPECT_EQ(back->pendingEventLog()->count(), 1u);
  EXPECT_TRUE(back->isPaused());
  EXPECT_EQ(back->resumeTime(), nullptr);
  EXPECT_FALSE(back->eventLoggingEnabled());
}

// Writes an archive of a "TallySession" holding only a version number.
class VersionOnlyArchive : public Object {
 public:
  explicit VersionOnlyArchive(int version) : version_(version) {}
  const char* className() const override { return "TallySession"; }
  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& c) const override {
    if (version_ >= 0) c.encodeInt32(version_, "serializationVersion");
    Ref<Date> start(Date::dateWithTimeIntervalSince1970(5));
    c.encodeObject(start, "startTime");
  }

 private:
  int version_;
};

TEST_F(TallySessionTest, ArchivesOfOtherVersionsAreRefused) {
  struct Row {
    int version;  // -1: key absent
    bool read;
  };
  for (Row row : {Row{-1, true}, Row{0, true}, Row{1, false}, Row{2, true}, Row{3, false}}) {
    Ref<VersionOnlyArchive> fake = adopt(new VersionOnlyArchive(row.version));
    Data* archive = KeyedArchiver::archivedDataWithRootObject(fake);
    ASSERT_NE(archive, nullptr);
    auto* back = dynamic_cast<TallySession*>(KeyedUnarchiver::unarchiveObjectWithData(archive));
    EXPECT_EQ(back != nullptr, row.read) << row.version;
    if (back) {
      EXPECT_EQ(back->pendingEventLog()->count(), 0u);
    }
  }
}

TEST_F(TallySessionTest, DamagedArchiveIsKeptAsideAndReadsAsNothing) {
  std::string path = dir.write("support/TallyFiles/.tallyStoredX.archive", "not an archive");
  EXPECT_EQ(TallyUtil::safeUnarchiveObjectWithFile(path), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::vector<uint8_t> kept = sessionFileBytes(path + ".bad");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "not an archive");
}

TEST_F(TallySessionTest, FirstRunTimestampIsStableAcrossLaunches) {
  test::ScopedManualClock clock(0, kStartReference);
  TallySession* first = newSession();
  EXPECT_EQ(TallyProtocolData::millisecondsSince1970(first->initialTimestamp()), kStartMs);
  clock.clock.advance(3600);
  TallyUtil::resetForTesting();  // a new process: nothing cached
  TallyUtil::setApplicationSupportDirectory(dir.file("support"));
  TallyUtil::setLibraryDirectory(dir.file("library"));
  TallySession* later = newSession();
  EXPECT_EQ(TallyProtocolData::millisecondsSince1970(later->initialTimestamp()), kStartMs);
  test::DecodedReport r = decode(later->dataForSessions({}));
  EXPECT_EQ(r.firstRunTime, kStartMs);
  EXPECT_EQ(r.sessionTime, kStartMs + 3600000);
}

TEST_F(TallySessionTest, FirstRunDateThatCannotBeReadIsNotReplaced) {
  test::ScopedManualClock clock(0, kStartReference);
  const std::string item = TallyUtil::keychain().itemPath(
      TallyKeychainWrapper::applicationIdentifier() + TallyKeychainWrapper::kAgentIdentifier,
      "TallySessionTimestampKey");
  std::filesystem::create_directories(item);  // read through a stream: EISDIR
  TallySession* s = newSession();
  test::DecodedReport r = decode(s->dataForSessions({}));
  EXPECT_EQ(r.firstRunTime, kStartMs);  // this run's start, for this run only
  EXPECT_TRUE(std::filesystem::is_directory(item)) << "the stored date was written over";
}

// A stored first-run date that reads but does not decode is kept aside
// before this run's start is stored in its place.
TEST_F(TallySessionTest, ADamagedFirstRunDateIsKeptAside) {
  test::ScopedManualClock clock(0, kStartReference);
  const std::string item = TallyUtil::keychain().itemPath(
      TallyKeychainWrapper::applicationIdentifier() + TallyKeychainWrapper::kAgentIdentifier,
      "TallySessionTimestampKey");
  std::filesystem::create_directories(std::filesystem::path(item).parent_path());
  ASSERT_TRUE(Data::dataWithBytes("damaged", 7)->writeToFile(item, true));
  TallySession* s = newSession();
  EXPECT_EQ(decode(s->dataForSessions({})).firstRunTime, kStartMs);
  Data* kept = Data::dataWithContentsOfFile(item + kDamagedSuffix);
  ASSERT_NE(kept, nullptr) << "the damaged date was not kept";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->bytes()), kept->length()), "damaged");
  auto keychain = TallyKeychainWrapper::keychainWrapperWithIdentifier(TallyKeychainWrapper::kAgentIdentifier);
  ASSERT_TRUE(keychain.has_value());
  EXPECT_NE(dynamic_cast<Date*>(keychain->objectForKey("TallySessionTimestampKey")), nullptr);
}

TEST_F(TallySessionTest, LegacyTimestampMovesIntoTheProtectedStore) {
  std::string legacy = TallySession::oldInitialTimestampFilePathUptilAgentVersion109();
  ASSERT_TRUE(TallyUtil::archiveRootObject(Date::dateWithTimeIntervalSince1970(1234), legacy));
  TallySession* s = newSession();
  EXPECT_EQ(TallyProtocolData::millisecondsSince1970(s->initialTimestamp()), 1234000);
  EXPECT_FALSE(std::filesystem::exists(legacy));
  auto keychain = TallyKeychainWrapper::keychainWrapperWithIdentifier(TallyKeychainWrapper::kAgentIdentifier);
  ASSERT_TRUE(keychain.has_value());
  EXPECT_NE(dynamic_cast<Date*>(keychain->objectForKey("TallySessionTimestampKey")), nullptr);
  EXPECT_FALSE(TallyKeychainWrapper::keychainWrapperWithIdentifier("").has_value());
}

TEST_F(TallySessionTest, SharedDataKeepsOneValue) {
  auto& shared = TallySharedData::instance();
  EXPECT_FALSE(shared.storedAppCloudUserID().has_value());
  shared.storeAppCloudUserID(std::string("cloud-user"));
  EXPECT_EQ(shared.storedAppCloudUserID(), "cloud-user");
  shared.storeAppCloudUserID(std::string());
  EXPECT_FALSE(shared.storedAppCloudUserID().has_value());
}

TEST_F(TallySessionTest, EndedSessionIsSentOnce) {
  TallySession* sent = newSession();
  sent->setSessionReportsOnCloseEnabled(true);
  sent->endSession();
  EXPECT_EQ(TallySession::savedSessions()->count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(TallySession::currentSessionFilePath()));

  TallySession* kept = newSession();
  kept->setSessionReportsOnCloseEnabled(false);
  kept->endSession();
  EXPECT_EQ(TallySession::savedSessions()->count(), 1u);
}

TEST_F(TallySessionTest, PausedEventsWaitForTheResume) {
  test::ScopedManualClock clock(0, kStartReference);
  TallySession* s = newSession();
  s->setSessionReportsOnPauseEnabled(false);
  s->recordEvent("timed", nullptr, true);
  clock.clock.advance(1);
  s->pauseSession();
  EXPECT_TRUE(std::filesystem::exists(TallySession::currentSessionFilePath()));
  auto* event = s->eventLog()->at<TallyEvent>(0);
  EXPECT_TRUE(event->automaticallyEnded());
  EXPECT_EQ(event->duration(), 1000);
  s->recordEvent("while paused", nullptr);
  EXPECT_EQ(s->eventLog()->count(), 1u);
  clock.clock.advance(2);
  s->resumeSession();
  EXPECT_EQ(s->eventLog()->count(), 2u);
  EXPECT_EQ(s->totalPauseIntervalMillis(), 2000);
  clock.clock.advance(1);
  s->pauseSession();
  EXPECT_EQ(event->duration(), 4000);  // the next pause moves the automatic end
}

TEST_F(TallySessionTest, PageViewsCloserThanAThirdOfASecondCountOnce) {
  test::ScopedManualClock clock(0, kStartReference);
  TallySession* s = newSession();
  s->maybeIncrementPageView();
  clock.clock.advance(0.3);
  s->maybeIncrementPageView();
  clock.clock.advance(0.31);
  s->maybeIncrementPageView();
  EXPECT_EQ(s->pageViewCount(), 2);
}

TEST_F(TallySessionTest, AgeAndLocationRules) {
  TallySession* s = newSession();
  s->setAgeInYears(0);
  s->setAgeInYears(151);
  EXPECT_EQ(s->age(), nullptr);
  s->setAgeInYears(150);
  ASSERT_NE(s->age(), nullptr);
  s->setLatitude(12.34567, -98.76543, -3, 4);
  EXPECT_DOUBLE_EQ(s->latitude(), 12.345);
  EXPECT_DOUBLE_EQ(s->longitude(), -98.765);
  EXPECT_FLOAT_EQ(s->accuracy(), 3.5f);
}

TEST_F(TallySessionTest, CountersRestartAndTheHeartbeatStartsOnce) {
  auto& counters = TallyAutoIncrement::instance();
  EXPECT_EQ(counters.nextCountFor(TallyAutoIncrement::kEventKey), 1);
  EXPECT_EQ(counters.nextCountFor(TallyAutoIncrement::kEventKey), 2);
  EXPECT_EQ(counters.nextCountFor(TallyAutoIncrement::kErrorKey), 1);
  counters.resetAll();
  EXPECT_EQ(counters.nextCountFor(TallyAutoIncrement::kEventKey), 1);
  TallyHeartBeater* first = TallyHeartBeater::createAndStartInstance(1.0);
  EXPECT_EQ(TallyHeartBeater::createAndStartInstance(5.0), first);
  EXPECT_EQ(first->interval(), 1.0);
}

// ---- the facade's continue rule, on the agent's queue ----

class TallyFacadeTest : public test::AgentTest {};

TEST_F(TallyFacadeTest, PauseOfTheContinueIntervalResumesOneMoreMillisecondStartsANewSession) {
  test::ScopedManualClock clock(0, kStartReference);
  Tally::startSession("KEY");
  auto currentStart = [] {
    int64_t ms = 0;
    TallyImpl::instance()->withSession([&](TallySession* s) { ms = TallyProtocolData::millisecondsSince1970(s->startTime()); });
    return ms;
  };
  int64_t first = currentStart();
  Tally::applicationWillResignActive();
  clock.clock.advance(10.0);
  Tally::applicationDidBecomeActive();
  EXPECT_EQ(currentStart(), first);
  EXPECT_EQ(TallyImpl::instance()->pauseTime(), nullptr);

  Tally::applicationWillResignActive();
  clock.clock.advance(10.001);
  Tally::applicationDidBecomeActive();
  EXPECT_EQ(currentStart(), first + 20001);
}

TEST_F(TallyFacadeTest, LongContinueIntervalDoesNotWrap) {
  test::ScopedManualClock clock(0, kStartReference);
  Tally::setSessionContinueSeconds(3000000);  // 3e9 ms: past 32 bits
  Tally::startSession("KEY");
  Tally::applicationWillResignActive();
  clock.clock.advance(100);
  Tally::applicationDidBecomeActive();
  int64_t start = 0;
  TallyImpl::instance()->withSession([&](TallySession* s) { start = TallyProtocolData::millisecondsSince1970(s->startTime()); });
  EXPECT_EQ(start, kStartMs);
}

TEST_F(TallyFacadeTest, SettingsGivenBeforeTheStartReachTheFirstSession) {
  Tally::setUserID(std::string("install-id"));
  Tally::setLatitude(1, 2, 3, 4);
  Tally::setAge(20);
  Tally::setAppVersion("9.9");
  Tally::startSession("K E Y");
  Tally::setAppVersion("too late");
  Tally::startSession("OTHER");  // refused: the agent starts once
  TallyImpl::instance()->withSession([](TallySession* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->userID(), "install-id");
    EXPECT_EQ(s->latitude(), 0);
    EXPECT_NE(s->age(), nullptr);
    EXPECT_EQ(s->apiKey(), "KEY");
    EXPECT_EQ(s->appVersion(), "9.9");
  });
}

TEST_F(TallyFacadeTest, EventsAreSavedWithinASecond) {
  Tally::startSession("KEY");
  Tally::logEvent("one", nullptr, true);
  Tally::logEvent("two", nullptr, true);
  Tally::logEvent(static_cast<const Object*>(Number::numberWithInt(3)), nullptr, true);  // refused
  std::string path;
  TallyImpl::instance()->withSession([&](TallySession*) { path = TallySession::currentSessionFilePath(); });
  size_t onDisk = 0;
  for (int i = 0; i < 40 && onDisk < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TallyImpl::instance()->withSession([&](TallySession*) {
      auto* saved = dynamic_cast<TallySession*>(TallyUtil::safeUnarchiveObjectWithFile(path));
      onDisk = saved ? saved->eventLog()->count() : 0;
    });
  }
  EXPECT_EQ(onDisk, 2u);
}

}  // namespace
}  // namespace cb
