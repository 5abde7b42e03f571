// Pillars: placement and its height cap, the hit strip, which pieces a crush
// launches, piece physics against a replayed random stream, and each world's
// column animation and crush sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/foundation/TrovCommonUtil.h"
#include "game/world/TrovPillar.h"
#include "platform/foundation/Random.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

// One 60 Hz frame for pillar and piece steps.
constexpr float kPillarStep = 1.0f / 60;

// A frame of its own texture, so any size fits.
CCSpriteFrame* frameOfSize(const std::string& key, float w, float h) {
  // Each key gets a texture of exactly w by h, and the frame covers all of it, unrotated and with
  // no offset.
  CCTexture2D* tex = test::makeTexture(key, static_cast<unsigned>(w), static_cast<unsigned>(h));
  return CCSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, w, h), false, CGPointZero, CGSizeMake(w, h));
}

// Makes count frames named key0, key1, …, each w by h.
CCArray* framesOfSize(const std::string& key, unsigned count, float w, float h) {
  CCArray* frames = CCArray::arrayWithCapacity(count);
  for (unsigned i = 0; i < count; ++i) frames->addObject(frameOfSize(key + std::to_string(i), w, h));
  return frames;
}

class PillarTest : public test::GameTest {
 protected:
  // A 40 x 300 column with 20-point pieces, free and at speed ratio 1.
  TrovPillarRed* red() {
    // Red: a 40 by 300 column with five 20-point piece frames, reset at speed ratio 1, which also
    // leaves it hidden.
    auto* p = TrovPillarRed::pillarWithPillarFrame(frameOfSize("col", 40, 300), framesOfSize("piece", 5, 20, 20));
    p->resetWithSpeedRatio(1);
    return p;
  }
  // Fire: eight 40 by 300 column frames and crushFrames 30-point burn frames, eleven by default.
  TrovPillarFire* fire(unsigned crushFrames = 11) {
    auto* p = TrovPillarFire::pillarWithPillarFrames(framesOfSize("fire", 8, 40, 300),
                                                     framesOfSize("burn", crushFrames, 30, 30));
    p->resetWithSpeedRatio(1);
    return p;
  }
};

// The column's y is its lower edge: on the floor it is height - 300 and on the ceiling 320 -
// height, with height cut to the sprite's 300, so 400 gives 0 on the floor and 20 on the ceiling.
TEST_F(PillarTest, PlacementFromFloorOrCeilingWithHeightCappedBySprite) {
  struct Case {
    bool flip;
    float height, y;
  } cases[] = {
      {false, 100, -200},  // top edge 100 above the floor
      {false, 400, 0},     // cut to the sprite's 300
      {true, 100, 220},    // lower edge 100 below the top (320)
      {true, 400, 20},
      {false, 300, 0},
  };
  TrovPillarRed* p = red();
  for (const Case& c : cases) {
    p->activateWithPosX(100, c.flip, c.height);
    EXPECT_EQ(p->position().x, 100);
    EXPECT_FLOAT_EQ(p->position().y, c.y) << c.flip << " " << c.height;
    EXPECT_TRUE(p->visible());
    EXPECT_TRUE(p->mPillar()->visible());
    EXPECT_EQ(p->isFlip(), c.flip);
    EXPECT_FALSE(p->mDidCrushed());
  }
}

// The strip ends at the centre line: x is pos + width / 2 - 2 and the width is 2, and it spans the
// full 300 height from the placed y; width 3 gives x 99.5.
TEST_F(PillarTest, HitStripIsTwoPointsWideEndingAtTheCentreLine) {
  for (float width : {40.0f, 80.0f, 3.0f}) {
    auto* p = TrovPillarRed::pillarWithPillarFrame(frameOfSize("w" + std::to_string(width), width, 300),
                                                   framesOfSize("piece", 5, 20, 20));
    p->activateWithPosX(100, false, 100);
    CGRect r = p->hitRect();
    EXPECT_FLOAT_EQ(r.origin.x, 100 + width * 0.5f - 2) << width;
    EXPECT_FLOAT_EQ(r.origin.y, -200);
    EXPECT_FLOAT_EQ(r.size.width, 2);
    EXPECT_FLOAT_EQ(r.size.height, 300);
  }
}

