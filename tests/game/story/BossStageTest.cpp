// The boss stage: its phases on the music's clock, the walls, the fight's
// damage rule, the victory and the retry.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/story/BossFixture.h"

namespace cb::test {
namespace {

int visibleEventMobs(TrovGameStoryBoss* b) {
  int n = 0;
  for (Object* o : *b->mEventMobs())
    if (static_cast<CCNode*>(o)->visible()) ++n;
  return n;
}

class BossStageTest : public BossTest {
 protected:
  // One frame of the stage's music-timed phase logic alone (no monster
  // moves, so none leaves or hits): the clock advances with the frame.
  void phaseFrame(TrovGameStoryBoss* b) {
    wall_.advance(kFrame);
    b->stepForDragon(kFrame);
  }
  // Phase frames until the music reaches `t`; the wakes at each frame.
  std::vector<std::pair<float, int>> wakesUntil(TrovGameStoryBoss* b, float t) {
    std::vector<std::pair<float, int>> wakes;
    int before = visibleEventMobs(b);
    while (musicTime() < t) {
      const float at = musicTime();
      phaseFrame(b);
      const int now = visibleEventMobs(b);
      if (now != before) wakes.emplace_back(at, now - before);
      before = now;
    }
    return wakes;
  }
};

TEST_F(BossStageTest, PreludeMonstersEvery0_8sUntil11ThenWallsOfSevenFrom13_5) {
  TrovGameStoryBoss* b = startBoss(false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kPrelude);
  EXPECT_FALSE(b->mDidStoryPassed());
  playMusicAt(0);
  const auto prelude = wakesUntil(b, 13.4f);
  // One at 0.8, 1.6, ... up to 10.4: thirteen singles, none from 11.0 to 13.5.
  // (The timer starts again from 0 on the frame it fires: each gap is 0.8 s
  // and at most a frame.)
  ASSERT_EQ(prelude.size(), 13u);
  for (size_t i = 0; i < prelude.size(); ++i) {
    EXPECT_EQ(prelude[i].second, 1);
    const float gap = prelude[i].first - (i ? prelude[i - 1].first : 0);
    EXPECT_GE(gap, 0.8f - 0.5f * kFrame) << i;
    EXPECT_LE(gap, 0.8f + 1.5f * kFrame) << i;
  }
  EXPECT_LT(prelude.back().first, 11.0f);
  const auto walls = wakesUntil(b, 14.0f);
  ASSERT_GE(walls.size(), 2u);
  EXPECT_NEAR(walls[0].first, 13.5f, 2 * kFrame);
  EXPECT_EQ(walls[0].second, 7);
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kWalls);
  EXPECT_GE(walls[1].first - walls[0].first, 0.28f - 0.5f * kFrame);
  EXPECT_LE(walls[1].first - walls[0].first, 0.28f + 1.5f * kFrame);
  EXPECT_EQ(walls[1].second, 7);
}

TEST_F(BossStageTest, UnearnedRunStopsTheMusicAt14_8AndTheWallsNeverEnd) {
  TrovGameStoryBoss* b = startBoss(false);
  ASSERT_NE(b, nullptr);
  playMusicAt(13.0f);
  wakesUntil(b, 14.7f);
  EXPECT_FALSE(gameData()->didSeenBossMobs);
  for (int f = 0; f < 12; ++f) phaseFrame(b);
  EXPECT_TRUE(gameData()->didSeenBossMobs);
  EXPECT_FALSE(facade()->musicClock.isRunning()) << "the music stops for good";
  const float stopped = musicTime();
  // Walls keep coming, one every 0.28 s, and no dragon comes.
  uint32_t walls = 0, counter = TrovGameStoryBoss::patternCounter();
  for (int f = 0; f < 60 * 10; ++f) {
    phaseFrame(b);
    if (TrovGameStoryBoss::patternCounter() != counter) {
      ++walls;
      counter = TrovGameStoryBoss::patternCounter();
    }
    // The pool refills as the walls' monsters leave.
    for (Object* o : *b->mEventMobs()) static_cast<CCNode*>(o)->setVisible(false);
  }
  EXPECT_NEAR(static_cast<float>(walls), 10.0f / 0.28f, 2.0f);
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kWalls);
  EXPECT_FALSE(b->mDidAppearanceDragon());
  EXPECT_FALSE(b->mDragon()->visible());
  EXPECT_FLOAT_EQ(musicTime(), stopped);
}

