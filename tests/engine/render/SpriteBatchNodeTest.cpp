/*
 * Checks that a sprite batch node keeps three things in step: its descendants list, each sprite's
 * atlas index, and the quads in its texture atlas. The checks run across adds, removals, z
 * changes, hiding and visits. It also checks that drawing the same scene batched and unbatched
 * gives matching pixels, with the batched scene using a single draw call. Consistent is the shared
 * check: its first half holds at any time, and its second half rebuilds the drawing order from the
 * node tree and is only valid after a visit. Each test builds its own textures and batch nodes
 * from a 32 x 32 sheet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCTextureAtlas.h"
#include "tests/engine/render/SpriteSupport.h"

using namespace cb;
using cb::test::PixelNear;
using cb::test::Rgba8;
using cb::test::tagsOf;

namespace {

// Four 16 x 16 blocks, one of them half transparent.
Rgba8 sheetTexel(unsigned x, unsigned y) {
  // The index picks one of four 16 x 16 blocks, valid for x and y below 32; e.g. texel (20, 5)
  // gives 1 + 0 = block 1, and texel (5, 20) gives 0 + 2 = block 2, the one with alpha 128.
  static const Rgba8 kColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {255, 255, 0, 255}};
  return kColours[(x / 16) + 2 * (y / 16)];
}

// Both sheets hold the same texels, one with straight alpha and one premultiplied, so tests can
// compare the blending each one leads to.
CCTexture2D* sheet() { return test::straightTexture(32, 32, sheetTexel); }
CCTexture2D* premultipliedSheet() { return test::premultipliedTexture(32, 32, sheetTexel); }

CCSprite* spriteOf(CCTexture2D* t, int tag = 0) {
  // Every sprite made here shows the top-left 16 x 16 block of its texture.
  CCSprite* s = CCSprite::spriteWithTexture(t, CGRectMake(0, 0, 16, 16));
  s->setTag(tag);
  return s;
}

std::vector<uint32_t> atlasIndicesOf(CCArray* sprites) {
  std::vector<uint32_t> out;
  // Read in descendants order; a consistent batch yields exactly 0, 1, 2, ... n-1.
  for (Object* o : *sprites) out.push_back(static_cast<CCSprite*>(o)->atlasIndex());
  return out;
}

// Drawing order: negative-z children, the sprite, then the other children.
void drawingOrder(CCNode* node, bool isBatch, std::vector<CCSprite*>& out) {
  // A node without children returns null here, so n falls back to 0 and both loops are skipped.
  CCArray* children = node->children();
  const uint32_t n = children ? children->count() : 0;
  uint32_t i = 0;
  // The children are taken as sorted by z, which Consistent checks after a visit; the first loop
  // stops at the first child with z of 0 or more, so z 0 children come after their parent.
  for (; i < n && static_cast<CCNode*>(children->objectAtIndex(i))->zOrder() < 0; ++i)
    drawingOrder(static_cast<CCNode*>(children->objectAtIndex(i)), false, out);
  // The batch node itself has no quad, so only the top call, with isBatch set, skips the push.
  if (!isBatch) out.push_back(static_cast<CCSprite*>(node));
  for (; i < n; ++i) drawingOrder(static_cast<CCNode*>(children->objectAtIndex(i)), false, out);
}

// The batch node's promise: every descendant's quad sits at its atlas index,
// and the atlas holds the descendants in drawing order.
testing::AssertionResult Consistent(CCSpriteBatchNode* batch, bool afterVisit) {
  CCArray* d = batch->descendants();
  CCTextureAtlas* atlas = batch->textureAtlas();
  // Each descendant owns exactly one quad, so the two counts must agree before indices are
  // compared.
  if (atlas->totalQuads() != d->count())
    return testing::AssertionFailure() << atlas->totalQuads() << " quads for " << d->count() << " descendants";
  for (uint32_t i = 0; i < d->count(); ++i) {
    auto* s = static_cast<CCSprite*>(d->objectAtIndex(i));
    if (s->atlasIndex() != i) return testing::AssertionFailure() << "descendant " << i << " has index " << s->atlasIndex();
    if (s->batchNode() != batch) return testing::AssertionFailure() << "descendant " << i << " is not batched";
  }
  // Before a visit, z changes may still be pending, so the descendants list can lag behind the
  // tree and only the index check above applies.
  if (!afterVisit) return testing::AssertionSuccess();

  std::vector<CCSprite*> order;
  drawingOrder(batch, true, order);
  if (order.size() != d->count()) return testing::AssertionFailure() << order.size() << " sprites in the tree";
  for (uint32_t i = 0; i < d->count(); ++i) {
    if (order[i] != d->objectAtIndex(i)) return testing::AssertionFailure() << "descendant " << i << " out of order";
    // A byte-wise compare, so even padding or a tiny float difference between the atlas copy and
    // the sprite's own quad fails.
    if (std::memcmp(&atlas->quadsForReading()[i], &order[i]->quad(), sizeof(ccV3F_C4B_T2F_Quad)) != 0)
      return testing::AssertionFailure() << "quad " << i << " is not its sprite's";
    CCArray* c = order[i]->children();
    // drawingOrder relies on children being in non-decreasing z, so an unsorted child list would
    // make the order check above meaningless.
    for (uint32_t k = 1; c && k < c->count(); ++k) {
      if (static_cast<CCNode*>(c->objectAtIndex(k - 1))->zOrder() > static_cast<CCNode*>(c->objectAtIndex(k))->zOrder())
        return testing::AssertionFailure() << "children of descendant " << i << " unsorted";
    }
  }
  return testing::AssertionSuccess();
}

class SpriteBatch : public test::GLTest {
 protected:
  void TearDown() override { test::forgetSharedContextPrograms(); }
};

}  // namespace

TEST_F(SpriteBatch, GrowsByAThirdWhenFull) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  for (int i = 0; i < 29; ++i) batch->addChild(spriteOf(t));
  // 29 sprites exactly fill the capacity this batch starts with, so no growth has happened yet.
  EXPECT_EQ(batch->textureAtlas()->capacity(), 29u);
  batch->addChild(spriteOf(t));
  // The expected capacities fit (capacity + 1) * 4 / 3 in integer arithmetic: 30 * 4 / 3 = 40
  // here, then 41 * 4 / 3 = 54 at the 41st sprite.
  EXPECT_EQ(batch->textureAtlas()->capacity(), 40u);
  EXPECT_EQ(batch->textureAtlas()->totalQuads(), 30u);
  for (int i = 0; i < 11; ++i) batch->addChild(spriteOf(t));
  EXPECT_EQ(batch->textureAtlas()->capacity(), 54u);
  EXPECT_TRUE(Consistent(batch, false));
}

TEST_F(SpriteBatch, ChildrenBehindASpriteComeBeforeItAfterTheFirstVisit) {
  CCTexture2D* t = sheet();
  CCSprite* parent = spriteOf(t, 1);
  parent->addChild(spriteOf(t, 2), -1);
  parent->addChild(spriteOf(t, 3), 1);
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  batch->addChild(parent);
  // Before the first visit, the subtree enters the descendants in the order the sprites were
  // added, ignoring the child's negative z.
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Consistent(batch, false));
  batch->visit();
  // The visit sorts the z -1 child in front of its parent and renumbers the atlas indices to
  // match.
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(atlasIndicesOf(batch->descendants()), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_TRUE(Consistent(batch, true));

  // A new z takes effect at the next visit only.
  CCSprite* front = static_cast<CCSprite*>(parent->getChildByTag(3));
  front->setZOrder(-5);
  // Only the z is changed; the descendants keep their old order until the batch is visited.
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{2, 1, 3}));
  batch->visit();
  // After the visit, tag 3 at z -5 comes before tag 2 at z -1, and both come before their parent.
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(Consistent(batch, true));
}

TEST_F(SpriteBatch, RemovingLowersTheLaterIndices) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  for (int i = 0; i < 5; ++i) batch->addChild(spriteOf(t, i), i);
  batch->visit();
  CCSprite* removed = static_cast<CCSprite*>(batch->getChildByTag(2));
  // The Ref keeps the removed sprite alive through cleanup, so its batch fields can still be read
  // afterwards.
  Ref<CCSprite> keep(removed);
  batch->removeChild(removed, true);
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(atlasIndicesOf(batch->descendants()), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(removed->batchNode(), nullptr);
  // On leaving the batch, the sprite's index goes back to the not-initialized marker rather than
  // keeping a stale slot.
  EXPECT_EQ(removed->atlasIndex(), CCSpriteIndexNotInitialized);
  EXPECT_TRUE(Consistent(batch, false));

  // Index 0 refers to the child list, where tag 0 sits first at z 0.
  batch->removeChildAtIndex(0, true);
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{1, 3, 4}));
  batch->visit();
  EXPECT_TRUE(Consistent(batch, true));
}

TEST_F(SpriteBatch, RemovingAllGivesEverySpriteBackItsOwnDrawing) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  std::vector<Ref<CCSprite>> all;
  for (int i = 0; i < 3; ++i) {
    CCSprite* s = spriteOf(t, i);
    s->addChild(spriteOf(t, 10 + i), -1);
    batch->addChild(s);
    // All six sprites, children included, are held so their fields can be checked after the batch
    // lets go of them.
    all.emplace_back(s);
    all.emplace_back(static_cast<CCSprite*>(s->getChildByTag(10 + i)));
  }
  batch->visit();
  batch->removeAllChildrenWithCleanup(true);
  // Every quad goes, including those of the grandchildren that were only reached through their
  // parents.
  EXPECT_EQ(batch->textureAtlas()->totalQuads(), 0u);
  EXPECT_EQ(batch->descendants()->count(), 0u);
  for (const Ref<CCSprite>& s : all) {
    EXPECT_EQ(s->batchNode(), nullptr);
    EXPECT_EQ(s->textureAtlas(), nullptr);
    EXPECT_EQ(s->atlasIndex(), CCSpriteIndexNotInitialized);
  }
}

TEST_F(SpriteBatch, TakesOnlySpritesOfItsTexture) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  // A plain node is refused, and so is a sprite whose texture is a second texture built by
  // sheet(), not t.
  batch->addChild(CCNode::node());
  batch->addChild(spriteOf(sheet()));
  CCSprite* mixed = spriteOf(t);
  mixed->addChild(spriteOf(sheet()));
  // A subtree is taken whole or not at all: one foreign grandchild keeps the matching parent out
  // too.
  batch->addChild(mixed);
  EXPECT_EQ(batch->children()->count(), 0u);
  EXPECT_EQ(mixed->batchNode(), nullptr);

  CCSprite* member = spriteOf(t);
  batch->addChild(member);
  // After joining, a member also refuses children it could not batch, so its child list stays
  // null.
  member->addChild(CCNode::node());
  member->addChild(spriteOf(sheet()));
  EXPECT_EQ(member->children(), nullptr);
  EXPECT_EQ(batch->descendants()->count(), 1u);
}

TEST_F(SpriteBatch, InsertingPlacesASubtreeByItsSiblingsAndZ) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  batch->addChild(spriteOf(t, 1), 0);
  batch->visit();

  // A child known to the node tree only (its siblings in order), then given its quads.
  CCSprite* parent = spriteOf(t, 2);
  parent->addChild(spriteOf(t, 3), -1);
  parent->addChild(spriteOf(t, 4), 1);
  // Calling CCNode::addChild skips the batch's override, so the subtree sits in the node tree at z
  // 5 but has no quads yet.
  batch->CCNode::addChild(parent, 5, 2);
  // Only tag 1 (z 0, index 0) draws before a z 5 child, so the subtree's first quad goes to index
  // 1.
  const uint32_t at = batch->atlasIndexForChild(parent, 5);
  EXPECT_EQ(at, 1u);
  ASSERT_TRUE(batch->insertChild(parent, at));
  // insertChild lays out the subtree in drawing order: tag 3 (z -1), then its parent 2, then tag 4
  // (z 1).
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{1, 3, 2, 4}));
  EXPECT_TRUE(Consistent(batch, false));
  // Within the subtree, tag 4 holds the highest index (3) and tag 3 the lowest (1).
  EXPECT_EQ(batch->highestAtlasIndexInChild(parent), 3u);
  EXPECT_EQ(batch->lowestAtlasIndexInChild(parent), 1u);
  // Numbering the tree in drawing order agrees with the atlas.
  EXPECT_EQ(batch->rebuildIndexInOrder(batch, 0), 4u);
  EXPECT_EQ(atlasIndicesOf(batch->descendants()), (std::vector<uint32_t>{0, 1, 2, 3}));
  batch->addChild(spriteOf(t, 9), 9);
  batch->visit();
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{1, 3, 2, 4, 9}));
  EXPECT_TRUE(Consistent(batch, true));
}

TEST_F(SpriteBatch, QuadsPlacedByTheCallerForTileLayers) {
  CCTexture2D* t = sheet();
  // A capacity of 1, so the three quads force the atlas to grow.
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t, 1);
  CCSprite* tiles[3] = {spriteOf(t, 0), spriteOf(t, 1), spriteOf(t, 2)};
  for (uint32_t i = 0; i < 3; ++i) {
    tiles[i]->setPosition({8.f + 16 * static_cast<float>(i), 8});
    // Quads go into the atlas at the caller's index, but the sprites do not become children.
    batch->addQuadFromSprite(tiles[i], i);
  }
  EXPECT_EQ(batch->textureAtlas()->totalQuads(), 3u);
  // The third tile is centred at x = 8 + 32 = 40 and is 16 wide, so its left edge is 40 - 8 = 32.
  EXPECT_EQ(batch->textureAtlas()->quadsForReading()[2].bl.vertices.x, 32);
  EXPECT_EQ(batch->children()->count(), 0u);
  // Added in reverse, they still stand in quad order.
  for (int i = 2; i >= 0; --i) batch->addSpriteWithoutQuad(tiles[i], static_cast<uint32_t>(i), i);
  EXPECT_EQ(tagsOf(batch->descendants()), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(batch->children()->count(), 3u);
  EXPECT_TRUE(Consistent(batch, false));
}

TEST_F(SpriteBatch, BlendingFollowsTheTexture) {
  CCSpriteBatchNode* straight = CCSpriteBatchNode::batchNodeWithTexture(sheet());
  // A straight-alpha texture gets source-alpha blending; a premultiplied one gets GL_ONE as its
  // source factor.
  EXPECT_EQ(straight->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  CCSpriteBatchNode* premultiplied = CCSpriteBatchNode::batchNodeWithTexture(
      test::premultipliedTexture(4, 4, [](unsigned, unsigned) { return Rgba8{1, 1, 1, 1}; }));
  EXPECT_EQ(premultiplied->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  // A missing file still yields a batch node, just one without a texture.
  CCSpriteBatchNode* missing = CCSpriteBatchNode::batchNodeWithFile("no-such-sheet.png");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->texture(), nullptr);
}

TEST_F(SpriteBatch, HiddenSpritesCollapseTheirSubtreeToTheOrigin) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  CCSprite* parent = spriteOf(t);
  CCSprite* child = spriteOf(t);
  parent->setPosition({20, 20});
  child->setPosition({5, 5});
  parent->addChild(child);
  batch->addChild(parent);
  batch->visit();
  // The first visit places the child's quad away from the origin, which makes the zeroing after
  // hiding observable.
  EXPECT_NE(child->quad().tr.vertices.x, 0);

  parent->setVisible(false);
  // Hiding the parent zeroes the vertices of its whole subtree, even though the child's own
  // visible flag stays true.
  batch->visit();
  for (CCSprite* s : {parent, child}) {
    const ccV3F_C4B_T2F_Quad& q = s->quad();
    for (const ccV3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
      EXPECT_EQ(v->vertices.x, 0);
      EXPECT_EQ(v->vertices.y, 0);
    }
  }
  EXPECT_TRUE(child->visible());
  // The collapsed quads keep their atlas slots, so the counts and order still agree.
  EXPECT_TRUE(Consistent(batch, true));
}

TEST_F(SpriteBatch, EmptyOrTexturelessDrawsNothing) {
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(sheet());
  // Made with plain init: an empty texture and no room, grown on the first sprite.
  CCSpriteBatchNode* bare = createAutoreleased<CCSpriteBatchNode>();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->textureAtlas()->capacity(), 0u);
  CCSprite* blank = CCSprite::node();
  // A sprite with no texture but an 8 x 8 rect is still accepted by the textureless batch.
  blank->setTextureRect(CGRectMake(0, 0, 8, 8));
  bare->addChild(blank);
  EXPECT_EQ(bare->textureAtlas()->capacity(), 1u);
  EXPECT_EQ(blank->batchNode(), bare);

  test::GLCallCounter calls;
  const unsigned before = globalDrawCount;
  batch->visit();
  bare->visit();
  // The sprite-free batch and the textureless batch issue no DrawElements call and do not add to
  // the global draw count.
  EXPECT_EQ(calls.count("DrawElements"), 0);
  EXPECT_EQ(globalDrawCount, before);
}

TEST_F(SpriteBatch, RefusesWhatTheAtlasCannotHold) {
  CCTexture2D* t = sheet();
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  CCSprite* big = spriteOf(t, 1);
  // big plus its children come to one quad more than kCCTextureAtlasMaxQuads.
  for (uint32_t i = 0; i < kCCTextureAtlasMaxQuads; ++i) big->addChild(spriteOf(t));
  // One more than 16-bit indices reach: nothing of it is taken.
  batch->addChild(big);
  // A refused subtree is not attached at all, and no quads are left behind.
  EXPECT_EQ(big->parent(), nullptr);
  EXPECT_EQ(big->batchNode(), nullptr);
  EXPECT_EQ(batch->descendants()->count(), 0u);
  EXPECT_EQ(batch->textureAtlas()->totalQuads(), 0u);

  // Dropping one child brings the subtree to exactly the maximum, which the atlas then grows to
  // hold.
  big->removeChild(static_cast<CCNode*>(big->children()->lastObject()), true);
  batch->addChild(big);
  ASSERT_EQ(big->parent(), batch);
  EXPECT_EQ(batch->textureAtlas()->capacity(), kCCTextureAtlasMaxQuads);
  EXPECT_EQ(batch->textureAtlas()->totalQuads(), kCCTextureAtlasMaxQuads);

  CCSprite* extra = spriteOf(t);
  // With the atlas full, extra is refused whether it is added to the batch itself or under a
  // member.
  batch->addChild(extra);
  big->addChild(extra);
  EXPECT_EQ(extra->parent(), nullptr);
  EXPECT_EQ(extra->batchNode(), nullptr);
  batch->visit();
  EXPECT_TRUE(Consistent(batch, true));
}

TEST_F(SpriteBatch, ChangesAfterDrawingGiveTheQuadsAFreshBatchGets) {
  CCTexture2D* t = sheet();
  using Change = std::function<void(CCSprite* parent)>;
  // Each row is one setter applied to the parent sprite of a two-sprite tree.
  struct Row {
    const char* what;
    Change change;
  } rows[] = {
      {"position", [](CCSprite* p) { p->setPosition({30, 12}); }},
      {"rotation", [](CCSprite* p) { p->setRotation(33); }},
      {"scale", [](CCSprite* p) { p->setScaleY(1.5f); }},
      {"skew", [](CCSprite* p) { p->setSkewY(10); }},
      {"anchor", [](CCSprite* p) { p->setAnchorPoint({0.2f, 0.9f}); }},
      {"depth", [](CCSprite* p) { p->setVertexZ(3); }},
      {"anchor ignored for position", [](CCSprite* p) { p->setIgnoreAnchorPointForPosition(true); }},
      {"smaller rectangle", [](CCSprite* p) { p->setTextureRect(CGRectMake(0, 0, 8, 12)); }},
      {"flip", [](CCSprite* p) { p->setFlipX(true); }},
      {"colour", [](CCSprite* p) {
         p->setColor({10, 20, 30});
         p->setOpacity(77);
       }},
      {"child to the back", [](CCSprite* p) { static_cast<CCSprite*>(p->getChildByTag(2))->setZOrder(-1); }},
  };
  // Builds the same parent-and-child tree under a given batch; the child's quad depends on the
  // parent's transform.
  auto build = [&](CCSpriteBatchNode* batch) {
    CCSprite* parent = spriteOf(t, 1);
    parent->setPosition({20, 20});
    CCSprite* child = spriteOf(t, 2);
    child->setPosition({4, 6});
    child->setRotation(15);
    parent->addChild(child, 1, 2);
    batch->addChild(parent);
    return parent;
  };
  for (const Row& row : rows) {
    CCSpriteBatchNode* drawn = CCSpriteBatchNode::batchNodeWithTexture(t);
    CCSprite* parent = build(drawn);
    // drawn is visited before and after the change, so the change must mark the quads for update.
    drawn->visit();
    row.change(parent);
    drawn->visit();

    CCSpriteBatchNode* fresh = CCSpriteBatchNode::batchNodeWithTexture(t);
    // fresh only ever sees the changed tree, so its quads are the reference.
    row.change(build(fresh));
    fresh->visit();
    ASSERT_EQ(drawn->textureAtlas()->totalQuads(), 2u);
    EXPECT_EQ(tagsOf(drawn->descendants()), tagsOf(fresh->descendants())) << row.what;
    // Both atlases must be byte-identical over both quads, the child's included.
    EXPECT_EQ(std::memcmp(drawn->textureAtlas()->quadsForReading(), fresh->textureAtlas()->quadsForReading(),
                          2 * sizeof(ccV3F_C4B_T2F_Quad)),
              0)
        << row.what;
  }
}

TEST_F(SpriteBatch, RandomEditsKeepIndicesQuadsAndOrderInStep) {
  CCTexture2D* t = sheet();
  // Four fixed seeds make every failure reproducible by seed and step.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    // A capacity of 4 makes the atlas grow many times during the run.
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t, 4);
    // The Refs keep removed subtrees alive so they can rejoin later.
    std::vector<Ref<CCSprite>> loose;  // sprites not in the batch, some with children
    int nextTag = 1;
    auto member = [&]() -> CCSprite* {
      CCArray* d = batch->descendants();
      // Returns a random descendant, or null when the batch is empty, in which case the edits
      // below fall back to the batch or do nothing.
      return d->count() ? static_cast<CCSprite*>(d->objectAtIndex(static_cast<uint32_t>(pick(d->count())))) : nullptr;
    };
    for (int step = 0; step < 300; ++step) {
      // z is spread over -3 to 3, so children land on both sides of their parents.
      const int z = static_cast<int>(pick(7)) - 3;
      switch (pick(9)) {
        case 0:
        case 1:  // a new sprite under the batch or under a member
          // With an empty batch, member() is null and the new sprite goes straight under the
          // batch.
          if (CCSprite* parent = pick(2) ? member() : nullptr) parent->addChild(spriteOf(t, nextTag++), z);
          else batch->addChild(spriteOf(t, nextTag++), z);
          break;
        case 2:  // a loose subtree comes back
          if (!loose.empty()) {
            size_t i = pick(loose.size());
            if (CCSprite* parent = pick(2) ? member() : nullptr) parent->addChild(loose[i], z);
            else batch->addChild(loose[i], z);
            // The entry is erased only after addChild has the sprite, so the Ref is not dropped
            // while it is still needed.
            loose.erase(loose.begin() + static_cast<long>(i));
          }
          break;
        case 3:  // a loose sprite gains a child before it returns
          // The new child joins a subtree that is outside the batch, and must enter with it when
          // that subtree is re-added.
          if (!loose.empty()) loose[pick(loose.size())]->addChild(spriteOf(t, nextTag++), z);
          break;
        case 4:
          if (CCSprite* s = member()) {
            // Taken into loose before removal so cleanup cannot free the sprite.
            loose.emplace_back(s);
            s->removeFromParentAndCleanup(true);
            EXPECT_EQ(s->batchNode(), nullptr);
          }
          break;
        case 5:
          if (CCSprite* s = member()) s->setZOrder(z);
          break;
        case 6:
          if (CCSprite* s = member()) {
            s->setPosition({static_cast<float>(pick(64)), static_cast<float>(pick(64))});
            s->setRotation(static_cast<float>(pick(360)));
          }
          break;
        case 7:
          if (CCSprite* s = member()) {
            // One time in four the sprite is hidden, which collapses its subtree's quads.
            s->setVisible(pick(4) != 0);
            s->setOpacity(static_cast<GLubyte>(pick(256)));
          }
          break;
        case 8:
          // Only here are deferred z changes applied, so only here is the full drawing-order check
          // valid.
          batch->visit();
          ASSERT_TRUE(Consistent(batch, true)) << "seed " << seed << " step " << step;
          break;
      }
      // The index and quad-count half must hold after every edit, with or without a visit.
      ASSERT_TRUE(Consistent(batch, false)) << "seed " << seed << " step " << step;
    }
    batch->visit();
    ASSERT_TRUE(Consistent(batch, true)) << "seed " << seed;
    // Emptying the batch leaves nothing of this seed behind for the next one.
    batch->removeAllChildrenWithCleanup(true);
  }
}

// ---- drawn -------------------------------------------------------------------

namespace {

class BatchDrawing : public test::SpriteSceneTest {
 protected:
  void drawBothWays(CCTexture2D* t, int w, int h);
};

// One scene of sprites exercising every part of the quad: rotation, scale,
// skew, flips, rotated and trimmed frames, colour, opacity, nesting on both
// sides of the parent, hiding.
void buildScene(CCNode* root, CCTexture2D* t) {
  auto make = [&](CGRect rect, bool rotated) {
    // Sprites are built by initWithTexture with the rotated flag, so rotated frame rects can be
    // included.
    return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithTexture(t, rect, rotated); });
  };
  CCSprite* a = make(CGRectMake(0, 0, 32, 32), false);
  a->setPosition({40, 40});
  a->setRotation(30);
  a->setScale(1.5f);
  root->addChild(a, 1);

  CCSprite* b = make(CGRectMake(16, 0, 16, 32), false);
  b->setPosition({100, 30});
  b->setFlipX(true);
  b->setSkewX(20);
  b->setColor({255, 128, 64});
  b->setOpacity(180);
  root->addChild(b, -2);

  // A rotated frame, plus flips and a negative rotation, so texture coordinates are turned as well
  // as vertices.
  CCSprite* c = make(CGRectMake(0, 0, 32, 16), true);
  c->setPosition({90, 90});
  c->setRotation(-75);
  c->setFlipY(true);
  root->addChild(c, 0);
  CCSprite* behind = make(CGRectMake(0, 16, 16, 16), false);
  behind->setPosition({-4, 10});
  behind->setScaleX(2);
  c->addChild(behind, -1);
  CCSprite* front = make(CGRectMake(16, 16, 16, 16), false);
  front->setPosition({30, 0});
  front->setRotation(45);
  c->addChild(front, 3);
  CCSprite* grandchild = make(CGRectMake(0, 0, 16, 16), false);
  grandchild->setPosition({10, 10});
  grandchild->setOpacity(100);
  front->addChild(grandchild, 0);

  // Neither hidden nor its child may draw, in either the batched or the unbatched scene.
  CCSprite* hidden = make(CGRectMake(0, 0, 32, 32), false);
  hidden->setPosition({30, 100});
  hidden->setVisible(false);
  hidden->addChild(make(CGRectMake(0, 0, 16, 16), false));
  root->addChild(hidden, 2);

  // A trimmed frame: a 12 x 10 rect, offset (3, -2), inside an original size of 20 x 20, drawn
  // from a (0, 0) anchor.
  CCSpriteFrame* trimmed = CCSpriteFrame::frameWithTexture(t, CGRectMake(16, 16, 12, 10), false, CGPointMake(3, -2),
                                                           CGSizeMake(20, 20));
  CCSprite* d = CCSprite::spriteWithSpriteFrame(trimmed);
  d->setPosition({20, 110});
  d->setAnchorPoint({0, 0});
  root->addChild(d, 1);
}

}  // namespace

TEST_F(BatchDrawing, BatchedAndUnbatchedSpritesDrawTheSamePixels) {
  constexpr int kW = 128, kH = 128;
  start(kW, kH);
  // Both kinds of alpha are compared, since the batch's blend function depends on which one the
  // texture uses.
  for (bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied ? "premultiplied sheet" : "straight sheet");
    drawBothWays(premultiplied ? premultipliedSheet() : sheet(), kW, kH);
  }
}

void BatchDrawing::drawBothWays(CCTexture2D* t, int kW, int kH) {
  CCNode* plain = CCNode::node();
  buildScene(plain, t);
  scene_->addChild(plain);
  // Draw counts are measured as the difference in the global counter across each render.
  unsigned before = globalDrawCount;
  std::vector<uint8_t> unbatched = render(kW, kH);
  const unsigned unbatchedDraws = globalDrawCount - before;
  // Removing the plain scene first keeps its sprites out of the batched render.
  scene_->removeChild(plain, true);

  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t);
  buildScene(batch, t);
  scene_->addChild(batch);
  test::GLCallCounter calls;
  before = globalDrawCount;
  std::vector<uint8_t> batched = render(kW, kH);
  // The whole batched scene must go out in exactly one draw.
  EXPECT_EQ(globalDrawCount - before, 1u);
  EXPECT_EQ(calls.count("DrawElements"), 1);
  // Seven sprites draw: a, b, c, behind, front, grandchild and d; hidden and its child do not.
  EXPECT_EQ(unbatchedDraws, 7u);  // every visible sprite

  size_t covered = 0;
  // A pixel counts as covered when any colour channel is non-zero; requiring over 3000 of the
  // 16384 pixels keeps the comparison from passing on an empty image.
  for (size_t i = 0; i < unbatched.size(); i += 4) covered += unbatched[i] || unbatched[i + 1] || unbatched[i + 2];
  EXPECT_GT(covered, size_t{3000});
  size_t differing = 0;
  for (size_t i = 0; i < batched.size(); i += 4) {
    for (size_t k = 0; k < 4; ++k) {
      // Each pixel counts once, at its first channel that differs by more than the tolerance.
      if (std::abs(int(batched[i + k]) - int(unbatched[i + k])) > test::kPixelTolerance) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  scene_->removeChild(batch, true);
}
