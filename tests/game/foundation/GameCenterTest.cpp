// The game-service client on the local service: sign-in on the main loop,
// once-only achievements with injected failures, the conditions of each
// achievement, the dragon-hunter score on a fake clock, the local service's
// own rules, and the last try of the services' held writes at the quit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "game/foundation/TrovServices.h"
#include "analytics/agent/Tally.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "platform/app/AlertView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/Folders.h"
#include "platform/services/Settings.h"
#include "platform/services/GameService.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/Settings.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

class GameCenterTest : public testing::Test {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    Folders::setDataDirectory(dir_.file("data"));
    GameService::shared().reset();
    GameService::shared().setStorePath(dir_.file("data/gameservice.plist"));
    TrovDataManager::prepare();
  }
  void TearDown() override {
    services_.clear();
    GameService::shared().reset();
    Folders::setDataDirectory("");
  }
  // Runs the completions the service queued on the main loop.
  void settle() {
    for (int i = 0; i < 5; ++i) RunLoop::main().runOnce(0);
  }
  TrovGameCenter* signedIn() {
    TrovGameCenter* gc = TrovGameCenter::prepare();
    settle();
    return gc;
  }
  double percent(const char* id) { return GameService::shared().percentComplete(id); }
  TrovDataManager* dm() { return TrovDataManager::dm(); }

  AutoreleasePool pool_;
  test::TempDir dir_{"cb-gc"};
};

TEST_F(GameCenterTest, SystemVersionsCompareByNumberWhateverTheirLength) {
  struct Row {
    const char* version;
    bool available;  // the service needs system 4.1 or later
  };
  const Row rows[] = {
      {"4.1", true},
      {"4.0", false},
      {"10.0", true},
      {"4.10", true},
      {"3.9", false},
      {"4.099999999999999999999999999999", true},
      {"3.99999999999999999999999999999999", false},
      {"99999999999999999999999999999999999999", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    Settings::setCurrent(Settings::fromString(std::string("[system]\nversion = \"") + row.version + "\"\n"));
    EXPECT_EQ(TrovGameCenter::isGameCenterAvailable(), row.available);
  }
  Settings::setCurrent(nullptr);
}

TEST_F(GameCenterTest, FirstSignInCreatesAnEmptyFile) {
  TrovGameCenter* gc = TrovGameCenter::prepare();
  EXPECT_EQ(gc->reportedAchievements(), nullptr) << "the sign-in completes later, on the main loop";
  settle();
  ASSERT_NE(gc->reportedAchievements(), nullptr);
  EXPECT_EQ(gc->reportedAchievements()->count(), 0u);
  auto* stored = dynamic_cast<Dictionary*>(PropertyList::readFile(Folders::inLibrary("gamecenter.dat")));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->count(), 0u);
}

TEST_F(GameCenterTest, AFailedSignInLeavesNoDictionary) {
  GameService::shared().failNext(GameService::Request::SignIn);
  TrovGameCenter* gc = signedIn();
  EXPECT_EQ(gc->reportedAchievements(), nullptr);
  // Achievements are still reported, but a success is not remembered.
  GameService::shared().authenticate(nullptr);
  settle();
  gc->achieve_Defeat_Dragon();
  settle();
  EXPECT_EQ(percent("GC_Achieve_Defeat_Dragon"), 100);
  EXPECT_EQ(gc->reportedAchievements(), nullptr);
}

TEST_F(GameCenterTest, AnAchievementIsSentOnceAfterItWasAccepted) {
  TrovGameCenter* gc = signedIn();
  GameService::shared().failNext(GameService::Request::Achievement, 1, "offline");
  gc->achieve_Defeat_Dragon();
  settle();
  EXPECT_EQ(gc->reportedAchievements()->count(), 0u) << "a failure is retried on the next call";
  gc->achieve_Defeat_Dragon();
  settle();
  EXPECT_EQ(gc->reportedAchievements()->count(), 1u);
  auto* value = gc->reportedAchievements()->get<String>("GC_Achieve_Defeat_Dragon");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->str(), "Ignore");
  // Remembered for good: even a failing service is not asked again.
  GameService::shared().failNext(GameService::Request::Achievement, 5);
  gc->achieve_Defeat_Dragon();
  settle();
  EXPECT_EQ(gc->reportedAchievements()->count(), 1u);
  // And across launches, from the file.
  TrovGameCenter::purge();
  GameService::shared().reset();
  GameService::shared().setStorePath(dir_.file("data/gameservice.plist"));
  GameService::shared().failNext(GameService::Request::Achievement, 1);
  TrovGameCenter* again = signedIn();
  again->achieve_Defeat_Dragon();
  settle();
  EXPECT_EQ(again->reportedAchievements()->count(), 1u);
}

