// The game layer's states through the display's touch path: take-off,
// refusals, pause and resume, the one fail overlay after a failure, retries
// and the arcade booking of a retry from the exit.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/CCSpriteFrameCache.h"
#include "game/world/TrovGameUIOverlay.h"
#include "tests/game/stage/GameLayerFixture.h"

namespace cb {
namespace {

using test::kStep;
using test::Pools;

// A mode whose retry keeps its stage and only starts the run again.
class KeepStageGame : public TrovGame {
  CB_OBJECT(KeepStageGame)
 public:
  void retryKeepingStage() { resetRun(false); }
};

class GameStates : public test::GameLayerTest {
 protected:
  static constexpr CGPoint kRight{400, 160};
  static constexpr CGPoint kLeft{100, 160};

  TrovGame* stage() { return makeGame({100, 0, 0, 10}); }
  // A finger put down (and kept) at p.
  Ref<CCTouch> press(CGPoint p) {
    Ref<CCTouch> t(touchAt(p));
    send(t, CCTouchPhase::Began, p);
    return t;
  }
  void lift(CCTouch* t, CGPoint p) { send(t, CCTouchPhase::Ended, p); }
  // Frames until the first fail overlay is up, or -1 within `limit`.
  int framesUntilFail(TrovGame* game, int limit = 120) {
    for (int n = 1; n <= limit; ++n) {
      stepFrames(1);
      if (childrenOf<TrovGameUIFail>(game) > 0) return n;
    }
    return -1;
  }
};

TEST_F(GameStates, ReadyUntilARightHalfTouchTakesOff) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  EXPECT_FALSE(game->mDidGameBegan());
  EXPECT_FALSE(game->mDidEventOccured());
  EXPECT_FALSE(game->mDidPause());
  EXPECT_TRUE(game->mStartingMessage()->visible());
  // The left half refuses before take-off.
  sounds_.clear();
  tap(kLeft, kLeft);
  EXPECT_FALSE(game->mDidGameBegan());
  EXPECT_TRUE(played(&TrovSoundManager::ignore));

  sounds_.clear();
  Ref<CCTouch> finger = press(kRight);
  EXPECT_TRUE(game->mDidGameBegan());
  EXPECT_FALSE(game->mStartingMessage()->visible());
  EXPECT_TRUE(game->mWings()->mIsFlying());
  EXPECT_TRUE(played(&TrovSoundManager::wingsJump));
  lift(finger, kRight);
  EXPECT_FALSE(game->mWings()->mIsFlying());
}

TEST_F(GameStates, TakeOffKicksTheWingsUpAt200) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  EXPECT_EQ(game->mWings()->physics().mLinearVelocity, 200);
}

TEST_F(GameStates, WhilePausedEveryCallbackIsIgnored) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->pauseFromTrovGameUI();
  ASSERT_TRUE(game->mDidPause());
  EXPECT_EQ(childrenOf<TrovGameUIPause>(game), 1);
  sounds_.clear();
  game->activeWingsFromTrovGameUI();
  game->activeAbilityFromTrovGameUIWithTouchedPosition(kLeft);
  game->deactiveAbilityFromTrovGameUI();
  game->deactiveWingsFromTrovGameUI();
  game->pauseFromTrovGameUI();
  EXPECT_FALSE(game->mDidGameBegan());
  EXPECT_FALSE(game->mWings()->mIsFlying());
  EXPECT_EQ(childrenOf<TrovGameUIPause>(game), 1);
  EXPECT_TRUE(test::filesOf(sounds_, "play").empty());
}

TEST_F(GameStates, ResumeBeforeTakeOffSkipsTheCountdown) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->pauseFromTrovGameUI();
  auto* overlay = static_cast<TrovGameUIPause*>(nullptr);
  for (Object* o : *game->children())
    if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) overlay = p;
  ASSERT_NE(overlay, nullptr);
  sounds_.clear();
  game->resumeFromTrovGameUIPause(overlay);
  EXPECT_FALSE(game->mDidPause());
  EXPECT_EQ(childrenOf<TrovGameUIPause>(game), 0);
  bool resumed = false;
  for (const auto& c : sounds_) resumed = resumed || c.what == "resumeMusic";
  EXPECT_TRUE(resumed);
}

