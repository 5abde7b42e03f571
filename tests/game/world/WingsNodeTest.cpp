// The creature node: looks and motion after reset, lift, abilities and the
// death reactions.
#include <gtest/gtest.h>

#include <vector>

#include "game/world/TrovWingsNode.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

// One frame at 60 frames per second, the step the motion reference below uses too.
constexpr float kWingsNodeDt = 1.0f / 60;

// Records what the node hands to its delegate: the parts it crushes and restores, and how many
// part steps it forwards.
struct FakeParts : TrovWingsDelegate {
  std::vector<CCSprite*> crushed, restored;
  int steps = 0;
  void crushWingsPart(CCSprite* p) override { crushed.push_back(p); }
  void stepWingsPart(CCSprite*, float) override { ++steps; }
  void restoreWingsPart(CCSprite* p) override { restored.push_back(p); }
};

class WingsNodeTest : public test::GameTest {
 protected:
  // Registers twelve 16 by 16 frames side by side at x 0, 16, … 176, plus a 30 by 30 ice frame on
  // the row at y 32. It then builds the creature for a world and bead with parts_ as its delegate,
  // adds it to the scene so stepFrames drives it, and resets it.
  TrovWings* make(unsigned mapType, unsigned bead = 0) {
    float x = 0;
    for (const char* name : {"Ingredient0.png", "Wings_Antenna.png", "Wings_AntennaHighlight.png", "Wings_Wing.png",
                             "Bead0.png", "Bead2.png", "Wings_FaceNormal.png", "Wings_FaceFlash.png",
                             "Wings_FaceDead.png", "Wings_FaceAngry.png", "Wings_FaceBurned.png", "Ice_FreezeCap.png"}) {
      test::addFrame(name, CGSizeMake(16, 16), CGPointMake(x, 0));
      x += 16;
    }
    test::addFrame("Ice_Freeze.png", CGSizeMake(30, 30), CGPointMake(0, 32));
    TrovWingsLooks looks;
    looks.bead = bead;
    looks.mapType = mapType;
    TrovWings* w = TrovWings::wingsForGame(true, looks, &parts_);
    scene_->addChild(w);
    w->reset();
    return w;
  }
  FakeParts parts_;
};

// reset puts the creature at (50, 160). The node must then match a bare TrovWingsPhysics started
// at y 160 step for step, in both height and tilt.
TEST_F(WingsNodeTest, ResetAndGlideFollowTheMotionRules) {
  AutoreleasePool pool;
  TrovWings* w = make(0);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->position().x, 50);
  EXPECT_FLOAT_EQ(w->position().y, 160);
  EXPECT_TRUE(w->mFaceNormal()->visible());
  EXPECT_FALSE(w->mWingsUp()->visible());
  TrovWingsPhysics reference;
  reference.y = 160;
  for (int i = 0; i < 30; ++i) {
    w->step(kWingsNodeDt);
    reference.step(kWingsNodeDt);
    EXPECT_FLOAT_EQ(w->position().y, reference.y);
    EXPECT_FLOAT_EQ(w->rotation(), reference.rotation);
  }
  // After 30 glide steps the speed has been clamped at -400, reached after 21 steps, and lifting
  // keeps 90% of it: -360. The low height record takes the current y.
  w->setFlying(true);
  EXPECT_TRUE(w->mFaceAngry()->visible());
  EXPECT_FALSE(w->mFaceNormal()->visible());
  EXPECT_EQ(w->mAntennaHighlight()->opacity(), 255);
  EXPECT_FLOAT_EQ(w->physics().mLinearVelocity, -400 * 0.9f);
  EXPECT_FLOAT_EQ(w->physics().mHeightLowRecord, w->position().y);
  // The wing flips every 0.06 s while lifting.
  bool up = w->mWingsUp()->visible();
  // 0.06 s is 3.6 frames, so four steps cross at least one flip.
  for (int i = 0; i < 4; ++i) w->step(kWingsNodeDt);
  EXPECT_NE(w->mWingsUp()->visible(), up);
}

TEST_F(WingsNodeTest, StraightHoldsHeightAndBubbleHoldsStill) {
  AutoreleasePool pool;
  TrovWings* w = make(0);
  // Straight flight keeps y at 160 over 20 steps, and reset clears the ability.
  w->setStraight(true);
  for (int i = 0; i < 20; ++i) w->step(kWingsNodeDt);
  EXPECT_FLOAT_EQ(w->position().y, 160);
  w->reset();
  EXPECT_FALSE(w->mAbilityStraight());
  // Locked in a bubble, the creature also holds its height, and it shows the dead face.
  w->setLockUpInBubble(true);
  for (int i = 0; i < 20; ++i) w->step(kWingsNodeDt);
  EXPECT_FLOAT_EQ(w->position().y, 160);
  EXPECT_TRUE(w->mFaceDead()->visible());
}

