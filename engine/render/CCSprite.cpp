/*
 * Builds and keeps up a sprite's single quad: corner positions, half-texel-inset texture
 * coordinates and colours. An unbatched sprite draws that quad itself with one triangle-strip
 * call; a batched sprite writes it into its batch node's atlas at atlasIndex_. Texture, rectangle,
 * frame and flip changes all go through setTextureRect, which sets the content size, rect_,
 * texture coordinates and offsetPosition_, then either places the corners at once or marks the
 * sprite dirty. On a batched sprite, transform setters set the dirty flags for it and its sprite
 * children, and updateTransform later recomputes the corners parent-first and clears the flags.
 * Child add, remove and reorder keep the batch node's atlas and the reorder flags in step with the
 * node tree.
 */
#include "engine/render/CCSprite.h"

#include <cstdio>

#include "engine/render/CCAnimation.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/detail/WhiteQuadProgram.h"

namespace cb {

namespace {

// Unchecked cast. It is used only in sortAllChildren, on the children of a batched sprite, which
// addChild limits to sprites.
CCSprite* spriteAt(const CCArray* children, uint32_t i) { return static_cast<CCSprite*>(children->objectAtIndex(i)); }

// A null texture gives name 0, so two null textures compare equal and frame comparisons need no
// null checks.
GLuint nameOf(const CCTexture2D* texture) { return texture ? texture->name() : 0; }

// Example at scale 2: (10,10,32,32) points becomes (20,20,64,64) pixels.
CGRect pointsToPixels(const CGRect& r) {
  const float s = CC_CONTENT_SCALE_FACTOR();
  return CGRectMake(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

}  // namespace

// ---- creation ------------------------------------------------------------------

CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithTexture(texture); });
}

CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture, const CGRect& rect) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithTexture(texture, rect); });
}

CCSprite* CCSprite::spriteWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithBatchNode(batchNode, rect); });
}

// Initialised unbatched first, so setTexture takes the batch node's texture; only then is the
// sprite attached.
bool CCSprite::initWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect) {
  if (!batchNode || !initWithTexture(batchNode->texture(), rect)) return false;
  setBatchNode(batchNode);
  return true;
}

CCSprite* CCSprite::spriteWithFile(const std::string& file) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithFile(file); });
}

CCSprite* CCSprite::spriteWithFile(const std::string& file, const CGRect& rect) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithFile(file, rect); });
}

CCSprite* CCSprite::spriteWithSpriteFrame(CCSpriteFrame* frame) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithSpriteFrame(frame); });
}

CCSprite* CCSprite::spriteWithSpriteFrameName(const std::string& name) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithSpriteFrameName(name); });
}

CCSprite* CCSprite::spriteWithCGImage(Image* image, const std::string& key) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithCGImage(image, key); });
}

CCSprite::CCSprite() = default;
CCSprite::~CCSprite() = default;

bool CCSprite::init() { return initWithTexture(nullptr, CGRectZero, false); }

// Order matters here. opacity_ and the colours are set before setTexture, because updateBlendFunc
// reaches setColor, which reads opacity_. batchNode_ is cleared before setTexture, which does
// nothing while batched. setTexture runs before setTextureRect, because setTextureCoords reads
// texture_ and leaves the coordinates zero when there is none.
bool CCSprite::initWithTexture(CCTexture2D* texture, const CGRect& rect, bool rotated) {
  if (!CCNode::init()) return false;
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  dirty_ = recursiveDirty_ = false;
  opacityModifyRGB_ = true;
  opacity_ = 255;
  color_ = colorUnmodified_ = ccWHITE;
  blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  flipX_ = flipY_ = false;
  // Stored directly: the content size that places it comes with the rectangle.
  anchorPoint_ = {0.5f, 0.5f};
  offsetPosition_ = CGPointZero;
  hasChildren_ = false;
  batchNode_ = nullptr;

  quad_ = ccV3F_C4B_T2F_Quad{};
  const ccColor4B white{255, 255, 255, 255};
  quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = white;

  setTexture(texture);
  // The rectangle's own size is the untrimmed size, so the offset starts centred with no trim.
  setTextureRect(rect, rotated, rect.size);
  setBatchNode(nullptr);
  return true;
}

bool CCSprite::initWithTexture(CCTexture2D* texture, const CGRect& rect) {
  return initWithTexture(texture, rect, false);
}