// A column holds 20 pieces, all hidden until the crush. Crush hides the column and shows only
// pieces whose centre lies between 0 and 320: the top six (0 to 5) on the floor, the bottom six
// (14 to 19) on the ceiling. Every piece takes the column's flip.
TEST_F(PillarTest, CrushLaunchesOnlyPiecesOnScreen) {
  TrovPillarRed* p = red();
  struct Case {
    bool flip;
    std::vector<unsigned> launched;
  } cases[] = {
      // Floor at y -200: centre -200 + y + 10 > 0 for y 256 … 198.
      {false, {0, 1, 2, 3, 4, 5}},
      // Ceiling at y 220: centre 220 + y + 10 < 320 for y 84 … 12.
      {true, {14, 15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    p->activateWithPosX(100, c.flip, 100);
    for (unsigned i = 0; i < 20; ++i) EXPECT_FALSE(static_cast<CCNode*>(p->mParts()->objectAtIndex(i))->visible());
    p->crush();
    EXPECT_TRUE(p->mDidCrushed());
    EXPECT_FALSE(p->mPillar()->visible());
    std::vector<unsigned> launched;
    for (unsigned i = 0; i < 20; ++i) {
      auto* part = static_cast<TrovPillarPart*>(p->mParts()->objectAtIndex(i));
      if (part->visible()) launched.push_back(i);
      EXPECT_EQ(part->flipY(), c.flip);
    }
    EXPECT_EQ(launched, c.launched) << c.flip;
  }
}

// For each piece type the part must take its values from the random stream in this order: spin,
// force x, force y, mass (times 0.1), then one coin for the sign of the spin and one for force x.
// Reseeding replays the same draws, so any change of order or range shows up as a mismatch. Types
// 3 and 7 share ranges.
TEST_F(PillarTest, PiecePhysicsFollowsTheRandomStream) {
  struct Range {
    unsigned type;
    uint32_t spin[2], fx[2], fy[2], mass[2];
  } ranges[] = {
      {0, {2500, 4000}, {30, 80}, {100, 150}, {10, 30}},
      {1, {2000, 4000}, {30, 80}, {50, 150}, {10, 20}},
      {2, {1000, 2000}, {10, 60}, {50, 150}, {10, 30}},
      {3, {2500, 3000}, {30, 80}, {100, 150}, {20, 30}},
      {7, {2500, 3000}, {30, 80}, {100, 150}, {20, 30}},
  };
  CCSpriteFrame* frame = frameOfSize("piece", 20, 20);
  for (const Range& r : ranges) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      seedRandom(seed);
      float spin = static_cast<float>(TrovCommonUtil::randWithMinValue(r.spin[0], r.spin[1]));
      float fx = static_cast<float>(TrovCommonUtil::randWithMinValue(r.fx[0], r.fx[1]));
      float fy = static_cast<float>(TrovCommonUtil::randWithMinValue(r.fy[0], r.fy[1]));
      float mass = static_cast<float>(TrovCommonUtil::randWithMinValue(r.mass[0], r.mass[1])) * 0.1f;
      if (TrovCommonUtil::randBool()) spin = -spin;
      if (TrovCommonUtil::randBool()) fx = -fx;
      seedRandom(seed);
      auto* part = TrovPillarPart::partWithSpriteFrame(frame, r.type);
      EXPECT_EQ(part->mAngle(), spin) << r.type;
      EXPECT_EQ(part->mForce().x, fx);
      EXPECT_EQ(part->mForce().y, fy);
      EXPECT_FLOAT_EQ(part->mMass(), mass);
    }
  }

  // Steps at a steady frame time: the impulse is added once per call and
  // then divided by 1, 2, 3, … in turn.
  seedRandom(5);
  // Crush shows the piece and sets its remaining angle to its spin.
  auto* part = TrovPillarPart::partWithSpriteFrame(frame, 0);
  part->setPosition(CGPointMake(10, 20));
  part->crush();
  EXPECT_TRUE(part->visible());
  CGPoint f = part->mForce();
  EXPECT_EQ(part->mRemainAngle(), part->mAngle());
  CGPoint v = CGPointZero, pos = CGPointMake(10, 20);
  float remainX = f.x, remainY = f.y, divisor = 1;
  // Reference model: each step adds the remaining force to the velocity, plus gravity of mass ×
  // -9.8 on y, moves by velocity × dt, then divides the remaining force by 1, 2, 3, …, so after
  // five steps it is f / 120. Rotation grows by the spin per second.
  for (int i = 0; i < 5; ++i) {
    v.x += remainX;
    v.y += remainY + part->mMass() * -9.8f;
    pos = CGPointMake(pos.x + v.x * kPillarStep, pos.y + v.y * kPillarStep);
    part->step(kPillarStep);
    remainX /= divisor;
    remainY /= divisor;
    divisor += 1;
    EXPECT_NEAR(part->mLinearVelocity().x, v.x, 1e-3) << i;
    EXPECT_NEAR(part->mLinearVelocity().y, v.y, 1e-3) << i;
    EXPECT_NEAR(part->position().x, pos.x, 1e-3);
    EXPECT_NEAR(part->position().y, pos.y, 1e-3);
    EXPECT_NEAR(part->mRemainForce().x, remainX, 1e-3);
    EXPECT_NEAR(part->rotation(), part->mAngle() * kPillarStep * static_cast<float>(i + 1), 1e-2);
  }
}

