// Whole runs: the last quest with the fight earned, through the dragon's
// defeat by the real hit path to the ending flown to its tree; and without it,
// into the endless walls.
#include <gtest/gtest.h>

#include "game/foundation/TrovGameCenter.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovMainButtons.h"
#include "game/world/TrovGameUISuccess.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/GameService.h"
#include "tests/game/story/BossFixture.h"

namespace cb::test {
namespace {

class BossRunTest : public BossTest {};

template <class T>
T* findNode(CCNode* node) {
  if (!node) return nullptr;
  if (auto* t = dynamic_cast<T*>(node)) return t;
  if (node->children())
    for (Object* o : *node->children())
      if (T* t = findNode<T>(static_cast<CCNode*>(o))) return t;
  return nullptr;
}

void settleServices() {
  for (int i = 0; i < 5; ++i) RunLoop::main().runOnce(0);
}

TEST_F(BossRunTest, EarnedFightBeatsTheDragonThenFliesTheEndingToItsTree) {
  TrovMain::registerScene();
  TrovGameCenter::prepare();
  settleServices();
  TrovGameStoryBoss* b = startBoss(true);
  ASSERT_NE(b, nullptr);
  TouchScript takeOff;
  takeOff.tap(0, kFlyFinger, kFlyPoint);
  stepLogic(&takeOff, 0);
  stepLogic(&takeOff, 1);
  ASSERT_TRUE(b->mDidGameBegan());
  // The walls are not what is tested here: the music is moved on to the
  // dragon, and the wings are held level and unseen by monsters and lasers,
  // clear of the dragon, until it is stunned.
  TrovWings* w = b->mWings();
  w->setGhost(true);
  w->setMAbilityStraight(true);
  w->setPosition(CGPointMake(100, 160));
  playMusicAt(21.0f);
  int hits = 0;
  for (int f = 0; f < 60 * 120 && !b->mDidBossCleared(); ++f) {
    TrovDragon* d = b->mDragon();
    if (b->mStep() < TrovGameStoryBoss::kFight)
      for (Object* o : *b->mEventMobs()) static_cast<CCNode*>(o)->setVisible(false);
    if (b->mStep() == TrovGameStoryBoss::kFight && d->mStep() == TrovDragon::kStunned && b->mWings()->mAbilityStraight()) {
      // A dive from high above onto the stunned dragon, with the Dragon ability.
      w->setDragon(true);
      w->setMAbilityStraight(false);
      w->setPosition(CGPointMake(d->position().x - 8, d->position().y + (d->position().y < 160 ? 50 : -50)));
      w->physics().mHeightHighRecord = d->position().y + 400;
      w->physics().mHeightLowRecord = d->position().y - 400;
      ++hits;
    } else if (!w->mAbilityStraight() && d->mStep() != TrovDragon::kStunned) {
      // Hit (the dragon left to regenerate): back to safety.
      w->setDragon(false);
      w->setMAbilityStraight(true);
      w->setPosition(CGPointMake(100, 160));
    }
    stepLogic();
    ASSERT_FALSE(b->mDidRunEnded() && !b->mDidBossCleared())
        << "the wings crashed at frame " << f << " phase " << b->mStep() << " dragon step " << d->mStep() << " wings "
        << w->position().x << "," << w->position().y << " music " << musicTime();
  }
  ASSERT_TRUE(b->mDidBossCleared());
  EXPECT_EQ(hits, 3) << "three hits at the 0.37 cap";
  EXPECT_FLOAT_EQ(b->mUI()->mHealthGage()->mHealthPoint(), 0);
  // 3.0 s of white-out, then the ending.
  b->retain()->autorelease();
  TrovGameEnding* ending = nullptr;
  for (int f = 0; f < 60 * 5 && !ending; ++f) {
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    ending = dynamic_cast<TrovGameEnding*>(trovGameInScene(director_->runningScene()));
  }
  ASSERT_NE(ending, nullptr);
  EXPECT_EQ(gameData()->gameMode, static_cast<uint32_t>(kTrovGameModeEnding));
  EXPECT_TRUE(storyData()->story[kBossQuest].rewardSend);
  EXPECT_EQ(storyData()->story[kBossQuest].exIndex, 0u);
  // The course flown by the pilot to the tree.
  TouchScript script;
  const TrovRunOutcome outcome = fly(ending, 60 * 120, &script);
  EXPECT_EQ(outcome, TrovRunOutcome::Landed);
  EXPECT_GT(ending->mUI()->mAcquiredItem(), 0u) << "cloud candies on the way";
  settleServices();
  EXPECT_EQ(GameService::shared().percentComplete("GC_Achieve_Defeat_Dragon"), 100);

  // Quitting the success screen returns to the menu, whose first panel after
  // the ending is the main buttons.
  TrovGameUISuccess* success = nullptr;
  for (int f = 0; f < 60 * 5 && !success; ++f) {
    stepFrames(1);
    success = findNode<TrovGameUISuccess>(director_->runningScene());
  }
  ASSERT_NE(success, nullptr);
  static_cast<TrovRoundButtonDelegate*>(success)->clickedButtonFromTrovRoundButton(success->mQuitBtn());
  stepFrames(2);
  AutoreleasePool::drainCurrent();
  TrovMain* hub = findNode<TrovMain>(director_->runningScene());
  ASSERT_NE(hub, nullptr);
  EXPECT_NE(dynamic_cast<TrovMainButtons*>(hub->panel()), nullptr);
  EXPECT_EQ(gameData()->gameMode, static_cast<uint32_t>(kTrovGameModeEnding));
}

TEST_F(BossRunTest, UnearnedRunEndsInTheEndlessWalls) {
  TrovGameStoryBoss* b = startBoss(false);
  ASSERT_NE(b, nullptr);
  TouchScript script;
  const TrovRunOutcome outcome = fly(b, 60 * 60, &script);
  EXPECT_EQ(outcome, TrovRunOutcome::Crashed);
  EXPECT_FALSE(b->mDidAppearanceDragon());
  EXPECT_LE(b->mStep(), TrovGameStoryBoss::kWalls);
}

}  // namespace
}  // namespace cb::test
