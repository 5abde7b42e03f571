// The creature's motion per step, its rectangles, the ice block and flames.
#include <gtest/gtest.h>

#include <cmath>

#include "game/world/TrovWings.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

// One frame at 60 frames per second.
constexpr float kWingsDt = 1.0f / 60;

// With signal 0, gravity is -19.8 per step. Twenty steps reach -396, and the 21st would reach
// -415.8, so that step is clamped to -400. The tilt is clamped at its 25 degree limit.
TEST(WingsPhysicsTest, ReleasedGlideReachesLimitAfterTwentyOneSteps) {
  TrovWingsPhysics w;
  w.setSignal(0);
  w.y = 160;
  int steps = 0;
  float previousY = w.y;
  while (w.mLinearVelocity > -400 && steps < 100) {
    const float unclamped = w.mLinearVelocity + w.mGravity;
    previousY = w.y;
    w.step(kWingsDt);
    ++steps;
    // The position uses the speed before the clamp.
    EXPECT_NEAR(w.y, previousY + unclamped * kWingsDt, 1e-3);
  }
  EXPECT_EQ(steps, 21);
  EXPECT_FLOAT_EQ(w.mLinearVelocity, -400);
  EXPECT_FLOAT_EQ(w.rotation, 25);  // nose down, clamped
}

TEST(WingsPhysicsTest, GravityPerSignal) {
  // Gravity is -19.8 at signal 0 and 4 stronger per signal, capped at -27.8 from signal 2 up, so
  // signal 7 matches signal 2. setSignal puts the limits back to 400 and 25 even after
  // setDeadLimits.
  struct Case { unsigned signal; float gravity; } cases[] = {{0, -19.8f}, {1, -23.8f}, {2, -27.8f}, {7, -27.8f}};
  for (const Case& c : cases) {
    TrovWingsPhysics w;
    w.setDeadLimits();
    w.setSignal(c.signal);
    EXPECT_FLOAT_EQ(w.mGravity, c.gravity) << c.signal;
    EXPECT_FLOAT_EQ(w.mLimitedAccel, 400);
    EXPECT_FLOAT_EQ(w.mLimitedRotation, 25);
  }
}

TEST(WingsPhysicsTest, LiftKeepsNinetyPercentAndRecordsHeights) {
  TrovWingsPhysics w;
  w.y = 120;
  w.mLinearVelocity = -200;
  // Lift keeps 90% of the speed (-200 to -180) and records the current height as the low record.
  w.setFlying(true);
  EXPECT_FLOAT_EQ(w.mLinearVelocity, -180);
  EXPECT_FLOAT_EQ(w.mHeightLowRecord, 120);
  // While lifting, a step adds 19.8 instead of subtracting it: -180 + 19.8 = -160.2. The speed is
  // still negative, so y keeps falling.
  w.step(kWingsDt);  // slows before it rises
  EXPECT_FLOAT_EQ(w.mLinearVelocity, -160.2f);
  EXPECT_LT(w.y, 120);
  // A repeated setFlying(true) still cuts the speed by 10%, but it records no height. Releasing
  // records the current y, here 150, as the high record.
  w.setFlying(true);  // no change of state: nothing is recorded again
  EXPECT_FLOAT_EQ(w.mLinearVelocity, -160.2f * 0.9f);
  w.y = 150;
  w.setFlying(false);
  EXPECT_FLOAT_EQ(w.mHeightHighRecord, 150);
}

TEST(WingsPhysicsTest, TiltClampAndHighRecord) {
  // After the step the tilt is minus one tenth of the new speed, clamped to ±25: 100 - 19.8 = 80.2
  // gives -8.02, and 0 becomes -19.8, which gives 1.98.
  struct Case { float velocity; float rotation; } cases[] = {
      {100, -8.02f}, {-100, 11.98f}, {1000, -25}, {-1000, 25}, {0, 1.98f}};
  for (const Case& c : cases) {
    TrovWingsPhysics w;
    w.mLinearVelocity = c.velocity;
    w.mHeightHighRecord = 0;
    w.step(kWingsDt);
    EXPECT_NEAR(w.rotation, c.rotation, 1e-3) << c.velocity;
    EXPECT_LE(std::fabs(w.mLinearVelocity), 400);
    EXPECT_FLOAT_EQ(w.mHeightHighRecord, w.y);
  }
  // Dead limits remove the 400 speed cap and allow tilt up to 360, so -5000 - 19.8 = -5019.8, and
  // -(-5019.8) / 10 is clamped to 360.
  TrovWingsPhysics dead;
  dead.setDeadLimits();
  dead.mLinearVelocity = -5000;
  dead.step(kWingsDt);
  EXPECT_NEAR(dead.rotation, 360, 1e-3);
  EXPECT_NEAR(dead.mLinearVelocity, -5019.8f, 1e-2);
}