// A zero delta right after the crush must leave every piece's position and remaining force finite,
// and the pillar must still be freed within 2000 steps.
TEST_F(PillarTest, ZeroFirstStepAfterCrushStaysFiniteAndThePillarIsFreed) {
  TrovPillarRed* p = red();
  p->activateWithPosX(200, false, 300);
  p->crush();
  p->step(0, 0);
  int steps = 0;
  while (p->visible() && steps < 2000) {
    p->step(kPillarStep, kPillarStep);
    ++steps;
  }
  for (unsigned i = 0; i < 20; ++i) {
    auto* part = static_cast<TrovPillarPart*>(p->mParts()->objectAtIndex(i));
    ASSERT_TRUE(std::isfinite(part->position().x) && std::isfinite(part->position().y)) << i;
    ASSERT_TRUE(std::isfinite(part->mRemainForce().x) && std::isfinite(part->mRemainForce().y)) << i;
  }
  EXPECT_FALSE(p->visible()) << "freed after " << steps << " steps";
}

// At x 300 with no scroll the column never leaves the screen sideways; when it is freed, every
// piece still visible sits below -40 in world y (pillar y plus piece y).
TEST_F(PillarTest, CrushedPillarIsFreedWhenPiecesFallBelowEvenOnTheRight) {
  TrovPillarRed* p = red();
  p->activateWithPosX(300, false, 300);
  p->crush();
  int steps = 0;
  while (p->visible() && steps < 2000) {
    p->step(kPillarStep, 0);  // no scrolling: only the fall can free it
    ++steps;
  }
  EXPECT_FALSE(p->visible());
  float maxY = -1e9f;
  for (unsigned i = 0; i < 20; ++i) {
    auto* part = static_cast<TrovPillarPart*>(p->mParts()->objectAtIndex(i));
    if (part->visible()) maxY = std::max(maxY, p->position().y + part->position().y);
  }
  EXPECT_LT(maxY, -40);
  EXPECT_GT(p->position().x, 0);
}

// Speed ratio 0.5 gives a scroll of -70 per second, and only the scroll delta moves the column:
// 0.5 s moves it 35 (10 to -25, right edge 15, kept) and 0.25 s moves it 17.5 more (right edge
// -2.5, freed).
TEST_F(PillarTest, ScrollsWithDeltaAndFreesOffScreen) {
  TrovPillarRed* p = red();
  p->resetWithSpeedRatio(0.5f);
  EXPECT_FLOAT_EQ(p->mScrollX(), -70);
  EXPECT_FALSE(p->visible());
  p->activateWithPosX(10, false, 100);
  p->step(1, 0.5f);  // moves with delta only
  EXPECT_FLOAT_EQ(p->position().x, -25);
  EXPECT_TRUE(p->visible());  // right edge 15
  p->step(1, 0.25f);
  EXPECT_FALSE(p->visible());  // right edge -2.5
}

// Each 0.03 s step shows the next burn frame, 1 to 10, fully opaque; after the last, each step
// lowers the opacity by 50, from 205 down to 5, and the step after 5 frees the pillar.
TEST_F(PillarTest, FireBurnsThenFadesByFifty) {
  TrovPillarFire* p = fire();
  p->activateWithPosX(100, false, 200);
  EXPECT_FALSE(p->mCrushedSprite()->visible());
  p->crush();
  EXPECT_TRUE(p->mCrushedSprite()->visible());
  EXPECT_FALSE(p->mPillar()->visible());
  for (unsigned i = 1; i < 11; ++i) {
    p->step(0.03f, 0);
    EXPECT_EQ(p->mFrameIndex(), static_cast<int>(i));
    EXPECT_TRUE(p->mCrushedSprite()->isFrameDisplayed(p->mParts()->objectAtIndex(i)));
    EXPECT_EQ(p->mCrushedSprite()->opacity(), 255);
  }
  std::vector<int> fade;
  while (p->visible() && fade.size() < 20) {
    p->step(0.03f, 0);
    if (p->visible()) fade.push_back(p->mCrushedSprite()->opacity());
  }
  EXPECT_EQ(fade, (std::vector<int>{205, 155, 105, 55, 5}));
  EXPECT_FALSE(p->visible());
  // Placed again, the burn starts over opaque and hidden.
  p->activateWithPosX(100, false, 200);
  EXPECT_EQ(p->mCrushedSprite()->opacity(), 255);
  EXPECT_FALSE(p->mCrushedSprite()->visible());
}