// After take-off a resume counts 3, 2, 1 (0.8 s each); a finger put down
// during the count flies at once when it ends.
TEST_F(GameStates, ResumeAfterTakeOffCountsDownAndFliesAFingerAlreadyDown) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  game->pauseFromTrovGameUI();
  TrovGameUIPause* overlay = nullptr;
  for (Object* o : *game->children())
    if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) overlay = p;
  ASSERT_NE(overlay, nullptr);
  game->resumeFromTrovGameUIPause(overlay);
  EXPECT_TRUE(game->mDidPause());
  stepFrames(10);
  Ref<CCTouch> finger = press(kRight);
  EXPECT_FALSE(game->mWings()->mIsFlying()) << "still paused";
  int frames = 10;
  while (game->mDidPause() && frames < 400) {
    stepFrames(1);
    ++frames;
  }
  EXPECT_NEAR(frames, 144, 2);  // 2.4 s
  EXPECT_TRUE(game->mWings()->mIsFlying());
  lift(finger, kRight);
}

// A finger lifted while the pause overlay was up is never seen by the
// display; the resume goes on with the fingers as they are.
TEST_F(GameStates, AFingerLiftedDuringThePauseDoesNotFlyAfterTheResume) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  Ref<CCTouch> finger = press(kRight);
  ASSERT_TRUE(game->mWings()->mIsFlying());
  game->pauseFromTrovGameUI();
  TrovGameUIPause* overlay = nullptr;
  for (Object* o : *game->children())
    if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) overlay = p;
  ASSERT_NE(overlay, nullptr);
  lift(finger, kRight);
  game->resumeFromTrovGameUIPause(overlay);
  for (int frames = 0; game->mDidPause() && frames < 400; ++frames) stepFrames(1);
  ASSERT_FALSE(game->mDidPause());
  EXPECT_FALSE(game->mWings()->mIsFlying());
  EXPECT_FALSE(game->mUI()->mIsRightTouched());
  EXPECT_EQ(game->mUI()->heldTouchCount(), 0u);
  // A finger kept down through the pause still flies.
  Ref<CCTouch> kept = press(kRight);
  game->pauseFromTrovGameUI();
  for (Object* o : *game->children())
    if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) overlay = p;
  game->resumeFromTrovGameUIPause(overlay);
  for (int frames = 0; game->mDidPause() && frames < 400; ++frames) stepFrames(1);
  EXPECT_TRUE(game->mWings()->mIsFlying());
  lift(kept, kRight);
  EXPECT_FALSE(game->mWings()->mIsFlying());
}

// Overlays are built before the game pauses: one that cannot be built (a
// sprite frame missing) leaves the game playable and says why on stderr.
TEST_F(GameStates, AnOverlayThatCannotBeBuiltLeavesTheGamePlayable) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrameByName("Btn_Round.png");
  testing::internal::CaptureStderr();
  game->pauseFromTrovGameUI();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(game->mDidPause());
  EXPECT_EQ(childrenOf<TrovGameUIPause>(game), 0);
  EXPECT_NE(said.find("pause screen cannot be built"), std::string::npos) << said;
  Ref<CCTouch> finger = press(kRight);
  EXPECT_TRUE(game->mWings()->mIsFlying());
  lift(finger, kRight);
  // A run that ends without its screen makes way for the next run.
  for (const char* outcome : {"fail", "success"}) {
    SCOPED_TRACE(outcome);
    game->beginGame();
    testing::internal::CaptureStderr();
    if (outcome[0] == 'f') game->gameOver();
    else game->wingsSucceed();
    ASSERT_TRUE(game->mDidRunEnded());
    stepFrames(90);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string(outcome) + " screen cannot be built"), std::string::npos) << said;
    EXPECT_EQ(childrenOf<TrovGameUIFail>(game) + childrenOf<TrovGameUISuccess>(game), 0);
    EXPECT_FALSE(game->mDidRunEnded());
    EXPECT_FALSE(game->mDidPause());
    EXPECT_TRUE(game->mUI()->isTouchEnabled());
  }
}

