/*
 * Packs the quads of several particle systems into one texture atlas and draws them all with one
 * call. Children sit in an array sorted by z. Each child owns a contiguous run of atlas quads that
 * starts at its atlasIndex, and the runs follow the array's order. updateAllAtlasIndexes restores
 * that packing after every insert, move or removal. Adding a child reserves its run through
 * insertChild, reordering moves the run, and removing a child gives the run back and detaches the
 * system.
 */
#include "engine/render/CCParticleBatchNode.h"

#include <cstdio>

#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCParticleSystem.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/detail/BatchVisit.h"

namespace cb {

namespace {

// Starting size of the child array when addChild runs before any init has created one.
constexpr uint32_t kInitialChildCapacity = 4;
// Default blend for textures whose colour is already multiplied by alpha.
constexpr ccBlendFunc kPremultipliedBlend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
// Blend used instead when the texture's colour is not premultiplied.
constexpr ccBlendFunc kStraightBlend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// Every child of a batch node is a particle system (addChild admits no other).
CCParticleSystem* systemAt(const CCArray* children, uint32_t i) {
  // An unchecked cast, so callers rely on every entry having passed addChild's dynamic_cast.
  return static_cast<CCParticleSystem*>(children->objectAtIndex(i));
}

}  // namespace

// Returns null when initWithTexture fails, for example when no atlas can be built for the texture.
CCParticleBatchNode* CCParticleBatchNode::batchNodeWithTexture(CCTexture2D* texture, unsigned capacity) {
  return createAutoreleased<CCParticleBatchNode>(
      [&](CCParticleBatchNode* b) { return b->initWithTexture(texture, capacity); });
}

CCParticleBatchNode* CCParticleBatchNode::batchNodeWithFile(const std::string& imageFile, unsigned capacity) {
  return createAutoreleased<CCParticleBatchNode>(
      [&](CCParticleBatchNode* b) { return b->initWithFile(imageFile, capacity); });
}

// The atlas check skips detaching on an object whose init never got an atlas.
CCParticleBatchNode::~CCParticleBatchNode() {
  // Children someone else still holds would keep writing into a freed atlas.
  if (textureAtlas_) detachAllSystems();
}

bool CCParticleBatchNode::initWithTexture(CCTexture2D* texture, unsigned capacity) {
  if (!CCNode::init()) return false;
  // The capacity sizes the atlas in quads, so it should cover the summed totalParticles of the
  // systems to be added; insertChild grows it when they do not fit.
  textureAtlas_ = CCTextureAtlas::textureAtlasWithTexture(texture, capacity);
  if (!textureAtlas_) return false;
  // The same capacity is reused as the child array's starting size.
  children_ = adopt(new CCArray());
  children_->initWithCapacity(capacity);
  // This default is replaced by the first child's blend in addChild.
  blendFunc_ = kPremultipliedBlend;
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  return true;
}

bool CCParticleBatchNode::initWithFile(const std::string& imageFile, unsigned capacity) {
  // The texture cache resolves the file, so two batch nodes made from the same file share one
  // texture.
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(imageFile);
  if (!texture) {
    std::fprintf(stderr, "CCParticleBatchNode: cannot load %s\n", imageFile.c_str());
    return false;
  }
  return initWithTexture(texture, capacity);
}

// ---- children ----------------------------------------------------------------------

void CCParticleBatchNode::addChild(CCNode* child, int z, int tag) {
  // Anything that is not a particle system, or that already has a parent, is ignored without a
  // message.
  auto* system = dynamic_cast<CCParticleSystem*>(child);
  if (!system || system->parent()) return;
  // The sum is widened to 64 bits so that a huge totalParticles cannot wrap round and pass the
  // limit check.
  if (uint64_t{textureAtlas_->totalQuads()} + system->totalParticles() > kCCTextureAtlasMaxQuads) {
    std::fprintf(stderr, "CCParticleBatchNode: no room for %u more particles\n", system->totalParticles());
    return;
  }
  // Only the first system sets the batch's blend; later systems keep their own blend settings, but
  // they draw with this one.
  if (!children_ || children_->count() == 0) setBlendFunc(system->blendFunc());

  // pos is the child's new slot in the z-sorted array, placed after any children with equal z.
  const unsigned pos = addChildHelper(system, z, tag);
  unsigned atlasIndex = 0;
  if (pos != 0) {
    // The new system's run starts just past the previous child's run. For example, a previous
    // system at atlas index 100 with 50 particles puts this one at 150.
    CCParticleSystem* previous = systemAt(children_, pos - 1);
    atlasIndex = previous->atlasIndex() + previous->totalParticles();
  }
  // insertChild runs after addChildHelper so that updateAllAtlasIndexes already sees the new child
  // in the array.
  insertChild(system, atlasIndex);
  // Setting the batch node last makes the system number its particles' atlas indices from 0 within
  // its run.
  system->setBatchNode(this);
}

unsigned CCParticleBatchNode::addChildHelper(CCParticleSystem* child, int z, int tag) {
  // The array is created lazily because the default CCNode path may leave it null.
  if (!children_) {
    children_ = adopt(new CCArray());
    children_->initWithCapacity(kInitialChildCapacity);
  }
  // Children with a z greater than z come after the new one; equal z keeps insertion order.
  const unsigned pos = searchNewPositionInChildrenForZ(z);
  children_->insertObject(child, pos);
  child->setTag(tag);
  child->_setZOrder(z);
  child->setParent(this);
  // A child added to a running scene has to receive the same enter calls it would have had on
  // scene entry.
  if (isRunning_) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
  return pos;
}

void CCParticleBatchNode::reorderChild(CCNode* child, int z) {
  auto* system = dynamic_cast<CCParticleSystem*>(child);
  // A change to the same z, a foreign child or a non-system node does nothing.
  if (!system || !children_ || !children_->containsObject(child) || child->zOrder() == z) return;
  // With a single child the order cannot change, so only the stored z is updated.
  if (children_->count() < 2) {
    child->_setZOrder(z);
    return;
  }
  unsigned oldIndex = 0, newIndex = 0;
  getCurrentIndex(&oldIndex, &newIndex, child, z);
  // Same slot in the array: no quads need to move.
  if (oldIndex == newIndex) {
    child->_setZOrder(z);
    return;
  }
  // The reference keeps the system alive between removal from the array and re-insertion.
  Ref<CCParticleSystem> hold(system);
  children_->removeObjectAtIndex(oldIndex);
  children_->insertObject(system, newIndex);

  // The old start index has to be read before updateAllAtlasIndexes renumbers every child.
  const unsigned oldAtlasIndex = system->atlasIndex();
  updateAllAtlasIndexes();
  // The run of totalParticles quads moves from the old start to the newly computed one.
  textureAtlas_->moveQuadsFromIndex(oldAtlasIndex, system->totalParticles(), system->atlasIndex());
  system->updateWithNoTime();  // refills its quads at the new place
  child->_setZOrder(z);
}

// Finds the child's current slot and the slot it must occupy after removal and re-insertion.
// Example with children at z [0, 1, 2], moving the first to z 2: no z exceeds 2, so newIndex
// starts as 3 and is lowered to 2, because the child was found before the target. Removing the
// child gives [1, 2], and inserting at 2 gives [1, 2, child].
void CCParticleBatchNode::getCurrentIndex(unsigned* oldIndex, unsigned* newIndex, CCNode* child, int z) const {
  bool foundCurrent = false, foundNew = false;
  bool movingComesFirst = false;
  const unsigned count = children_ ? children_->count() : 0;
  // The loop stops as soon as both slots are known.
  for (unsigned i = 0; i < count && !(foundCurrent && foundNew); ++i) {
    auto* node = static_cast<CCNode*>(children_->objectAtIndex(i));
    // The first child with a strictly greater z marks the target, so a moved child lands after the
    // others of equal z.
    if (!foundNew && node->zOrder() > z) {
      *newIndex = i;
      foundNew = true;
    }
    if (node == child) {
      *oldIndex = i;
      foundCurrent = true;
      // True only when the child sits before its target slot; moving backwards, for example the
      // last of [0, 1, 2] to z 0, gives newIndex 1 with no adjustment.
      movingComesFirst = !foundNew;
    }
  }
  // When no child has a greater z, the target is the end of the array.
  if (!foundNew) *newIndex = count;
  // Taking the child out first shifts the later positions down by one.
  if (movingComesFirst) --*newIndex;
}

// Linear scan over the z-sorted array; it returns count when every z is less than or equal to z.
unsigned CCParticleBatchNode::searchNewPositionInChildrenForZ(int z) const {
  const unsigned count = children_ ? children_->count() : 0;
  for (unsigned i = 0; i < count; ++i) {
    if (static_cast<CCNode*>(children_->objectAtIndex(i))->zOrder() > z) return i;
  }
  return count;
}

void CCParticleBatchNode::removeChild(CCNode* child, bool cleanup) {
  auto* system = dynamic_cast<CCParticleSystem*>(child);
  // Checks membership first, so a second remove of the same child does nothing.
  if (!system || !children_ || !children_->containsObject(child)) return;
  Ref<CCParticleSystem> hold(system);  // the array held the last reference
  // The child leaves the array before the atlas is touched, but its atlasIndex still names its old
  // run, because renumbering happens only at the end.
  CCNode::removeChild(child, cleanup);
  textureAtlas_->removeQuadsAtIndex(system->atlasIndex(), system->totalParticles());
  // The freed tail of the atlas is reset to empty quads for the count of quads just removed.
  textureAtlas_->fillWithEmptyQuadsFromIndex(textureAtlas_->totalQuads(), system->totalParticles());
  system->setBatchNode(nullptr);
  // Renumbering closes the gap, so later children start totalParticles earlier.
  updateAllAtlasIndexes();
}

void CCParticleBatchNode::removeChildAtIndex(unsigned index, bool cleanup) {
  // An index out of range is ignored.
  if (children_ && index < children_->count()) removeChild(systemAt(children_, index), cleanup);
}

void CCParticleBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
  // Detaching has to happen while the children are still in the array to iterate.
  detachAllSystems();
  CCNode::removeAllChildrenWithCleanup(cleanup);
  // The atlas keeps its capacity but holds no quads afterwards.
  textureAtlas_->removeAllQuads();
}

