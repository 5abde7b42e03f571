// Draws several quad particle systems that share one texture with a single
// call: each child writes its quads into a range of one texture atlas, the
// ranges packed in child (z) order. Children are not visited; only their
// updates run, filling their quads.
#pragma once

#include <string>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"

namespace cb {

class CCParticleSystem;
class CCTexture2D;
class CCTextureAtlas;

class CCParticleBatchNode : public CCNode, public CCTextureProtocol {
  CB_OBJECT(CCParticleBatchNode)
 public:
  static constexpr unsigned kDefaultCapacity = 500;

  static CCParticleBatchNode* batchNodeWithTexture(CCTexture2D* texture, unsigned capacity = kDefaultCapacity);
  // The image through the shared texture cache.
  static CCParticleBatchNode* batchNodeWithFile(const std::string& imageFile, unsigned capacity = kDefaultCapacity);

  ~CCParticleBatchNode() override;
  bool initWithTexture(CCTexture2D* texture, unsigned capacity);
  // Fails when the image cannot be loaded.
  bool initWithFile(const std::string& imageFile, unsigned capacity);

  // ---- children: particle systems only ----
  using CCNode::addChild;
  // Refuses anything but a parentless particle system, and systems whose
  // quads would not fit an atlas of 16-bit indices.
  void addChild(CCNode* child, int z, int tag) override;
  // Inserts by z order (after equal z) without touching the atlas; the position.
  unsigned addChildHelper(CCParticleSystem* child, int z, int tag);
  void reorderChild(CCNode* child, int z) override;
  void getCurrentIndex(unsigned* oldIndex, unsigned* newIndex, CCNode* child, int z) const;
  unsigned searchNewPositionInChildrenForZ(int z) const;
  // The child draws itself again afterwards.
  void removeChild(CCNode* child, bool cleanup) override;
  void removeChildAtIndex(unsigned index, bool cleanup);
  void removeAllChildrenWithCleanup(bool cleanup) override;

  // ---- the atlas ----
  void insertChild(CCParticleSystem* system, unsigned atlasIndex);
  void updateAllAtlasIndexes();
  void increaseAtlasCapacityTo(unsigned quantity);
  // Collapses the quad to a point so it draws nothing.
  void disableParticle(unsigned particleIndex);
  CCTextureAtlas* textureAtlas() const;
  void setTextureAtlas(CCTextureAtlas* atlas);

  void visit() override;
  void draw() override;

  CCTexture2D* texture() const override;
  void setTexture(CCTexture2D* texture) override;
  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) override { blendFunc_ = blendFunc; }
  void updateBlendFunc();

 private:
  // Every child gives its quads back and draws itself again.
  void detachAllSystems();

  Ref<CCTextureAtlas> textureAtlas_;
  ccBlendFunc blendFunc_;
};

}  // namespace cb