TEST_F(GameCenterTest, InfinityIsSentOncePerProcessEvenWhenItFailed) {
  TrovGameCenter* gc = signedIn();
  gc->achieve_Infinity(49999.9f);
  settle();
  EXPECT_EQ(percent("GC_Achieve_Infinity_Distance1"), 0);
  GameService::shared().failNext(GameService::Request::Achievement);
  gc->achieve_Infinity(50000);
  settle();
  gc->achieve_Infinity(60000);
  settle();
  EXPECT_EQ(percent("GC_Achieve_Infinity_Distance1"), 0);
  EXPECT_EQ(gc->reportedAchievements()->count(), 0u);
  gc->achieve_Cloud(49999);
  gc->achieve_Cloud(50000);
  settle();
  EXPECT_EQ(percent("GC_Achieve_Clouds1"), 100);
}

TEST_F(GameCenterTest, StoryConditions) {
  TrovGameCenter* gc = signedIn();
  TrovStoryData* s = dm()->storyData();
  s->selectedIndex = 2;
  gc->achieve_Story_Clear();
  settle();
  EXPECT_EQ(percent("GC_Achieve_Quest3_Clear"), 0) << "not cleared yet";
  s->story[2].rewardSend = true;
  gc->achieve_Story_Clear();
  settle();
  EXPECT_EQ(percent("GC_Achieve_Quest3_Clear"), 100);

  // All stars of quest 3 while another quest is missing some.
  for (auto& e : s->story[2].exStory) e.starAcquired = e.starMax;
  gc->achieve_Story_Stars();
  settle();
  EXPECT_EQ(percent("GC_Achieve_Quest3_Stars"), 100);
  EXPECT_EQ(percent("GC_Achieve_All_Stars"), 0);
  EXPECT_FALSE(dm()->gameData()->infinity.enabled);
  for (size_t q = 0; q < 8; ++q)
    for (auto& e : s->story[q].exStory) e.starAcquired = e.starMax;
  gc->achieve_Story_Stars();
  settle();
  EXPECT_TRUE(dm()->gameData()->infinity.enabled);
  EXPECT_EQ(percent("GC_Achieve_All_Stars"), 100);

  gc->achieve_All_Cookies();
  settle();
  EXPECT_EQ(percent("GC_Achieve_All_Cookies"), 0);
  for (auto& q : s->story) q.hintOpened = true;
  gc->achieve_All_Cookies();
  for (auto& i : dm()->ingredientData()->ingredient) i.didAcquired = true;
  gc->achieve_All_Ingredients();
  settle();
  EXPECT_EQ(percent("GC_Achieve_All_Cookies"), 100);
  EXPECT_EQ(percent("GC_Achieve_All_Ingredients"), 100);
}

TEST_F(GameCenterTest, LeaderboardsKeepTheBestScores) {
  setenv("TZ", "UTC", 1);
  tzset();
  test::ScopedManualClock clock(0, 0);
  // 5 December 2013, 18:30:20 UTC, in seconds since 1 January 2001.
  clock.clock.setDate(1386268220.0 - Date::kTimeIntervalSince1970);
  EXPECT_EQ(TrovGameCenter::dragonHuntersScore(), 201312051830);
  TrovGameCenter* gc = signedIn();
  gc->leader_Dragon_Hunters();
  dm()->gameData()->skewer.height = 77;
  gc->leader_Skewer_Height();
  gc->leader_Clouds(300);
  gc->leader_Clouds(200);  // lower: the best stays
  gc->leader_Infinity_Distance(1234);
  settle();
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Dragon_Hunters"), 201312051830);
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Skewer_Height"), 77);
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Clouds"), 300);
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Infinity_Distance"), 1234);
  // A failed score is dropped without a word.
  GameService::shared().failNext(GameService::Request::Score);
  gc->leader_Clouds(900);
  settle();
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Clouds"), 300);
}

