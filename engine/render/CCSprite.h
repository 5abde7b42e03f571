// A node that shows a rectangle of a texture as one coloured quad. It draws
// itself, or, as a descendant of a sprite batch node, keeps its quad in the
// batch node's atlas and rewrites it there only when something changed.
//
// Texture coordinates cut half a texel from every edge so that neighbouring
// images of a sheet do not bleed in. Rotated frames are stored turned 90°
// clockwise in the texture; trimmed frames carry the offset of the trimmed
// rectangle's centre from the untrimmed image's centre.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/base/ccTypes.h"
#include "engine/render/CCSpriteFrame.h"

namespace cb {

class CCSpriteBatchNode;
class CCTexture2D;
class CCTextureAtlas;
class Image;

// The atlas index of a sprite that has no quad in an atlas.
inline constexpr uint32_t CCSpriteIndexNotInitialized = 0xFFFFFFFF;

class CCSprite : public CCNode,
                 public CCRGBAProtocol,
                 public CCTextureProtocol,
                 public CCDisplayFrameProtocol,
                 public CCFlipProtocol {
  CB_OBJECT(CCSprite)
 public:
  static CCSprite* node() { return createAutoreleased<CCSprite>(); }
  static CCSprite* spriteWithTexture(CCTexture2D* texture);
  static CCSprite* spriteWithTexture(CCTexture2D* texture, const CGRect& rect);
  // Older name: a sprite of the batch node's texture, drawn by the batch node.
  static CCSprite* spriteWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect);
  // nullptr when the image cannot be loaded.
  static CCSprite* spriteWithFile(const std::string& file);
  static CCSprite* spriteWithFile(const std::string& file, const CGRect& rect);
  static CCSprite* spriteWithSpriteFrame(CCSpriteFrame* frame);
  // The frame from the shared sprite-frame cache; an unknown name gives an empty sprite.
  static CCSprite* spriteWithSpriteFrameName(const std::string& name);
  static CCSprite* spriteWithCGImage(Image* image, const std::string& key);

  CCSprite();
  ~CCSprite() override;

