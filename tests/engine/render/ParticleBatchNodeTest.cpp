// Particle systems sharing one atlas through a batch node.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/CCParticleBatchNode.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCTextureAtlas.h"
#include "tests/engine/render/ParticleSupport.h"

using namespace cb;
using test::PixelNear;
using test::stillSystem;

namespace {

// Tolerance for vertex and texture coordinates that come out of float arithmetic.
constexpr float kBatchTolerance = 1e-4f;

// Each test starts with a batch node over the preset particle texture, with room for 16 quads.
class ParticleBatchNodeTest : public test::ParticleGLTest {
 protected:
  void SetUp() override {
    ParticleGLTest::SetUp();
    batch_ = CCParticleBatchNode::batchNodeWithFile(kCCParticlePresetTexture, 16);
    ASSERT_NE(batch_, nullptr);
  }
  // Reads quad i straight from the shared atlas, where batched systems write their particles.
  const ccV3F_C4B_T2F_Quad& atlasQuad(unsigned i) const { return batch_->textureAtlas()->quadsForReading()[i]; }
  // Gives each child's first atlas slot in children order, so tests can check that ranges are
  // packed end to end in draw order.
  std::vector<unsigned> atlasIndices() const {
    std::vector<unsigned> out;
    for (Object* o : *batch_->children()) out.push_back(static_cast<CCParticleSystem*>(o)->atlasIndex());
    return out;
  }

  CCParticleBatchNode* batch_ = nullptr;
};

// a takes slots 0 to 49 and b starts right after, at 50. The 80 quads make the atlas grow past its
// initial 16.
TEST_F(ParticleBatchNodeTest, ChildrenGetPackedAtlasRanges) {
  Ref<CCParticleSystemQuad> a(stillSystem(50));
  Ref<CCParticleSystemQuad> b(stillSystem(30));
  batch_->addChild(a, 0, 1);
  batch_->addChild(b, 0, 2);
  EXPECT_EQ(atlasIndices(), (std::vector<unsigned>{0, 50}));
  EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 80u);
  EXPECT_GE(batch_->textureAtlas()->capacity(), 80u);
  EXPECT_EQ(a->batchNode(), batch_);
  EXPECT_EQ(a->tag(), 1);
  EXPECT_EQ(a->parent(), batch_);
  // Their own buffers are gone while they live in the atlas.
  EXPECT_TRUE(a->quads().empty());
  EXPECT_EQ(a->vertexBuffer(), 0u);
  EXPECT_EQ(a->vertexArray(), 0u);

  // Removing a slides b's range down to 0 and shrinks the atlas to b's 30 quads.
  batch_->removeChild(a, true);
  EXPECT_EQ(atlasIndices(), (std::vector<unsigned>{0}));
  EXPECT_EQ(b->atlasIndex(), 0u);
  EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 30u);
  // The removed system draws itself again.
  EXPECT_EQ(a->batchNode(), nullptr);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(a->quads().size(), 50u);
  EXPECT_NE(a->vertexBuffer(), 0u);
  EXPECT_EQ(a->texture(), batch_->texture());
  // Half a texel in from the right edge of an 8-pixel image is 7.5 / 8 = 15/16.
  EXPECT_NEAR(a->quads()[49].br.texCoords.u, 15 / 16.f, kBatchTolerance);  // 8-pixel image, half a texel in

  // b is now the only child, so index 0 removes it and empties the atlas.
  batch_->removeChildAtIndex(0, true);
  EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 0u);
  EXPECT_EQ(b->batchNode(), nullptr);
}