TEST(WingsPhysicsTest, HitAndStabRectangles) {
  // The hit box is 18 square with its corner 10 left of and below the centre. Micro scales both
  // the offset and the size: 50 - 10 × 0.6 = 44, size 10.8. The stab box is 10 by 8 with its
  // corner 4 left of and 14 below the centre.
  struct Case { float scale; bool micro; CGRect hit; } cases[] = {
      {1, false, {{40, 150}, {18, 18}}},
      {0.6f, true, {{44, 154}, {10.8f, 10.8f}}},
      {0.6f, false, {{40, 150}, {18, 18}}},  // scaling alone does not shrink it
  };
  for (const Case& c : cases) {
    CGRect r = trovWingsHitRect(CGPointMake(50, 160), c.scale, c.micro);
    EXPECT_NEAR(r.origin.x, c.hit.origin.x, 1e-4);
    EXPECT_NEAR(r.origin.y, c.hit.origin.y, 1e-4);
    EXPECT_NEAR(r.size.width, c.hit.size.width, 1e-4);
    EXPECT_NEAR(r.size.height, c.hit.size.height, 1e-4);
  }
  CGRect s = trovWingsStabRect(CGPointMake(50, 160));
  EXPECT_FLOAT_EQ(s.origin.x, 46);
  EXPECT_FLOAT_EQ(s.origin.y, 146);
  EXPECT_FLOAT_EQ(s.size.width, 10);
  EXPECT_FLOAT_EQ(s.size.height, 8);
}

class WingsSpriteTest : public test::GameTest {};

TEST_F(WingsSpriteTest, IceGrowsFromTheTopAndTheCapComesAndGoes) {
  AutoreleasePool pool;
  test::addFrame("Ice_Freeze.png", CGSizeMake(30, 40));
  test::addFrame("Ice_FreezeCap.png", CGSizeMake(30, 6), CGPointMake(0, 64));
  TrovWingsFreeze* ice = TrovWingsFreeze::spriteWithSpriteFrameName("Ice_Freeze.png", "Ice_FreezeCap.png");
  ASSERT_NE(ice, nullptr);
  // After reset the ice is hidden, and the cap sits at the top of the 40 tall frame with zero
  // scale.
  ice->reset();
  EXPECT_FALSE(ice->visible());
  EXPECT_FLOAT_EQ(ice->mCap()->scale(), 0);
  EXPECT_FLOAT_EQ(ice->mCap()->position().y, 40);
  // Ratio per step: 1.6 / 60; the cap sits at the lower edge of the ice.
  ice->step(kWingsDt);
  EXPECT_NEAR(ice->mVisibleRatio(), 1.6f / 60, 1e-5);
  EXPECT_NEAR(ice->mCap()->position().y, 40 - 40 * (1.6f / 60) + 4, 1e-3);
  // The cap's scale is the square of twice the elapsed time, so it reaches 1 at 0.5 s, that is, 30
  // steps.
  EXPECT_NEAR(ice->mCap()->scale(), (2 * kWingsDt) * (2 * kWingsDt), 1e-5);
  int steps = 1;
  while (ice->mIsGrowing() && steps < 600) { ice->step(kWingsDt); ++steps; }
  EXPECT_FLOAT_EQ(ice->mCap()->scale(), 1);
  while (ice->mVisibleRatio() < 1 && steps < 600) { ice->step(kWingsDt); ++steps; }
  // The ratio reaches 1 after 1 / 1.6 = 0.625 s, which is 37.5 steps, so on step 38. The cap then
  // sits at 40 - 40 + 4 = 4.
  EXPECT_EQ(steps, 38);  // 0.625 s to cover the frame
  EXPECT_FLOAT_EQ(ice->mCap()->position().y, 4);
  // After full cover the cap shrinks until it is hidden; the 600-step bound keeps the loop finite
  // if it never hides.
  while (ice->mCap()->visible() && steps < 600) { ice->step(kWingsDt); ++steps; }
  EXPECT_LT(steps, 600);
  EXPECT_LE(ice->mCap()->scale(), 0);
}

TEST_F(WingsSpriteTest, FlamesPlayElevenFramesOnceAtFortyMilliseconds) {
  AutoreleasePool pool;
  CCArray* frames = CCArray::array();
  for (int i = 0; i <= 10; ++i)
    frames->addObject(test::addFrame("Burnning" + std::to_string(i) + ".png", CGSizeMake(10, 10), CGPointMake(i * 10, 0)));
  TrovWingsBurnning* fire = TrovWingsBurnning::spriteWithFrames(frames);
  ASSERT_NE(fire, nullptr);
  // The flame sprite is created at 1.3 times its frame size.
  EXPECT_FLOAT_EQ(fire->scale(), 1.3f);
  fire->reset();
  EXPECT_FALSE(fire->visible());
  fire->setVisible(true);
  // Frames change every 0.04 s of accumulated time: 0.039 is not enough, and the next 0.002 tips
  // it over. A long 0.3 step advances only one frame. The step after frame 10 sets index 11 and
  // hides the sprite, and later time leaves it there.
  struct Case { float dt; unsigned index; bool visible; } cases[] = {
      {0.039f, 0, true}, {0.002f, 1, true}, {0.04f, 2, true}, {0.04f, 3, true}, {0.3f, 4, true},  // one frame per step at most
      {0.04f, 5, true}, {0.04f, 6, true}, {0.04f, 7, true}, {0.04f, 8, true}, {0.04f, 9, true},
      {0.04f, 10, true}, {0.04f, 11, false}, {1, 11, false}};
  for (const Case& c : cases) {
    fire->step(c.dt);
    EXPECT_EQ(fire->mFrameIndex(), c.index);
    EXPECT_EQ(fire->visible(), c.visible);
    if (c.index < 11) {
      EXPECT_TRUE(fire->isFrameDisplayed(static_cast<CCSpriteFrame*>(frames->objectAtIndex(c.index))));
    }
  }
  fire->reset();
  EXPECT_EQ(fire->mFrameIndex(), 0u);
}

}  // namespace
}  // namespace cb
