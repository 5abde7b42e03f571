/*
 * Tests the mesh grids behind grid effects and the actions that drive them. Smooth CCGrid3D meshes
 * share each vertex between neighbouring cells, while CCTiledGrid3D gives every tile four vertices
 * of its own; the tests read their vertex, original-vertex, texture-coordinate and index buffers
 * directly. Further tests cover texture flipping, reuse counting, refused sizes, window-sized
 * grids, drawing through a grid, the actions that put in, reuse and stop a node's grid, and
 * several effects sampled at fixed times. Grid actions are started on a bare node and updated by
 * hand; only the drawing test runs a scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/extras/CCGrid.h"
#include "engine/extras/CCGridAction.h"
#include "engine/render/CCTexture2D.h"
#include "tests/engine/extras/ExtrasSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// A texture of 64 x 32 pixels whose picture fills 48 x 32 of them.
CCTexture2D* gridTexture() {
  // The pixels are all zero because only the sizes matter; a failed init returns null.
  std::vector<uint8_t> zeros(64 * 32 * 4);
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  if (!texture->initWithData(zeros.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 32, CGSizeMake(48, 32)))
    return nullptr;
  // detach hands the Ref's reference over to the autorelease pool, so the caller gets an
  // autoreleased pointer.
  return static_cast<CCTexture2D*>(texture.detach()->autorelease());
}

// Compares exactly, because the vertices checked are small whole numbers or untouched copies.
bool sameVertex(const ccVertex3F& a, const ccVertex3F& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class GridTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
};

TEST_F(GridTest, OneByOneMeshBuffers) {
  CCGrid3D* grid = CCGrid3D::gridWithSize(ccg(1, 1), gridTexture(), false);
  ASSERT_NE(grid, nullptr);
  // The step is the picture size divided by the grid size, here 48 x 32 over 1 x 1.
  EXPECT_EQ(grid->step(), CGPointMake(48, 32));
  // Vertex (i, j) is i * 2 + j, so 0 = (0, 0), 1 = (0, 1), 2 = (1, 0) and 3 = (1, 1). The cell
  // splits into triangles 0-2-1 and 2-3-1.
  const GLushort indices[6] = {0, 2, 1, 2, 3, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(grid->indices()[k], indices[k]) << k;
  const ccVertex3F vertices[4] = {{0, 0, 0}, {0, 32, 0}, {48, 0, 0}, {48, 32, 0}};
  // Texture x runs to 0.75 = 48 / 64, and texture y to 1 because the picture fills all 32 rows.
  const GLfloat tex[8] = {0, 0, 0, 1, 0.75f, 0, 0.75f, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(sameVertex(grid->vertices()[k], vertices[k])) << k;
    EXPECT_TRUE(sameVertex(grid->originalVertices()[k], vertices[k])) << k;
    EXPECT_FLOAT_EQ(grid->texCoordinates()[k * 2], tex[k * 2]) << k;
    EXPECT_FLOAT_EQ(grid->texCoordinates()[k * 2 + 1], tex[k * 2 + 1]) << k;
  }
  EXPECT_NE(grid->description().find("Dimensions = 1x1"), std::string::npos);
}

TEST_F(GridTest, ThreeByTwoMeshesSmoothAndTiled) {
  CCGrid3D* smooth = CCGrid3D::gridWithSize(ccg(3, 2), gridTexture(), false);
  ASSERT_NE(smooth, nullptr);
  // 48 / 3 = 16 and 32 / 2 = 16.
  EXPECT_EQ(smooth->step(), CGPointMake(16, 16));
  // Vertex (i, j) sits at i * 3 + j.
  EXPECT_TRUE(sameVertex(smooth->vertex(ccg(2, 1)), ccVertex3F{32, 16, 0}));
  EXPECT_TRUE(sameVertex(smooth->vertices()[2 * 3 + 1], ccVertex3F{32, 16, 0}));
  // Cell (x=1, y=1) is cell 4: corners a=4, b=7, c=8, d=5.
  const GLushort cell[6] = {4, 7, 5, 7, 8, 5};
  // Cell (x, y) is y * 3 + x and its corner a is x * 3 + y. Then b is one column right, c is right
  // and up, and d is up. The cell's two triangles are a-b-d and b-c-d.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(smooth->indices()[4 * 6 + k], cell[k]);

  CCTiledGrid3D* tiled = CCTiledGrid3D::gridWithSize(ccg(3, 2), gridTexture(), false);
  ASSERT_NE(tiled, nullptr);
  // Tile (i, j) is quad 2i + j.
  const ccQuad3 q = tiled->tile(ccg(2, 1));
  // Tile 5 starts at vertex 5 * 4 = 20, and its first stored vertex is the quad's bottom left.
  const ccVertex3F* raw = tiled->vertices() + (2 * 2 + 1) * 4;
  EXPECT_TRUE(sameVertex(raw[0], q.bl));
  // Cell (2, 1) spans x 32..48 and y 16..32 at a step of 16.
  EXPECT_TRUE(sameVertex(q.bl, ccVertex3F{32, 16, 0}));
  EXPECT_TRUE(sameVertex(q.br, ccVertex3F{48, 16, 0}));
  EXPECT_TRUE(sameVertex(q.tl, ccVertex3F{32, 32, 0}));
  EXPECT_TRUE(sameVertex(q.tr, ccVertex3F{48, 32, 0}));
  // Tiles share no vertices, so each block of six indices uses only its own four, here 20 to 23.
  const GLushort tile5[6] = {20, 21, 22, 21, 22, 23};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(tiled->indices()[5 * 6 + k], tile5[k]);
}

TEST_F(GridTest, FlippingAndReuseRules) {
  CCGrid3D* grid = CCGrid3D::gridWithSize(ccg(1, 1), gridTexture(), false);
  grid->setVertex(ccg(1, 1), {1, 2, 3});
  const ccVertex3F* buffer = grid->vertices();
  grid->setIsTextureFlipped(false);  // unchanged: nothing rebuilt
  EXPECT_EQ(grid->vertices(), buffer);
  EXPECT_TRUE(sameVertex(grid->vertex(ccg(1, 1)), ccVertex3F{1, 2, 3}));
  grid->setIsTextureFlipped(true);  // rebuilt: the deformation is gone
  EXPECT_TRUE(sameVertex(grid->vertex(ccg(1, 1)), ccVertex3F{48, 32, 0}));
  EXPECT_FLOAT_EQ(grid->texCoordinates()[1], 1);  // (0, 0) reads the top of the picture
  EXPECT_FLOAT_EQ(grid->texCoordinates()[3], 0);

  grid->setVertex(ccg(0, 0), {5, 5, 5});
  grid->reuse();  // no reuses granted
  EXPECT_TRUE(sameVertex(grid->originalVertex(ccg(0, 0)), ccVertex3F{0, 0, 0}));
  // While the count lasts, each reuse copies the current vertices into the originals and uses one
  // up. So (5, 5, 5) and then (6, 6, 6) are kept, while (7, 7, 7), set after the count reaches 0,
  // is not.
  grid->setReuseGrid(2);
  grid->reuse();
  EXPECT_TRUE(sameVertex(grid->originalVertex(ccg(0, 0)), ccVertex3F{5, 5, 5}));
  grid->setVertex(ccg(0, 0), {6, 6, 6});
  grid->reuse();
  EXPECT_TRUE(sameVertex(grid->originalVertex(ccg(0, 0)), ccVertex3F{6, 6, 6}));
  grid->setVertex(ccg(0, 0), {7, 7, 7});
  grid->reuse();  // both used up
  EXPECT_TRUE(sameVertex(grid->originalVertex(ccg(0, 0)), ccVertex3F{6, 6, 6}));
  EXPECT_EQ(grid->reuseGrid(), 0);
}

TEST_F(GridTest, UnusableSizesAreRefused) {
  // A grid with no rows is refused. A tiled 200 x 200 grid needs 200 * 200 * 4 = 160000 vertices,
  // past the 65536 a GLushort index reaches. The smooth one needs 201 * 201 = 40401 and is
  // accepted.
  EXPECT_EQ(CCGrid3D::gridWithSize(ccg(0, 3), gridTexture(), false), nullptr);
  EXPECT_EQ(CCTiledGrid3D::gridWithSize(ccg(200, 200), gridTexture(), false), nullptr);
  EXPECT_NE(CCGrid3D::gridWithSize(ccg(200, 200), gridTexture(), false), nullptr);
}

TEST_F(GridTest, WindowGridsArePowerOfTwoTextures) {
  // With no texture given, the test expects a 512 x 512 texture for the 480 x 320 window, each
  // side the next power of two at or above it. The step follows the window: 480 / 4 = 120 and 320
  // / 4 = 80.
  CCGrid3D* grid = CCGrid3D::gridWithSize(ccg(4, 4));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->texture()->pixelsWide(), 512u);
  EXPECT_EQ(grid->texture()->pixelsHigh(), 512u);
  EXPECT_EQ(grid->step(), CGPointMake(120, 80));
}

// An undeformed grid draws the node as it would be drawn without one.
TEST_F(GridTest, AnUndeformedGridDrawsTheSamePicture) {
  CCScene* scene = colourScene(kBlack);
  // The box covers x 200..300 and y 100..150, so the sample points sit 10 pixels inside and
  // outside its edges.
  CCLayerColor* box = CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255), 100, 50);
  box->setPosition(CGPointMake(200, 100));
  scene->addChild(box);
  CCGrid3D* grid = CCGrid3D::gridWithSize(ccg(4, 4));
  box->setGrid(grid);
  grid->setActive(true);
  director_->runWithScene(scene);
  director_->startAnimation();
  EXPECT_TRUE(PixelNear(pixel(210, 110), kRed));
  EXPECT_TRUE(PixelNear(pixel(290, 140), kRed));
  EXPECT_TRUE(PixelNear(pixel(190, 110), kBlack));
  EXPECT_TRUE(PixelNear(pixel(310, 140), kBlack));
  // A deformed one moves the picture: shift every vertex left by 50 pixels.
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      // A 4 x 4 grid has 5 x 5 vertices, hence the inclusive bounds. After the shift the box
      // covers x 150..250, so 160 is red and 260 black.
      ccVertex3F v = grid->originalVertex(ccg(i, j));
      v.x -= 50;
      grid->setVertex(ccg(i, j), v);
    }
  stepFrames(1);
  EXPECT_TRUE(PixelNear(pixel(160, 110), kRed));
  EXPECT_TRUE(PixelNear(pixel(260, 110), kBlack));
  // With the grid off, the node is drawn without it and the box is back at 200..300.
  grid->setActive(false);
  stepFrames(1);
  EXPECT_TRUE(PixelNear(pixel(260, 110), kRed));
}

TEST_F(GridTest, ActionsPutReplaceStopAndReuseGrids) {
  CCNode* node = CCNode::node();
  Ref<CCWaves3D> waves(CCWaves3D::actionWithWaves(1, 10, ccg(2, 2), 1));
  waves->startWithTarget(node);
  auto* first = dynamic_cast<CCGrid3D*>(node->grid());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->active());

  Ref<CCReuseGrid> reuse(CCReuseGrid::actionWithTimes(1));
  reuse->startWithTarget(node);
  // The reuse action only sets the count; the next grid action on the same grid consumes it.
  EXPECT_EQ(first->reuseGrid(), 1);
  Ref<CCLiquid> liquid(CCLiquid::actionWithWaves(1, 10, ccg(2, 2), 1));
  liquid->startWithTarget(node);  // same kind and size: continues on the grid
  EXPECT_EQ(node->grid(), first);
  // Continuing on the grid used up the one granted reuse.
  EXPECT_EQ(first->reuseGrid(), 0);

  Ref<CCWaves3D> other(CCWaves3D::actionWithWaves(1, 10, ccg(3, 3), 1));
  other->startWithTarget(node);  // another size: a fresh grid, the old one off
  EXPECT_NE(node->grid(), first);
  EXPECT_FALSE(first->active());

  Ref<CCStopGrid> stop(CCStopGrid::action());
  stop->startWithTarget(node);
  // Stopping deactivates the node's current grid, which is now the 3 x 3 one.
  EXPECT_FALSE(node->grid()->active());
  Ref<CCReuseGrid> idle(CCReuseGrid::actionWithTimes(3));
  idle->startWithTarget(node);  // no active grid: nothing
  EXPECT_EQ(dynamic_cast<CCGridBase*>(node->grid())->reuseGrid(), 0);
}

TEST_F(GridTest, MeshEffectsAtChosenTimes) {
  CCNode* node = CCNode::node();
  constexpr float kA = 10;
  Ref<CCWaves3D> waves(CCWaves3D::actionWithWaves(2, kA, ccg(4, 4), 1));
  waves->startWithTarget(node);
  waves->update(0);  // the wave is there from the first frame
  const ccVertex3F o = waves->originalVertex(ccg(2, 3));
  // At t = 0 the height is sin((x + y) * 0.01) times the amplitude. By t = 0.125 the phase has
  // moved on by π * 0.125 * 2 * 2 = π / 2.
  EXPECT_FLOAT_EQ(waves->vertex(ccg(2, 3)).z, std::sin((o.x + o.y) * 0.01f) * kA);
  waves->update(0.125f);
  EXPECT_FLOAT_EQ(waves->vertex(ccg(2, 3)).z,
                  std::sin(3.14159274f * 0.125f * 2 * 2 + (o.x + o.y) * 0.01f) * kA);

  Ref<CCPageTurn3D> page(CCPageTurn3D::actionWithSize(ccg(4, 4), 1));
  page->startWithTarget(node);
  page->update(0);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const ccVertex3F v = page->vertex(ccg(i, j));
      const ccVertex3F w = page->originalVertex(ccg(i, j));
      EXPECT_NEAR(v.x, w.x, 0.01);
      EXPECT_NEAR(v.y, w.y, 0.01);
      // At t = 0 the page lies flat, lifted by 0.5 in z, with x and y nearly unchanged.
      EXPECT_FLOAT_EQ(v.z, 0.5f);
    }

  Ref<CCLiquid> liquid(CCLiquid::actionWithWaves(3, 20, ccg(4, 4), 1));
  liquid->startWithTarget(node);
  liquid->update(0.3f);
  // Liquid keeps every border vertex of the 4 x 4 grid in place and moves the inside ones.
  for (int k = 0; k <= 4; ++k)
    for (ccGridSize border : {ccg(0, k), ccg(4, k), ccg(k, 0), ccg(k, 4)})
      EXPECT_TRUE(sameVertex(liquid->vertex(border), liquid->originalVertex(border)));
  EXPECT_FALSE(sameVertex(liquid->vertex(ccg(2, 2)), liquid->originalVertex(ccg(2, 2))));

  Ref<CCFlipX3D> flip(CCFlipX3D::actionWithDuration(1));
  flip->startWithTarget(node);
  flip->update(1);  // turned over: the right edge now at the left
  EXPECT_NEAR(flip->vertex(ccg(0, 0)).x, 480, 0.01);
  EXPECT_NEAR(flip->vertex(ccg(1, 0)).x, 0, 0.01);
  Ref<CCFlipX3D> wide = adopt(new CCFlipX3D());
  // A flip grid of 2 x 1 cells is refused, and a shaky effect with range 0 is not created.
  EXPECT_FALSE(wide->initWithSize(ccg(2, 1), 1));
  EXPECT_EQ(CCShaky3D::actionWithRange(0, false, ccg(2, 2), 1), nullptr);
}

TEST_F(GridTest, LensComputesOnceUntilMovedAndCopiesStartFresh) {
  CCNode* node = CCNode::node();
  Ref<CCLens3D> lens(CCLens3D::actionWithPosition(CGPointMake(240, 160), 100, ccg(8, 8), 1));
  lens->setLensEffect(1.5f);
  lens->startWithTarget(node);
  lens->update(0.5f);
  const ccVertex3F centre = lens->vertex(ccg(4, 4));  // on the lens centre: no direction, no lift
  EXPECT_FLOAT_EQ(centre.z, 0);
  // Vertex (5, 4) lies one step, 480 / 8 = 60, right of the centre, inside the 100 radius, so it
  // is lifted.
  const ccVertex3F near = lens->vertex(ccg(5, 4));
  EXPECT_GT(near.z, 0);
  lens->setVertex(ccg(5, 4), {0, 0, 0});
  lens->update(0.6f);  // not dirty: nothing recomputed
  EXPECT_EQ(lens->vertex(ccg(5, 4)).z, 0);
  // Moving the lens makes the next update recompute, which overwrites the zeroed vertex.
  lens->setPosition(CGPointMake(250, 160));
  lens->update(0.7f);
  EXPECT_GT(lens->vertex(ccg(5, 4)).z, 0);
  Ref<CCLens3D> copy = adopt(lens->copy());
  // The copy's lens effect reads 0.7, not the 1.5 set on the original, while the moved position
  // carries over.
  EXPECT_FLOAT_EQ(copy->lensEffect(), 0.7f);
  EXPECT_EQ(copy->position(), CGPointMake(250, 160));
}

TEST_F(GridTest, AmplitudeWrappersScaleTheRate) {
  CCNode* node = CCNode::node();
  CCWaves3D* waves = CCWaves3D::actionWithWaves(1, 10, ccg(2, 2), 1);
  Ref<CCAccelDeccelAmplitude> wrap(CCAccelDeccelAmplitude::actionWithAction(waves, 1));
  ASSERT_NE(wrap.get(), nullptr);
  wrap->startWithTarget(node);
  struct Row {
    float t, factor;
  };
  // With rate 1 the factor climbs from 0 to 1 by the middle and falls back to 0 at the end. Each
  // step writes into the wrapped waves action.
  for (Row row : {Row{0, 0}, Row{0.25f, 0.5f}, Row{0.5f, 1}, Row{1, 0}}) {
    wrap->update(row.t);
    EXPECT_FLOAT_EQ(waves->amplitudeRate(), row.factor) << row.t;
  }
  Ref<CCAccelAmplitude> accel(CCAccelAmplitude::actionWithAction(waves, 1));
  accel->setRate(2);
  accel->update(0.5f);
  // Matches 0.5 raised to the rate 2; the wrapper is updated without being started, yet still
  // drives the same waves action.
  EXPECT_FLOAT_EQ(waves->amplitudeRate(), 0.25f);
  Ref<CCDeccelAmplitude> deccel(CCDeccelAmplitude::actionWithAction(waves, 1));
  deccel->update(0.25f);
  // At 0.25 the decelerating wrapper gives 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(waves->amplitudeRate(), 0.75f);
  // Only effects with an amplitude can be wrapped.
  EXPECT_EQ(CCAccelAmplitude::actionWithAction(CCPageTurn3D::actionWithSize(ccg(2, 2), 1), 1), nullptr);
}

}  // namespace