bool CCSprite::initWithTexture(CCTexture2D* texture) {
  CGRect rect = CGRectZero;
  // contentSize is in points, matching the rectangle unit initWithTexture expects.
  if (texture) rect.size = texture->contentSize();
  return initWithTexture(texture, rect);
}

bool CCSprite::initWithFile(const std::string& file) {
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
  if (!texture) return false;
  return initWithTexture(texture, CGRect{CGPointZero, texture->contentSize()});
}

bool CCSprite::initWithFile(const std::string& file, const CGRect& rect) {
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
  if (!texture) return false;
  return initWithTexture(texture, rect);
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame) {
  // A null frame gives an empty sprite with no texture. setDisplayFrame then applies the offset,
  // rotation and original size that initWithTexture leaves out.
  if (!initWithTexture(frame ? frame->texture() : nullptr, frame ? frame->rect() : CGRectZero)) return false;
  setDisplayFrame(frame);
  return true;
}

bool CCSprite::initWithSpriteFrameName(const std::string& name) {
  return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
}

bool CCSprite::initWithCGImage(Image* image, const std::string& key) {
  return initWithTexture(CCTextureCache::sharedTextureCache()->addCGImage(image, key));
}

std::string CCSprite::description() const {
  char buf[192];
  // Output longer than the buffer is cut off by snprintf rather than overflowing.
  std::snprintf(buf, sizeof buf, "<%s = %p | Rect = (%.2f,%.2f,%.2f,%.2f) | tag = %ld | atlasIndex = %ld>",
                className(), static_cast<const void*>(this), double(rect_.origin.x), double(rect_.origin.y),
                double(rect_.size.width), double(rect_.size.height), long(tag_), long(atlasIndex_));
  return buf;
}

// ---- texture rectangle -------------------------------------------------------

void CCSprite::setTextureRect(const CGRect& rect) { setTextureRect(rect, false, rect.size); }

// Content size is set first, because the offset below is measured against it.
void CCSprite::setTextureRect(const CGRect& rect, bool rotated, const CGSize& untrimmedSize) {
  rectRotated_ = rotated;
  setContentSize(untrimmedSize);
  setVertexRect(rect);
  setTextureCoords(rect);

  // Trimmed images are centred in the untrimmed box and then shifted by the frame offset, mirrored
  // for each flip. Example: content 100x80, rect 60x40, offset (5,-3) gives offsetPosition
  // (25,17); with flipX it is (15,17).
  CGPoint relativeOffset = unflippedOffsetPositionFromCenter_;
  if (flipX_) relativeOffset.x = -relativeOffset.x;
  if (flipY_) relativeOffset.y = -relativeOffset.y;
  offsetPosition_.x = relativeOffset.x + (contentSize_.width - rect_.size.width) / 2;
  offsetPosition_.y = relativeOffset.y + (contentSize_.height - rect_.size.height) / 2;

  if (batchNode_) dirty_ = true;  // updateTransform places the corners
  else setVertexPositions();
}

void CCSprite::setVertexPositions() {
  const float x1 = offsetPosition_.x, y1 = offsetPosition_.y;
  const float x2 = x1 + rect_.size.width, y2 = y1 + rect_.size.height;
  quad_.bl.vertices = {x1, y1, 0};
  quad_.br.vertices = {x2, y1, 0};
  quad_.tl.vertices = {x1, y2, 0};
  quad_.tr.vertices = {x2, y2, 0};
}