// A ceiling column starts on frame 7 and counts down one frame per 0.05 s, wrapping from 0 to 7;
// reactivated on the floor, it starts at 0 and counts up.
TEST_F(PillarTest, FireCeilingColumnPlaysBackwards) {
  TrovPillarFire* p = fire();
  p->activateWithPosX(100, true, 200);
  EXPECT_EQ(p->mFrameIndex(), 7);
  std::vector<int> seen;
  for (int i = 0; i < 9; ++i) {
    p->step(0.05f, 0);
    seen.push_back(p->mFrameIndex());
  }
  EXPECT_EQ(seen, (std::vector<int>{6, 5, 4, 3, 2, 1, 0, 7, 6}));
  EXPECT_TRUE(p->mPillar()->isFrameDisplayed(p->mPillarFrames()->objectAtIndex(6)));
  p->activateWithPosX(100, false, 200);
  EXPECT_EQ(p->mFrameIndex(), 0);
  p->step(0.05f, 0);
  EXPECT_EQ(p->mFrameIndex(), 1);
}

TEST_F(PillarTest, MachineAdvancesOneFramePerStepEvenOnLongSteps) {
  auto* p = TrovPillarMachine::pillarWithPillarFrames(framesOfSize("mach", 8, 40, 300),
                                                       framesOfSize("gear", 3, 20, 20));
  p->resetWithSpeedRatio(1);
  // Reseeding with 11 makes activation draw the same start frame as this probe draw, so the start
  // is known.
  seedRandom(11);
  uint32_t start = TrovCommonUtil::randWithMinValue(0, 7);
  seedRandom(11);
  p->activateWithPosX(100, false, 200);
  EXPECT_EQ(p->mFrameIndex(), static_cast<int>(start));
  EXPECT_TRUE(p->mPillar()->isFrameDisplayed(p->mPillarFrames()->objectAtIndex(start)));
  // Each 0.1 s step advances exactly one frame, though 0.1 s is longer than a frame; the extra
  // time is kept, so a later 0.01 s step still advances.
  for (int i = 1; i <= 10; ++i) {
    p->step(0.1f, 0);
    EXPECT_EQ(p->mFrameIndex(), static_cast<int>((start + static_cast<unsigned>(i)) % 8)) << i;
  }
  p->step(0.01f, 0);  // the backlog keeps paying out one frame a step
  EXPECT_EQ(p->mFrameIndex(), static_cast<int>((start + 11) % 8));
  // Pieces stand on their anchors: y + height × anchor y.
  auto* top = static_cast<TrovPillarPart*>(p->mParts()->objectAtIndex(0));
  // Piece 0 stands at x 16, and its y is 234 plus its height 20 × anchor 0.8.
  EXPECT_FLOAT_EQ(top->position().x, 16);
  EXPECT_FLOAT_EQ(top->position().y, 234 + 20 * 0.8f);
  EXPECT_FLOAT_EQ(top->anchorPoint().y, 0.8f);
}

TEST_F(PillarTest, ForestCrumblesThenFrees) {
  auto* p = TrovPillarForest::pillarWithPillarFrames(framesOfSize("tree", 8, 40, 300),
                                                      framesOfSize("crumble", 8, 40, 300));
  p->resetWithSpeedRatio(1);
  // Forest: the crushed sprite sits 16 left of the column's origin, and one 0.04 s step moves the
  // column to frame 1.
  p->activateWithPosX(100, false, 200);
  EXPECT_FLOAT_EQ(p->mCrushedSprite()->position().x, -16);
  p->step(0.04f, 0);
  EXPECT_EQ(p->mFrameIndex(), 1);
  p->crush();
  // After the crush, eight 0.04 s ticks run the eight crumble frames, and the last one frees the
  // pillar.
  int ticks = 0;
  while (p->visible() && ticks < 20) {
    p->step(0.04f, 0);
    ++ticks;
  }
  EXPECT_EQ(ticks, 8);
}

TEST_F(PillarTest, SequenceWithoutFramesStillEnds) {
  // With empty column and crumble arrays, a crush followed by one step still frees the pillar.
  auto* p = TrovPillarForest::pillarWithPillarFrames(CCArray::array(), CCArray::array());
  p->resetWithSpeedRatio(1);
  p->activateWithPosX(100, false, 200);
  p->crush();
  p->step(0.04f, 0);
  EXPECT_FALSE(p->visible());
}

}  // namespace
}  // namespace cb
