// The ending: the staff roll's reader, the clouds waking as the course
// reaches them, the countdown and the rule for a missing staff roll.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/world/TrovSkewerTree.h"
#include "platform/services/Crypto.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "tests/game/story/BossFixture.h"

namespace cb::test {
namespace {

// A staff roll archive of these point strings, enciphered as shipped.
std::vector<uint8_t> staffRoll(const std::vector<std::string>& points, bool encipher = true) {
  // Builds a keyed archive whose "Meta" key holds the points as strings. An empty vector comes
  // back if encoding or enciphering fails, and putStaffRoll treats that the same as no file at
  // all.
  AutoreleasePool pool;
  Array* meta = Array::array();
  for (const std::string& p : points) meta->addObject(String::string(p));
  KeyedArchiver* archiver = KeyedArchiver::archiver();
  archiver->encodeObject(meta, "Meta");
  if (!archiver->finishEncoding()) return {};
  Data* plain = archiver->encodedData();
  if (!encipher) return plain->vec();
  // Uses the same settings password that the reader is given in the first test, so rolls built
  // here read back only with that key.
  Data* sealed = crypto::AES256EncryptWithKey(plain, Settings::current()->get(settings::kDataFilePassword));
  return sealed ? sealed->vec() : std::vector<uint8_t>{};
}

class EndingTest : public BossTest {
 protected:
  void putStaffRoll(const std::vector<uint8_t>& bytes) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(resources_.path()) / TrovGameEnding::kStaffRollFile;
    // Clears any roll left by an earlier test before writing, so empty bytes always mean the staff
    // roll is missing.
    fs::remove(path);
    if (bytes.empty()) return;
    AutoreleasePool pool;
    Data::dataWithBytes(bytes.data(), bytes.size())->writeToFile(path.string(), false);
  }

  // The ending as the boss's victory books it, after one frame.
  TrovGameEnding* startEnding() {
    // Books the state the boss's victory leaves behind, and seeds the random source so the scene
    // builds the same way on every run.
    gameData()->gameMode = kTrovGameModeEnding;
    gameData()->mapType = kTrovMapRed;
    storyData()->selectedIndex = kBossQuest;
    seedRandom(1);
    director_->replaceScene(TrovSceneRegistry::sceneNamed("TrovGameEnding"));
    // One frame lets the replaced scene become the running one. Draining then releases the old
    // scene, and the cast yields null if any other game is running.
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return dynamic_cast<TrovGameEnding*>(trovGameInScene(director_->runningScene()));
  }

  int visibleClouds(TrovGameEnding* e) {
    int n = 0;
    for (Object* o : *e->mClouds())
      if (static_cast<CCNode*>(o)->visible()) ++n;
    return n;
  }

