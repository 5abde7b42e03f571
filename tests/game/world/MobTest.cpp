// Monsters: noise volume by place, the bob, the shared escape offsets, the
// world kinds' frame rule and animations, the Bat's catch, hover and flight,
// and the Ghost's trail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/TrovMob.h"
#include "tests/game/world/FakeWings.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

// One 60 Hz frame, passed as both the animation delta and the scroll delta wherever a test wants
// ordinary motion.
constexpr float kMobStep = 1.0f / 60;

using test::FakeWings;

class MobTest : public test::GameTest {
 protected:
  // Adds the mob to the scene so actions driven by stepFrames reach it, resets it at speed ratio
  // 1, then activates it at the given point; activation has to follow the reset, which leaves a
  // mob hidden. Returns the same pointer with its own type so kind-specific accessors stay usable.
  template <class T>
  T* ready(T* mob, CGPoint at) {
    scene_->addChild(mob);
    mob->resetWithSpeedRatio(1);
    mob->activateWithPosition(at);
    return mob;
  }
};

// With w 480 the bands run: above 720 gives 0.3, 481 to 720 gives 0.5, 241 to 480 gives 0.7 and
// just above 0 up to 240 gives 1.0, while 0 down to -199 gives 0.5 and -200 or less gives 0.3; so
// 720 is 0.5, 480 is 0.7 and 240 is 1.0, but 0 is already 0.5.
TEST_F(MobTest, NoiseVolumeFollowsTheScreenBand) {
  const float w = 480;
  struct Case {
    float x, volume;
  } cases[] = {
      {721, 0.3f}, {720, 0.5f}, {481, 0.5f}, {480, 0.7f}, {241, 0.7f}, {240, 1.0f},
      {0.01f, 1.0f}, {0, 0.5f}, {-199, 0.5f}, {-200, 0.3f}, {-1000, 0.3f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(TrovMob::flyingVolumeAtX(c.x, w), c.volume) << c.x;
}

// 9999 marks a mob that has made no noise yet: the first step zeroes the timer and the next adds
// its delta. With mute set, a reactivated mob is still at 9999 after a step.
TEST_F(MobTest, FirstNoiseComesAtTheFirstStepAndMuteSilences) {
  auto* egg = ready(TrovMobEgg::mobWithParticle(false), CGPointMake(300, 160));
  EXPECT_EQ(egg->mSoundElapsed(), 9999);
  egg->step(kMobStep, kMobStep);
  EXPECT_EQ(egg->mSoundElapsed(), 0);
  egg->step(kMobStep, kMobStep);
  EXPECT_FLOAT_EQ(egg->mSoundElapsed(), kMobStep);
  egg->setMIsMute(true);
  egg->activateWithPosition(CGPointMake(300, 160));
  egg->step(kMobStep, kMobStep);
  EXPECT_EQ(egg->mSoundElapsed(), 9999);
}

// Speed ratio 0 stops the scroll, so y shows only the bob: 0.0625 s is 1.25 points, four steps
// reach 4 points below the start (155), and the fifth step already climbs.
TEST_F(MobTest, BobsFourPointsEachWay) {
  auto* egg = ready(TrovMobEgg::mobWithParticle(false), CGPointMake(300, 160));
  egg->resetWithSpeedRatio(0);
  egg->activateWithPosition(CGPointMake(300, 160));
  std::vector<float> ys;
  for (int i = 0; i < 7; ++i) {
    egg->step(0.0625f, 0.0625f);  // 1.25 points a step
    ys.push_back(egg->position().y);
  }
  EXPECT_EQ(ys, (std::vector<float>{158.75f, 157.5f, 156.25f, 155, 156.25f, 157.5f, 158.75f}));
}

// One TrovEscapeCycle is shared by all eleven escapes, alternating Egg and Penguin, so each escape
// takes the next offset whatever its kind; entries 9 and 10 repeat the first two, so the walk
// wraps after nine.
TEST_F(MobTest, EscapesWalkTheSharedOffsetsWhicheverMonsterEscapes) {
  TrovEscapeCycle run;
  const float offsets[] = {50, 23, 30, 36, 28, 16, 12, 43, 29, 50, 23};
  std::vector<TrovMob*> mobs;
  for (size_t i = 0; i < std::size(offsets); ++i) {
    TrovMob* mob = i % 2 ? static_cast<TrovMob*>(TrovMobPenguin::mobWithParticle(false))
                         : static_cast<TrovMob*>(TrovMobEgg::mobWithParticle(false));
    // Odd ones below the wings dive, even ones climb.
    ready(mob, CGPointMake(300, i % 2 ? 100.0f : 200.0f));
    // Wings at (100, 150): a mob at y 200 climbs to 350 turned 60 degrees, one at y 100 dives to
    // -30 turned -60, and both end at the wings' x plus their offset.
    mob->escapeWithWingsPosition(CGPointMake(100, 150), run);
    EXPECT_TRUE(mob->mIsEscaping());
    mobs.push_back(mob);
  }
  // 75 frames let every escape action run out, and each mob ends hidden.
  stepFrames(75);
  for (size_t i = 0; i < mobs.size(); ++i) {
    EXPECT_NEAR(mobs[i]->position().x, 100 + offsets[i], 0.01) << i;
    EXPECT_NEAR(mobs[i]->position().y, i % 2 ? -30 : 350, 0.01) << i;
    EXPECT_FLOAT_EQ(mobs[i]->rotation(), i % 2 ? -60 : 60);
    EXPECT_FALSE(mobs[i]->visible()) << i;
  }
}

// With escaping set and a scroll delta of 0.1, the Penguin moves 21 points left (300 to 279) while
// the Egg keeps its place.
TEST_F(MobTest, OnlyTheEggHoldsStillWhileEscaping) {
  auto* egg = ready(TrovMobEgg::mobWithParticle(false), CGPointMake(300, 160));
  auto* penguin = ready(TrovMobPenguin::mobWithParticle(false), CGPointMake(300, 160));
  egg->setMIsEscaping(true);
  penguin->setMIsEscaping(true);
  egg->step(kMobStep, 0.1f);
  penguin->step(kMobStep, 0.1f);
  EXPECT_EQ(egg->position(), CGPointMake(300, 160));
  EXPECT_FLOAT_EQ(penguin->position().x, 279);
}

// Crushed, the egg hides its body but keeps scrolling, 10.5 points per 0.05 s here: at -390.5 it
// is kept, at -401 it is past -400 and freed, which also clears the crushed flag.
TEST_F(MobTest, CrushedMonsterScrollsOnAndIsFreedPastMinus400) {
  auto* egg = ready(TrovMobEgg::mobWithParticle(false), CGPointMake(-380, 160));
  egg->crush();
  EXPECT_TRUE(egg->mDidCrushed());
  EXPECT_FALSE(egg->mBody()->visible());
  egg->step(kMobStep, 0.05f);  // -390.5
  EXPECT_TRUE(egg->visible());
  EXPECT_TRUE(egg->mDidCrushed());
  egg->step(kMobStep, 0.05f);  // -401
  EXPECT_FALSE(egg->visible());
  EXPECT_FALSE(egg->mDidCrushed());
}

// Built with a particle, the Bee sets its puff at x -30. Crush shows the puff, light and crush
// sprite and hides the body; the light fades to 0 within 30 frames; a reset hides everything and
// clears the crushed flag.
TEST_F(MobTest, BurstPlaysAndResetStopsIt) {
  // The particle needs its texture in the cache before the Bee is built.
  test::makeTexture("Particle_Bee.png", 8, 8);
  auto* bee = ready(TrovMobBee::mobWithParticle(true), CGPointMake(200, 160));
  ASSERT_NE(bee->mCrushParticle(), nullptr);
  EXPECT_EQ(bee->mCrushParticle()->position().x, -30);
  bee->crush();
  EXPECT_TRUE(bee->mCrushParticle()->visible());
  EXPECT_TRUE(bee->mLight()->visible());
  EXPECT_TRUE(bee->mCrush()->visible());
  EXPECT_FALSE(bee->mBody()->visible());
  stepFrames(2);
  bee->step(kMobStep, 0.1f);  // the puff trails at half the scroll
  // 21 points of scroll in 0.1 s move the puff by 10.5, so -30 becomes -40.5.
  EXPECT_FLOAT_EQ(bee->mCrushParticle()->position().x, -30 - 21 * 0.5f);
  stepFrames(30);
  EXPECT_EQ(bee->mLight()->opacity(), 0);
  bee->resetWithSpeedRatio(1);
  EXPECT_FALSE(bee->visible());
  EXPECT_FALSE(bee->mLight()->visible());
  EXPECT_FALSE(bee->mDidCrushed());
}

TEST_F(MobTest, KindsAnimateAndHitRects) {
  auto* egg = ready(TrovMobEgg::mobWithParticle(false), CGPointMake(100, 100));
  // Egg: one 0.06 s flap flips the wing and sets x 13 and rotation 20; the next sets y 11 and
  // rotation -25.
  egg->flapsWithDelta(0.06f);
  EXPECT_TRUE(egg->mWing()->flipY());
  EXPECT_EQ(egg->mWing()->position().x, 13);
  EXPECT_EQ(egg->mWing()->rotation(), 20);
  egg->flapsWithDelta(0.06f);
  EXPECT_EQ(egg->mWing()->position().y, 11);
  EXPECT_EQ(egg->mWing()->rotation(), -25);

  auto* star = ready(TrovMobStarfish::mobWithParticle(false), CGPointMake(100, 100));
  EXPECT_TRUE(star->mEye()->visible());
  // Starfish: two steps with very different deltas give -20 degrees, so its turn counts calls, not
  // time; crush sets the rotation back to 0.
  star->step(0.1f, 0);
  star->step(0.001f, 0);
  EXPECT_FLOAT_EQ(star->rotation(), -20);  // per step, whatever the time
  star->crush();
  EXPECT_EQ(star->rotation(), 0);

  auto* bee = ready(TrovMobBee::mobWithParticle(false), CGPointMake(100, 100));
  std::vector<float> sting;
  for (int i = 0; i < 5; ++i) {
    bee->step(0.125f, 0);
    sting.push_back(bee->mSting()->scaleX());
  }
  for (size_t i = 0; i < sting.size(); ++i)
    EXPECT_NEAR(sting[i], (std::vector<float>{0.875f, 0.8f, 0.925f, 1.0f, 0.875f})[i], 1e-4) << i;

  auto* monkey = ready(TrovMobMonkey::mobWithParticle(false), CGPointMake(100, 100));
  // Monkey: after 0.05 s both eyes are at 0.8; after another 0.1 s the inner eye reaches 1.0, the
  // outer 0.6, and mScaleFlag is set.
  monkey->step(0.05f, 0);
  EXPECT_NEAR(monkey->mInnerEye()->scaleX(), 0.8f, 1e-4);
  EXPECT_NEAR(monkey->mOuterEye()->scaleX(), 0.8f, 1e-4);
  monkey->step(0.1f, 0);
  EXPECT_FLOAT_EQ(monkey->mInnerEye()->scaleX(), 1.0f);
  EXPECT_FLOAT_EQ(monkey->mOuterEye()->scaleX(), 0.6f);
  EXPECT_TRUE(monkey->mScaleFlag());

  auto* penguin = ready(TrovMobPenguin::mobWithParticle(false), CGPointMake(100, 100));
  bool up = penguin->mWingUp()->visible();
  // Penguin: one flap swaps which wing sprite shows, and exactly one of the two is visible.
  penguin->flapsWithDelta(0.06f);
  EXPECT_NE(penguin->mWingUp()->visible(), up);
  EXPECT_NE(penguin->mWingUp()->visible(), penguin->mWingDown()->visible());

  struct Case {
    TrovMob* mob;
    CGRect rect;
  } cases[] = {
      {egg, CGRectMake(87, 90, 26, 20)},     {penguin, CGRectMake(85, 94, 31, 12)},
      {star, CGRectMake(90, 90, 20, 20)},    {monkey, CGRectMake(82, 90, 32, 18)},
      {bee, CGRectMake(70, 85, 30, 16)},
  };
  // Each rect is checked with the mob moved back to (100, 100); the Bee's box lies left of its
  // position, from x 70 to 100.
  for (const Case& c : cases) {
    c.mob->setPosition(CGPointMake(100, 100));
    EXPECT_TRUE((c.mob->hitRect() == c.rect)) << c.mob->hitRect().origin.x;
  }
}

// At ratio 1 the Bat scrolls at -140 per second and hovers at 30: one 0.05 s step moves it 7 left
// and 1.5 down, and after three steps the 4.5-point descent passes 3 and it turns up. Once caught
// it ignores steps, and its hit box is a 30-point square centred on it.
TEST_F(MobTest, BatHoversIsCaughtOrRunsAway) {
  auto* bat = ready(TrovMobBat::node(), CGPointMake(300, 160));
  EXPECT_EQ(bat->mScrollX(), -140);
  bat->step(0.05f, 0.05f);  // hover 1.5 down, scroll 7 left
  EXPECT_FLOAT_EQ(bat->position().x, 293);
  EXPECT_FLOAT_EQ(bat->position().y, 158.5f);
  bat->step(0.05f, 0);
  bat->step(0.05f, 0);  // 4.5 > 3: turns up
  EXPECT_TRUE(bat->mIsUp());
  bat->catched();
  CGPoint held = bat->position();
  bat->step(0.05f, 0.05f);
  EXPECT_TRUE(bat->position() == held);
  EXPECT_TRUE(bat->hitRect() == CGRectMake(held.x - 15, held.y - 15, 30, 30));
}

TEST_F(MobTest, RunawayBatIsFreedOnWhicheverSideItLeaves) {
  struct Case {
    CGPoint wings;
    CGPoint offset;
  } cases[] = {
      {CGPointMake(100, 100), CGPointMake(150, 200)},    // flees up and right
      {CGPointMake(400, 100), CGPointMake(-150, 200)},   // up and left
      {CGPointMake(100, 250), CGPointMake(150, -200)},   // down and right
      {CGPointMake(400, 250), CGPointMake(-150, -200)},  // down and left
  };
  for (const Case& c : cases) {
    auto* bat = ready(TrovMobBat::node(), CGPointMake(240, 160));
    // The bat sits at (240, 160): wings left of it send it right (+150), wings below send it up
    // (+200), and wings on the opposite sides flip each sign.
    bat->runawayWithWingsPosition(c.wings);
    EXPECT_TRUE(bat->mDidRunaway());
    EXPECT_FALSE(bat->mEyelid()->visible());
    EXPECT_TRUE(bat->mRunawayOffset() == c.offset);
    int steps = 0;
    while (bat->visible() && steps < 600) {
      bat->step(kMobStep, kMobStep);
      ++steps;
    }
    EXPECT_FALSE(bat->visible()) << c.offset.x << " " << c.offset.y;
    // Offscreen by more than 75 points on one side.
    CGPoint p = bat->position();
    // The screen is 480 by 320, so being freed means more than 75 points beyond some edge.
    EXPECT_TRUE(p.x < -75 || p.x > 555 || p.y < -75 || p.y > 395);
  }
}

// Ghost bodies start 10 points apart. Each 0.1 s step raises mMovingRatio by 0.4, up to a cap of
// 2.0. The head scrolls 21 left and climbs 100 × 0.1 × 0.4 = 4 toward the wings above it, and each
// following body takes the old place of the one ahead plus 6: 300 + 6, 310 + 6, 320 + 6.
TEST_F(MobTest, GhostTrailFollowsLastFramesPlaces) {
  auto* ghost = ready(TrovMobGhost::node(), CGPointMake(300, 100));
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(ghost->body(i)->position().x, 300 + 10.0f * i);
  FakeWings wings;
  wings.p = CGPointMake(50, 200);
  ghost->step(0.1f, wings);
  EXPECT_FLOAT_EQ(ghost->mMovingRatio(), 0.4f);
  EXPECT_FLOAT_EQ(ghost->body(0)->position().x, 300 - 21);
  EXPECT_FLOAT_EQ(ghost->body(0)->position().y, 100 + 100 * 0.1f * 0.4f);
  EXPECT_FLOAT_EQ(ghost->body(1)->position().x, 306);  // the head's old place + 6
  EXPECT_FLOAT_EQ(ghost->body(2)->position().x, 316);
  EXPECT_FLOAT_EQ(ghost->body(3)->position().x, 326);
  for (int i = 0; i < 10; ++i) ghost->step(0.1f, wings);
  EXPECT_FLOAT_EQ(ghost->mMovingRatio(), 2.0f);

  // A still ghost collapses its trail to 6 points between bodies.
  ghost->resetWithSpeedRatio(0);
  ghost->activateWithPosition(CGPointMake(200, 120));
  wings.p = CGPointMake(0, 120);
  // At ratio 0 the head stays at 200, and four frames pull the trail in to 6 points apart: 200,
  // 206, 212, 218.
  for (int i = 0; i < 4; ++i) ghost->step(kMobStep, wings);
  for (unsigned i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ghost->body(i)->position().x, 200 + 6.0f * i) << i;
  EXPECT_TRUE(ghost->visible());
  ghost->body(0)->setPosition(CGPointMake(-70, 120));
  // Reset hides the ghost, so it is made visible again; one 0.1 s step takes the head from -70 to
  // -91 and frees it.
  ghost->resetWithSpeedRatio(1);
  ghost->setVisible(true);
  ghost->step(0.1f, wings);
  EXPECT_FALSE(ghost->visible());
}

}  // namespace
}  // namespace cb
