// The gate: its rectangles per world, the bump and scrape tests, the passage
// height on reset and retry, and its scrolling.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/world/TrovGate.h"
#include "tests/game/world/FakeWings.h"
#include "tests/game/world/WorldFixture.h"

namespace cb {
namespace {

using test::kStep;

class GateTest : public test::GameTest {};

using test::FakeWings;

struct WorldRects {
  unsigned world;
  std::vector<CGRect> hits, tops, bottoms;
};

// For a passage centred at 160: the upper cliff at y 230, the lower at 90.
const WorldRects kRects[] = {
    {0,
     {{{-28, 242}, {94, 18}}, {{-28, 60}, {94, 18}}, {{-22, 260}, {30, 170}}, {{-22, -110}, {30, 170}}},
     {{{-28, 232}, {94, 8}}},
     {{{-28, 80}, {94, 8}}}},
    {1,
     {{{-40, 240}, {100, 10}}, {{-40, 70}, {100, 10}}, {{-30, 250}, {80, 152}}, {{-30, -82}, {80, 152}}},
     {{{-40, 230}, {100, 10}}},
     {{{-40, 81}, {100, 10}}}},
    {2,
     {{{-45, 238}, {4, 12}},
      {{-45, 66}, {4, 12}},
      {{-40, 245}, {88, 49}},
      {{-40, 25}, {88, 49}},
      {{-30, 294}, {70, 84}},
      {{-30, -60}, {70, 84}}},
     {{{-45, 234}, {95, 10}}},
     {{{-45, 75}, {95, 10}}}},
    {3,
     {{{-38, 243}, {96, 70}},
      {{-38, 4}, {96, 70}},
      {{-4, 310}, {28, 40}},
      {{-3, -30}, {26, 40}},
      {{-38, 335}, {96, 40}},
      {{-38, -56}, {96, 40}}},
     {{{-24, 230}, {30, 10}}, {{-38, 235}, {96, 10}}},
     {{{-24, 78}, {30, 10}}, {{-38, 72}, {96, 10}}}},
    {4,
     {{{-46, 240}, {4, 24}}, {{-46, 55}, {4, 24}}, {{-42, 241}, {85, 120}}, {{-42, -42}, {85, 120}}},
     {{{-42, 230}, {85, 10}}},
     {{{-42, 79}, {85, 10}}}},
};

// Each world's gate is placed around a passage basis of 160, and its rectangles are compared in
// layer coordinates before the gate is moved. The upper cliff sits at 160 + 70 = 230 and the lower
// one at 160 - 70 = 90.
TEST_F(GateTest, RectanglesPerWorldFollowTheCliffs) {
  AutoreleasePool pool;
  for (const WorldRects& w : kRects) {
    SCOPED_TRACE(testing::Message() << "world " << w.world);
    TrovGate* gate = trovGateForWorld(w.world);
    ASSERT_NE(gate, nullptr);
    gate->relocateWithBasisy(160);
    EXPECT_FLOAT_EQ(gate->mTop()->position().y, 230);
    EXPECT_FLOAT_EQ(gate->mBottom()->position().y, 90);
    // Both counts are asserted, not expected, so a count mismatch stops the world before the loops
    // below index past the expected vectors; the bottom lips are indexed with the top lips' count.
    ASSERT_EQ(gate->mHitCount(), w.hits.size());
    ASSERT_EQ(gate->mDustCount(), w.tops.size());
    for (uint32_t i = 0; i < gate->mHitCount(); ++i) EXPECT_EQ(gate->mHitRect(i), w.hits[i]) << "hit " << i;
    for (uint32_t i = 0; i < gate->mDustCount(); ++i) {
      EXPECT_EQ(gate->mDustRectTop(i), w.tops[i]) << "top lip " << i;
      EXPECT_EQ(gate->mDustRectBottom(i), w.bottoms[i]) << "bottom lip " << i;
    }
    // Rectangles are handed out moved by the gate's position.
    gate->setPosition(CGPointMake(300, 5));
    // Only the y origin and height are checked: y follows the gate's 5, and the band always spans
    // the 320 high window.
    CGRect valid = gate->validRect();
    EXPECT_FLOAT_EQ(valid.origin.y, 5);
    EXPECT_FLOAT_EQ(valid.size.height, 320);
  }
}

// Bumps use world 0's hit 0 shifted by the gate's x of 100. FakeWings keeps its default 20 × 20
// box, so the box spans the point ±10.
TEST_F(GateTest, BumpNeedsARealOverlap) {
  AutoreleasePool pool;
  TrovGate* gate = trovGateForWorld(0);
  gate->relocateWithBasisy(160);
  gate->setPosition(CGPointMake(100, 0));
  // Hit 0 in the layer: (72, 242, 94, 18).
  struct Case {
    CGPoint wings;
    bool bump;
  };
  // At x 62 the box reaches 72, exactly the hit's left edge, which is no bump; 62.5 overlaps by
  // half a point. At 176 the box starts at 166 = 72 + 94, the right edge. At y 232 its top meets
  // 242, the lower edge. Only a strictly positive overlap counts.
  for (Case c : {Case{{62, 250}, false}, Case{{62.5f, 250}, true}, Case{{176, 250}, false}, Case{{100, 232}, false},
                 Case{{100, 232.5f}, true}, Case{{100, 160}, false}}) {
    FakeWings w;
    w.p = c.wings;
    CGRect out = CGRectZero;
    EXPECT_EQ(gate->isHitZoneWithWings(&w, &out), c.bump) << c.wings.x << "," << c.wings.y;
    if (c.bump) {
      // The output rect is the struck hit in layer coordinates, shifted by the gate's position,
      // not the wings' box.
      EXPECT_EQ(out, CGRectMake(72, 242, 94, 18));
    }
  }
}

TEST_F(GateTest, ScrapePushesBackIntoThePassageAndRaisesDust) {
  AutoreleasePool pool;
  TrovGate* gate = trovGateForWorld(0);
  gate->relocateWithBasisy(160);
  gate->setPosition(CGPointMake(100, 0));
  // Lips in the layer: top (72, 232, 94, 8), bottom (72, 80, 94, 8).
  struct Case {
    CGPoint wings;
    CGSize size;
    float scale;
    float newY, dustY;
  };
  // The new y places the box half its height beyond the lip's edge, plus one point. The dust y is
  // measured from that new y, at 11 up or 14 down at scale 1 and at 10 either way at scale 0.5. In
  // the last case the 160 high box covers 80..240, so it touches both lips.
  const Case cases[] = {
      {{100, 225}, {20, 20}, 1, 232 - 10 + 1, 223 + 11},  // top lip: 11 above
      {{100, 95}, {20, 20}, 1, 88 + 10 + 1, 99 - 14},     // bottom lip: 14 below
      {{100, 229}, {10, 10}, 0.5f, 232 - 5 + 1, 228 + 10},  // shrunk: 10 both ways
      {{100, 91}, {10, 10}, 0.5f, 88 + 5 + 1, 94 - 10},
      {{100, 160}, {20, 160}, 1, 232 - 80 + 1, 153 + 11},  // both lips: the top one wins
  };
  // Each case gets fresh wings because a scrape moves them through setWingsPosition; only y may
  // change.
  for (const Case& c : cases) {
    FakeWings w;
    w.p = c.wings;
    w.size = c.size;
    w.scale = c.scale;
    // The dust point starts at (-1, -1), so a call that never writes it fails the equality below.
    CGPoint dust{-1, -1};
    ASSERT_TRUE(gate->isHitDustZoneWithWings(&w, &dust)) << c.wings.y;
    EXPECT_FLOAT_EQ(w.p.x, c.wings.x);
    EXPECT_FLOAT_EQ(w.p.y, c.newY) << c.wings.y;
    EXPECT_EQ(dust, CGPointMake(c.wings.x, c.dustY)) << c.wings.y;
  }
  // At y 160 the 20 point box spans 150..170, clear of the bottom lip ending at 88 and the top lip
  // starting at 232, so nothing moves.
  FakeWings clear;
  clear.p = CGPointMake(100, 160);
  CGPoint dust{-1, -1};
  EXPECT_FALSE(gate->isHitDustZoneWithWings(&clear, &dust));
  EXPECT_EQ(clear.p, CGPointMake(100, 160));
}

// Fire has two lip pairs. The gate is never moved, so the boxes below are placed straight in the
// lips' layer coordinates.
TEST_F(GateTest, FireLipPairsAreTestedInOrder) {
  AutoreleasePool pool;
  TrovGate* gate = trovGateForWorld(3);
  gate->relocateWithBasisy(160);
  // Across every lip: pair 0's top one.
  FakeWings all;
  all.p = CGPointMake(0, 160);
  all.size = CGSizeMake(10, 200);
  CGPoint dust;
  ASSERT_TRUE(gate->isHitDustZoneWithWings(&all, &dust));
  EXPECT_FLOAT_EQ(all.p.y, 230 - 100 + 1);
  // Only pair 1's lower lip (x -38..58, y 72..82), left of pair 0's.
  FakeWings low;
  // This box spans x -36..-28, left of pair 0's lips at -24 and inside pair 1's lower lip. It is
  // pushed up to 82 + half height 2 + 1.
  low.p = CGPointMake(-32, 76);
  low.size = CGSizeMake(8, 4);
  ASSERT_TRUE(gate->isHitDustZoneWithWings(&low, &dust));
  EXPECT_FLOAT_EQ(low.p.y, 82 + 2 + 1);
}

// For worlds 0 to 3, twenty resets check that the random basis (top minus 70) stays a whole number
// in 140..180. The bottom cliff is always 70 below the basis.
TEST_F(GateTest, PassageHeightOnResetAndRetry) {
  AutoreleasePool pool;
  for (unsigned world = 0; world < 4; ++world) {
    TrovGate* gate = trovGateForWorld(world);
    for (int i = 0; i < 20; ++i) {
      gate->resetWithSpeedRatio(1);
      float b = gate->mTop()->position().y - 70;
      EXPECT_GE(b, 140);
      EXPECT_LE(b, 180);
      EXPECT_EQ(b, static_cast<float>(static_cast<int>(b)));
      EXPECT_FLOAT_EQ(gate->mBottom()->position().y, b - 70);
    }
    EXPECT_TRUE(gate->visible());
    // The scroll speed follows the speed ratio: -140 at ratio 1 here, and -70 at ratio 0.5 on
    // retry below.
    EXPECT_FLOAT_EQ(gate->mScrollX(), -140);
  }
  struct Retry {
    unsigned world;
    float b;
    CGPoint at;
  };
  // A retry uses a fixed basis and start position per world instead of a random one.
  for (Retry r : {Retry{0, 222, {2, 0}}, Retry{1, 222, {10, 0}}, Retry{2, 227, {20, 0}}, Retry{3, 228, {5, 0}},
                  Retry{4, 222, {18, 0}}}) {
    TrovGate* gate = trovGateForWorld(r.world);
    gate->retryWithSpeedRatio(0.5f);
    EXPECT_FLOAT_EQ(gate->mTop()->position().y, r.b + 70) << r.world;
    EXPECT_EQ(gate->position(), r.at) << r.world;
    EXPECT_FLOAT_EQ(gate->mScrollX(), -70);
  }
  // The Ice gate's band widens on reset; the moai stands on the lower cliff.
  TrovGate* ice = trovGateForWorld(1);
  EXPECT_EQ(ice->mValidRect(), CGRectMake(-32, 0, 100, 320));
  ice->resetWithSpeedRatio(1);
  EXPECT_EQ(ice->mValidRect(), CGRectMake(-42, 0, 104, 320));
  TrovGate* forest = trovGateForWorld(2);
  // 150 - 70 = 80: the column follows the lower cliff.
  forest->relocateWithBasisy(150);
  EXPECT_FLOAT_EQ(forest->mColumn()->position().y, 80);
}

// With a spread of 0 the Machine gate's column stays at y 160 and x 0 on every reset.
TEST_F(GateTest, MachineSpreadZeroCentresThePassage) {
  AutoreleasePool pool;
  auto* gate = static_cast<TrovGateMachine*>(trovGateForWorld(4));
  gate->setMRandPosValue(0);
  for (int i = 0; i < 5; ++i) {
    gate->resetWithSpeedRatio(1);
    EXPECT_FLOAT_EQ(gate->mColumn()->position().y, 160);
    EXPECT_FLOAT_EQ(gate->mColumn()->position().x, 0);
    EXPECT_FLOAT_EQ(gate->mTop()->position().y, 230);
  }
  // The interval sets the half gap: 160 ± 50 gives 210 and 110 instead of the default 230 and 90.
  gate->setMInterval(50);
  gate->relocateWithBasisy(160);
  EXPECT_FLOAT_EQ(gate->mTop()->position().y, 210);
  EXPECT_FLOAT_EQ(gate->mBottom()->position().y, 110);
  gate->retryWithSpeedRatio(1);
  EXPECT_FLOAT_EQ(gate->mColumn()->position().x, -6);
}

TEST_F(GateTest, ScrollsAndFreesItselfPastTheLeftEdge) {
  AutoreleasePool pool;
  TrovGate* gate = trovGateForWorld(0);
  gate->resetWithSpeedRatio(1);
  gate->setPosition(CGPointMake(0, 0));
  int steps = 0;
  // The cap of 200 steps ends the loop if the gate never hides, so the count check fails instead
  // of hanging.
  while (gate->visible() && steps < 200) {
    gate->step(kStep);
    ++steps;
  }
  EXPECT_EQ(steps, 43);  // 100 / (140 / 60) = 42.9
}

// The debug overlay outlines the solid parts in white and the lips in red,
// in the gate's own coordinates (here moved 200 to the right), every lip
// pair included; the passage itself stays clear.
TEST_F(GateTest, DebugOutlinesShowHitsWhiteAndLipsRed) {
  AutoreleasePool pool;
  const std::array<uint8_t, 4> white{255, 255, 255, 255}, red{255, 0, 0, 255}, clear{0, 0, 0, 255};
  struct Probe {
    unsigned world;
    int x, y;  // window pixels at scale 1
    std::array<uint8_t, 4> colour;
    const char* what;
  };
  // Each probe's x is the rect's layer x plus the gate's 200, e.g. -22 + 200 = 178. The passage is
  // expected black, meaning nothing is drawn there.
  const Probe probes[] = {
      {0, 178, 30, white, "left edge of the lower column hit (-22, -110, 30, 170)"},
      {0, 172, 69, white, "left edge of the lower cliff's hit (-28, 60, 94, 18)"},
      {0, 220, 242, white, "lower edge of the upper cliff's hit (-28, 242, 94, 18)"},
      {0, 220, 88, red, "upper edge of the bottom lip (-28, 80, 94, 8)"},
      {0, 220, 232, red, "lower edge of the top lip (-28, 232, 94, 8)"},
      {0, 220, 160, clear, "the passage"},
      {3, 162, 239, red, "left edge of the second top lip (-38, 235, 96, 10)"},
      {3, 162, 76, red, "left edge of the second bottom lip (-38, 72, 96, 10)"},
      {3, 176, 234, red, "left edge of the first top lip (-24, 230, 30, 10)"},
      {3, 196, 315, white, "left edge of the upper column hit (-4, 310, 28, 40)"},
      {3, 220, 160, clear, "the passage"},
  };
  // One gate is in the scene at a time: it is added, drawn for one frame so pixels exist, probed,
  // then removed with cleanup.
  for (unsigned world : {0u, 3u}) {
    SCOPED_TRACE(testing::Message() << "world " << world);
    TrovGate* gate = trovGateForWorld(world);
    gate->relocateWithBasisy(160);
    gate->setPosition(CGPointMake(200, 0));
    gate->addDebugDraw();
    scene_->addChild(gate);
    stepFrames(1);
    for (const Probe& p : probes) {
      if (p.world != world) continue;
      EXPECT_TRUE(colourNear(p.x, p.y, 1, p.colour)) << p.what;
    }
    scene_->removeChild(gate, true);
  }
}

}  // namespace
}  // namespace cb