  // Frames until the countdown has started the run.
  void untilBegun(TrovGameEnding* e, TouchScript* script = nullptr) {
    // Gives up after 300 frames. It passes the frame index so a TouchScript can act at a set
    // frame, such as the finger down at 30.
    for (unsigned f = 0; f < 60 * 5 && !e->mDidGameBegan(); ++f) stepLogic(script, f);
  }
};

TEST_F(EndingTest, ReaderTakesTheEncipheredPointsInOrderAndRefusesTheRest) {
  AutoreleasePool pool;
  const std::string password = Settings::current()->get(settings::kDataFilePassword);
  // Wraps the raw bytes in Data, because readStaffRoll takes an archive object rather than a
  // vector.
  auto data = [](const std::vector<uint8_t>& b) { return Data::dataWithBytes(b.data(), b.size()); };
  TrovStaffRollData roll;
  std::string why;
  ASSERT_TRUE(
      TrovGameEnding::readStaffRoll(data(staffRoll({"{0, 100}", "{100, 120}", "{100.5, 200}"})), password, &roll, &why))
      << why;
  ASSERT_EQ(roll.count, 3u);
  EXPECT_EQ(roll.index, 0u);
  EXPECT_FLOAT_EQ(roll.points[0].x, 0);
  EXPECT_FLOAT_EQ(roll.points[0].y, 100);
  // The fractional x of 100.5 survives the trip through string and archive.
  EXPECT_FLOAT_EQ(roll.points[2].x, 100.5f);
  EXPECT_FLOAT_EQ(roll.points[2].y, 200);

  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each row must fail and leave a reason. An archive with an empty point list counts as a
  // failure, just like unenciphered or random bytes.
  const Row bad[] = {
      {"empty", {}},
      {"not enciphered", staffRoll({"{0, 1}"}, false)},
      {"garbage", std::vector<uint8_t>(64, 0x5a)},
      {"no points", staffRoll({})},
  };
  for (const Row& r : bad) {
    TrovStaffRollData none;
    EXPECT_FALSE(TrovGameEnding::readStaffRoll(data(r.bytes), password, &none, &why)) << r.name;
    EXPECT_FALSE(why.empty()) << r.name;
  }
}

TEST_F(EndingTest, MissingStaffRollFliesA960PointCourseWithoutCloudsAndSaysSoOnce) {
  // Empty bytes only delete the file, so the ending starts with no staff roll.
  putStaffRoll({});
  testing::internal::CaptureStderr();
  TrovGameEnding* e = startEnding();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(e, nullptr);
  // With no points the course is the bare 960. The next test's 300 + 960 shows the course is the
  // last point's x plus 960.
  EXPECT_FLOAT_EQ(e->courseLength(), 960);
  EXPECT_FLOAT_EQ(e->mUI()->mRemainDistance(), 960);
  size_t lines = 0;
  // Counts every mention of the file name in the captured stderr, so a warning printed twice fails
  // the test.
  for (size_t at = err.find("StaffRoll.dat"); at != std::string::npos; at = err.find("StaffRoll.dat", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << err;
  untilBegun(e);
  for (int f = 0; f < 120; ++f) stepLogic();
  EXPECT_EQ(visibleClouds(e), 0);
}

TEST_F(EndingTest, CloudsWakeAsTheCourseReachesThemEqualXOnTheSameFrame) {
  putStaffRoll(staffRoll({"{0, 100}", "{100, 120}", "{100, 200}", "{300, 150}"}));
  TrovGameEnding* e = startEnding();
  ASSERT_NE(e, nullptr);
  // The last point is at x 300, so the course is 1260.
  EXPECT_FLOAT_EQ(e->courseLength(), 300 + 960);
  untilBegun(e);
  e->mWings()->setMAbilityStraight(true);  // held level: the course is what is measured
  EXPECT_EQ(visibleClouds(e), 0);
  const float W = director_->winSize().width;
  stepLogic();
  // The first frame the course moves: the cloud at 0 enters about 50 beyond the edge.
  ASSERT_EQ(visibleClouds(e), 1);
  // Distance covered so far, derived from the UI's remaining distance.
  const float travelled = e->courseLength() - e->mUI()->mRemainDistance();
  EXPECT_GT(travelled, 0);
  CCNode* first = nullptr;
  for (Object* o : *e->mClouds())
    if (static_cast<CCNode*>(o)->visible()) first = static_cast<CCNode*>(o);
  const auto* cloud = static_cast<TrovCloud*>(first);
  // The cloud's hit centre should sit 50 beyond the right edge, less the distance already
  // travelled. For example, with W 480 and 4 travelled it is near 526, within 12.
  EXPECT_NEAR(cloud->hitRect().origin.x + cloud->hitRect().size.width / 2, W + 50 - travelled, 12);
  int before = 1;
  float wokeAt = -1;
  int woke = 0;
  // Stops before 250 so the point at 300 never wakes, leaving three visible at the end.
  for (int f = 0; f < 120 && e->courseLength() - e->mUI()->mRemainDistance() < 250; ++f) {
    const float at = e->courseLength() - e->mUI()->mRemainDistance();
    stepLogic();
    const int now = visibleClouds(e);
    // Keeps only the first rise, with the distance at the start of that frame and how many clouds
    // woke.
    if (now > before && wokeAt < 0) {
      wokeAt = at;
      woke = now - before;
    }
    before = now;
  }
  EXPECT_EQ(woke, 2) << "both points at 100 on one frame";
  // On the first frame that begins with more than 100 points covered.
  EXPECT_GT(wokeAt, 100);
  // Allows one frame's worth of 280, plus a float tolerance, past the 100 mark.
  EXPECT_LE(wokeAt, 100 + 280 * kFrame + 1e-3f);
  EXPECT_EQ(visibleClouds(e), 3);
}

TEST_F(EndingTest, ThePoolOfCloudsIsNeverExceeded) {
  std::vector<std::string> many;
  // 150 points with x cycling 0, 1, 2 and y from 40 to 189. Every point falls due within the first
  // few points of course.
  for (int i = 0; i < 150; ++i) many.push_back("{" + std::to_string(i % 3) + ", " + std::to_string(40 + i) + "}");
  putStaffRoll(staffRoll(many));
  TrovGameEnding* e = startEnding();
  ASSERT_NE(e, nullptr);
  const uint32_t pool = e->mClouds()->count();
  // The pool holds 100 clouds on a 480-wide window and 110 on any other width.
  EXPECT_EQ(pool, director_->winSize().width == 480 ? 100u : 110u);
  untilBegun(e);
  e->mWings()->setMAbilityStraight(true);
  e->mWings()->setPosition(CGPointMake(50, 300));
  for (int f = 0; f < 10; ++f) stepLogic();
  EXPECT_EQ(static_cast<uint32_t>(visibleClouds(e)), pool);
  // The reader's index still walks past every point that found no free cloud.
  EXPECT_EQ(e->mTextData()->index, 150u) << "the points past the pool are skipped";
}

TEST_F(EndingTest, TheCountdownBlocksPauseAndARightFingerFliesAtOnce) {
  putStaffRoll(staffRoll({"{500, 100}"}));
  TrovGameEnding* e = startEnding();
  ASSERT_NE(e, nullptr);
  // During the countdown the ending reports itself paused and holds the wings level at y 180.
  EXPECT_TRUE(e->mDidPause());
  EXPECT_TRUE(e->mWings()->mAbilityStraight());
  EXPECT_FLOAT_EQ(e->mWings()->position().y, 180);
  // A pause request during the count must add no pause UI.
  e->pauseFromTrovGameUI();
  EXPECT_EQ(childrenOf<TrovGameUIPause>(e), 0) << "no pause during the countdown";
  TouchScript script;
  // The fly finger goes down at frame 30 and stays held until the count ends.
  script.down(30, kFlyFinger, kFlyPoint);
  untilBegun(e, &script);
  EXPECT_TRUE(e->mDidGameBegan());
  EXPECT_FALSE(e->mDidPause());
  EXPECT_FALSE(e->mWings()->mAbilityStraight());
  EXPECT_TRUE(e->mWings()->mIsFlying()) << "the held finger flies as the count ends";
  EXPECT_NEAR(e->mWings()->position().y, 180, 1) << "held in place through the count";
}

TEST_F(EndingTest, WithoutAFingerTheWingsFallWhenTheCountEnds) {
  putStaffRoll(staffRoll({"{500, 100}"}));
  TrovGameEnding* e = startEnding();
  ASSERT_NE(e, nullptr);
  untilBegun(e);
  EXPECT_FALSE(e->mWings()->mIsFlying());
  for (int f = 0; f < 20; ++f) stepLogic();
  // Left alone after the count, the wings drop below their start height within 20 frames.
  EXPECT_LT(e->mWings()->position().y, 180);
}

// Once the wings are on the tree, the tree's cover shows as much of the tree
// as they have sunk into it: they sink straight down, so the share follows
// their height.
TEST_F(EndingTest, TheTreesCoverFollowsTheWingsSinkingIntoTheTree) {
  TrovGameEnding* e = startEnding();
  ASSERT_NE(e, nullptr);
  untilBegun(e);
  ASSERT_TRUE(e->mDidGameBegan());
  TrovSkewerTree* tree = e->mSkewerTree();
  ASSERT_NE(tree, nullptr);
  const CGRect top = tree->hitRect();
  // Sets the wings 10 above the middle of the tree's top edge before the success call.
  e->mWings()->setPosition(CGPointMake(CGRectGetMidX(top), CGRectGetMaxY(top) + 10));
  e->wingsSucceed();
  ASSERT_TRUE(e->mSkewerTreeCover()->visible());
  const float x = e->mWings()->position().x;
  std::vector<float> ratios;
  // The drop to below the screen takes about 1.5 s.
  for (int f = 0; f < 120; ++f) {
    stepLogic();
    ratios.push_back(e->mSkewerTreeCover()->mVisibleRatio());
    EXPECT_FLOAT_EQ(e->mWings()->position().x, x) << "straight down";
  }
  // The share shown must never shrink from one frame to the next, and overall it must grow by more
  // than 0.2.
  for (size_t i = 1; i < ratios.size(); ++i) EXPECT_GE(ratios[i], ratios[i - 1]) << i;
  EXPECT_GT(ratios.back(), ratios.front() + 0.2f) << "the cover grows as the wings sink";
}

}  // namespace
}  // namespace cb::test