// Children are kept sorted by z, and a new child goes after those with the same z. That gives the
// atlas ranges behind 0 to 4, first 5 to 14 and second 15 to 34.
TEST_F(ParticleBatchNodeTest, ZOrderDecidesThePlaceAndEqualZGoesLast) {
  CCParticleSystemQuad* first = stillSystem(10);
  CCParticleSystemQuad* second = stillSystem(20);
  CCParticleSystemQuad* behind = stillSystem(5);
  batch_->addChild(first, 0, 0);
  batch_->addChild(second, 0, 0);
  batch_->addChild(behind, -1, 0);
  EXPECT_EQ(batch_->children()->objectAtIndex(0), behind);
  EXPECT_EQ(batch_->children()->objectAtIndex(1), first);
  EXPECT_EQ(batch_->children()->objectAtIndex(2), second);
  EXPECT_EQ(atlasIndices(), (std::vector<unsigned>{0, 5, 15}));
  // 3 is the slot after every child with z at most 0. Nothing is below -5, so that search gives 0.
  EXPECT_EQ(batch_->searchNewPositionInChildrenForZ(0), 3u);
  EXPECT_EQ(batch_->searchNewPositionInChildrenForZ(-5), 0u);

  // Anything but a parentless particle system stays out.
  batch_->addChild(CCNode::node(), 0, 0);
  batch_->addChild(first, 0, 0);
  batch_->addChild(nullptr, 0, 0);
  EXPECT_EQ(batch_->children()->count(), 3u);
}

TEST_F(ParticleBatchNodeTest, CurrentAndNewIndexForAReorder) {
  CCParticleSystemQuad* s[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = stillSystem(4);
    batch_->addChild(s[i], i * 10, 0);  // z 0, 10, 20
  }
  struct Row {
    int child, z;
    unsigned current, next;
  } rows[] = {
      {0, 15, 0, 1},   // after the z-10 child, which moves down once the first leaves
      {0, 25, 0, 2},   // to the end
      {2, 5, 2, 1},    // before the z-10 child
      {2, -1, 2, 0},   // to the front
      {1, 10, 1, 1},   // equal z: stays
  };
  for (const Row& r : rows) {
    // The 99 sentinels show whether getCurrentIndex wrote both outputs.
    unsigned current = 99, next = 99;
    batch_->getCurrentIndex(&current, &next, s[r.child], r.z);
    EXPECT_EQ(current, r.current) << r.child << " to z " << r.z;
    EXPECT_EQ(next, r.next) << r.child << " to z " << r.z;
  }
}

// a is drawn before b at first. The bottom-left corners sit 2 left of each system's position, so
// 998 and -1002 show which system's quad lies in a slot.
TEST_F(ParticleBatchNodeTest, ReorderMovesTheQuadRanges) {
  CCParticleSystemQuad* a = stillSystem(5);
  CCParticleSystemQuad* b = stillSystem(3);
  a->setPositionType(kCCPositionTypeGrouped);
  b->setPositionType(kCCPositionTypeGrouped);
  a->setPosition({1000, 0});  // in a batch node the drawing position adds the system's position
  b->setPosition({-1000, 0});
  batch_->addChild(a, 0, 0);
  batch_->addChild(b, 1, 0);
  ASSERT_TRUE(a->addParticle());
  ASSERT_TRUE(b->addParticle());
  a->updateWithNoTime();
  b->updateWithNoTime();
  EXPECT_NEAR(atlasQuad(0).bl.vertices.x, 998, kBatchTolerance);
  EXPECT_NEAR(atlasQuad(5).bl.vertices.x, -1002, kBatchTolerance);

  // a moves behind b, so b's 3 quads shift to slot 0 and a's follow from 3. The quads are copied
  // as they are, without recomputing them.
  batch_->reorderChild(a, 2);
  EXPECT_EQ(a->zOrder(), 2);
  EXPECT_EQ(batch_->children()->objectAtIndex(0), b);
  EXPECT_EQ(atlasIndices(), (std::vector<unsigned>{0, 3}));
  EXPECT_NEAR(atlasQuad(0).bl.vertices.x, -1002, kBatchTolerance);  // moved, not refilled
  EXPECT_NEAR(atlasQuad(3).bl.vertices.x, 998, kBatchTolerance);

  batch_->reorderChild(b, 1);  // same z: nothing changes
  EXPECT_EQ(atlasIndices(), (std::vector<unsigned>{0, 3}));
}