void CCSprite::setTextureCoords(const CGRect& pointRect) {
  const CGRect rect = pointsToPixels(pointRect);
  // A batched sprite samples the atlas texture, because its own texture_ is never set while
  // batched.
  CCTexture2D* tex = batchNode_ && textureAtlas_ ? textureAtlas_->texture() : texture_.get();
  if (!tex) return;
  const float atlasWidth = static_cast<float>(tex->pixelsWide());
  const float atlasHeight = static_cast<float>(tex->pixelsHigh());
  const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;

  // Half a texel in from every edge.
  float left = (2 * x + 1) / (2 * atlasWidth);
  // Example with a 256-pixel-wide texture and x=0, w=64: left = 1/512 and right = 127/512, i.e.
  // 0.5 and 63.5 texels, half a texel inside each edge.
  float top = (2 * y + 1) / (2 * atlasHeight);
  // A rotated frame is stored turned in the texture, so width and height swap roles, the corners
  // take turned coordinates, and flipX swaps top and bottom instead of left and right.
  if (rectRotated_) {
    float right = left + (2 * h - 2) / (2 * atlasWidth);
    float bottom = top + (2 * w - 2) / (2 * atlasHeight);
    if (flipX_) std::swap(top, bottom);
    if (flipY_) std::swap(left, right);
    quad_.bl.texCoords = {left, top};
    quad_.br.texCoords = {left, bottom};
    quad_.tl.texCoords = {right, top};
    quad_.tr.texCoords = {right, bottom};
  } else {
    float right = left + (2 * w - 2) / (2 * atlasWidth);
    float bottom = top + (2 * h - 2) / (2 * atlasHeight);
    if (flipX_) std::swap(left, right);
    if (flipY_) std::swap(top, bottom);
    quad_.bl.texCoords = {left, bottom};
    quad_.br.texCoords = {right, bottom};
    quad_.tl.texCoords = {left, top};
    quad_.tr.texCoords = {right, top};
  }
}

// ---- frames ------------------------------------------------------------------

void CCSprite::setDisplayFrame(CCSpriteFrame* frame) {
  // Each part of the frame is replaced, so a null frame resets the offset, rotation and rectangle
  // to zero.
  unflippedOffsetPositionFromCenter_ = frame ? frame->offset() : CGPointZero;
  CCTexture2D* newTexture = frame ? frame->texture() : nullptr;
  // Compared by GL name, so showing another frame of the same sheet does not call setTexture and
  // re-run the blend and colour update.
  if (nameOf(newTexture) != nameOf(texture_.get())) setTexture(newTexture);
  rectRotated_ = frame && frame->rotated();
  setTextureRect(frame ? frame->rect() : CGRectZero, rectRotated_, frame ? frame->originalSize() : CGSizeZero);
}

// The rectangle, texture name and unflipped offset must all match; rotation and original size are
// not compared.
bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame) const {
  if (!frame) return false;
  return frame->rect() == rect_ && nameOf(frame->texture()) == nameOf(texture_.get()) &&
         frame->offset() == unflippedOffsetPositionFromCenter_;
}

void CCSprite::setDisplayFrame(Object* frame) {
  // The cast gives the null pointer a type, so the CCSpriteFrame overload is chosen rather than
  // this one.
  if (!frame) setDisplayFrame(static_cast<CCSpriteFrame*>(nullptr));
  else if (auto* spriteFrame = dynamic_cast<CCSpriteFrame*>(frame)) setDisplayFrame(spriteFrame);
}

bool CCSprite::isFrameDisplayed(Object* frame) const {
  return isFrameDisplayed(dynamic_cast<CCSpriteFrame*>(frame));
}

// A new frame is built from the current state each call, converting the rectangle, offset and
// content size from points to pixels.
CCSpriteFrame* CCSprite::displayFrame() {
  const float s = CC_CONTENT_SCALE_FACTOR();
  return CCSpriteFrame::frameWithTexture(
      texture_.get(), pointsToPixels(rect_), rectRotated_,
      CGPoint{unflippedOffsetPositionFromCenter_.x * s, unflippedOffsetPositionFromCenter_.y * s},
      CGSize{contentSize_.width * s, contentSize_.height * s});
}

void CCSprite::setDisplayFrameWithAnimationName(const std::string& animationName, uint32_t frameIndex) {
  CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName(animationName);
  // Each step that could fail (missing animation, no frame array, index out of range) returns
  // without changing the sprite.
  if (!animation || !animation->frames() || frameIndex >= animation->frames()->count()) return;
  // Entries that are not animation frames change nothing.
  auto* animationFrame = dynamic_cast<CCAnimationFrame*>(animation->frames()->objectAtIndex(frameIndex));
  if (animationFrame) setDisplayFrame(animationFrame->spriteFrame());
}

// ---- batching ----------------------------------------------------------------

void CCSprite::setBatchNode(CCSpriteBatchNode* batchNode) {
  // Attaching neither marks the sprite dirty nor sets an atlas index; both are left to the batch
  // node.
  batchNode_ = batchNode;
  if (!batchNode) {
    atlasIndex_ = CCSpriteIndexNotInitialized;
    textureAtlas_ = nullptr;
    dirty_ = recursiveDirty_ = false;
    // Unbatched, no updateTransform places the corners any more, so they are rebuilt here in local
    // coordinates.
    setVertexPositions();
  } else {
    transformToBatch_ = CGAffineTransformIdentity;
    textureAtlas_ = batchNode->textureAtlas();
  }
}

