/*
 * Describes one image in a texture and keeps each rect and offset twice, in pixels and in points,
 * converting with the current content scale factor whenever either form is set. The point-based
 * initialisers convert to pixels and pass on to the pixel initialiser, which fills both forms. The
 * file-name initialiser leaves the texture to the shared cache until texture() asks for it. copy
 * rebuilds a frame from the pixel values.
 */
#include "engine/render/CCSpriteFrame.h"

#include <cstdio>

#include "engine/base/CCGlobals.h"
#include "engine/render/CCTextureCache.h"

namespace cb {

namespace {

// Example with a factor of 2: (10, 20, 30, 40) in points is (20, 40, 60, 80) in pixels; the other
// helpers divide to go back.
CGRect rectToPixels(const CGRect& r) {
  const float f = CC_CONTENT_SCALE_FACTOR();
  return CGRectMake(r.origin.x * f, r.origin.y * f, r.size.width * f, r.size.height * f);
}
CGRect rectToPoints(const CGRect& r) {
  const float f = CC_CONTENT_SCALE_FACTOR();
  return CGRectMake(r.origin.x / f, r.origin.y / f, r.size.width / f, r.size.height / f);
}
CGPoint pointToPixels(const CGPoint& p) {
  const float f = CC_CONTENT_SCALE_FACTOR();
  return CGPointMake(p.x * f, p.y * f);
}
CGPoint pointToPoints(const CGPoint& p) {
  const float f = CC_CONTENT_SCALE_FACTOR();
  return CGPointMake(p.x / f, p.y / f);
}
CGSize sizeToPoints(const CGSize& s) {
  const float f = CC_CONTENT_SCALE_FACTOR();
  return CGSizeMake(s.width / f, s.height / f);
}

}  // namespace

CCSpriteFrame* CCSpriteFrame::frameWithTexture(CCTexture2D* texture, const CGRect& rect) {
  return createAutoreleased<CCSpriteFrame>([&](CCSpriteFrame* f) { return f->initWithTexture(texture, rect); });
}

CCSpriteFrame* CCSpriteFrame::frameWithTextureFilename(const std::string& filename, const CGRect& rect) {
  return createAutoreleased<CCSpriteFrame>(
      [&](CCSpriteFrame* f) { return f->initWithTextureFilename(filename, rect); });
}

CCSpriteFrame* CCSpriteFrame::frameWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated,
                                               const CGPoint& offset, const CGSize& originalSize) {
  return createAutoreleased<CCSpriteFrame>(
      [&](CCSpriteFrame* f) { return f->initWithTexture(texture, rectInPixels, rotated, offset, originalSize); });
}

CCSpriteFrame* CCSpriteFrame::frameWithTextureFilename(const std::string& filename, const CGRect& rectInPixels,
                                                       bool rotated, const CGPoint& offset,
                                                       const CGSize& originalSize) {
  return createAutoreleased<CCSpriteFrame>([&](CCSpriteFrame* f) {
    return f->initWithTextureFilename(filename, rectInPixels, rotated, offset, originalSize);
  });
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CGRect& rect) {
  const CGRect inPixels = rectToPixels(rect);
  // Builds an untrimmed frame: zero offset, and an original size equal to the rect's pixel size.
  return initWithTexture(texture, inPixels, false, CGPointZero, inPixels.size);
}

bool CCSpriteFrame::initWithTextureFilename(const std::string& filename, const CGRect& rect) {
  const CGRect inPixels = rectToPixels(rect);
  return initWithTextureFilename(filename, inPixels, false, CGPointZero, inPixels.size);
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated,
                                    const CGPoint& offset, const CGSize& originalSize) {
  if (!Object::init()) return false;
  // Setting a texture clears any file name, so texture() returns this object.
  texture_ = texture;
  textureFilename_.clear();
  rectInPixels_ = rectInPixels;
  rect_ = rectToPoints(rectInPixels);
  offsetInPixels_ = offset;
  // The offset and the original size arrive in pixels; their point forms use the scale factor at
  // this moment.
  offset_ = pointToPoints(offset);
  originalSizeInPixels_ = originalSize;
  originalSize_ = sizeToPoints(originalSize);
  rotated_ = rotated;
  return true;
}

