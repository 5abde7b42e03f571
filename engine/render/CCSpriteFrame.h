// One image inside a texture: the rectangle it occupies, whether it is stored
// rotated, and how it was trimmed. Kept in pixels and in points; the point
// values follow the content scale factor at the time they are set.
#pragma once

#include <string>

#include "engine/render/CCAnimation.h"
#include "engine/render/CCTexture2D.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCSpriteFrame : public Object {
  CB_OBJECT(CCSpriteFrame)
 public:
  // Rectangles in points: not rotated, no offset, untrimmed size = the rect.
  static CCSpriteFrame* frameWithTexture(CCTexture2D* texture, const CGRect& rect);
  static CCSpriteFrame* frameWithTextureFilename(const std::string& filename, const CGRect& rect);
  // Pixel values throughout.
  static CCSpriteFrame* frameWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated,
                                         const CGPoint& offset, const CGSize& originalSize);
  static CCSpriteFrame* frameWithTextureFilename(const std::string& filename, const CGRect& rectInPixels, bool rotated,
                                                 const CGPoint& offset, const CGSize& originalSize);

  bool initWithTexture(CCTexture2D* texture, const CGRect& rect);
  bool initWithTextureFilename(const std::string& filename, const CGRect& rect);
  bool initWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated, const CGPoint& offset,
                       const CGSize& originalSize);
  // The texture loads through the shared texture cache when first asked for.
  bool initWithTextureFilename(const std::string& filename, const CGRect& rectInPixels, bool rotated,
                               const CGPoint& offset, const CGSize& originalSize);

  const CGRect& rect() const { return rect_; }
  void setRect(const CGRect& rect);
  const CGRect& rectInPixels() const { return rectInPixels_; }
  void setRectInPixels(const CGRect& rectInPixels);
  bool rotated() const { return rotated_; }
  void setRotated(bool rotated) { rotated_ = rotated; }
  const CGPoint& offset() const { return offset_; }
  void setOffset(const CGPoint& offset);
  const CGPoint& offsetInPixels() const { return offsetInPixels_; }
  void setOffsetInPixels(const CGPoint& offsetInPixels);
  // These two store only their own field.
  const CGSize& originalSize() const { return originalSize_; }
  void setOriginalSize(const CGSize& size) { originalSize_ = size; }
  const CGSize& originalSizeInPixels() const { return originalSizeInPixels_; }
  void setOriginalSizeInPixels(const CGSize& size) { originalSizeInPixels_ = size; }

  // The frame's own texture; else the texture cache's for the file name (not
  // kept here); nullptr when neither gives one.
  CCTexture2D* texture() const;
  void setTexture(CCTexture2D* texture);
  // Empty when the frame was made from a texture object.
  const std::string& textureFilename() const { return textureFilename_; }

  // Same file name and pixel values, sharing the texture object.
  [[nodiscard]] Object* copy() const override;
  std::string description() const override;

 private:
  CGRect rect_;
  CGRect rectInPixels_;
  bool rotated_ = false;
  CGPoint offset_;
  CGPoint offsetInPixels_;
  CGSize originalSize_;
  CGSize originalSizeInPixels_;
  Ref<CCTexture2D> texture_;
  std::string textureFilename_;
};

// The sprite frame an animation frame shows; nullptr when it holds none (or
// something else).
CCSpriteFrame* spriteFrameOf(const CCAnimationFrame* frame);

}  // namespace cb