void CCParticleBatchNode::detachAllSystems() {
  if (!children_) return;
  for (uint32_t i = 0; i < children_->count(); ++i) systemAt(children_, i)->setBatchNode(nullptr);
}

// ---- the atlas -------------------------------------------------------------------

void CCParticleBatchNode::insertChild(CCParticleSystem* system, unsigned atlasIndex) {
  // The index is set here and then recomputed by updateAllAtlasIndexes at the end, which gives the
  // same value when addChild placed it.
  system->setAtlasIndex(atlasIndex);
  const unsigned total = system->totalParticles();
  // Growth is exact: the new capacity is current quads plus this system's particles, for example
  // 480 plus 50 gives 530.
  if (textureAtlas_->totalQuads() + total > textureAtlas_->capacity()) {
    increaseAtlasCapacityTo(textureAtlas_->totalQuads() + total);
    // Only the newly added tail of total quads is cleared.
    textureAtlas_->fillWithEmptyQuadsFromIndex(textureAtlas_->capacity() - total, total);
  }
  // Systems after this one move up to make room.
  if (system->atlasIndex() + total != textureAtlas_->totalQuads())
    textureAtlas_->moveQuadsFromIndex(atlasIndex, atlasIndex + total);
  // The quad count grows by the system's full pool, whether or not its particles are alive yet.
  textureAtlas_->increaseTotalQuadsWith(total);
  updateAllAtlasIndexes();
}