TEST_F(BossStageTest, EarnedRunMeetsTheDragonAt21_3AndTheCaveSlidesAway) {
  TrovGameStoryBoss* b = startBoss(true);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->mDidStoryPassed());
  playMusicAt(13.0f);
  const auto walls = wakesUntil(b, 20.0f);
  EXPECT_FALSE(walls.empty());
  // No walls from 20.0 on.
  for (Object* o : *b->mEventMobs()) static_cast<CCNode*>(o)->setVisible(false);
  EXPECT_TRUE(wakesUntil(b, 21.2f).empty());
  while (b->mStep() == TrovGameStoryBoss::kWalls && musicTime() < 22) phaseFrame(b);
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kArriving);
  EXPECT_GT(musicTime(), 21.3f);
  EXPECT_LT(musicTime(), 21.3f + 1.5f * kFrame);
  EXPECT_TRUE(b->mDidAppearanceDragon());
  EXPECT_FALSE(facade()->musicClock.isRunning()) << "paused while the dragon comes";
  EXPECT_FALSE(b->mAvailableAbility());
  // The dragon's call 0.7 s into its appearance resumes the music.
  for (int f = 0; f < 45; ++f) {
    phaseFrame(b);
    director_->scheduler()->update(kFrame);
  }
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kSliding);
  EXPECT_TRUE(facade()->musicClock.isRunning());
  EXPECT_TRUE(b->mAvailableAbility());
  // The cave's scroll ramps by -200 and -300 a second until the tiles pass -600.
  const float tiles0 = b->mBG()->mTileScrollX(), props0 = b->mBG()->mPropScrollX();
  phaseFrame(b);
  EXPECT_NEAR(b->mBG()->mTileScrollX() - tiles0, -200 * kFrame, 1e-3f);
  EXPECT_NEAR(b->mBG()->mPropScrollX() - props0, -300 * kFrame, 1e-3f);
  int frames = 1;
  while (b->mStep() == TrovGameStoryBoss::kSliding && frames < 600) {
    phaseFrame(b);
    ++frames;
  }
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kFight);
  EXPECT_FLOAT_EQ(b->mBG()->mTileScrollX(), -600);
  EXPECT_FLOAT_EQ(b->mBG()->mPropScrollX(), -800);
  EXPECT_FLOAT_EQ(b->mScratchParticle()->speed(), 330);
  EXPECT_FLOAT_EQ(b->mDustParticle()->speed(), 330);
  EXPECT_NEAR(static_cast<float>(frames) * kFrame, (600 + tiles0) / 200, 3 * kFrame);
}

TEST_F(BossStageTest, MusicLoopsFrom126_7BackTo21_74) {
  TrovGameStoryBoss* b = startBoss(true);
  ASSERT_NE(b, nullptr);
  playMusicAt(126.69f);
  phaseFrame(b);
  EXPECT_NEAR(musicTime(), 21.74f, 1e-3f);
}

TEST_F(BossStageTest, WallsTakeThePatternsInTurnFromTheSharedCounter) {
  TrovGameStoryBoss* b = startBoss(false);
  ASSERT_NE(b, nullptr);
  const CGSize win = director_->winSize();
  // Expected offsets of each pattern's first and last monster.
  const CGPoint first[5] = {{9, -131}, {51, -130}, {60, -145}, {51, -137}, {69, -138}};
  const CGPoint last[5] = {{8, 129}, {35, 142}, {10, 129}, {28, 146}, {53, 134}};
  for (int wall = 0; wall < 7; ++wall) {
    for (Object* o : *b->mEventMobs()) static_cast<CCNode*>(o)->setVisible(false);
    EXPECT_EQ(TrovGameStoryBoss::patternCounter(), static_cast<uint32_t>(wall % 5));
    b->regenPatternedMob();
    std::vector<CGPoint> at;
    for (Object* o : *b->mEventMobs())
      if (auto* m = static_cast<TrovMob*>(o); m->visible()) at.push_back(m->position());
    ASSERT_EQ(at.size(), 7u);
    const int p = wall % 5;
    EXPECT_FLOAT_EQ(at.front().x, win.width + 10 + first[p].x) << wall;
    EXPECT_FLOAT_EQ(at.front().y, win.height / 2 + first[p].y) << wall;
    EXPECT_FLOAT_EQ(at.back().x, win.width + 10 + last[p].x) << wall;
    EXPECT_FLOAT_EQ(at.back().y, win.height / 2 + last[p].y) << wall;
  }
  // Shared by every boss layer, kept across layers.
  TrovGameStoryBoss* again = startBoss(false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TrovGameStoryBoss::patternCounter(), 2u);
  TrovGameStoryBoss::resetPatternCounter();
  EXPECT_EQ(TrovGameStoryBoss::patternCounter(), 0u);
}