TEST_F(WingsNodeTest, MicroShrinksTheHitRectangleAndResetRestoresScale) {
  AutoreleasePool pool;
  TrovWings* w = make(0);
  // After 20 frames the scale is 0.6, and the hit rectangle shrinks from 18 to 18 × 0.6 = 10.8.
  // The stab rectangle keeps its fixed width of 10.
  w->setMicro(true);
  stepFrames(20);
  EXPECT_FLOAT_EQ(w->scale(), 0.6f);
  EXPECT_NEAR(w->hitRect().size.width, 10.8f, 1e-4);
  EXPECT_FLOAT_EQ(w->stabRect().size.width, 10);
  w->reset();
  EXPECT_FLOAT_EQ(w->scale(), 1);
  EXPECT_FALSE(w->mAbilityMicro());
}

TEST_F(WingsNodeTest, ResetAfterBurnRestoresWhiteAtOnce) {
  AutoreleasePool pool;
  // World 3 is the one with a burning face. A fire bump raises the acceleration limit from 400 to
  // 20000 and tints the body, so red drops below 255 within 10 frames.
  TrovWings* w = make(3);
  ASSERT_NE(w->mFaceBurnning(), nullptr);
  w->bumpedToFire();
  EXPECT_TRUE(w->mFaceBurnning()->visible());
  EXPECT_FLOAT_EQ(w->physics().mLimitedAccel, 20000);
  stepFrames(10);
  EXPECT_LT(w->mIngredient()->color().r, 255);
  // reset removes the tint at once rather than fading it, and 5 more frames do not bring it back.
  w->reset();
  EXPECT_FALSE(w->mFaceBurnning()->visible());
  EXPECT_EQ(w->mIngredient()->color().r, 255);
  stepFrames(5);  // the tint does not come back
  EXPECT_EQ(w->mIngredient()->color().g, 255);
  EXPECT_FLOAT_EQ(w->physics().mLimitedAccel, 400);
}

TEST_F(WingsNodeTest, FrozenOnlyGrowsTheIceAndDrillLoosensTheParts) {
  AutoreleasePool pool;
  // World 1 has the ice block. Frozen, the creature stays at 160 while the ice ratio grows by 1.6
  // / 60 per step, about 0.27 after 10 steps.
  TrovWings* w = make(1);
  ASSERT_NE(w->mFreeze(), nullptr);
  w->bumpedToIce(30);
  for (int i = 0; i < 10; ++i) w->step(kWingsNodeDt);
  EXPECT_FLOAT_EQ(w->position().y, 160);
  EXPECT_GT(w->mFreeze()->mVisibleRatio(), 0.2f);
  w->reset();
  EXPECT_FALSE(w->mFreeze()->visible());
  // The drill hands four parts to the delegate. Each later step forwards all four to stepWingsPart
  // while the body itself stays at 160, and reset returns the same four through restoreWingsPart.
  w->bumpedToDrill();
  EXPECT_EQ(parts_.crushed.size(), 4u);
  w->step(kWingsNodeDt);
  EXPECT_EQ(parts_.steps, 4);
  EXPECT_FLOAT_EQ(w->position().y, 160);
  w->reset();
  EXPECT_EQ(parts_.restored.size(), 4u);
  EXPECT_FALSE(w->mDidBroken());
  EXPECT_TRUE(w->mIngredient()->visible());
}

TEST_F(WingsNodeTest, WindDownwardFromOneHundredLastsOneTwentyOverThirteenSixty) {
  AutoreleasePool pool;
  TrovWings* w = make(0);
  w->setPosition(CGPointMake(50, 100));
  // Blown downward from y 100 to -20 at 1360 per second, the move takes 120 / 1360 ≈ 0.088 s.
  // After 3 frames it is partway, and after 8 frames it has settled exactly at -20.
  w->bumpedToWind(true, 320);
  EXPECT_TRUE(w->mAbilityGhost());
  // 120 / 1360 s is a little over five frames.
  stepFrames(3);
  EXPECT_GT(w->position().y, -20);
  EXPECT_LT(w->position().y, 100);
  stepFrames(5);
  EXPECT_FLOAT_EQ(w->position().y, -20);
}

TEST_F(WingsNodeTest, MachineDebrisBurstsOnlyOnBreakUp) {
  AutoreleasePool pool;
  // World 4 has the debris particle. It starts inactive, is set off only by the drill, and reset
  // stops it.
  TrovWings* w = make(4);
  ASSERT_NE(w->mBrokenParticle(), nullptr);
  EXPECT_FALSE(w->mBrokenParticle()->active());
  w->bumpedToDrill();
  EXPECT_TRUE(w->mBrokenParticle()->active());
  w->reset();
  EXPECT_FALSE(w->mBrokenParticle()->active());
}

TEST_F(WingsNodeTest, LoungeChangesBeadAndGravity) {
  AutoreleasePool pool;
  TrovWings* w = make(0);
  // Signal 1 gives gravity -23.8, as in the per-signal table of the physics tests.
  w->changeBeadFromLounge(2, 1);
  EXPECT_FLOAT_EQ(w->physics().mGravity, -23.8f);
  EXPECT_TRUE(w->mBead()->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("Bead2.png")));
  w->reset();  // the new signal survives a retry
  EXPECT_FLOAT_EQ(w->physics().mGravity, -23.8f);
}

}  // namespace
}  // namespace cb