bool CCSpriteFrame::initWithTextureFilename(const std::string& filename, const CGRect& rectInPixels, bool rotated,
                                            const CGPoint& offset, const CGSize& originalSize) {
  // The pixel initialiser clears textureFilename_, so the name must be stored after it returns.
  if (!initWithTexture(nullptr, rectInPixels, rotated, offset, originalSize)) return false;
  textureFilename_ = filename;
  return true;
}

void CCSpriteFrame::setRect(const CGRect& rect) {
  rect_ = rect;
  // Each rect and offset setter rewrites its partner too, so the pixel and point forms of those
  // values stay in step.
  rectInPixels_ = rectToPixels(rect);
}

void CCSpriteFrame::setRectInPixels(const CGRect& rectInPixels) {
  rectInPixels_ = rectInPixels;
  rect_ = rectToPoints(rectInPixels);
}

void CCSpriteFrame::setOffset(const CGPoint& offset) {
  offset_ = offset;
  offsetInPixels_ = pointToPixels(offset);
}

void CCSpriteFrame::setOffsetInPixels(const CGPoint& offsetInPixels) {
  offsetInPixels_ = offsetInPixels;
  offset_ = pointToPoints(offsetInPixels);
}

CCTexture2D* CCSpriteFrame::texture() const {
  if (texture_) return texture_.get();
  if (textureFilename_.empty()) return nullptr;
  // Lazily bound frames share the cache's texture instead of pinning it.
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  // Each call asks the cache again through addImage; the frame stores nothing.
  return cache ? cache->addImage(textureFilename_) : nullptr;
}

void CCSpriteFrame::setTexture(CCTexture2D* texture) {
  if (texture_.get() != texture) texture_ = texture;
}

Object* CCSpriteFrame::copy() const {
  Ref<CCSpriteFrame> frame = adopt(new CCSpriteFrame());
  // The copy is rebuilt from the pixel values, so its point values follow the scale factor at the
  // time of the copy, and it shares the texture object. Returns nullptr when init fails; detach
  // hands the caller the frame's single reference.
  if (!frame->initWithTextureFilename(textureFilename_, rectInPixels_, rotated_, offsetInPixels_,
                                      originalSizeInPixels_))
    return nullptr;
  frame->setTexture(texture_.get());
  return frame.detach();
}

std::string CCSpriteFrame::description() const {
  // The file name can be of any length, so it is joined rather than formatted.
  char head[96];
  // snprintf truncates at the buffer size, so a long class name cuts the head short instead of
  // writing past it.
  std::snprintf(head, sizeof head, "<%s = %p | Texture=", className(), static_cast<const void*>(this));
  char tail[160];
  // The rect printed is in points, but the offset is in pixels.
  std::snprintf(tail, sizeof tail, ", Rect = (%.2f,%.2f,%.2f,%.2f)> rotated:%d offset=(%.2f,%.2f)",
                static_cast<double>(rect_.origin.x), static_cast<double>(rect_.origin.y),
                static_cast<double>(rect_.size.width), static_cast<double>(rect_.size.height), rotated_ ? 1 : 0,
                static_cast<double>(offsetInPixels_.x), static_cast<double>(offsetInPixels_.y));
  // A frame without a file name prints (null) in place of one.
  return std::string(head) + (textureFilename_.empty() ? "(null)" : textureFilename_) + tail;
}

CCSpriteFrame* spriteFrameOf(const CCAnimationFrame* frame) {
  return frame ? dynamic_cast<CCSpriteFrame*>(frame->spriteFrame()) : nullptr;
}

}  // namespace cb
