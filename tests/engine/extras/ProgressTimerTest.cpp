/*
 * Checks the progress timer's vertex geometry for the radial and bar types, along with its colour
 * and the progress actions. The last test draws a radial timer and reads back pixels. squareSprite
 * gives a 100 point square, so vertex positions read directly as percent of the side. positions
 * copies out the current vertices, and expectPositions compares them with a list. Each test sets a
 * percentage and inspects vertexData, which some settings leave null.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/extras/CCProgressTimer.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "tests/engine/extras/ExtrasSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// A 100 x 100 point sprite of one colour: alpha points times 100 are positions.
CCSprite* squareSprite(const Rgba& c = kRed) {
  constexpr unsigned kSide = 100;
  std::vector<uint8_t> pixels;
  // Appends one RGBA colour per pixel, 100 * 100 times. The sprite is null if the texture fails.
  for (unsigned i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), c.begin(), c.end());
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  if (!texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, kSide, kSide,
                             CGSizeMake(kSide, kSide)))
    return nullptr;
  return CCSprite::spriteWithTexture(texture.get());
}

std::vector<CGPoint> positions(const CCProgressTimer* timer) {
  std::vector<CGPoint> out;
  // With no vertex data the count is zero and the list stays empty.
  for (int i = 0; i < timer->vertexDataCount(); ++i)
    out.push_back(CGPointMake(timer->vertexData()[i].vertices.x, timer->vertexData()[i].vertices.y));
  return out;
}

void expectPositions(const std::vector<CGPoint>& actual, const std::vector<CGPoint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    // Rotating by whole turns in floats leaves errors of a few millionths.
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3);
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3);
  }
}

class ProgressTimerTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
};

TEST_F(ProgressTimerTest, RadialFanAtQuarterSteps) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  ASSERT_NE(timer, nullptr);
  timer->setPercentage(0);  // unchanged: still nothing to draw
  EXPECT_EQ(timer->vertexData(), nullptr);

  struct Row {
    float percentage;
    std::vector<CGPoint> fan;
  };
  // Vertex 0 is the centre and vertex 1 the top middle, where the sweep starts. Clockwise, 25%
  // passes the top-right corner to the right middle, and 100% goes round all four corners back to
  // the top in 7 vertices. At 0%, three vertices remain, the last one on the start point.
  const Row rows[] = {
      {100, {{50, 50}, {50, 100}, {100, 100}, {100, 0}, {0, 0}, {0, 100}, {50, 100}}},
      {25, {{50, 50}, {50, 100}, {100, 100}, {100, 50}}},
      {50, {{50, 50}, {50, 100}, {100, 100}, {100, 0}, {50, 0}}},
      {0, {{50, 50}, {50, 100}, {50, 100}}},
      {-5, {{50, 50}, {50, 100}, {50, 100}}},  // clamped to 0: unchanged
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.percentage);
    timer->setPercentage(row.percentage);
    expectPositions(positions(timer), row.fan);
  }
  // Values above 100 are clamped to 100, giving the full fan of 7.
  timer->setPercentage(250);
  EXPECT_EQ(timer->percentage(), 100);
  EXPECT_EQ(timer->vertexDataCount(), 7);
}

TEST_F(ProgressTimerTest, ReversedRadialSweepsTheOtherWay) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  timer->setReverseDirection(true);
  timer->setPercentage(25);
  // Reversed, 25% sweeps anticlockwise through the top-left corner to the left middle.
  expectPositions(positions(timer), {{50, 50}, {50, 100}, {0, 100}, {0, 50}});
}

TEST_F(ProgressTimerTest, RadialKeepsItsArrayWhileTheCornerCountStays) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  // The top-right corner is 45 of 360 degrees round, at 12.5%. So 20% and 30% both pass just that
  // one corner, and the array is kept.
  timer->setPercentage(20);
  const ccV2F_C4B_T2F* first = timer->vertexData();
  timer->setPercentage(30);
  EXPECT_EQ(timer->vertexData(), first);
  // Changing the type drops the radial vertices, leaving null.
  timer->setType(kCCProgressTimerTypeBar);
  EXPECT_EQ(timer->vertexData(), nullptr);
}

TEST_F(ProgressTimerTest, BarFromTheLeftEdgeKeepsTheFullHeight) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  timer->setType(kCCProgressTimerTypeBar);
  timer->setMidpoint(CGPointMake(0, 0.5f));
  timer->setBarChangeRate(CGPointMake(1, 0));
  // Setting 1 first makes the 0 in the first row a change, since an unchanged percentage rebuilds
  // nothing.
  timer->setPercentage(1);
  struct Row {
    float percentage;
    float right;
  };
  // With the midpoint at the left edge's middle and rate (1, 0), width grows from x = 0 while
  // height stays 0 to 100. Vertices run top-left, bottom-left, top-right, bottom-right.
  for (const Row& row : {Row{0, 0}, Row{25, 25}, Row{50, 50}, Row{100, 100}}) {
    SCOPED_TRACE(row.percentage);
    timer->setPercentage(row.percentage);
    expectPositions(positions(timer), {{0, 100}, {0, 0}, {row.right, 100}, {row.right, 0}});
  }
}

TEST_F(ProgressTimerTest, CentredBarGrowsBothWaysAndReversedShowsTheOutside) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  timer->setType(kCCProgressTimerTypeBar);
  struct Row {
    float percentage;
    float lo, hi;
  };
  // The default midpoint and rate grow the bar from the centre in both axes, so 25% spans 50 ±
  // 12.5, that is 37.5 to 62.5.
  for (const Row& row : {Row{25, 37.5f, 62.5f}, Row{50, 25, 75}, Row{100, 0, 100}, Row{0, 50, 50}}) {
    SCOPED_TRACE(row.percentage);
    timer->setPercentage(row.percentage);
    expectPositions(positions(timer), {{row.lo, row.hi}, {row.lo, row.lo}, {row.hi, row.hi}, {row.hi, row.lo}});
  }
  // Reversed, 50% gives eight vertices, running from the outer left edge through the edges of the
  // inner 25 to 75 square to the outer right edge. What is drawn is the area outside the inner
  // square.
  timer->setReverseDirection(true);
  timer->setPercentage(50);
  expectPositions(positions(timer),
                  {{0, 100}, {0, 0}, {25, 75}, {25, 25}, {75, 75}, {75, 25}, {100, 100}, {100, 0}});
}

TEST_F(ProgressTimerTest, ColourComesFromTheSprite) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  timer->setPercentage(50);
  timer->setColor(ccc3(10, 20, 30));
  timer->setOpacity(40);
  EXPECT_EQ(timer->color().g, 20);
  EXPECT_EQ(timer->opacity(), 40);
  const ccColor4B top = timer->sprite()->quad().tl.colors;
  // Every vertex takes its colour from the sprite's top-left quad vertex.
  for (int i = 0; i < timer->vertexDataCount(); ++i) EXPECT_EQ(timer->vertexData()[i].colors.r, top.r);
  // With no sprite there is nothing to draw and opacity reads 0.
  CCProgressTimer* bare = CCProgressTimer::progressWithSprite(nullptr);
  bare->setPercentage(50);
  EXPECT_EQ(bare->vertexData(), nullptr);
  EXPECT_EQ(bare->opacity(), 0);
}

TEST_F(ProgressTimerTest, ActionsRunFromWhereTheyShould) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite());
  timer->setPercentage(100);
  Ref<CCProgressTo> to(CCProgressTo::actionWithDuration(1, 60));
  to->startWithTarget(timer);  // a full timer starts over from 0
  to->update(0.5f);
  // Starting from 0, halfway to 60 is 30.
  EXPECT_FLOAT_EQ(timer->percentage(), 30);

  // Reversing 100 to 0 gives 0 to 100 over the same 2 seconds, and a quarter of the way through is
  // 25.
  Ref<CCActionInterval> back(CCProgressFromTo::actionWithDuration(2, 100, 0)->reverse());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->duration(), 2);
  back->startWithTarget(timer);
  back->update(0.25f);
  EXPECT_FLOAT_EQ(timer->percentage(), 25);
  // The copy starts from the timer's current 25 but still ends at 60.
  Ref<CCProgressTo> copy = adopt(to->copy());
  copy->startWithTarget(timer);
  copy->update(1);
  EXPECT_FLOAT_EQ(timer->percentage(), 60);
}

TEST_F(ProgressTimerTest, RadialDrawsTheSweptQuarter) {
  CCScene* scene = colourScene(kBlack);
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(squareSprite(kRed));
  // The sprite's 100 points are centred on (240, 160), so the checked pixels sit 25 inside the
  // top-right, top-left and bottom-right quarters.
  timer->setPosition(CGPointMake(240, 160));
  timer->setPercentage(25);
  scene->addChild(timer);
  director_->runWithScene(scene);
  // The first quarter from twelve o'clock clockwise is the top right.
  EXPECT_TRUE(PixelNear(pixel(265, 185), kRed));
  EXPECT_TRUE(PixelNear(pixel(215, 185), kBlack));
  EXPECT_TRUE(PixelNear(pixel(265, 135), kBlack));
}

}  // namespace