void CCSprite::setDirtyRecursively(bool dirty) {
  dirty_ = recursiveDirty_ = dirty;
  if (!hasChildren_ || !children_) return;
  // Stops at children that are not sprites, so their descendants are left unmarked.
  for (Object* child : *children_) {
    if (auto* sprite = dynamic_cast<CCSprite*>(child)) sprite->setDirtyRecursively(true);
  }
}

void CCSprite::setDirtyRecursivelyIfBatched() {
  // recursiveDirty_ stays set until updateTransform clears it, so further setter calls before then
  // skip the walk over the subtree.
  if (!batchNode_ || recursiveDirty_) return;
  dirty_ = recursiveDirty_ = true;
  if (hasChildren_) setDirtyRecursively(true);
}

void CCSprite::setReorderChildDirtyRecursively() {
  // Stops at the first sprite already marked; every ancestor above it was marked when it was.
  if (isReorderChildDirty_) return;
  isReorderChildDirty_ = true;
  // The sprite ancestors up to the batch node must sort again too.
  if (parent_ == batchNode_) return;
  if (auto* spriteParent = dynamic_cast<CCSprite*>(parent_)) spriteParent->setReorderChildDirtyRecursively();
}

void CCSprite::updateTransform() {
  if (dirty()) {
    // Any parent other than the batch node is taken to be a sprite, since a batched sprite accepts
    // only sprite children.
    auto* spriteParent = parent_ && parent_ != batchNode_ ? static_cast<CCSprite*>(parent_) : nullptr;
    // A hidden sprite, or one under a hidden sprite parent, collapses all four corners to the
    // origin so its atlas slot draws nothing.
    if (!visible_ || (spriteParent && spriteParent->shouldBeHidden_)) {
      quad_.br.vertices = quad_.tl.vertices = quad_.tr.vertices = quad_.bl.vertices = {0, 0, 0};
      shouldBeHidden_ = true;
    } else {
      shouldBeHidden_ = false;
      transformToBatch_ = nodeToParentTransform();
      // The parent was updated earlier in this same walk, so its transformToBatch_ is current; the
      // concatenation maps local corners into batch-node space.
      if (spriteParent) transformToBatch_ = CGAffineTransformConcat(transformToBatch_, spriteParent->transformToBatch_);

      const float x1 = offsetPosition_.x, y1 = offsetPosition_.y;
      const float x2 = x1 + rect_.size.width, y2 = y1 + rect_.size.height;
      const float a = transformToBatch_.a, b = transformToBatch_.b, c = transformToBatch_.c, d = transformToBatch_.d;
      const float tx = transformToBatch_.tx, ty = transformToBatch_.ty;
      const float z = vertexZ_;
      // Each corner is (x,y) mapped by the affine transform: x' = a*x + c*y + tx and y' = b*x +
      // d*y + ty.
      quad_.bl.vertices = {a * x1 + c * y1 + tx, b * x1 + d * y1 + ty, z};
      quad_.br.vertices = {a * x2 + c * y1 + tx, b * x2 + d * y1 + ty, z};
      quad_.tl.vertices = {a * x1 + c * y2 + tx, b * x1 + d * y2 + ty, z};
      quad_.tr.vertices = {a * x2 + c * y2 + tx, b * x2 + d * y2 + ty, z};
    }
    if (textureAtlas_) textureAtlas_->updateQuad(&quad_, atlasIndex_);
    dirty_ = recursiveDirty_ = false;
  }
  // Children are always visited, even when this sprite was clean, because a child may be dirty on
  // its own.
  if (hasChildren_ && children_) {
    for (Object* child : *children_) static_cast<CCSprite*>(child)->updateTransform();
  }
}

// ---- drawing -----------------------------------------------------------------

CCGLProgram* programForOpaqueWhiteQuads(CCGLProgram* program) {
  // Only programs passed in are swapped, and only when the configuration provides the white-quad
  // program.
  if (!program || !CCConfiguration::sharedConfiguration()->whiteQuadProgram()) return program;
  // Looked up once per shader cache: a lookup by name would allocate at every draw.
  static unsigned generation = ~0u;
  static CCGLProgram* colour = nullptr;
  static CCGLProgram* plain = nullptr;
  if (generation != CCShaderCache::generation()) {
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    colour = cache->programForKey(kCCShader_PositionTextureColor);
    plain = cache->programForKey(kCCShader_PositionTexture);
    generation = CCShaderCache::generation();
  }
  // Only the cached colour program is replaced, and only when the cache had the texture-only
  // program; any other program is returned unchanged.
  return program == colour && plain ? plain : program;
}

