// The sky: its layer speeds, the wrap of each sprite, the opening edge and
// the scissor box on each kind of screen.
#include <gtest/gtest.h>

#include "engine/scene/CCLayer.h"
#include "game/world/TrovOutside.h"
#include "tests/game/world/WorldFixture.h"

namespace cb {
namespace {

using test::kStep;

class OutsideTest : public test::GameTest {
 protected:
  TrovOutside* makeSky() {
    test::addFrame("Outside_Stars.png", CGSizeMake(256, 64));
    test::addFrame("Outside_Smog1.png", CGSizeMake(100, 50));
    test::addFrame("Outside_Smog2.png", CGSizeMake(100, 50));
    test::addFrame("Outside_Cloud.png", CGSizeMake(200, 40));
    TrovOutside* sky = TrovOutside::node();
    scene_->addChild(sky, -1);
    return sky;
  }
};

TEST_F(OutsideTest, EachLayerMovesAtItsSpeed) {
  AutoreleasePool pool;
  TrovOutside* sky = makeSky();
  sky->resetWithSpeedRatio(1);
  EXPECT_FALSE(sky->visible());
  // Laid out: stars side by side, smogs 300 apart from -200, clouds at -50 and 2w - 100.
  EXPECT_FLOAT_EQ(static_cast<CCNode*>(sky->mStars()->objectAtIndex(1))->position().x, 256);
  EXPECT_FLOAT_EQ(static_cast<CCNode*>(sky->mSmogs()->objectAtIndex(3))->position().x, 700);
  EXPECT_FLOAT_EQ(static_cast<CCNode*>(sky->mClouds()->objectAtIndex(1))->position().x, 300);
  sky->setVisible(true);
  sky->setMDidFullDisplayed(true);
  struct Case {
    CCArray* array;
    unsigned index;
    float speed;
  };
  const Case cases[] = {{sky->mStars(), 1, -28}, {sky->mSmogs(), 3, -42}, {sky->mSmogs(), 2, -42},
                        {sky->mClouds(), 1, -70}};
  float before[4];
  for (int i = 0; i < 4; ++i) before[i] = static_cast<CCNode*>(cases[i].array->objectAtIndex(cases[i].index))->position().x;
  for (int i = 0; i < 30; ++i) sky->step(kStep);
  for (int i = 0; i < 4; ++i) {
    float x = static_cast<CCNode*>(cases[i].array->objectAtIndex(cases[i].index))->position().x;
    EXPECT_NEAR(x - before[i], cases[i].speed * 0.5f, 1e-3) << i;
  }
  // Smog 0 (200 wide scaled, its right edge at 0) re-enters at the window's
  // width on the first step, whatever its partner does, and moves on.
  CCNode* smog0 = static_cast<CCNode*>(sky->mSmogs()->objectAtIndex(0));
  EXPECT_NEAR(smog0->position().x, 480 - 29 * 42.0f / 60, 1e-3);
}

TEST_F(OutsideTest, AppearsNearTheExitAndIsFullOneStepAfterTheEdgeReachesZero) {
  AutoreleasePool pool;
  TrovOutside* sky = makeSky();
  sky->setMVirtualDistance(501);
  sky->resetWithSpeedRatio(1);
  EXPECT_FLOAT_EQ(sky->mVirtualDistance(), 501);
  int steps = 0;
  while (!sky->visible() && steps < 1000) {
    sky->step(kStep);
    ++steps;
  }
  // 501 -> below 430 at 140/s: 71 / (7/3) = 30.4 steps.
  EXPECT_EQ(steps, 31);
  EXPECT_FLOAT_EQ(sky->mScissorX(), 480);
  int moving = 0;
  while (sky->mScissorX() > 0 && moving < 1000) {
    sky->step(kStep);
    ++moving;
    ASSERT_FALSE(sky->mDidFullDisplayed());
  }
  EXPECT_EQ(moving, 206);  // 480 / (140 / 60) = 205.7
  sky->step(kStep);
  EXPECT_TRUE(sky->mDidFullDisplayed());
  EXPECT_FLOAT_EQ(sky->mScissorX(), 0);
}

TEST_F(OutsideTest, ScissorBoxPerScreen) {
  struct Case {
    float scale;
    bool retina;
    float edge;
    TrovScissorRect box;
  };
  const CGSize win = CGSizeMake(480, 320);
  for (Case c : {Case{1, false, 100.7f, {100, 0, 380, 320}}, Case{1, true, 100.7f, {100, 0, 380, 320}},
                 Case{2, true, 100.7f, {201, 0, 760, 640}}, Case{2, false, 100.7f, {100, 0, 380, 320}},
                 Case{2, true, 0, {0, 0, 962, 640}}}) {
    TrovScissorRect r = TrovOutside::scissorRectFor(c.scale, c.retina, c.edge, win);
    EXPECT_EQ(r, c.box) << c.scale << (c.retina ? " retina " : " ") << c.edge << ": " << r.x << "," << r.y << ","
                        << r.width << "," << r.height;
  }
}

TEST_F(OutsideTest, NothingIsDrawnLeftOfTheEdge) {
  AutoreleasePool pool;
  TrovOutside* sky = makeSky();
  CCLayerColor* backdrop = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 255));
  scene_->addChild(backdrop, -2);
  sky->setMVirtualDistance(0);
  sky->resetWithSpeedRatio(1);
  sky->step(kStep);  // near enough: shown, the edge at the right side
  ASSERT_TRUE(sky->visible());
  while (sky->mScissorX() > 240) sky->step(kStep);
  const int edge = static_cast<int>(sky->mScissorX());
  stepFrames(1);
  EXPECT_TRUE(test::PixelNear(pixel(edge - 3, 10), {0, 0, 0, 255}));
  EXPECT_TRUE(test::PixelNear(pixel(edge - 3, 300), {0, 0, 0, 255}));
  // Right of it the gradient (no sprite has drawn over the bottom right corner's blue).
  auto right = pixel(edge + 3, 160);
  EXPECT_GT(right[2], 90);
}

}  // namespace
}  // namespace cb