// An overlay asks for its own removal from its button handler: it stays
// alive until the end of the event (the autorelease pool), so the handler
// and the button that called it never run on freed memory.
TEST_F(GameStates, OverlaysRemovedFromTheirOwnHandlersLiveToTheEndOfTheEvent) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->pauseFromTrovGameUI();
  TrovGameUIPause* overlay = nullptr;
  for (Object* o : *game->children())
    if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) overlay = p;
  ASSERT_NE(overlay, nullptr);
  AutoreleasePool::drainCurrent();  // the game alone holds it now
  {
    AutoreleasePool event;
    overlay->clickedButtonFromTrovRoundButton(overlay->mPlay());
    EXPECT_EQ(childrenOf<TrovGameUIPause>(game), 0);
    // Read after the handler, inside the event: still a live object.
    EXPECT_EQ(overlay->parent(), nullptr);
    EXPECT_EQ(overlay->mPlay()->tag(), overlay::kPlay);
  }
}

// The game layer's pools hold its own classes; a mode that puts another
// class in one stops a debug build at once, with a message.
TEST_F(GameStates, AForeignObjectInAPoolIsCaughtInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds skip the element";
#else
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  CCSprite* stranger = CCSprite::node();
  game->addChild(stranger);
  game->mPillars()->addObject(stranger);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(stepFrames(2), "a pool of the game layer holds an object of another class");
#endif
}

TEST_F(GameStates, RefreshStartsTheStageOver) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  stepFrames(5);
  game->pauseFromTrovGameUI();
  TrovGameUIPause* overlay = nullptr;
  for (Object* o : *game->children())
    if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) overlay = p;
  ASSERT_NE(overlay, nullptr);
  game->refreshFromTrovGameUIPause(overlay);
  EXPECT_FALSE(game->mDidPause());
  EXPECT_FALSE(game->mDidGameBegan());
  EXPECT_EQ(game->mUI()->mRemainDistance(), game->mGen().distance);
}

// Two failures in one frame: one fail overlay, a second after 1.0 s.
TEST_F(GameStates, OneFailOverlayOneSecondAfterGameOver) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  stepFrames(1);
  game->gameOver();
  game->wingsFalledWithHitRect(CGRectZero);
  game->wingsBumpedToPillarWithHitRect(CGRectZero);
  EXPECT_TRUE(game->mDidEventOccured());
  const int n = framesUntilFail(game);
  EXPECT_NEAR(n, 60, 1);
  stepFrames(90);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 1);
  // Touches on the display are off once the run ended.
  EXPECT_FALSE(game->mUI()->isTouchEnabled());
}

// A monster and a pillar in the same frame end the run once.
TEST_F(GameStates, MonsterAndPillarInOneFrameEndTheRunOnce) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  TrovMobEgg* egg = TrovMobEgg::mobWithParticle(false);
  game->addChild(egg);
  game->mMobs()->addObject(egg);
  egg->resetWithSpeedRatio(1);
  egg->activateWithPosition(game->mWings()->position());
  for (Object* o : *game->mPillars()) static_cast<TrovPillar*>(o)->setVisible(false);
  auto* p = static_cast<TrovPillar*>(game->mPillars()->objectAtIndex(0));
  p->activateWithPosX(100, false, 300);
  p->activateWithPosX(100 + (48 - p->hitRect().origin.x), false, 300);
  sounds_.clear();
  game->step(kStep);
  EXPECT_TRUE(game->mDidRunEnded());
  int bumps = 0;
  const std::string mob = soundFileOf(&TrovSoundManager::bumpToMob);
  const std::string pillar = soundFileOf(&TrovSoundManager::bumpToPillar);
  for (const auto& c : sounds_)
    if (c.what == "play" && (c.file == mob || c.file == pillar)) ++bumps;
  EXPECT_EQ(bumps, 1);
  stepFrames(80);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 1);
}

