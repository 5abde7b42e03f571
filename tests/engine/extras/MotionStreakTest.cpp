/*
 * Checks the motion streak ribbon. The first tests cover how its point capacity and minimum
 * segment follow from the fade time and stroke. They also cover how points are added only after
 * the node moves far enough, and how points fade, die and are replaced. The free functions that
 * turn a polyline into ribbon edges and untwist crossed quads are checked next. The last test puts
 * a streak in a running scene and reads back pixels. SetUp attaches SceneTest's director to a 480
 * by 320 view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/extras/CCMotionStreak.h"
#include "engine/render/CCTexture2D.h"
#include "tests/engine/extras/ExtrasSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// Builds a 4 by 4 opaque white RGBA texture and returns null if it cannot be initialised.
// Detaching from the Ref and autoreleasing hands ownership to the pool, so the texture outlives
// this call.
CCTexture2D* whiteTexture() {
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  if (!texture->initWithData(white.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CGSizeMake(4, 4))) return nullptr;
  return static_cast<CCTexture2D*>(texture.detach()->autorelease());
}

void expectVertex(ccVertex2F v, float x, float y) {
  EXPECT_NEAR(v.x, x, 1e-4);
  EXPECT_NEAR(v.y, y, 1e-4);
}

class MotionStreakTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
};

TEST_F(MotionStreakTest, SizesFromFadeAndWidth) {
  CCMotionStreak* streak = CCMotionStreak::streakWithFade(0.5f, -1, 10, ccc3(255, 0, 0), whiteTexture());
  ASSERT_NE(streak, nullptr);
  // With fade 0.5, minimum segment -1 and stroke 10, the streak is expected to hold 32 points and
  // use a minimum segment of 4.
  EXPECT_EQ(streak->maxPoints(), 32u);
  EXPECT_FLOAT_EQ(streak->minSeg(), 4);
  streak->setOpacity(200);
  // Setting opacity is expected to have no effect: it stays 0 after setting 200.
  EXPECT_EQ(streak->opacity(), 0);
  EXPECT_EQ(streak->position(), CGPointMake(0, 0));
  // A negative or NaN fade is refused with null.
  EXPECT_EQ(CCMotionStreak::streakWithFade(-1, 1, 10, ccc3(0, 0, 0), whiteTexture()), nullptr);
  EXPECT_EQ(CCMotionStreak::streakWithFade(NAN, 1, 10, ccc3(0, 0, 0), whiteTexture()), nullptr);
}

TEST_F(MotionStreakTest, PointsAppendFadeAndDie) {
  CCMotionStreak* streak = CCMotionStreak::streakWithFade(0.5f, -1, 10, ccc3(10, 20, 30), whiteTexture());
  streak->update(0.1f);  // idle until moved
  EXPECT_EQ(streak->nuPoints(), 0u);
  streak->setPosition(CGPointMake(0, 0));
  streak->update(0);
  streak->setPosition(CGPointMake(1.5f, 0));  // closer than the minimum segment
  streak->update(0);
  // The 1.5 point step is under the minimum segment of 4, so only the first point exists.
  EXPECT_EQ(streak->nuPoints(), 1u);
  streak->setPosition(CGPointMake(10, 0));
  streak->update(0);
  EXPECT_EQ(streak->nuPoints(), 2u);
  // Colours take four bytes per vertex. Byte 0 is the first vertex's red and byte 7 is the second
  // vertex's alpha, still full.
  EXPECT_EQ(streak->colorPointer()[0], 10);
  EXPECT_EQ(streak->colorPointer()[7], 255);
  // A quarter of the fade later both are at half life.
  streak->update(0.25f);
  // Life drops by 0.25 / 0.5 = 0.5, and alpha becomes 255 * 0.5, truncated to 127.
  EXPECT_FLOAT_EQ(streak->pointState()[0], 0.5f);
  EXPECT_EQ(streak->colorPointer()[3], 127);
  // Texture coordinates run along the ribbon.
  EXPECT_FLOAT_EQ(streak->texCoords()[2].v, 0.5f);
  // Vertex 3, the second point's other side, is expected at u = 1.
  EXPECT_FLOAT_EQ(streak->texCoords()[3].u, 1);
  streak->update(0.3f);  // both die; the followed point starts afresh
  // Another 0.3 takes 0.6 off the 0.5 left, so both points die. The point re-added at the current
  // position starts at full life 1.
  EXPECT_EQ(streak->nuPoints(), 1u);
  EXPECT_FLOAT_EQ(streak->pointState()[0], 1);
  // reset empties the point list, and tintWithColor then sets the streak's colour.
  streak->reset();
  EXPECT_EQ(streak->nuPoints(), 0u);
  streak->tintWithColor(ccc3(1, 2, 3));
  EXPECT_EQ(streak->color().b, 3);
}

TEST_F(MotionStreakTest, PolygonEdgesForLinesAndCorners) {
  // Collinear: edges parallel to the line (the first side is the right-hand one).
  const CGPoint line[3] = {{0, 0}, {10, 0}, {20, 0}};
  ccVertex2F v[6];
  // Stroke 4 puts each edge 2 from the line. Each point gets two vertices, so 3 points fill 6.
  ccVertexLineToPolygon(line, 4, v, 0, 3);
  for (int i = 0; i < 3; ++i) {
    expectVertex(v[i * 2], line[i].x, -2);
    expectVertex(v[i * 2 + 1], line[i].x, 2);
  }
  // A right angle offsets along the bisector itself; the repair keeps the
  // sides on the same hand as the first point's.
  const CGPoint corner[3] = {{0, 10}, {0, 0}, {10, 0}};
  ccVertexLineToPolygon(corner, 2, v, 0, 3);
  // (h, h) is a unit step along the corner's diagonal, and with stroke 2 the half width is 1.
  const float h = std::sqrt(0.5f);
  // The first point heads straight down to the corner, so its first side sits 1 to the left, at x
  // = -1.
  expectVertex(v[0], -1, 10);
  expectVertex(v[2], -h, -h);
  expectVertex(v[3], h, h);
}

TEST_F(MotionStreakTest, CrossedQuadsAreUntwisted) {
  // A hairpin: the end's sides come out swapped and are put back.
  const CGPoint hairpin[3] = {{0, 0}, {10, 0}, {0, 1}};
  ccVertex2F v[6];
  ccVertexLineToPolygon(hairpin, 2, v, 0, 3);
  float t = 0;
  // The segments from vertex 2 to 5 and from 3 to 4 join opposite sides of the end quad. They meet
  // at a t between 0 and 1 only when the quad is not twisted.
  ASSERT_TRUE(ccVertexLineIntersect(v[2].x, v[2].y, v[5].x, v[5].y, v[3].x, v[3].y, v[4].x, v[4].y, &t));
  EXPECT_GE(t, 0);
  EXPECT_LE(t, 1);
  // A zero-length first segment gives false, as do the parallel segments below.
  EXPECT_FALSE(ccVertexLineIntersect(0, 0, 0, 0, 1, 1, 2, 2, &t));
  EXPECT_FALSE(ccVertexLineIntersect(0, 0, 1, 0, 0, 1, 1, 1, &t));  // parallel
  ASSERT_TRUE(ccVertexLineIntersect(0, 0, 4, 0, 1, -1, 1, 1, &t));
  // The segment from (0, 0) to (4, 0) meets x = 1 a quarter of the way along, so t is 1 / 4.
  EXPECT_FLOAT_EQ(t, 0.25f);
}

TEST_F(MotionStreakTest, DrawsTheRibbon) {
  CCScene* scene = colourScene(kBlack);
  // Fade 2, minimum segment 1, stroke 10, pure red.
  CCMotionStreak* streak = CCMotionStreak::streakWithFade(2, 1, 10, ccc3(255, 0, 0), whiteTexture());
  scene->addChild(streak);
  director_->runWithScene(scene);
  director_->startAnimation();
  streak->setPosition(CGPointMake(100, 100));
  stepFrames(1);
  // globalDrawCount counts draw calls. A single point makes no segment, so draw must issue none.
  const unsigned before = globalDrawCount;
  streak->draw();  // one point: nothing
  EXPECT_EQ(globalDrawCount, before);
  // Ten 20-point steps from 120 to 300 each exceed the minimum segment, laying a ribbon along y =
  // 100.
  for (int x = 120; x <= 300; x += 20) {
    streak->setPosition(CGPointMake(float(x), 100));
    stepFrames(1);
  }
  const Rgba p = pixel(200, 100);
  EXPECT_GT(p[0], 200);
  EXPECT_EQ(p[1], 0);
  // Stroke 10 puts the edges 5 from the line, so y = 120 stays black.
  EXPECT_TRUE(PixelNear(pixel(200, 120), kBlack));
}

}  // namespace