TEST_F(ParticleBatchNodeTest, JoiningCarriesTheQuadsAndDeadParticlesCollapse) {
  CCParticleSystemQuad* s = stillSystem(4);
  // The texture coordinates s computed in its own buffer before joining, which must reach atlas
  // slot 2 + 3 unchanged.
  const ccTex2F corner = s->quads()[3].tr.texCoords;
  batch_->addChild(stillSystem(2), 0, 0);
  batch_->addChild(s, 0, 0);
  ASSERT_EQ(s->atlasIndex(), 2u);
  EXPECT_EQ(atlasQuad(2 + 3).tr.texCoords.u, corner.u);
  EXPECT_EQ(atlasQuad(2 + 3).tr.texCoords.v, corner.v);

  // One particle lives 0.5 and one lives 2. After 0.1, their corners lie 2 from the grouped
  // position (50, 60), giving 52 and 62.
  s->setPosition({50, 60});
  s->setPositionType(kCCPositionTypeGrouped);
  s->setLife(0.5f);
  ASSERT_TRUE(s->addParticle());
  s->setLife(2);
  ASSERT_TRUE(s->addParticle());
  s->update(0.1f);
  EXPECT_NEAR(atlasQuad(2).tr.vertices.x, 52, kBatchTolerance);
  EXPECT_NEAR(atlasQuad(3).tr.vertices.y, 62, kBatchTolerance);

  // At 0.6 the short-lived particle is past its life. Its record and the survivor's swap atlas
  // indices, so the survivor still writes slot 3 and the freed slot 2 is zeroed to draw nothing.
  s->update(0.5f);  // the first dies; the second takes its record but keeps its quad
  ASSERT_EQ(s->particleCount(), 1u);
  EXPECT_EQ(s->particles()[0].atlasIndex, 1u);
  EXPECT_EQ(s->particles()[1].atlasIndex, 0u);
  for (const ccV3F_C4B_T2F* v : {&atlasQuad(2).tl, &atlasQuad(2).bl, &atlasQuad(2).tr, &atlasQuad(2).br}) {
    EXPECT_EQ(v->vertices.x, 0);
    EXPECT_EQ(v->vertices.y, 0);
  }
  EXPECT_NEAR(atlasQuad(3).tr.vertices.x, 52, kBatchTolerance);
}

// Two systems of 10 fill an atlas of exactly 20.
TEST_F(ParticleBatchNodeTest, AtlasGrowsToFitAndRefusesWhatIndicesCannotReach) {
  batch_->addChild(stillSystem(10), 0, 0);
  batch_->addChild(stillSystem(10), 0, 0);
  EXPECT_EQ(batch_->textureAtlas()->capacity(), 20u);
  EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 20u);

  // With 20 slots in use, this system would push the total 10 past kMaxParticles. It is refused:
  // it gets no parent and the atlas is unchanged.
  CCParticleSystemQuad* big = stillSystem(CCParticleSystemQuad::kMaxParticles - 10);
  batch_->addChild(big, 0, 0);
  EXPECT_EQ(big->parent(), nullptr);
  EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 20u);

  // Inside the batch node a system keeps its atlas range.
  CCParticleSystemQuad* s = static_cast<CCParticleSystemQuad*>(batch_->children()->objectAtIndex(0));
  // A batched system can shrink, but it cannot grow past the range it holds. 11 stays at 10, and
  // once at 6, asking for 10 is refused.
  s->setTotalParticles(11);
  EXPECT_EQ(s->totalParticles(), 10u);
  s->setTotalParticles(6);
  EXPECT_EQ(s->totalParticles(), 6u);
  s->setTotalParticles(10);
  EXPECT_EQ(s->totalParticles(), 6u);
}

TEST_F(ParticleBatchNodeTest, RemovingAllChildrenLetsThemDrawThemselves) {
  // The Refs keep the systems alive after the batch node lets go of them.
  std::vector<Ref<CCParticleSystemQuad>> kept = {Ref(stillSystem(6)), Ref(stillSystem(4))};
  for (auto& s : kept) batch_->addChild(s, 0, 0);
  batch_->removeAllChildrenWithCleanup(true);
  EXPECT_EQ(batch_->children()->count(), 0u);
  EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 0u);
  for (auto& s : kept) {
    EXPECT_EQ(s->batchNode(), nullptr);
    EXPECT_EQ(s->parent(), nullptr);
    ASSERT_EQ(s->quads().size(), s->totalParticles());
    ASSERT_TRUE(s->addParticle());
    s->update(0.1f);  // fills its own quad, not the atlas
    EXPECT_NE(s->quads()[0].tr.vertices.x, 0);
  }
}