namespace {
bool isOpaqueWhite(const ccColor4B& c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }
}  // namespace

void CCSprite::draw() {
  // Nothing to sample: an unset texture would show as black.
  if (!texture_) return;
  CCGLProgram* program = shaderProgram();
  if (!program) return;
  // The swap is made only when every corner is opaque white.
  if (isOpaqueWhite(quad_.tl.colors) && isOpaqueWhite(quad_.bl.colors) && isOpaqueWhite(quad_.tr.colors) &&
      isOpaqueWhite(quad_.br.colors))
    program = programForOpaqueWhiteQuads(program);
  glStateEnableServerState(static_cast<unsigned>(glServerState_));
  program->use();
  program->setUniformsForBuiltins();
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  glStateBindTexture2D(texture_->name());
  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);

  constexpr GLsizei kStride = sizeof(ccV3F_C4B_T2F);
  // Attributes point at the client-side quad. The stride is one vertex, so consecutive vertices
  // are read from the quad's own memory.
  glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, kStride, &quad_.tl.vertices);
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, kStride, &quad_.tl.texCoords);
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, &quad_.tl.colors);
  // tl, bl, tr, br: the quad's own order is a triangle strip.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++globalDrawCount;
}

// ---- children ----------------------------------------------------------------

void CCSprite::addChild(CCNode* child, int z, int tag) {
  // Rejects null, children that already have a parent, and the sprite itself.
  if (!child || child->parent() || child == this) return;
  if (batchNode_) {
    auto* sprite = dynamic_cast<CCSprite*>(child);
    if (!sprite || !batchNode_->acceptsSprite(sprite)) return;
    // The batch node must find room for the whole subtree before it is taken.
    if (!batchNode_->appendChild(sprite)) return;
    if (!isReorderChildDirty_) setReorderChildDirtyRecursively();
  }
  CCNode::addChild(child, z, tag);
  hasChildren_ = true;
}

void CCSprite::reorderChild(CCNode* child, int z) {
  // An unchanged z returns early, which is why setZOrder must not store z before calling here.
  if (!child || z == child->zOrder()) return;
  if (batchNode_ && !isReorderChildDirty_) {
    setReorderChildDirtyRecursively();
    // Marks first so the batch node's next reorder sees which sprites need sorting.
    batchNode_->reorderBatch(true);
  }
  CCNode::reorderChild(child, z);
}

void CCSprite::removeChild(CCNode* child, bool cleanup) {
  // Someone else's child has no quad of ours to give up.
  if (!child || child->parent() != this) return;
  // Removed from the atlas while it is still a child, before the base class detaches it.
  if (batchNode_) batchNode_->removeSpriteFromAtlas(static_cast<CCSprite*>(child));
  CCNode::removeChild(child, cleanup);
  // Recomputed from the list because other children may remain.
  hasChildren_ = children_ && children_->count() > 0;
}

void CCSprite::removeAllChildrenWithCleanup(bool cleanup) {
  if (batchNode_ && children_) {
    // Only the direct children are passed to the batch node here.
    for (Object* child : *children_) batchNode_->removeSpriteFromAtlas(static_cast<CCSprite*>(child));
  }
  CCNode::removeAllChildrenWithCleanup(cleanup);
  hasChildren_ = false;
}

void CCSprite::setZOrder(int z) {
  // Storing z first (as nodes do) would make reorderChild see no change.
  if (parent_) parent_->reorderChild(this, z);
  else _setZOrder(z);
}

void CCSprite::sortAllChildren() {
  // Sorts only when a reorder marked this sprite; batched sprites then sort each sprite child's
  // own children as well.
  if (!isReorderChildDirty_) return;
  CCNode::sortAllChildren();
  if (batchNode_ && children_) {
    for (uint32_t i = 0; i < children_->count(); ++i) spriteAt(children_, i)->sortAllChildren();
  }
}

// ---- transform setters -------------------------------------------------------

