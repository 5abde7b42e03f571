// The boss's victory: 3 s after the last hit the ending comes, with the white
// fade or without it when its sprite frame is missing from the sheets; when
// the ending cannot be had the menu comes instead. Either way the last
// quest's reward is on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/render/CCSpriteFrameCache.h"
#include "tests/game/story/BossFixture.h"

namespace cb::test {
namespace {

class BossVictoryTest : public BossTest {
 protected:
  // The front end's sheets as the game loads them at start-up, from this
  // test's resources, where Game.plist may lack the white frame.
  void loadSheets(bool withWhiteFrame) {
    namespace fs = std::filesystem;
    for (const char* name : {"Game.plist", "Game-HD.plist"}) {
      const fs::path path = fs::path(resources_.path()) / name;
      std::ifstream in(fs::path(CB_RESOURCE_DIR) / name);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(text.empty()) << name;
      if (!withWhiteFrame) {
        const size_t key = text.find("<key>SpriteColor.png</key>");
        ASSERT_NE(key, std::string::npos) << name;
        const size_t end = text.find("</dict>", key);
        ASSERT_NE(end, std::string::npos) << name;
        text.erase(key, end + std::string("</dict>").size() - key);
      }
      fs::remove(path);
      std::ofstream(path) << text;
    }
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    TrovImageManager::im()->prepareMainImage();
  }

  // The earned fight begun, with the dragon's health at `health`.
  TrovGameStoryBoss* fight(float health) {
    TrovGameStoryBoss* b = startBoss(true);
    if (!b) return nullptr;
    b->activeWingsFromTrovGameUI();
    b->mUI()->mHealthGage()->setMHealthPoint(health);
    return b;
  }

  // A capped dive with the Dragon ability into the stunned dragon.
  void lastHit(TrovGameStoryBoss* b) {
    TrovDragon* d = b->mDragon();
    d->setVisible(true);
    d->setPosition(CGPointMake(380, 100));
    d->setMStep(TrovDragon::kStunned);
    TrovWings* w = b->mWings();
    w->setPosition(CGPointMake(352, 100));
    w->setDragon(true);
    w->physics().mHeightHighRecord = 420;
    b->stepForDragonFight(kFrame);
  }

  // The last quest's records as they are on disk.
  TrovStoryEntry savedBossQuest(uint32_t* gameMode) {
    TrovDataManager::dm()->waitForBackgroundSaves();
    AutoreleasePool pool;
    TrovDataManager* disk = TrovDataManager::managerWithFolder(TrovDataManager::dm()->folder());
    *gameMode = disk->gameData()->gameMode;
    return disk->storyData()->story[kBossQuest];
  }

  struct Row {
    const char* name;
    bool whiteFrame;        // Game.plist holds the white fade's frame
    bool endingRegistered;  // the ending's scene can be had
    bool toEnding;          // else the menu
  };

  // The last hit, then frames on the manual clock until the stage gives way.
  void victory(const Row& r) {
    director_->replaceScene(CCScene::node());
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    loadSheets(r.whiteFrame);
    if (HasFatalFailure()) return;
    TrovGameStoryBoss::registerScenes();
    if (!r.endingRegistered) TrovSceneRegistry::unregisterScene("TrovGameEnding");
    storyData()->story[kBossQuest].rewardSend = false;
    ASSERT_TRUE(TrovDataManager::dm()->save());

    TrovGameStoryBoss* b = fight(0.2f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mWhiteSprite() != nullptr, r.whiteFrame);
    CCScene* stage = director_->runningScene();
    testing::internal::CaptureStderr();
    lastHit(b);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(b->mDidBossCleared());
    EXPECT_EQ(said.find("white fade") != std::string::npos, !r.whiteFrame) << said;
    if (r.whiteFrame) {
      EXPECT_TRUE(b->mWhiteSprite()->visible());
    }

    // Frames on the manual clock until the stage's scene gives way.
    int frames = 0;
    while (director_->runningScene() == stage && frames < 60 * 10) {
      stepFrames(1);
      ++frames;
    }
    AutoreleasePool::drainCurrent();
    ASSERT_NE(director_->runningScene(), stage) << "stuck on the boss stage";
    // 3.0 s: never before it, and within a few frames of it.
    EXPECT_GE(frames * kFrame, 3.0f - kFrame * 1.5f) << frames;
    EXPECT_LE(frames * kFrame, 3.0f + kFrame * 3.5f) << frames;
    CCScene* now = director_->runningScene();
    if (r.toEnding) {
      EXPECT_NE(dynamic_cast<TrovGameEnding*>(trovGameInScene(now)), nullptr);
    } else {
      EXPECT_EQ(now->tag(), kMainSceneTag);
    }
    uint32_t mode = 0;
    const TrovStoryEntry saved = savedBossQuest(&mode);
    EXPECT_TRUE(saved.rewardSend) << "the last quest's reward is on disk";
    EXPECT_EQ(mode, static_cast<uint32_t>(kTrovGameModeEnding));
  }
};

TEST_F(BossVictoryTest, ThreeSecondsAfterTheLastHitTheEndingOrElseTheMenuComesAndTheRewardIsSaved) {
  const Row rows[] = {
      {"white fade into the ending", true, true, true},
      {"no white frame: the ending all the same", false, true, true},
      {"no ending: the menu", true, false, false},
      {"neither: the menu", false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    victory(r);
  }
}

}  // namespace
}  // namespace cb::test