// The earliest victory over the dragon ranks first: that board keeps the
// smallest score, every other board the largest.
TEST_F(GameCenterTest, EachBoardKeepsItsOwnBest) {
  TrovGameCenter* gc = signedIn();
  test::ScopedManualClock clock(0, 0);
  setenv("TZ", "UTC", 1);
  tzset();
  const double kJan2014 = 1388534400.0 - Date::kTimeIntervalSince1970;  // 2014-01-01 00:00 UTC
  clock.clock.setDate(kJan2014 + 86400 * 10);
  gc->leader_Dragon_Hunters();  // 201401110000
  clock.clock.setDate(kJan2014);
  gc->leader_Dragon_Hunters();  // 201401010000, earlier: the new best
  clock.clock.setDate(kJan2014 + 86400 * 20);
  gc->leader_Dragon_Hunters();  // later: kept out
  gc->leader_Clouds(200);
  gc->leader_Clouds(300);
  gc->leader_Clouds(100);
  settle();
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Dragon_Hunters"), 201401010000);
  EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Clouds"), 300);
}

// The system version decides whether the service is used; a version part of
// any length compares as a number without overflowing.
TEST_F(GameCenterTest, SystemVersionsCompareAsNumbers) {
  const struct {
    const char* version;
    bool available;
  } cases[] = {
      {"4.1", true},
      {"4.0", false},
      {"4", false},
      {"10.0", true},
      {"4.10", true},
      {"3.99", false},
      {"4.1.1", true},
      {"", false},
      {"x.y", false},
      {"99999999999999999999999999999999", true},
      {"4.99999999999999999999999999999999", true},
      {"0.99999999999999999999999999999999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto s = std::make_shared<Settings>();
    s->set("system.version", std::string(c.version));
    Settings::setCurrent(s);
    EXPECT_EQ(TrovGameCenter::isGameCenterAvailable(), c.available);
  }
  Settings::setCurrent(nullptr);
}

// gamecenter.dat holds a few achievement names: a file past the bound is
// not read whole but taken as absent, and a fresh one written.
TEST_F(GameCenterTest, AnOversizedClientFileIsNotReadWhole) {
  Dictionary* big = Dictionary::dictionary();
  big->setObject(String::string("Ignore"), "GC_Achieve_Defeat_Dragon");
  big->setObject(String::string(std::string(TrovGameCenter::kMaxFileBytes + 1, 'x')), "Padding");
  ASSERT_TRUE(PropertyList::writeFile(big, PropertyList::Format::XML, Folders::inLibrary("gamecenter.dat"), true));
  TrovGameCenter* gc = signedIn();
  ASSERT_NE(gc->reportedAchievements(), nullptr);
  EXPECT_EQ(gc->reportedAchievements()->count(), 0u);
}

TEST_F(GameCenterTest, ServiceRefusesSignedOutPlayersAndOddFiles) {
  GameService& service = GameService::shared();
  std::optional<std::string> result = "unset";
  service.reportScore("board", 5, [&](const std::optional<std::string>& e) { result = e; });
  EXPECT_EQ(result, std::optional<std::string>("unset")) << "completions come later";
  settle();
  ASSERT_TRUE(result.has_value());
  // A hand-edited file with wrong types is read as far as it makes sense.
  test::TempDir odd;
  odd.write("store.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Scores</key><dict><key>a</key>"
            "<string>x</string><key>b</key><integer>7</integer></dict><key>Achievements</key><array/></dict>"
            "</plist>");
  service.setStorePath(odd.file("store.plist"));
  EXPECT_EQ(service.scores().size(), 1u);
  EXPECT_EQ(service.bestScore("b"), 7);
  EXPECT_TRUE(service.achievements().empty());
}

// A full disk refuses one write of the service's file (here the folder's
// name is taken by a file): the quest's achievement, reported once from the
// reward screen, and the flight's best score are held and land at the next
// report or by the service's own retry; the client does not count the
// achievement as reported meanwhile. The player is told once.
TEST_F(GameCenterTest, AFailedWriteOfTheServiceFileKeepsTheAchievementAndTheBestScore) {
  constexpr double kPastTheRetry = 6;  // the service tries again every few seconds
  const struct {
    const char* landsBy;
    bool timer;
  } rows[] = {{"the next report", false}, {"the retry", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.landsBy);
    test::ScopedManualClock time(100.0);
    app::AlertCenter::shared().clear();
    const std::string folder = dir_.file(std::string("service-") + (row.timer ? "timer" : "next"));
    const std::string file = folder + "/gameservice.plist";
    std::filesystem::create_directories(folder);
    TrovGameCenter::purge();
    GameService::shared().reset();
    GameService::shared().setStorePath(file);
    TrovGameCenter* gc = signedIn();
    dm()->gameData()->skewer.height = 40;
    gc->leader_Skewer_Height();
    settle();
    ASSERT_EQ(GameService::shared().bestScore("GC_Leader_Skewer_Height"), 40);

    std::filesystem::rename(folder, folder + ".away");
    std::ofstream(folder) << "not a folder";
    testing::internal::CaptureStderr();
    TrovStoryData* story = dm()->storyData();
    story->selectedIndex = 0;
    story->story[0].rewardSend = true;
    gc->achieve_Story_Clear();
    dm()->gameData()->skewer.height = 55;
    gc->leader_Skewer_Height();
    settle();
    EXPECT_EQ(gc->reportedAchievements()->objectForKey("GC_Achieve_Quest1_Clear"), nullptr)
        << "counted as reported before it was kept";

    std::filesystem::remove(folder);
    std::filesystem::rename(folder + ".away", folder);
    if (row.timer) time.clock.advance(kPastTheRetry);
    else gc->leader_Clouds(10);
    settle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("gameservice.plist"), std::string::npos) << said;
    int told = 0;
    for (const auto& alert : app::AlertCenter::shared().history()) told += alert.title == "Not Saved";
    EXPECT_EQ(told, 1);
    app::AlertCenter::shared().clear();

    // The next launch.
    GameService::shared().reset();
    GameService::shared().setStorePath(file);
    EXPECT_EQ(GameService::shared().percentComplete("GC_Achieve_Quest1_Clear"), 100);
    EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Skewer_Height"), 55);
  }
}