void CCSprite::setPosition(const CGPoint& position) {
  // Each setter changes the base node first, so the recomputed transform sees the new value.
  CCNode::setPosition(position);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setRotation(float degrees) {
  CCNode::setRotation(degrees);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setRotationX(float degrees) {
  CCNode::setRotationX(degrees);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setRotationY(float degrees) {
  CCNode::setRotationY(degrees);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setSkewX(float degrees) {
  CCNode::setSkewX(degrees);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setSkewY(float degrees) {
  CCNode::setSkewY(degrees);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setScaleX(float scale) {
  CCNode::setScaleX(scale);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setScaleY(float scale) {
  CCNode::setScaleY(scale);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setScale(float scale) {
  CCNode::setScale(scale);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setVertexZ(float z) {
  CCNode::setVertexZ(z);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setAnchorPoint(const CGPoint& point) {
  CCNode::setAnchorPoint(point);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setVisible(bool visible) {
  CCNode::setVisible(visible);
  setDirtyRecursivelyIfBatched();
}

// Both move the quad through the anchor point, as the setters above do.
void CCSprite::setIgnoreAnchorPointForPosition(bool ignore) {
  CCNode::setIgnoreAnchorPointForPosition(ignore);
  setDirtyRecursivelyIfBatched();
}

void CCSprite::setContentSize(const CGSize& size) {
  // setTextureRect calls this on every rectangle change, so an unchanged size must not mark the
  // subtree dirty.
  if (size == contentSize_) return;
  CCNode::setContentSize(size);
  setDirtyRecursivelyIfBatched();
}

// ---- colour ------------------------------------------------------------------

void CCSprite::updateColor() {
  // Opacity goes in as alpha; any premultiplying has already been applied to color_ by setColor.
  const ccColor4B c{color_.r, color_.g, color_.b, opacity_};
  quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = c;
  // An unbatched sprite needs no more: draw reads quad_ directly.
  if (batchNode_) {
    // A colour change needs no new corners: write the quad as it is.
    if (atlasIndex_ != CCSpriteIndexNotInitialized && textureAtlas_) textureAtlas_->updateQuad(&quad_, atlasIndex_);
    else dirty_ = true;
  }
}

// Example with premultiplying on: colour 200 at opacity 128 stores 200*128/255 = 100.4, truncated
// to 100.
void CCSprite::setColor(const ccColor3B& color) {
  color_ = colorUnmodified_ = color;
  if (opacityModifyRGB_) {
    color_.r = static_cast<GLubyte>(color.r * opacity_ / 255.0f);
    color_.g = static_cast<GLubyte>(color.g * opacity_ / 255.0f);
    color_.b = static_cast<GLubyte>(color.b * opacity_ / 255.0f);
  }
  updateColor();
}

// With premultiplying on, the colour as set is returned, not the darkened one in the quad.
ccColor3B CCSprite::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void CCSprite::setOpacity(GLubyte opacity) {
  opacity_ = opacity;
  // Re-premultiplies the kept colour with the new opacity.
  if (opacityModifyRGB_) setColor(colorUnmodified_);
  updateColor();
}

void CCSprite::setOpacityModifyRGB(bool modify) {
  // Read before the switch so the colour the caller sees is kept and re-applied under the new
  // rule.
  const ccColor3B kept = color();
  opacityModifyRGB_ = modify;
  setColor(kept);
}

// ---- texture and blending ----------------------------------------------------

CCTexture2D* CCSprite::texture() const { return texture_.get(); }

void CCSprite::setTexture(CCTexture2D* texture) {
  // A batched sprite draws from the batch node's texture.
  if (batchNode_ || texture == texture_.get()) return;
  texture_ = texture;
  updateBlendFunc();
}

// Premultiplied textures add the source as is and have the colour premultiplied by opacity; others
// blend with source alpha and keep the colour as set.
void CCSprite::updateBlendFunc() {
  if (texture_ && texture_->hasPremultipliedAlpha()) {
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(true);
  } else {
    blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(false);
  }
}

// ---- flips -------------------------------------------------------------------

void CCSprite::setFlipX(bool flip) {
  if (flip == flipX_) return;
  flipX_ = flip;
  // Same rectangle and content size; only the texture coordinates and the mirrored offset change.
  setTextureRect(rect_, rectRotated_, contentSize_);
}

void CCSprite::setFlipY(bool flip) {
  if (flip == flipY_) return;
  flipY_ = flip;
  setTextureRect(rect_, rectRotated_, contentSize_);
}

}  // namespace cb