  // No texture, empty rectangle.
  bool init() override;
  // The designated initialiser; rect in points.
  bool initWithTexture(CCTexture2D* texture, const CGRect& rect, bool rotated);
  bool initWithTexture(CCTexture2D* texture, const CGRect& rect);
  bool initWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect);  // older name
  // The whole texture (an empty rectangle for none).
  bool initWithTexture(CCTexture2D* texture);
  bool initWithFile(const std::string& file);
  bool initWithFile(const std::string& file, const CGRect& rect);
  bool initWithSpriteFrame(CCSpriteFrame* frame);
  bool initWithSpriteFrameName(const std::string& name);
  bool initWithCGImage(Image* image, const std::string& key);

  std::string description() const override;

  // ---- texture rectangle (points) ----
  // Not rotated; the untrimmed size is the rectangle's.
  void setTextureRect(const CGRect& rect);
  void setTextureRect(const CGRect& rect, bool rotated, const CGSize& untrimmedSize);
  void setVertexRect(const CGRect& rect) { rect_ = rect; }
  void setTextureCoords(const CGRect& rect);
  const CGRect& textureRect() const { return rect_; }
  bool textureRectRotated() const { return rectRotated_; }
  // The quad's bottom-left corner inside the content box.
  const CGPoint& offsetPosition() const { return offsetPosition_; }
  const ccV3F_C4B_T2F_Quad& quad() const { return quad_; }

  // ---- frames (CCDisplayFrameProtocol) ----
  void setDisplayFrame(CCSpriteFrame* frame);
  bool isFrameDisplayed(CCSpriteFrame* frame) const;
  // A new frame describing what the sprite shows now (autoreleased).
  CCSpriteFrame* displayFrame() override;
  CCSpriteFrame* displayedFrame() { return displayFrame(); }  // older name
  // Objects that are not sprite frames change nothing / are never shown.
  void setDisplayFrame(Object* frame) override;
  bool isFrameDisplayed(Object* frame) const override;
  // Unknown animation names and indices past the frames change nothing.
  void setDisplayFrameWithAnimationName(const std::string& animationName, uint32_t frameIndex);

  // ---- batching ----
  CCSpriteBatchNode* batchNode() const { return batchNode_; }
  void setBatchNode(CCSpriteBatchNode* batchNode);
  CCTextureAtlas* textureAtlas() const { return textureAtlas_; }
  void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }
  uint32_t atlasIndex() const { return atlasIndex_; }
  void setAtlasIndex(uint32_t index) { atlasIndex_ = index; }
  virtual bool dirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  void setDirtyRecursively(bool dirty);
  void setReorderChildDirtyRecursively();
  // Recomputes the quad into the atlas when dirty, then does the same for the children.
  void updateTransform();
  const CGAffineTransform& transformToBatch() const { return transformToBatch_; }
  bool shouldBeHidden() const { return shouldBeHidden_; }
  bool isReorderChildDirty() const { return isReorderChildDirty_; }

  // ---- colour (CCRGBAProtocol) ----
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override;
  GLubyte opacity() const override { return opacity_; }
  void setOpacity(GLubyte opacity) override;
  void setOpacityModifyRGB(bool modify) override;
  bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }
  void updateColor();

  // ---- texture and blending (CCTextureProtocol) ----
  CCTexture2D* texture() const override;
  // Ignored while batched.
  void setTexture(CCTexture2D* texture) override;
  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) override { blendFunc_ = blendFunc; }
  void updateBlendFunc();

  // ---- flips (CCFlipProtocol) ----
  bool flipX() const override { return flipX_; }
  void setFlipX(bool flip) override;
  bool flipY() const override { return flipY_; }
  void setFlipY(bool flip) override;

  // ---- node overrides ----
  void draw() override;
  using CCNode::addChild;
  // While batched only sprites with the batch node's texture are taken.
  void addChild(CCNode* child, int z, int tag) override;
  void reorderChild(CCNode* child, int z) override;
  void removeChild(CCNode* child, bool cleanup) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void sortAllChildren() override;
  // Goes through the parent's reorderChild with the new z still unset, so
  // that a batch node or sprite parent sees the change.
  void setZOrder(int z) override;

  // Transform setters mark a batched sprite (and its children) for recomputing.
  void setPosition(const CGPoint& position) override;
  void setRotation(float degrees) override;
  void setRotationX(float degrees) override;
  void setRotationY(float degrees) override;
  void setSkewX(float degrees) override;
  void setSkewY(float degrees) override;
  void setScaleX(float scale) override;
  void setScaleY(float scale) override;
  void setScale(float scale) override;
  void setVertexZ(float z) override;
  void setAnchorPoint(const CGPoint& point) override;
  void setVisible(bool visible) override;
  void setIgnoreAnchorPointForPosition(bool ignore) override;
  void setContentSize(const CGSize& size) override;

 protected:
  // For subclasses that lay out their own quad: vertex positions and texture
  // coordinates (an unbatched sprite draws the quad as it is).
  ccV3F_C4B_T2F_Quad& mutableQuad() { return quad_; }

 private:
  // Marks a batched sprite and its children dirty once.
  void setDirtyRecursivelyIfBatched();
  // Places the quad's corners from offsetPosition_ and the rectangle (unbatched).
  void setVertexPositions();

  CCTextureAtlas* textureAtlas_ = nullptr;  // the batch node's
  uint32_t atlasIndex_ = CCSpriteIndexNotInitialized;
  CCSpriteBatchNode* batchNode_ = nullptr;  // not retained: it holds us
  CGAffineTransform transformToBatch_;
  bool dirty_ = false;
  bool recursiveDirty_ = false;
  bool hasChildren_ = false;
  bool shouldBeHidden_ = false;
  ccBlendFunc blendFunc_;
  Ref<CCTexture2D> texture_;
  CGRect rect_;
  bool rectRotated_ = false;
  CGPoint offsetPosition_;
  CGPoint unflippedOffsetPositionFromCenter_;
  ccV3F_C4B_T2F_Quad quad_{};
  GLubyte opacity_ = 0;
  ccColor3B color_;
  ccColor3B colorUnmodified_;
  bool opacityModifyRGB_ = false;
  bool flipX_ = false, flipY_ = false;
};

}  // namespace cb
