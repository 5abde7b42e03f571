/*
 * Renders the immediate drawing primitives and draw nodes into a small director view at content
 * scales 1 and 2, then checks the pixels read back. DrawHook runs a given function from inside a
 * node's draw so immediate primitives happen during scene drawing. Each test starts a scene
 * through start, draws, and checks pixels at point positions multiplied by the scale. It ends the
 * director and resets the scale before the next pass. The draw node's buffer growth and per-shape
 * vertex counts are checked separately.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/CCScene.h"
#include "engine/render/CCDrawNode.h"
#include "engine/render/CCDrawingPrimitives.h"
#include "tests/support/DirectorFixture.h"

using namespace cb;
using cb::test::DirectorTest;
using cb::test::PixelNear;

namespace {

// A node whose draw runs a given function: immediate primitives are drawn
// from inside a node's draw.
class DrawHook : public CCNode {
  CB_OBJECT(DrawHook)
 public:
  // The function is moved into the node before init, so it is in place before any draw can run.
  static DrawHook* make(std::function<void()> fn) {
    return createAutoreleased<DrawHook>([&](DrawHook* n) {
      n->fn_ = std::move(fn);
      return n->init();
    });
  }
  void draw() override { fn_(); }

 private:
  std::function<void()> fn_;
};

class Drawing : public DirectorTest {
 protected:
  CCScene* scene_ = nullptr;
  // The view is 64 x 48 points; each call runs a fresh scene, so every loop pass starts from a new
  // one.
  void start(float scale) {
    attachView(64, 48, scale);
    director_->setProjection(kCCDirectorProjection2D);
    scene_ = CCScene::node();
    director_->runWithScene(scene_);
  }
};

const std::array<uint8_t, 4> kBlack = {0, 0, 0, 255};

}  // namespace

// Each byte is divided by 255, so an alpha of 128 becomes 128 / 255.
TEST(Primitives, ColourBytesBecomeFloats) {
  drawColor4B(255, 0, 0, 128);
  float c[4];
  drawCurrentColor(c);
  EXPECT_FLOAT_EQ(c[0], 1);
  EXPECT_FLOAT_EQ(c[1], 0);
  EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);
  // The current colour is global and persists, so it is reset to opaque white for later drawing.
  drawColor4B(255, 255, 255, 255);
}

TEST_F(Drawing, LinesAndPolygonsLandOnTheirPixelsAtBothScales) {
  for (float scale : {1.0f, 2.0f}) {
    start(scale);
    const CGPoint triangle[3] = {{10, 10}, {50, 10}, {10, 40}};
    bool closed = true;
    // closed is captured by reference, so setting it to false later changes the next draw without
    // rebuilding the node.
    scene_->addChild(DrawHook::make([&] {
                       drawColor4B(0, 255, 0, 255);
                       drawLine({0, 30.5f}, {64, 30.5f});
                       drawColor4B(255, 0, 0, 255);
                       drawPoly(triangle, 3, closed);
                     }),
                     0, 0);
    director_->drawScene();
    // Points become pixels by the scale: (60, 30) is pixel (120, 60) at scale 2.
    int s = static_cast<int>(scale);
    EXPECT_TRUE(colourNear(60 * s, 30 * s, 1, {0, 255, 0, 255})) << "line, scale " << scale;
    EXPECT_TRUE(colourNear(30 * s, 10 * s, 1, {255, 0, 0, 255})) << "bottom edge, scale " << scale;
    // The closing edge from (10, 40) back to (10, 10) is drawn only when closed.
    EXPECT_TRUE(colourNear(10 * s, 20 * s, 1, {255, 0, 0, 255})) << "closing edge, scale " << scale;
    // The polygon is only outlined, so its inside stays unpainted.
    EXPECT_FALSE(colourNear(20 * s, 20 * s, 2, {255, 0, 0, 255})) << "inside, scale " << scale;
    closed = false;
    director_->drawScene();
    EXPECT_FALSE(colourNear(10 * s, 20 * s, 1, {255, 0, 0, 255})) << "open, scale " << scale;
    // The director is ended and the scale reset so the next pass begins clean.
    director_->end();
    director_->setContentScaleFactor(1);
  }
}

TEST_F(Drawing, DrawNodeShapesLandOnTheirPixelsAtBothScales) {
  for (float scale : {1.0f, 2.0f}) {
    start(scale);
    CCDrawNode* node = CCDrawNode::node();
    node->drawDot({16, 16}, 6, ccc4f(1, 0, 0, 1));
    node->drawSegment({32, 40}, {60, 40}, 3, ccc4f(0, 0, 1, 1));
    const CGPoint square[4] = {{40, 4}, {60, 4}, {60, 24}, {40, 24}};
    // A border width of 0 draws only the green fill.
    node->drawPolyWithVerts(square, 4, ccc4f(0, 1, 0, 1), 0, ccc4f(0, 0, 0, 0));
    scene_->addChild(node, 0, 0);
    director_->drawScene();
    int s = static_cast<int>(scale);
    EXPECT_TRUE(PixelNear(pixel(16 * s, 16 * s), {255, 0, 0, 255})) << "dot, scale " << scale;
    EXPECT_TRUE(PixelNear(pixel(30 * s, 30 * s), kBlack)) << "outside, scale " << scale;
    EXPECT_TRUE(PixelNear(pixel(46 * s, 40 * s), {0, 0, 255, 255})) << "segment, scale " << scale;
    EXPECT_TRUE(PixelNear(pixel(50 * s, 14 * s), {0, 255, 0, 255})) << "polygon, scale " << scale;
    director_->end();
    director_->setContentScaleFactor(1);
  }
}

TEST_F(Drawing, DrawNodeBufferBookkeeping) {
  start(1);
  CCDrawNode* node = CCDrawNode::node();
  // The buffer starts at 512 and doubles. A dot takes 6 entries, so 100 dots (600) grow it to 1024
  // and 200 dots (1200) grow it to 2048.
  EXPECT_EQ(node->bufferCapacity(), 512u);
  for (int i = 0; i < 100; ++i) node->drawDot({1, 1}, 1, ccc4f(1, 1, 1, 1));
  EXPECT_EQ(node->bufferCapacity(), 1024u);
  for (int i = 0; i < 100; ++i) node->drawDot({1, 1}, 1, ccc4f(1, 1, 1, 1));
  EXPECT_EQ(node->bufferCapacity(), 2048u);
  EXPECT_EQ(node->bufferCount(), 1200);

  struct Row {
    unsigned count;
    bool accepted;
    int added;
  } rows[] = {{4, true, 30}, {3, true, 21}, {2, true, 12}, {1, false, 0}, {0, false, 0}};
  const CGPoint verts[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (auto& r : rows) {
    // Clearing first makes each count belong to its own row.
    node->clear();
    EXPECT_EQ(node->drawPolyWithVerts(verts, r.count, ccc4f(1, 1, 1, 1), 1, ccc4f(1, 0, 0, 1)), r.accepted);
    EXPECT_EQ(node->bufferCount(), r.added) << r.count << " vertices";
  }
  // The last row left the buffer empty, so the 18 entries are the segment's alone.
  node->drawSegment({0, 0}, {5, 5}, 1, ccc4f(1, 1, 1, 1));
  EXPECT_EQ(node->bufferCount(), 18);

  node->clear();
  scene_->addChild(node, 0, 0);
  // globalDrawCount counts draw calls, so the difference is the calls this one scene draw made.
  unsigned before = globalDrawCount;
  director_->drawScene();
  EXPECT_EQ(globalDrawCount, before + 1);  // an empty node still issues its call
}