// Packs the runs back to back in array order. For example, pools of 100, 50 and 20 start at 0, 100
// and 150.
void CCParticleBatchNode::updateAllAtlasIndexes() {
  unsigned index = 0;
  const unsigned count = children_ ? children_->count() : 0;
  for (unsigned i = 0; i < count; ++i) {
    CCParticleSystem* system = systemAt(children_, i);
    system->setAtlasIndex(index);
    index += system->totalParticles();
  }
}

void CCParticleBatchNode::increaseAtlasCapacityTo(unsigned quantity) {
  // A failed resize is only reported; the caller continues with the old capacity.
  if (!textureAtlas_->resizeCapacity(quantity))
    std::fprintf(stderr, "CCParticleBatchNode: cannot grow the atlas to %u quads\n", quantity);
}

// The index is batch-wide: the owning system's atlasIndex plus the particle's own atlas index.
void CCParticleBatchNode::disableParticle(unsigned particleIndex) {
  // The check is against capacity, not the quad count, so out-of-range indices are dropped
  // silently.
  if (particleIndex >= textureAtlas_->capacity()) return;
  ccV3F_C4B_T2F_Quad* quad = textureAtlas_->quads() + particleIndex;
  // Setting only x and y to 0 on all four corners leaves a zero-area quad.
  for (ccV3F_C4B_T2F* corner : {&quad->tl, &quad->bl, &quad->tr, &quad->br}) corner->vertices.x = corner->vertices.y = 0;
}

CCTextureAtlas* CCParticleBatchNode::textureAtlas() const { return textureAtlas_.get(); }

// Replaces the atlas without renumbering children or copying quads.
void CCParticleBatchNode::setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }

// ---- drawing -----------------------------------------------------------------------

void CCParticleBatchNode::visit() { detail::visitAsOneDraw(this, [] {}); }

void CCParticleBatchNode::draw() {
  // An empty atlas issues no draw.
  if (!textureAtlas_ || textureAtlas_->totalQuads() == 0) return;
  glStateEnableServerState(static_cast<unsigned>(glServerState_));
  if (CCGLProgram* program = shaderProgram()) {
    program->use();
    program->setUniformsForBuiltins();
  }
  // One blend for the whole batch, whatever blend each child system has.
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  // All quads of all children go out in this single call; dead particles were collapsed by
  // disableParticle.
  textureAtlas_->drawQuads();
}

// ---- texture and blending ------------------------------------------------------------

CCTexture2D* CCParticleBatchNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void CCParticleBatchNode::setTexture(CCTexture2D* texture) {
  textureAtlas_->setTexture(texture);
  // A default premultiplied blend changes to straight alpha for a non-premultiplied texture, while
  // any custom blend, such as additive, is kept.
  if (texture && !texture->hasPremultipliedAlpha() && blendFunc_ == kPremultipliedBlend) blendFunc_ = kStraightBlend;
}

void CCParticleBatchNode::updateBlendFunc() {
  CCTexture2D* texture = this->texture();
  // Unlike setTexture, any current blend is replaced by straight alpha when the texture is not
  // premultiplied.
  if (texture && !texture->hasPremultipliedAlpha()) blendFunc_ = kStraightBlend;
}

}  // namespace cb