// The fight's hit path with the dragon stunned at the given height.
class BossFightTest : public BossStageTest {
 protected:
  TrovGameStoryBoss* fight(unsigned bead = 0) {
    TrovGameStoryBoss* b = startBoss(true, bead);
    if (!b) return nullptr;
    b->activeWingsFromTrovGameUI();  // the run begins
    b->mUI()->mHealthGage()->setMHealthPoint(1.0f);
    return b;
  }
  // Stuns the dragon at height `y` with the wings on it, `gained` points of
  // dive behind them.
  void hitAt(TrovGameStoryBoss* b, float y, float gained, bool dragonAbility) {
    TrovDragon* d = b->mDragon();
    d->reset();
    d->setVisible(true);
    d->setPosition(CGPointMake(380, y));
    d->setMStep(TrovDragon::kStunned);
    TrovWings* w = b->mWings();
    w->setPosition(CGPointMake(380 - 8 - 20, y));
    w->setDragon(dragonAbility);
    w->physics().mHeightHighRecord = y + gained;
    w->physics().mHeightLowRecord = y - gained;
    b->stepForDragonFight(kFrame);
  }
};

TEST_F(BossFightTest, DamageByTheDragonsHalfTheDiveAndTheDragonAbility) {
  struct Row {
    float dragonY;  // below or above half of 320
    float gained;   // points of dive before the hit
    bool ability;
    float damage;  // 0.2 + 0.2 x gained / 320, at most 0.37
    bool real;
  };
  const Row rows[] = {
      {100, 0, true, 0.2f, true},   {100, 160, true, 0.3f, true},   {100, 320, true, 0.37f, true},
      {250, 0, true, 0.2f, true},   {250, 160, true, 0.3f, true},   {250, 400, true, 0.37f, true},
      {100, 0, false, 0.2f, false}, {100, 160, false, 0.3f, false}, {250, 320, false, 0.37f, false},
  };
  for (const Row& r : rows) {
    TrovGameStoryBoss* b = fight();
    ASSERT_NE(b, nullptr);
    TrovHealth* health = b->mUI()->mHealthGage();
    hitAt(b, r.dragonY, r.gained, r.ability);
    EXPECT_NEAR(1.0f - health->mHealthPoint(), r.damage, 1e-4f) << r.dragonY << " " << r.gained << " " << r.ability;
    EXPECT_EQ(health->mFillMode(), r.real) << "a real cut only with the Dragon ability";
    // Thrown away from the dragon, which leaves to regenerate.
    const float v = b->mWings()->physics().mLinearVelocity;
    EXPECT_FLOAT_EQ(v, r.dragonY <= 160 ? 2000 : -2000);
    EXPECT_EQ(b->mDragon()->mStep(), TrovDragon::kBusy);
    EXPECT_FALSE(b->mDidRunEnded()) << "touching a stunned dragon never crashes";
  }
  EXPECT_FLOAT_EQ(TrovGameStoryBoss::damageForDive(1000, 320), 0.37f);
  EXPECT_FLOAT_EQ(TrovGameStoryBoss::damageForDive(0, 320), 0.2f);
}

TEST_F(BossFightTest, ThreeCappedRealHitsClearTheBossAndFakeOnesNever) {
  TrovGameStoryBoss* b = fight();
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 6; ++i) hitAt(b, 100, 320, false);
  EXPECT_FALSE(b->mDidBossCleared());

  b = fight();
  ASSERT_NE(b, nullptr);
  hitAt(b, 100, 320, true);
  EXPECT_NEAR(b->mUI()->mHealthGage()->mHealthPoint(), 0.63f, 1e-4f);
  EXPECT_EQ(b->mDragon()->mLaserCountMax(), 1u) << "not fierce above 0.37";
  hitAt(b, 250, 320, true);
  EXPECT_NEAR(b->mUI()->mHealthGage()->mHealthPoint(), 0.26f, 1e-4f);
  // Fierce once at 0.37 or less (the hit's reset of the dragon aside).
  b->mDragon()->setMStep(TrovDragon::kStunned);
  EXPECT_FALSE(b->mDidBossCleared());
  hitAt(b, 100, 320, true);
  EXPECT_TRUE(b->mDidBossCleared());
  EXPECT_TRUE(b->mDidEventOccured());
  EXPECT_TRUE(b->mWings()->mDidSucceed());
  EXPECT_TRUE(b->mWhiteSprite()->visible());
}