// The quit tries each held write once more, as their timers die with the
// process: a best score or a finished payment that the disk refused while
// the game ran is kept when the disk takes it by then. When it still
// refuses, the quit says in one line what is not kept and why, and the
// write stays held (the disk back, it can still be kept).
TEST_F(GameCenterTest, TheQuitTriesEveryHeldWriteOnceMore) {
  enum class Held { BestScore, Payment };
  const struct {
    const char* name;
    Held held;
    bool diskBack;        // before the quit
    const char* notKept;  // what the quit says is lost otherwise
  } rows[] = {
      {"a best score, the disk back", Held::BestScore, true, "scores and achievements"},
      {"a best score, the disk still refusing", Held::BestScore, false, "scores and achievements"},
      {"a finished payment, the disk back", Held::Payment, true, "payments"},
      {"a finished payment, the disk still refusing", Held::Payment, false, "payments"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = dir_.file("quit-" + std::to_string(&row - rows));
    std::filesystem::create_directories(folder);
    TrovGameCenter::purge();
    GameService::shared().reset();
    GameService::shared().setStorePath(folder + "/gameservice.plist");
    TrovGameCenter* gc = signedIn();
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    queue.reset();
    queue.open(folder, {{"IP_CON_GOLDS_1_99", "$1.99", false}});
    queue.setDecider(PaymentQueue::scripted({PaymentTransactionState::Purchased}));
    queue.addPayment("IP_CON_GOLDS_1_99");
    settle();
    ASSERT_EQ(queue.transactions().size(), 1u);
    // What the row holds is in its file.
    auto kept = [&] {
      AutoreleasePool pool;
      if (row.held == Held::BestScore) {
        std::vector<uint8_t> bytes;
        if (readKeptFile(folder + "/gameservice.plist", &bytes) != KeptRead::Read) return false;
        const GameService::Stored stored = GameService::readStored(bytes.data(), bytes.size());
        const auto best = stored.scores.find("GC_Leader_Skewer_Height");
        return best != stored.scores.end() && best->second == 55;
      }
      auto* root = dynamic_cast<Dictionary*>(PropertyList::readFile(folder + "/payments.plist"));
      auto* transactions = root ? root->get<Array>("transactions") : nullptr;
      return transactions && transactions->count() == 0;
    };

    // The folder's name is taken by a file: no write reaches it.
    std::filesystem::rename(folder, folder + ".away");
    std::ofstream(folder) << "not a folder";
    auto diskBack = [&] {
      std::filesystem::remove(folder);
      std::filesystem::rename(folder + ".away", folder);
    };
    testing::internal::CaptureStderr();
    if (row.held == Held::BestScore) {
      dm()->gameData()->skewer.height = 55;
      gc->leader_Skewer_Height();
    } else {
      queue.finishTransaction(queue.transactions()[0].get());
    }
    settle();
    if (row.diskBack) diskBack();
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(kept()) << "kept before the quit";

    testing::internal::CaptureStderr();
    adopt(new AppController())->applicationWillTerminate();
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t lost = said.find("quits");
    if (row.diskBack) {
      EXPECT_EQ(lost, std::string::npos) << said;
      EXPECT_TRUE(kept());
    } else {
      EXPECT_NE(lost, std::string::npos) << "nothing said:\n" << said;
      if (lost != std::string::npos) {
        const std::string line = said.substr(lost, said.find('\n', lost) - lost);
        EXPECT_NE(line.find(row.notKept), std::string::npos) << line;
        EXPECT_NE(line.find(folder), std::string::npos) << "no reason: " << line;
        EXPECT_EQ(said.find("quits", lost + 1), std::string::npos) << "said more than once:\n" << said;
      }
      EXPECT_FALSE(kept());
      diskBack();
      EXPECT_TRUE(row.held == Held::BestScore ? GameService::shared().writeHeldNow() : queue.writeHeldNow());
      EXPECT_TRUE(kept()) << "no longer held after the quit";
    }
    queue.reset();
    app::AlertCenter::shared().clear();
  }
}

// gamecenter.dat there but unreadable (a pipe or a folder in its place)
// might list what was reported: it is not written over, an empty list least
// of all; the next write reads it again, and once it reads, what it lists is
// kept beside what this run reported.
TEST_F(GameCenterTest, AnUnreadableClientFileIsNotWrittenOver) {
  struct Row {
    const char* what;
    std::function<void(const std::string&)> block;
  };
  const Row rows[] = {
      {"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const std::string& p) { std::filesystem::create_directories(p + "/taken"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TrovGameCenter::purge();
    GameService::shared().reset();
    const std::string data = dir_.file(std::string("client-") + row.what);
    Folders::setDataDirectory(data);
    GameService::shared().setStorePath(data + "/gameservice.plist");
    const std::string file = Folders::inLibrary("gamecenter.dat");
    row.block(file);
    testing::internal::CaptureStderr();
    TrovGameCenter* gc = signedIn();
    ASSERT_NE(gc->reportedAchievements(), nullptr) << "the run goes on without the file";
    gc->achieve_Defeat_Dragon();
    settle();
    EXPECT_EQ(percent("GC_Achieve_Defeat_Dragon"), 100);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(isRegularFile(file)) << "written over";

    std::filesystem::remove_all(file);
    Dictionary* listed = Dictionary::dictionary();
    listed->setObject(String::string("Ignore"), "GC_Achieve_All_Cookies");
    ASSERT_TRUE(PropertyList::writeFile(listed, PropertyList::Format::XML, file, true));
    gc->achieve_Cloud(TrovGameCenter::kCloudsGoal);
    settle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("gamecenter.dat"), std::string::npos) << said;
    auto* stored = dynamic_cast<Dictionary*>(PropertyList::readFile(file));
    ASSERT_NE(stored, nullptr);
    for (const char* id : {"GC_Achieve_All_Cookies", "GC_Achieve_Defeat_Dragon", "GC_Achieve_Clouds1"}) {
      EXPECT_NE(stored->objectForKey(id), nullptr) << id;
      EXPECT_NE(gc->reportedAchievements()->objectForKey(id), nullptr) << id;
    }
  }
}

TEST_F(GameCenterTest, ResetAchievementsLeavesTheClientsFile) {
  TrovGameCenter* gc = signedIn();
  gc->achieve_Defeat_Dragon();
  settle();
  gc->resetAchievements();
  settle();
  EXPECT_EQ(percent("GC_Achieve_Defeat_Dragon"), 0);
  EXPECT_EQ(gc->reportedAchievements()->count(), 1u);
}

}  // namespace
}  // namespace cb