TEST_F(GameStates, RetryInTheCaveStartsANewStage) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  game->beginGame();
  game->gameOver();
  stepFrames(62);
  TrovGameUIFail* overlay = nullptr;
  for (Object* o : *game->children())
    if (auto* f = dynamic_cast<TrovGameUIFail*>(o)) overlay = f;
  ASSERT_NE(overlay, nullptr);
  game->retryFromTrovGameUIFail(overlay);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 0);
  EXPECT_FALSE(game->mDidEventOccured());
  EXPECT_FALSE(game->mDidGameBegan());
  EXPECT_TRUE(game->mUI()->isTouchEnabled());
  // And the new run can fail again, with its own overlay.
  game->beginGame();
  game->gameOver();
  EXPECT_NEAR(framesUntilFail(game), 60, 1);
}

// Whatever path starts the run again (a new stage, a refresh from the pause,
// a retry in the cave or from the exit, a mode's own retry), while the first
// crash's overlay is still pending, the next crash or landing ends the run
// and opens its own overlay one second later, and only that one.
TEST_F(GameStates, EveryResetLeavesARunThatTheNextOutcomeEnds) {
  enum class Path { NewStage, Refresh, RetryInCave, RetryFromExit, ModeRetry };
  for (Path path : {Path::NewStage, Path::Refresh, Path::RetryInCave, Path::RetryFromExit, Path::ModeRetry}) {
    for (bool landing : {false, true}) {
      SCOPED_TRACE(testing::Message() << "path " << int(path) << (landing ? " landing" : " crash"));
      auto* game = makeGame<KeepStageGame>({100, 0, 0, 10});
      ASSERT_NE(game, nullptr);
      game->beginGame();
      game->gameOver();
      stepFrames(30);  // the fail overlay is still half a second away
      switch (path) {
        case Path::NewStage: game->reset(); break;
        case Path::Refresh: game->refreshFromTrovGameUIPause(nullptr); break;
        case Path::RetryInCave: game->retryFromTrovGameUIFail(nullptr); break;
        case Path::RetryFromExit:
          game->mOutside()->setMDidFullDisplayed(true);
          game->retryFromTrovGameUIFail(nullptr);
          break;
        case Path::ModeRetry: game->retryKeepingStage(); break;
      }
      EXPECT_FALSE(game->mDidEventOccured());
      EXPECT_FALSE(game->mDidRunEnded());
      // The first crash's overlay would have come half-way through the next
      // second: only the second outcome's overlay may open.
      game->beginGame();
      if (landing) {
        game->wingsSucceed();
      } else {
        game->gameOver();
      }
      EXPECT_TRUE(game->mDidRunEnded());
      EXPECT_TRUE(game->mDidEventOccured());
      stepFrames(62);
      EXPECT_EQ(childrenOf<TrovGameUIFail>(game), landing ? 0 : 1);
      EXPECT_EQ(childrenOf<TrovGameUISuccess>(game), landing ? 1 : 0);
      game->removeFromParentAndCleanup(true);
    }
  }
}

// In arcade mode the run's coins are booked once per stage: a retry from the
// exit keeps the stage, so its second failure hands 0 items over.
TEST_F(GameStates, ArcadeRetryFromTheExitHandsNothingOverTwice) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  const uint32_t gold = data()->gameData()->gold;
  game->beginGame();
  game->mUI()->setMAcquiredItem(7);
  game->gameOver();
  stepFrames(62);
  EXPECT_EQ(data()->gameData()->gold, gold + 7);
  TrovGameUIFail* overlay = nullptr;
  for (Object* o : *game->children())
    if (auto* f = dynamic_cast<TrovGameUIFail*>(o)) overlay = f;
  ASSERT_NE(overlay, nullptr);
  game->mOutside()->setMDidFullDisplayed(true);
  game->retryFromTrovGameUIFail(overlay);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 0);
  EXPECT_FALSE(game->mDidEventOccured());
  EXPECT_EQ(game->mUI()->mRemainDistance(), 0);
  EXPECT_EQ(game->mUI()->mAcquiredItem(), 7u);  // the stage goes on
  game->beginGame();
  game->gameOver();
  stepFrames(62);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 1);
  EXPECT_EQ(data()->gameData()->gold, gold + 7);
  // A new stage books again.
  for (Object* o : *game->children())
    if (auto* f = dynamic_cast<TrovGameUIFail*>(o)) overlay = f;
  game->mOutside()->setMDidFullDisplayed(false);
  game->retryFromTrovGameUIFail(overlay);
  game->mUI()->setMAcquiredItem(5);
  game->beginGame();
  game->gameOver();
  stepFrames(62);
  EXPECT_EQ(data()->gameData()->gold, gold + 12);
}