// The batch node's last reference goes at the end of the block. Its child is then detached and
// draws from its own buffer again.
TEST_F(ParticleBatchNodeTest, ChildrenOutliveTheirBatchNode) {
  Ref<CCParticleSystemQuad> survivor(stillSystem(3));
  {
    Ref<CCParticleBatchNode> batch(CCParticleBatchNode::batchNodeWithFile(kCCParticlePresetTexture, 4));
    batch->addChild(survivor, 0, 0);
    AutoreleasePool::drainCurrent();  // the Ref holds the last reference
  }
  EXPECT_EQ(survivor->batchNode(), nullptr);
  ASSERT_TRUE(survivor->addParticle());
  survivor->update(0.1f);
  EXPECT_EQ(survivor->quads().size(), 3u);
}

// The batch node takes its blend function from the first child. A second child with normal
// blending leaves it additive.
TEST_F(ParticleBatchNodeTest, BlendingFollowsTheFirstChildAndTheTexture) {
  CCParticleSystemQuad* additive = stillSystem(2);
  additive->setBlendAdditive(true);
  batch_->addChild(additive, 0, 0);
  EXPECT_EQ(batch_->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE}));
  batch_->addChild(stillSystem(2), 0, 0);
  EXPECT_EQ(batch_->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE}));

  // A 4x4 opaque white image made from raw data. setTexture then gives the non-premultiplied blend
  // SRC_ALPHA, ONE_MINUS_SRC_ALPHA.
  std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  CCTexture2D* straight = createAutoreleased<CCTexture2D>([&](CCTexture2D* t) {
    return t->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CGSizeMake(4, 4));
  });
  CCParticleBatchNode* other = CCParticleBatchNode::batchNodeWithTexture(straight);
  ASSERT_NE(other, nullptr);
  // Without a capacity argument, the atlas starts at kDefaultCapacity.
  EXPECT_EQ(other->textureAtlas()->capacity(), CCParticleBatchNode::kDefaultCapacity);
  other->setTexture(straight);
  EXPECT_EQ(other->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  // An image file that cannot be loaded gives no batch node.
  EXPECT_EQ(CCParticleBatchNode::batchNodeWithFile("absent.png"), nullptr);
}

// ---- on screen -------------------------------------------------------------------

using ParticleBatchDrawing = test::ParticleDirectorTest;

TEST_F(ParticleBatchDrawing, TwoSystemsInOneDrawCall) {
  startScene();
  CCParticleBatchNode* batch = CCParticleBatchNode::batchNodeWithFile(kCCParticlePresetTexture);
  CCParticleSystemQuad* red = stillSystem(3, 4, {1, 0, 0, 1});
  CCParticleSystemQuad* green = stillSystem(3, 4, {0, 1, 0, 1});
  red->setPosition({10, 10});
  green->setPosition({40, 30});
  batch->addChild(red, 0, 0);
  batch->addChild(green, 0, 0);
  scene_->addChild(batch, 0, 0);
  ASSERT_TRUE(red->addParticle());
  ASSERT_TRUE(green->addParticle());

  // Both systems must draw in exactly one call. The point between them stays background black.
  const unsigned before = globalDrawCount;
  director_->drawScene();
  EXPECT_EQ(globalDrawCount, before + 1);
  EXPECT_TRUE(PixelNear(pixel(10, 10), {255, 0, 0, 255}));
  EXPECT_TRUE(PixelNear(pixel(40, 30), {0, 255, 0, 255}));
  EXPECT_TRUE(PixelNear(pixel(25, 20), {0, 0, 0, 255}));
  // The slots of particles not yet emitted draw nothing at the origin.
  EXPECT_TRUE(PixelNear(pixel(0, 0), {0, 0, 0, 255}));
}

}  // namespace
