/*
 * Exercises the tiled-grid actions, which move each cell of a node's grid as a separate quad, and
 * the scene transitions built on them. isOff, sameQuad and countTiles compare and count quads. The
 * action tests call startWithTarget, which sets up the grid, and then drive the action with
 * update(t) directly, so each result depends only on t. The transition tests instead run the
 * director frame by frame and sample rendered pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/extras/CCTiledGridAction.h"
#include "engine/extras/CCTransition.h"
#include "platform/foundation/Random.h"
#include "tests/engine/extras/ExtrasSupport.h"
#include "tests/support/LoggingScene.h"

using namespace cb;
using namespace cb::test;

namespace {

// A tile counts as off only when all four of its corners sit at the origin.
bool isOff(const ccQuad3& q) {
  for (const ccVertex3F& v : {q.bl, q.br, q.tl, q.tr})
    if (v.x != 0 || v.y != 0 || v.z != 0) return false;
  return true;
}

bool sameQuad(const ccQuad3& a, const ccQuad3& b) {
  // Walks the four corners as an array that starts at bl, so it relies on ccQuad3 storing bl, br,
  // tl and tr next to each other.
  const ccVertex3F* x = &a.bl;
  const ccVertex3F* y = &b.bl;
  for (int k = 0; k < 4; ++k)
    if (x[k].x != y[k].x || x[k].y != y[k].y || x[k].z != y[k].z) return false;
  return true;
}

class TiledGridTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
  template <class F>
  int countTiles(CCTiledGrid3DAction* a, ccGridSize size, F&& test) {
    int n = 0;
    for (int i = 0; i < size.x; ++i)
      for (int j = 0; j < size.y; ++j) n += test(a->tile(ccg(i, j)), a->originalTile(ccg(i, j))) ? 1 : 0;
    return n;
  }
  CCNode* node_ = CCNode::node();
};

TEST_F(TiledGridTest, TurnOffTilesFollowsTheShuffledOrder) {
  const ccGridSize size = ccg(4, 3);
  Ref<CCTurnOffTiles> off(CCTurnOffTiles::actionWithSeed(7, size, 1));
  off->startWithTarget(node_);
  auto offCount = [&] { return countTiles(off.get(), size, [](const ccQuad3& q, const ccQuad3&) { return isOff(q); }); };
  // The number of tiles off follows 12 x t: 0 at t = 0, 6 at 0.5 and 12 at 1.
  off->update(0);
  EXPECT_EQ(offCount(), 0);
  off->update(0.5f);
  EXPECT_EQ(offCount(), 6);
  off->update(1);
  EXPECT_EQ(offCount(), 12);
  // The count is worked out from t alone, so a smaller t puts tiles back: 12 x 0.25 = 3.
  off->update(0.25f);  // going back turns tiles on again
  EXPECT_EQ(offCount(), 3);
}

TEST_F(TiledGridTest, ShufflesRepeatWithTheirSeed) {
  const ccGridSize size = ccg(5, 4);
  Ref<CCShuffleTiles> a(CCShuffleTiles::actionWithSeed(42, size, 1));
  a->startWithTarget(node_);
  const std::vector<int> first = a->tilesOrder();
  Ref<CCShuffleTiles> b(CCShuffleTiles::actionWithSeed(42, size, 1));
  b->startWithTarget(CCNode::node());
  // The same seed gives the same order, whatever node the action runs on.
  EXPECT_EQ(b->tilesOrder(), first);
  std::vector<int> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  // The sorted order is 0 to 19, so it is a permutation of the 5 x 4 cells.
  for (int k = 0; k < 20; ++k) EXPECT_EQ(sorted[k], k);
  // At the end every tile sits where its order sends it.
  a->update(1);
  CCTiledGrid3D* grid = dynamic_cast<CCTiledGrid3D*>(node_->grid());
  for (int i = 0; i < size.x; ++i)
    for (int j = 0; j < size.y; ++j) {
      // The order is indexed by i x size.y + j, and entry n names the target cell (n / size.y, n %
      // size.y); at t = 1 each tile lies within a pixel of that cell's original position.
      const int n = first[size_t(i * size.y + j)];
      const ccQuad3 target = grid->originalTile(ccg(n / size.y, n % size.y));
      const ccQuad3 now = grid->tile(ccg(i, j));
      EXPECT_NEAR(now.bl.x, target.bl.x, 1) << i << "," << j;
      EXPECT_NEAR(now.bl.y, target.bl.y, 1) << i << "," << j;
    }
}

TEST_F(TiledGridTest, ShakesComeFromTheSeededStream) {
  const ccGridSize size = ccg(3, 3);
  auto shakeOnce = [&](CCNode* node) {
    // The stream is reseeded before each action is built, so both runs draw the same offsets for
    // tile (1, 2).
    seedRandom(99);
    Ref<CCShakyTiles3D> shaky(CCShakyTiles3D::actionWithRange(4, true, size, 1));
    shaky->startWithTarget(node);
    shaky->update(0.5f);
    return shaky->tile(ccg(1, 2));
  };
  const ccQuad3 a = shakeOnce(CCNode::node());
  const ccQuad3 b = shakeOnce(CCNode::node());
  EXPECT_TRUE(sameQuad(a, b));

  Ref<CCShatteredTiles3D> shattered(CCShatteredTiles3D::actionWithRange(5, false, size, 1));
  shattered->startWithTarget(node_);
  shattered->update(0.1f);
  const ccQuad3 once = shattered->tile(ccg(0, 0));
  shattered->update(0.9f);
  // Shattered tiles draw their offsets once, so the tile is unchanged between t = 0.1 and 0.9;
  // with the z flag false, z stays 0.
  EXPECT_TRUE(sameQuad(shattered->tile(ccg(0, 0)), once));
  EXPECT_EQ(once.bl.z, 0);
  // A range of 0 is refused, and no action is made.
  EXPECT_EQ(CCShakyTiles3D::actionWithRange(0, false, size, 1), nullptr);
}

TEST_F(TiledGridTest, FadeSweepsAtTheirEnds) {
  const ccGridSize size = ccg(6, 4);
  Ref<CCFadeOutTRTiles> tr(CCFadeOutTRTiles::actionWithSize(size, 1));
  tr->startWithTarget(node_);
  tr->update(0);
  // At t = 0 all 24 tiles are still in their original places.
  EXPECT_EQ(countTiles(tr.get(), size, [](const ccQuad3& q, const ccQuad3& o) { return sameQuad(q, o); }), 24);
  tr->update(0.5f);
  // (i + j) / 5 to the sixth: tile (0, 0) is gone, tile (5, 3) stays whole.
  EXPECT_TRUE(isOff(tr->tile(ccg(0, 0))));
  EXPECT_TRUE(sameQuad(tr->tile(ccg(5, 3)), tr->originalTile(ccg(5, 3))));
  const float d = std::pow(4 / 5.0f, 6.0f);  // tile (2, 2)
  const ccQuad3 shrunk = tr->tile(ccg(2, 2));
  // The 6 x 4 grid on 480 x 320 makes tiles 80 pixels wide, so shrinking towards the centre moves
  // bl.x by half of that, 40, times (1 - d).
  EXPECT_FLOAT_EQ(shrunk.bl.x, tr->originalTile(ccg(2, 2)).bl.x + 40 * (1 - d));

  Ref<CCFadeOutBLTiles> bl(CCFadeOutBLTiles::actionWithSize(size, 1));
  bl->startWithTarget(CCNode::node());
  bl->update(1);
  EXPECT_TRUE(sameQuad(bl->tile(ccg(0, 0)), bl->originalTile(ccg(0, 0))));
  // At the end of the bottom-left sweep only tile (0, 0) is still whole; its neighbour (1, 0) is
  // already off.
  EXPECT_TRUE(isOff(bl->tile(ccg(1, 0))));

  Ref<CCFadeOutUpTiles> up(CCFadeOutUpTiles::actionWithSize(size, 1));
  up->startWithTarget(CCNode::node());
  up->update(0.5f);  // j / 2 to the sixth: row 1 shrinks in y only
  const ccQuad3 row1 = up->tile(ccg(3, 1));
  const ccQuad3 row1o = up->originalTile(ccg(3, 1));
  EXPECT_EQ(row1.bl.x, row1o.bl.x);
  // Row 1 shrinks only vertically: its bottom edge rises by half the 80-pixel tile height times (1
  // - 0.5^6).
  EXPECT_FLOAT_EQ(row1.bl.y, row1o.bl.y + 40 * (1 - std::pow(0.5f, 6.0f)));
  Ref<CCFadeOutDownTiles> down(CCFadeOutDownTiles::actionWithSize(size, 1));
  down->startWithTarget(CCNode::node());
  down->update(1);
  EXPECT_TRUE(sameQuad(down->tile(ccg(2, 0)), down->originalTile(ccg(2, 0))));
  // At the end of the downward sweep row 0 is whole and row 1 is off.
  EXPECT_TRUE(isOff(down->tile(ccg(2, 1))));
}

TEST_F(TiledGridTest, WavesJumpsAndSplits) {
  const ccGridSize size = ccg(4, 4);
  Ref<CCWavesTiles3D> waves(CCWavesTiles3D::actionWithWaves(2, 8, size, 1));
  waves->startWithTarget(node_);
  waves->update(0.3f);
  const ccQuad3 q = waves->tile(ccg(1, 2));
  // Waves lift each tile as a whole, so all four corners share one nonzero z.
  EXPECT_NE(q.bl.z, 0);
  EXPECT_EQ(q.bl.z, q.br.z);
  EXPECT_EQ(q.bl.z, q.tl.z);
  EXPECT_EQ(q.bl.z, q.tr.z);

  Ref<CCJumpTiles3D> jumps(CCJumpTiles3D::actionWithJumps(1, 10, size, 1));
  jumps->startWithTarget(CCNode::node());
  jumps->update(0.25f);
  // With one jump of height 10, at t = 0.25 tile (0, 0) is at its peak and its neighbour (0, 1) is
  // at the opposite extreme.
  EXPECT_NEAR(jumps->tile(ccg(0, 0)).tr.z, 10, 1e-4);
  EXPECT_NEAR(jumps->tile(ccg(0, 1)).tr.z, -10, 1e-4);

  Ref<CCSplitRows> rows(CCSplitRows::actionWithRows(3, 1));
  rows->startWithTarget(CCNode::node());
  rows->update(1);
  // At t = 1 row 0 has moved left by the full 480-pixel width and row 1 has moved right by it; row
  // 2 moves left, so its right edge ends at 0.
  EXPECT_FLOAT_EQ(rows->tile(ccg(0, 0)).bl.x, -480);
  EXPECT_FLOAT_EQ(rows->tile(ccg(0, 1)).bl.x, 480);
  EXPECT_FLOAT_EQ(rows->tile(ccg(0, 2)).tr.x, 0);
  Ref<CCSplitCols> cols(CCSplitCols::actionWithCols(3, 1));
  cols->startWithTarget(CCNode::node());
  cols->update(0.5f);
  // At t = 0.5 columns 1 and 2 have moved half of the 320-pixel height, in opposite directions.
  EXPECT_FLOAT_EQ(cols->tile(ccg(1, 0)).bl.y, 160);
  EXPECT_FLOAT_EQ(cols->tile(ccg(2, 0)).bl.y, -160);
}

TEST_F(TiledGridTest, AspectGridFollowsTheWindow) {
  // The grid keeps 12 rows and scales the columns by the aspect ratio: 12 x 480 / 320 = 18, and 12
  // x 320 / 480 = 8.
  EXPECT_TRUE(transitionAspectGrid() == ccg(18, 12));
  attachView(320, 480);
  EXPECT_TRUE(transitionAspectGrid() == ccg(8, 12));
}

// Half way through, about half of the outgoing scene's tiles are off.
TEST_F(TiledGridTest, TurnOffTilesTransitionShowsBothScenesMidway) {
  std::vector<std::string> log;
  CCScene* out = colourScene(kRed);
  CCScene* in = colourScene(kBlue);
  director_->runWithScene(out);
  director_->startAnimation();
  director_->replaceScene(CCTransitionTurnOffTiles::transitionWithDuration(1, in));
  // The first frame starts the transition, and 30 more frames make half of the one-second run.
  stepFrames(31);
  int blue = 0, red = 0;
  for (int i = 0; i < 18; ++i)
    for (int j = 0; j < 12; ++j) {
      // Samples the centre of each cell of the 18 x 12 grid that the 480 x 320 window gives.
      const Rgba p = pixel(int((i + 0.5f) * 480 / 18), int((j + 0.5f) * 320 / 12));
      blue += PixelNear(p, kBlue) ? 1 : 0;
      red += PixelNear(p, kRed) ? 1 : 0;
    }
  // Every one of the 216 samples is wholly one colour, so no tile is caught part-way between the
  // scenes.
  EXPECT_EQ(blue + red, 216);
  // About half of the 216 tiles, 104 give or take 8, show the incoming scene.
  EXPECT_NEAR(blue, 104, 8);
  ASSERT_GT(stepUntilRunning(in, 60), 0);
  EXPECT_TRUE(PixelNear(pixel(240, 160), kBlue));
  EXPECT_FALSE(out->grid()->active());
}

TEST_F(TiledGridTest, EveryGridTransitionEndsAtRest) {
  using Make = CCTransitionScene* (*)(float, CCScene*);
  struct Row {
    const char* name;
    Make make;
    bool inOnTop;
  };
  // Each row names a grid transition, its factory and whether the incoming scene is drawn on top.
  const Row rows[] = {
      {"TurnOffTiles", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionTurnOffTiles::transitionWithDuration(t, s); }, false},
      {"SplitCols", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionSplitCols::transitionWithDuration(t, s); }, true},
      {"SplitRows", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionSplitRows::transitionWithDuration(t, s); }, true},
      {"FadeTR", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionFadeTR::transitionWithDuration(t, s); }, false},
      {"FadeBL", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionFadeBL::transitionWithDuration(t, s); }, false},
      {"FadeUp", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionFadeUp::transitionWithDuration(t, s); }, false},
      {"FadeDown", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionFadeDown::transitionWithDuration(t, s); }, false},
      {"PageTurn", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionPageTurn::transitionWithDuration(t, s, false); }, false},
      {"PageTurnBack", [](float t, CCScene* s) -> CCTransitionScene* { return CCTransitionPageTurn::transitionWithDuration(t, s, true); }, true},
  };
  CCScene* a = colourScene(kRed);
  CCScene* b = colourScene(kBlue);
  // Keeps the blue scene's pointer, because a and b swap after every row.
  CCScene* const blue = b;
  director_->runWithScene(a);
  director_->startAnimation();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each 0.2-second transition goes to b, and the swap at the end of the loop makes the next row
    // go back the other way.
    CCTransitionScene* t = row.make(0.2f, b);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->inSceneOnTop(), row.inOnTop);
    director_->replaceScene(t);
    ASSERT_GT(stepUntilRunning(b, 60), 0);
    EXPECT_TRUE(PixelNear(pixel(240, 160), b == blue ? kBlue : kRed));
    for (CCNode* n : {static_cast<CCNode*>(t), static_cast<CCNode*>(a), static_cast<CCNode*>(b)})
      EXPECT_FALSE(n->grid() && n->grid()->active());
    std::swap(a, b);
  }
}

}  // namespace
