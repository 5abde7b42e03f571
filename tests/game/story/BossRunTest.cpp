// Whole runs: the last quest with the fight earned, through the dragon's
// defeat by the real hit path to the ending flown to its tree; and without it,
// into the endless walls.
#include <gtest/gtest.h>

#include <vector>

#include "app/host/BossPilot.h"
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

constexpr unsigned kDragonBead = 7;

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
  // The Dragon bead (the eighth), won in the story and picked in the lounge.
  TrovGameStoryBoss* b = startBoss(true, kDragonBead);
  ASSERT_NE(b, nullptr);
  host::BossPilot pilot(director_->winSize(),
                        [this](const platform::InputEvent& e) { director_->view()->handleInputEvents({e}); });
  // The music plays from its start: the prelude's monsters, the walls, then
  // the dragon, all met by the pilot's fingers alone.
  int appearanceFrame = -1;
  float appearanceAt = 0;
  std::vector<float> cuts;
  for (int f = 0; f < 60 * 180; ++f) {
    pilot.beforeFrame(b);
    if (b->mDidBossCleared()) break;
    TrovHealth* health = b->mUI()->mHealthGage();
    const float before = health->mHealthPoint();
    const bool stunned = b->mDragon()->mStep() == TrovDragon::kStunned;
    stepLogic();
    // A real cut lands where a dive ends the dragon's stun.
    if (stunned && (b->mDragon()->mStep() != TrovDragon::kStunned || b->mDidBossCleared()) &&
        health->mHealthPoint() < before) {
      EXPECT_TRUE(b->mWings()->mAbilityDragon()) << "the Dragon ability runs through the dive";
      cuts.push_back(before - health->mHealthPoint());
    }
    if (appearanceFrame < 0 && b->mDidAppearanceDragon()) {
      appearanceFrame = f;
      appearanceAt = musicTime();
    }
    ASSERT_FALSE(b->mDidRunEnded() && !b->mDidBossCleared())
        << "the wings crashed at frame " << f << " phase " << b->mStep() << " dragon step " << b->mDragon()->mStep()
        << " wings " << b->mWings()->position().x << "," << b->mWings()->position().y << " music " << musicTime();
  }
  ASSERT_TRUE(b->mDidBossCleared());
  EXPECT_FALSE(pilot.abilityHeld()) << "the fingers leave once the dragon is beaten";
  // The dragon comes once the music has played past 21.3 s from its start.
  EXPECT_GT(appearanceAt, 21.3f);
  EXPECT_LT(appearanceAt, 21.4f);
  EXPECT_GE(appearanceFrame, static_cast<int>(21.3f * 60) - 2);
  EXPECT_EQ(pilot.hits(), 3);
  // Each dive from the far edge deals the capped 0.37; the third takes what
  // is left.
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_NEAR(cuts[0], 0.37f, 1e-5f);
  EXPECT_NEAR(cuts[1], 0.37f, 1e-5f);
  EXPECT_LE(cuts[2], 0.37f + 1e-5f);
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
