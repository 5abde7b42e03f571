/*
 * Keeps sprites that share one texture in a single texture atlas and draws them all with one call.
 * Adding a sprite appends quads for it and its subtree at the end of the atlas and marks the order
 * dirty. sortAllChildren, which visit hands to visitAsOneDraw, then renumbers the sprites in
 * drawing order and swaps quads to match. The descendants array and the atlas stay parallel:
 * removeSpriteFromAtlas and insertChild shift the atlas index of every later sprite by one. The
 * tile-map entry points place quads at indices the caller chooses, and they clear the dirty flag
 * so that sorting leaves those indices alone.
 */
#include "engine/render/CCSpriteBatchNode.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/detail/BatchVisit.h"
#include "engine/render/detail/WhiteQuadProgram.h"

namespace cb {

namespace {

// Unchecked static_cast: the element at i must be a CCSprite.
CCSprite* spriteAt(const CCArray* array, uint32_t i) { return static_cast<CCSprite*>(array->objectAtIndex(i)); }

// A node without a children array counts as having none, so loops over it run zero times.
uint32_t childCount(const CCNode* node) { return node->children() ? node->children()->count() : 0; }

// A null texture maps to 0, so comparisons treat having no texture like having a texture named 0.
GLuint nameOf(const CCTexture2D* texture) { return texture ? texture->name() : 0; }

// The sprite and all its descendants.
uint32_t subtreeSize(const CCSprite* sprite) {
  // Example: a sprite with two children, one of which has a child of its own, gives 1 + 1 + (1 +
  // 1) = 4 quads to reserve.
  uint32_t n = 1;
  for (uint32_t i = 0; i < childCount(sprite); ++i) n += subtreeSize(spriteAt(sprite->children(), i));
  return n;
}

}  // namespace

CCSpriteBatchNode* CCSpriteBatchNode::batchNodeWithTexture(CCTexture2D* texture, uint32_t capacity) {
  return createAutoreleased<CCSpriteBatchNode>(
      [&](CCSpriteBatchNode* b) { return b->initWithTexture(texture, capacity); });
}

CCSpriteBatchNode* CCSpriteBatchNode::batchNodeWithFile(const std::string& file, uint32_t capacity) {
  return createAutoreleased<CCSpriteBatchNode>([&](CCSpriteBatchNode* b) { return b->initWithFile(file, capacity); });
}

CCSpriteBatchNode::CCSpriteBatchNode() = default;

CCSpriteBatchNode::~CCSpriteBatchNode() {
  // Sprites that outlive the batch node draw themselves again rather than
  // keep pointers to it and its atlas.
  if (descendants_) {
    for (Object* d : *descendants_) static_cast<CCSprite*>(d)->setBatchNode(nullptr);
  }
}

bool CCSpriteBatchNode::init() {
  // The capacity is 0, so the first sprite added makes ensureRoomFor grow the atlas from 0 to 1.
  Ref<CCTexture2D> empty = adopt(new CCTexture2D());
  if (!empty->init()) return false;
  return initWithTexture(empty, 0);
}

bool CCSpriteBatchNode::initWithFile(const std::string& file, uint32_t capacity) {
  return initWithTexture(CCTextureCache::sharedTextureCache()->addImage(file), capacity);
}

bool CCSpriteBatchNode::initWithTexture(CCTexture2D* texture, uint32_t capacity) {
  if (!CCNode::init()) return false;
  // Starts with the premultiplied-alpha pair; updateBlendFunc below replaces it when the texture
  // is missing or not premultiplied.
  blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  Ref<CCTextureAtlas> atlas = adopt(new CCTextureAtlas());
  if (!atlas->initWithTexture(texture, capacity)) return false;
  // The atlas must be stored before updateBlendFunc runs, because that method reads the texture
  // through textureAtlas_.
  textureAtlas_ = atlas;
  updateBlendFunc();
  children_ = adopt(new CCArray());
  descendants_ = adopt(new CCArray());
  if (!children_->initWithCapacity(capacity) || !descendants_->initWithCapacity(capacity)) return false;
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  return true;
}

// ---- drawing -----------------------------------------------------------------

void CCSpriteBatchNode::visit() {
  if (!visible_) return;
  // The children reach the screen through the atlas only.
  detail::visitAsOneDraw(this, [this] { sortAllChildren(); });
  orderOfArrival_ = 0;
}

void CCSpriteBatchNode::draw() {
  // When the atlas is absent or empty, nothing is drawn and no GL state is touched.
  if (!textureAtlas_ || textureAtlas_->totalQuads() == 0) return;
  // Without a texture there is nothing to show; texture 0 would draw black.
  if (nameOf(textureAtlas_->texture()) == 0) return;
  CCGLProgram* program = shaderProgram();
  if (!program) return;
  glStateEnableServerState(static_cast<unsigned>(glServerState_));
  // The quads are brought up to date first: their colours choose the program.
  if (children_) {
    for (Object* child : *children_) static_cast<CCSprite*>(child)->updateTransform();
  }
  // When every quad is opaque white, the program used for this draw is the one
  // programForOpaqueWhiteQuads derives from the node's own; the node's stored program is not
  // changed.
  if (textureAtlas_->quadsAreOpaqueWhite()) program = programForOpaqueWhiteQuads(program);
  program->use();
  program->setUniformsForBuiltins();
  // The blend function is applied on every draw, so a change made through setBlendFunc takes
  // effect at the next draw.
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  textureAtlas_->drawQuads();
}

// ---- children ----------------------------------------------------------------

bool CCSpriteBatchNode::acceptsSprite(CCSprite* sprite) const {
  // Textures are compared by GL name, not by object: two texture objects with the same name match,
  // and a sprite without a texture matches a node without one (both 0). Each child must itself be
  // a CCSprite that passes the same test, so one foreign node anywhere rejects the whole subtree.
  if (!sprite || nameOf(sprite->texture()) != nameOf(texture())) return false;
  for (uint32_t i = 0; i < childCount(sprite); ++i) {
    auto* child = dynamic_cast<CCSprite*>(sprite->children()->objectAtIndex(i));
    if (!child || !acceptsSprite(child)) return false;
  }
  return true;
}

void CCSpriteBatchNode::addChild(CCNode* child, int z, int tag) {
  // Nodes that already have a parent, and the batch node itself, are refused silently, as is
  // anything rejected below.
  if (!child || child->parent() || child == this) return;
  auto* sprite = dynamic_cast<CCSprite*>(child);
  // Room for the whole subtree is made before any change, so a refused sprite leaves the node, the
  // atlas and descendants untouched.
  if (!sprite || !acceptsSprite(sprite) || !ensureRoomFor(subtreeSize(sprite))) return;
  CCNode::addChild(child, z, tag);
  appendChild(sprite);
}

bool CCSpriteBatchNode::ensureRoomFor(uint32_t extra) {
  // Known not to fit: leave the atlas as it is.
  if (uint64_t{textureAtlas_->totalQuads()} + extra > kCCTextureAtlasMaxQuads) {
    std::fprintf(stderr, "CCSpriteBatchNode: %u more sprites do not fit in an atlas of at most %u quads\n", extra,
                 kCCTextureAtlasMaxQuads);
    return false;
  }
  // Each pass grows the capacity by about a third. Example: a full atlas of 29 with 20 extra
  // needed grows 29 → 40 → 54.
  while (uint64_t{textureAtlas_->totalQuads()} + extra > textureAtlas_->capacity()) {
    if (!increaseAtlasCapacity()) return false;
  }
  return true;
}

bool CCSpriteBatchNode::increaseAtlasCapacity() {
  const uint32_t capacity = textureAtlas_->capacity();
  // Computes (capacity + 1) * 4 / 3 in 64 bits and caps it at the maximum: 0 → 1, 2 → 4, 29 → 40.
  // The +1 lets a capacity of zero or one still grow.
  const uint32_t grown =
      static_cast<uint32_t>(std::min<uint64_t>((uint64_t{capacity} + 1) * 4 / 3, kCCTextureAtlasMaxQuads));
  // Growth comes out no larger only when the capacity already sits at the cap.
  if (grown <= capacity) {
    std::fprintf(stderr, "CCSpriteBatchNode: the atlas is full at %u quads\n", capacity);
    return false;
  }
  return textureAtlas_->resizeCapacity(grown);
}

bool CCSpriteBatchNode::appendChild(CCSprite* sprite) {
  // For a subtree, room was made by the top call, so the checks in the recursive calls pass.
  if (!sprite || !ensureRoomFor(subtreeSize(sprite))) return false;
  // Quads are appended in pre-order, with each parent before all its children whatever their z.
  // That is not drawing order; the dirty flag makes the next sortAllChildren fix it.
  isReorderChildDirty_ = true;
  sprite->setBatchNode(this);
  sprite->setDirty(true);
  descendants_->addObject(sprite);
  // The new sprite is last in descendants, so its atlas index equals its position and its quad
  // takes the same slot.
  const uint32_t index = descendants_->count() - 1;
  sprite->setAtlasIndex(index);
  textureAtlas_->insertQuad(&sprite->quad(), index);
  for (uint32_t i = 0; i < childCount(sprite); ++i) appendChild(spriteAt(sprite->children(), i));
  return true;
}

void CCSpriteBatchNode::reorderChild(CCNode* child, int z) {
  if (!child || child->parent() != this || z == child->zOrder()) return;
  CCNode::reorderChild(child, z);
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup) {
  if (!child || child->parent() != this) return;
  // Holds a reference so the child stays alive through removeSpriteFromAtlas and until
  // CCNode::removeChild has finished with it.
  Ref<CCNode> hold(child);
  // The atlas is cleared first, while the sprite still has its atlas index and its batch node.
  removeSpriteFromAtlas(static_cast<CCSprite*>(child));
  CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeChildAtIndex(uint32_t index, bool cleanup) {
  // Indices out of range are ignored.
  if (index < childCount(this)) removeChild(spriteAt(children_, index), cleanup);
}

void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
  // Sprites are detached before the node lets go of them, so none keeps pointing at this node's
  // atlas.
  for (Object* d : *descendants_) static_cast<CCSprite*>(d)->setBatchNode(nullptr);
  CCNode::removeAllChildrenWithCleanup(cleanup);
  descendants_->removeAllObjects();
  textureAtlas_->removeAllQuads();
}

void CCSpriteBatchNode::removeSpriteFromAtlas(CCSprite* sprite) {
  if (!sprite) return;
  Ref<CCSprite> hold(sprite);
  // The quad slot is the sprite's atlas index, which must still match its position in descendants
  // at this point.
  textureAtlas_->removeQuadAtIndex(sprite->atlasIndex());
  sprite->setBatchNode(nullptr);
  uint32_t index = descendants_->indexOfObject(sprite);
  if (index != kCCArrayNotFound) {
    descendants_->removeObjectAtIndex(index);
    // Every sprite after the removed one moves down a slot in both arrays, so its atlas index
    // drops by one. Example: removing index 2 of 5 renumbers 3 and 4 to 2 and 3.
    for (; index < descendants_->count(); ++index) {
      CCSprite* later = spriteAt(descendants_, index);
      later->setAtlasIndex(later->atlasIndex() - 1);
    }
  }
  // Children are removed after their parent, each at its index as already shifted by the earlier
  // removals.
  for (uint32_t i = 0; i < childCount(sprite); ++i) removeSpriteFromAtlas(spriteAt(sprite->children(), i));
}

// ---- order -------------------------------------------------------------------

void CCSpriteBatchNode::sortAllChildren() {
  // Nothing happens unless something marked the order dirty, such as appendChild or reorderBatch.
  if (!isReorderChildDirty_) return;
  CCNode::sortAllChildren();
  const uint32_t n = childCount(this);
  if (n == 0) return;
  // Each child sorts its own children first, so that updateAtlasIndex walks every level in z
  // order.
  for (uint32_t i = 0; i < n; ++i) spriteAt(children_, i)->sortAllChildren();
  // Every sprite gets its index in drawing order; quads follow by swapping.
  uint32_t index = 0;
  // The counter runs from 0 across all top-level subtrees, so the sprites reached through the
  // children fill the atlas from slot 0 in drawing order.
  for (uint32_t i = 0; i < n; ++i) updateAtlasIndex(spriteAt(children_, i), &index);
}

void CCSpriteBatchNode::updateAtlasIndex(CCSprite* sprite, uint32_t* currentIndex) {
  auto place = [&](CCSprite* s) {
    // place gives the sprite the next slot in drawing order. If the sprite sat elsewhere, swap
    // moves its quad and its descendants entry into that slot and sends the former occupant to the
    // sprite's old slot.
    const uint32_t oldIndex = s->atlasIndex();
    s->setAtlasIndex(*currentIndex);
    s->setOrderOfArrival(0);
    if (oldIndex != *currentIndex) swap(oldIndex, *currentIndex);
    ++*currentIndex;
  };
  const uint32_t n = childCount(sprite);
  if (n == 0) {
    place(sprite);
    return;
  }
  bool placed = false;
  // Children drawn after the sprite: it goes first.
  if (spriteAt(sprite->children(), 0)->zOrder() >= 0) {
    place(sprite);
    placed = true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    CCSprite* child = spriteAt(sprite->children(), i);
    // The sprite goes just before the first child with z >= 0. Example: children with z -2, -1 and
    // 3 give the order child, child, sprite, child.
    if (!placed && child->zOrder() >= 0) {
      place(sprite);
      placed = true;
    }
    updateAtlasIndex(child, currentIndex);
  }
  if (!placed) place(sprite);  // every child lies behind it
}

void CCSpriteBatchNode::swap(uint32_t oldIndex, uint32_t newIndex) {
  const uint32_t n = descendants_->count();
  if (oldIndex >= n || newIndex >= n || oldIndex >= textureAtlas_->capacity() ||
      newIndex >= textureAtlas_->capacity())
    return;
  Object** x = descendants_->data()->elements;
  ccV3F_C4B_T2F_Quad* quads = textureAtlas_->quads();
  // The sprite now at newIndex moves to oldIndex, so its atlas index is set to oldIndex; place has
  // already given the other sprite newIndex.
  static_cast<CCSprite*>(x[newIndex])->setAtlasIndex(oldIndex);
  std::swap(x[oldIndex], x[newIndex]);
  std::swap(quads[oldIndex], quads[newIndex]);
}

uint32_t CCSpriteBatchNode::highestAtlasIndexInChild(CCSprite* sprite) {
  const uint32_t n = childCount(sprite);
  // Follows the last child at each level down to a leaf and returns that leaf's index.
  return n == 0 ? sprite->atlasIndex() : highestAtlasIndexInChild(spriteAt(sprite->children(), n - 1));
}

uint32_t CCSpriteBatchNode::lowestAtlasIndexInChild(CCSprite* sprite) {
  // Follows the first child at each level down to a leaf and returns that leaf's index.
  return childCount(sprite) == 0 ? sprite->atlasIndex() : lowestAtlasIndexInChild(spriteAt(sprite->children(), 0));
}

uint32_t CCSpriteBatchNode::atlasIndexForChild(CCSprite* sprite, int z) {
  CCNode* parent = sprite ? sprite->parent() : nullptr;
  // A sprite with no parent, or one its parent does not list, gets index 0.
  if (!parent || !parent->children()) return 0;
  const uint32_t childIndex = parent->children()->indexOfObject(sprite);
  if (childIndex == kCCArrayNotFound) return 0;
  CCSprite* previous = childIndex > 0 ? spriteAt(parent->children(), childIndex - 1) : nullptr;
  // A top-level sprite goes right after the whole subtree of its previous sibling, or at 0 when it
  // is the first child.
  if (parent == this) return previous ? highestAtlasIndexInChild(previous) + 1 : 0;

  auto* spriteParent = static_cast<CCSprite*>(parent);
  // A first child with z < 0 takes its parent's slot, and the insertion pushes the parent up one;
  // otherwise it goes right after the parent. Example: a parent at 5 and z = -1 give 5, and the
  // parent moves to 6.
  if (!previous) return z < 0 ? spriteParent->atlasIndex() : spriteParent->atlasIndex() + 1;
  // When the previous sibling is on the same side of zero, the sprite goes right after that
  // sibling's subtree.
  if ((previous->zOrder() < 0) == (z < 0)) return highestAtlasIndexInChild(previous) + 1;
  // The previous sibling lies behind the parent and this one in front.
  return spriteParent->atlasIndex() + 1;
}

bool CCSpriteBatchNode::insertChild(CCSprite* sprite, uint32_t index) {
  if (!sprite || !ensureRoomFor(subtreeSize(sprite))) return false;
  // Indices past the end would leave a hole in the descendants.
  if (index > descendants_->count()) index = descendants_->count();
  sprite->setBatchNode(this);
  sprite->setAtlasIndex(index);
  sprite->setDirty(true);
  // The quad and the descendants entry go in at the same index, so the two arrays stay parallel.
  textureAtlas_->insertQuad(&sprite->quad(), index);
  descendants_->insertObject(sprite, index);
  // Sprites after the insertion point each move up a slot, so their atlas indices rise by one.
  for (uint32_t i = index + 1; i < descendants_->count(); ++i) {
    CCSprite* later = spriteAt(descendants_, i);
    later->setAtlasIndex(later->atlasIndex() + 1);
  }
  for (uint32_t i = 0; i < childCount(sprite); ++i) {
    CCSprite* child = spriteAt(sprite->children(), i);
    // Each child's slot is worked out from its parent and siblings as they are now placed, so the
    // children are inserted one at a time in array order.
    insertChild(child, atlasIndexForChild(child, child->zOrder()));
  }
  return true;
}

uint32_t CCSpriteBatchNode::rebuildIndexInOrder(CCNode* node, uint32_t index) {
  const uint32_t n = childCount(node);
  for (uint32_t i = 0; i < n; ++i) {
    CCSprite* child = spriteAt(node->children(), i);
    // Negative-z children are numbered before the node and the rest after it. Example from 0, with
    // leaf children of z -1 and 2: the z -1 child gets 0, the node 1, the z 2 child 2, and 3 is
    // returned.
    if (child->zOrder() < 0) index = rebuildIndexInOrder(child, index);
  }
  // The batch node itself takes no number; only its sprites do.
  if (node != this) static_cast<CCSprite*>(node)->setAtlasIndex(index++);
  for (uint32_t i = 0; i < n; ++i) {
    CCSprite* child = spriteAt(node->children(), i);
    if (child->zOrder() >= 0) index = rebuildIndexInOrder(child, index);
  }
  return index;
}

// ---- quads placed by the caller ----------------------------------------------

void CCSpriteBatchNode::addQuadFromSprite(CCSprite* sprite, uint32_t index) {
  if (!sprite) return;
  // Grows the atlas until the index fits inside the capacity and a free slot remains. If growth
  // fails, the sprite is not added and nothing reports it.
  while (index >= textureAtlas_->capacity() || textureAtlas_->capacity() == textureAtlas_->totalQuads()) {
    if (!increaseAtlasCapacity()) return;
  }
  // Only the atlas changes here: the sprite joins neither the children nor descendants.
  sprite->setBatchNode(this);
  sprite->setAtlasIndex(index);
  textureAtlas_->insertQuad(&sprite->quad(), index);
  // After the insertion: updateTransform writes the quad in place.
  sprite->setDirty(true);
  sprite->updateTransform();
}

CCSpriteBatchNode* CCSpriteBatchNode::addSpriteWithoutQuad(CCSprite* child, uint32_t z, int tag) {
  if (!child || child->parent()) return this;
  // The z value doubles as the atlas index.
  child->setAtlasIndex(z);
  uint32_t i = 0;
  // Finds the first sprite whose atlas index is at least z, which keeps descendants sorted by
  // atlas index. Example: indices 0, 2 and 5 with z = 3 put the sprite at position 2.
  for (; i < descendants_->count(); ++i) {
    if (spriteAt(descendants_, i)->atlasIndex() >= z) break;
  }
  descendants_->insertObject(child, i);
  CCNode::addChild(child, static_cast<int>(z), tag);
  // Clearing the flag keeps sortAllChildren from renumbering the indices the caller placed.
  isReorderChildDirty_ = false;
  // Returns this for chaining, also when the sprite was refused.
  return this;
}

// ---- texture, atlas, blending ------------------------------------------------

CCTexture2D* CCSpriteBatchNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void CCSpriteBatchNode::setTexture(CCTexture2D* texture) {
  if (!textureAtlas_) return;
  textureAtlas_->setTexture(texture);
  updateBlendFunc();
}

CCTextureAtlas* CCSpriteBatchNode::textureAtlas() const { return textureAtlas_.get(); }

void CCSpriteBatchNode::setTextureAtlas(CCTextureAtlas* atlas) {
  if (atlas == textureAtlas_.get()) return;
  textureAtlas_ = atlas;
  // The sprites do not hold the atlas; they must not keep the old one.
  if (descendants_) {
    for (Object* d : *descendants_) static_cast<CCSprite*>(d)->setTextureAtlas(atlas);
  }
}

void CCSpriteBatchNode::updateBlendFunc() {
  CCTexture2D* tex = texture();
  // Only ever switches to the straight-alpha pair; a premultiplied texture leaves the current pair
  // as it is.
  if (!tex || !tex->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

}  // namespace cb