TEST_F(GameStates, RunningStageScrollsAndEndsOnTheFloorWithoutInput) {
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  Ref<CCTouch> finger = press(kRight);
  lift(finger, kRight);
  const float remain = game->mUI()->mRemainDistance();
  int frames = 0;
  while (!game->mDidRunEnded() && frames < 600) {
    stepFrames(1);
    ++frames;
  }
  EXPECT_TRUE(game->mDidRunEnded());
  EXPECT_LT(game->mUI()->mRemainDistance(), remain);
  EXPECT_NEAR(framesUntilFail(game), 60, 1);
}

TEST_F(GameStates, FirstUseOfABeadShowsItsTutorialOnce) {
  data()->beadData()->selectedIndex = 3;
  data()->beadData()->bead[3].didUsed = false;
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(data()->beadData()->bead[3].didUsed);
  EXPECT_FALSE(game->mUI()->isTouchEnabled());
  TrovAlertAbilityTutorial* alert = nullptr;
  for (Object* o : *game->children())
    if (auto* a = dynamic_cast<TrovAlertAbilityTutorial*>(o)) alert = a;
  ASSERT_NE(alert, nullptr);
  game->clickedButtonFromTrovAlertLayer(alert, 0);
  EXPECT_EQ(childrenOf<TrovAlertAbilityTutorial>(game), 0);
  EXPECT_TRUE(game->mUI()->isTouchEnabled());
  // Used once: the next game layer does not show it.
  game->removeFromParentAndCleanup(true);
  TrovGame* next = stage();
  EXPECT_EQ(childrenOf<TrovAlertAbilityTutorial>(next), 0);
}

// The headlight bead toggles its light with the left half, begun or not.
TEST_F(GameStates, LeftHalfTogglesTheHeadlight) {
  data()->beadData()->selectedIndex = 2;
  data()->beadData()->bead[2].didUsed = true;
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->mHeadlight(), nullptr);
  EXPECT_EQ(game->mAbility(), nullptr);
  const bool on = game->mHeadlight()->isOn();
  tap(kLeft, kLeft);
  EXPECT_EQ(game->mHeadlight()->isOn(), !on);
  tap(kLeft, kLeft);
  EXPECT_EQ(game->mHeadlight()->isOn(), on);
  EXPECT_FALSE(game->mDidGameBegan());
}

// An ability fires from the left half only after take-off, once charged.
TEST_F(GameStates, AbilityFiresAfterTakeOffOnly) {
  data()->beadData()->selectedIndex = 6;
  data()->beadData()->bead[6].didUsed = true;
  TrovGame* game = stage();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->mAbility(), nullptr);
  game->activeAbilityFromTrovGameUIWithTouchedPosition(kLeft);
  EXPECT_FALSE(game->mAbility()->mIsRunning());
  game->beginGame();
  game->activeAbilityFromTrovGameUIWithTouchedPosition(kLeft);
  EXPECT_TRUE(game->mAbility()->mIsRunning());
  EXPECT_TRUE(game->mWings()->mAbilityGhost());
  // Lifting the finger ends it; the wings look normal again.
  game->deactiveAbilityFromTrovGameUI();
  EXPECT_FALSE(game->mAbility()->mIsRunning());
  EXPECT_FALSE(game->mWings()->mAbilityGhost());
  // Not charged yet: refused.
  sounds_.clear();
  game->activeAbilityFromTrovGameUIWithTouchedPosition(kLeft);
  EXPECT_FALSE(game->mAbility()->mIsRunning());
  EXPECT_TRUE(played(&TrovSoundManager::ignore));
}

}  // namespace
}  // namespace cb
