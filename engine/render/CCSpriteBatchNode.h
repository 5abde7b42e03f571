// Draws all its descendant sprites, which share its texture, with one draw
// call. It keeps one quad per descendant in a texture atlas, in drawing order
// (a sprite's negative-z children before it, the rest after it), and keeps
// every sprite's atlas index equal to its quad's position:
// descendants()[s.atlasIndex()] == s for every descendant s.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/base/ccTypes.h"

namespace cb {

class CCSprite;
class CCTexture2D;
class CCTextureAtlas;

inline constexpr uint32_t kCCSpriteBatchNodeDefaultCapacity = 29;

class CCSpriteBatchNode : public CCNode, public CCTextureProtocol {
  CB_OBJECT(CCSpriteBatchNode)
 public:
  static CCSpriteBatchNode* batchNodeWithTexture(CCTexture2D* texture,
                                                 uint32_t capacity = kCCSpriteBatchNodeDefaultCapacity);
  static CCSpriteBatchNode* batchNodeWithFile(const std::string& file,
                                              uint32_t capacity = kCCSpriteBatchNodeDefaultCapacity);

  CCSpriteBatchNode();
  ~CCSpriteBatchNode() override;

  // An empty texture and no room yet.
  bool init() override;
  // A missing image gives a batch node without texture that draws nothing.
  bool initWithFile(const std::string& file, uint32_t capacity);
  bool initWithTexture(CCTexture2D* texture, uint32_t capacity);

  // ---- node overrides ----
  void visit() override;
  void draw() override;
  using CCNode::addChild;
  // Takes only sprites whose whole subtree uses this node's texture, and
  // only while the atlas can grow to hold them.
  void addChild(CCNode* child, int z, int tag) override;
  void reorderChild(CCNode* child, int z) override;
  void removeChild(CCNode* child, bool cleanup) override;
  void removeChildAtIndex(uint32_t index, bool cleanup);
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void sortAllChildren() override;

  // ---- batch operations the sprites use ----
  // Whether the sprite and all its descendants are sprites of this texture.
  bool acceptsSprite(CCSprite* sprite) const;
  // Gives the sprite and its subtree quads at the end of the atlas; false,
  // changing nothing, when the atlas cannot grow to hold them.
  bool appendChild(CCSprite* sprite);
  void removeSpriteFromAtlas(CCSprite* sprite);
  void reorderBatch(bool reorder) { isReorderChildDirty_ = reorder; }
  // Gives the sprite (and its subtree) quads from the index on; false,
  // changing nothing, when the atlas cannot grow to hold them.
  bool insertChild(CCSprite* sprite, uint32_t index);
  uint32_t atlasIndexForChild(CCSprite* sprite, int z);
  uint32_t highestAtlasIndexInChild(CCSprite* sprite);
  uint32_t lowestAtlasIndexInChild(CCSprite* sprite);
  // Numbers the subtree in drawing order from `index`; returns the next number.
  uint32_t rebuildIndexInOrder(CCNode* node, uint32_t index);
  void updateAtlasIndex(CCSprite* sprite, uint32_t* currentIndex);
  void swap(uint32_t oldIndex, uint32_t newIndex);
  // Grows the atlas by a third; false when it cannot.
  bool increaseAtlasCapacity();

  // ---- for tile maps: quads placed by the caller ----
  void addQuadFromSprite(CCSprite* sprite, uint32_t index);
  CCSpriteBatchNode* addSpriteWithoutQuad(CCSprite* child, uint32_t z, int tag);

  // ---- texture, atlas, blending (CCTextureProtocol) ----
  CCTexture2D* texture() const override;
  void setTexture(CCTexture2D* texture) override;
  CCTextureAtlas* textureAtlas() const;
  void setTextureAtlas(CCTextureAtlas* atlas);
  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) override { blendFunc_ = blendFunc; }
  void updateBlendFunc();
  // Every sprite of the batch in atlas order.
  CCArray* descendants() const { return descendants_.get(); }

 private:
  // Grows the atlas until `extra` more quads fit.
  bool ensureRoomFor(uint32_t extra);

  Ref<CCTextureAtlas> textureAtlas_;
  ccBlendFunc blendFunc_;
  Ref<CCArray> descendants_;
};

}  // namespace cb