TEST_F(BossFightTest, TheSecondHitBelow0_37MakesTheDragonFierce) {
  TrovGameStoryBoss* b = fight();
  ASSERT_NE(b, nullptr);
  TrovDragon* d = b->mDragon();
  hitAt(b, 100, 320, true);
  // hitAt resets the dragon; read the fierce settings the hit made.
  d->setMStep(TrovDragon::kStunned);
  d->setPosition(CGPointMake(380, 100));
  b->mWings()->setPosition(CGPointMake(352, 100));
  b->mWings()->physics().mHeightHighRecord = 420;
  b->stepForDragonFight(kFrame);
  EXPECT_NEAR(b->mUI()->mHealthGage()->mHealthPoint(), 0.26f, 1e-4f);
  EXPECT_TRUE(d->mIsStunUp());
  EXPECT_EQ(d->mLaserCountMax(), 2u);
  EXPECT_EQ(d->mMobCountMax(), 8u);
}

TEST_F(BossFightTest, TouchingTheDragonUnstunnedCrashesTheWings) {
  TrovGameStoryBoss* b = fight();
  ASSERT_NE(b, nullptr);
  TrovDragon* d = b->mDragon();
  d->setVisible(true);
  d->setPosition(CGPointMake(380, 160));
  d->setMStep(TrovDragon::kStandBy);
  b->mWings()->setPosition(CGPointMake(380 - 8 - 59, 160));
  b->stepForDragonFight(kFrame);
  EXPECT_TRUE(b->mDidRunEnded());
}

TEST_F(BossFightTest, RetryAfterTheDragonCameStartsAt21_3WithTheDragonOneSecondAfterTheTouch) {
  TrovGameStoryBoss* b = startBoss(true);
  ASSERT_NE(b, nullptr);
  b->activeWingsFromTrovGameUI();
  playMusicAt(21.2f);
  b->stepForDragon(kFrame);  // walls phase begins at 13.5; jump straight in
  while (b->mStep() < TrovGameStoryBoss::kArriving) phaseFrame(b);
  ASSERT_TRUE(b->mDidAppearanceDragon());
  b->gameOver();
  sounds_.clear();
  b->reset();
  EXPECT_EQ(b->mStep(), TrovGameStoryBoss::kArriving);
  EXPECT_NEAR(musicTime(), 21.3f, 1e-4f);
  bool sought = false;
  for (const SoundCall& c : sounds_) sought = sought || (c.what == "seek" && std::fabs(c.value - 21.3f) < 1e-4f);
  EXPECT_TRUE(sought);
  EXPECT_FALSE(b->mDragon()->visible());
  b->activeWingsFromTrovGameUI();
  for (int f = 0; f < 55; ++f) stepLogic();
  EXPECT_FALSE(b->mDragon()->visible()) << "the dragon enters 1.0 s after the first touch";
  for (int f = 0; f < 10; ++f) stepLogic();
  EXPECT_TRUE(b->mDragon()->visible());
}

TEST_F(BossFightTest, TheAbilityWaitsForTheDragon) {
  TrovGameStoryBoss* b = startBoss(true, 7);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->mAbility(), nullptr);
  b->activeWingsFromTrovGameUI();
  b->mAbility()->setMIsFireAvailable(true);
  b->activeAbilityFromTrovGameUIWithTouchedPosition(CGPointMake(100, 160));
  EXPECT_FALSE(b->mWings()->mAbilityDragon()) << "not before the dragon has come";
  b->dragonAppearancedFromTrovDragon();
  EXPECT_TRUE(b->mAvailableAbility());
  EXPECT_FALSE(b->mAbility()->mIsFireAvailable()) << "starts uncharged";
}

}  // namespace
}  // namespace cb::test
