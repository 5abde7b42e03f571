// Frame animations: an ordered list of frames, each showing a sprite frame for
// a number of delay units, and the shared cache that names them.
//
// Frames hold their sprite frame as an object; spriteFrameOf() in
// engine/render/CCSpriteFrame.h reads it typed.
#pragma once

#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCTexture2D;

// The sprite frame type comes with the renderer; frames hold it as an object.
class CCAnimationFrame : public Object {
  CB_OBJECT(CCAnimationFrame)
 public:
  bool initWithSpriteFrame(Object* spriteFrame, float delayUnits, Dictionary* userInfo);
  // Copies the sprite frame (shared when its class cannot copy) and the user info.
  [[nodiscard]] CCAnimationFrame* copy() const override;

  Object* spriteFrame() const { return spriteFrame_.get(); }
  void setSpriteFrame(Object* frame) { spriteFrame_ = frame; }
  float delayUnits() const { return delayUnits_; }
  void setDelayUnits(float units) { delayUnits_ = units; }
  Dictionary* userInfo() const { return userInfo_.get(); }
  void setUserInfo(Dictionary* info) { userInfo_ = info; }

  std::string description() const override;

 private:
  Ref<Object> spriteFrame_;
  float delayUnits_ = 0;
  Ref<Dictionary> userInfo_;
};

class CCAnimation : public Object {
  CB_OBJECT(CCAnimation)
 public:
  static CCAnimation* animation();
  // Each sprite frame becomes an animation frame of one delay unit.
  static CCAnimation* animationWithSpriteFrames(Array* spriteFrames, float delay = 0);
  static CCAnimation* animationWithFrames(Array* frames, float delay = 0) {  // older name
    return animationWithSpriteFrames(frames, delay);
  }
  // The frames are shared, not copied.
  static CCAnimation* animationWithAnimationFrames(Array* frames, float delayPerUnit, unsigned loops);
  bool init() override;
  bool initWithSpriteFrames(Array* spriteFrames, float delay = 0);
  bool initWithFrames(Array* frames, float delay = 0) { return initWithSpriteFrames(frames, delay); }  // older name
  bool initWithAnimationFrames(Array* frames, float delayPerUnit, unsigned loops);
  // Shares the frames; keeps the delay, loops and restore flag.
  [[nodiscard]] CCAnimation* copy() const override;

  // Appends a frame of one delay unit.
  void addSpriteFrame(Object* spriteFrame);
  // Older names of the three ways to add a frame.
  void addFrame(Object* spriteFrame) { addSpriteFrame(spriteFrame); }
  void addFrameWithFilename(const std::string& filename) { addSpriteFrameWithFilename(filename); }
  void addFrameWithTexture(CCTexture2D* texture, const CGRect& rect) { addSpriteFrameWithTexture(texture, rect); }
  // The whole image as a frame (a zero rectangle when it
  // cannot be loaded).
  void addSpriteFrameWithFilename(const std::string& filename);
  // Rect in points.
  void addSpriteFrameWithTexture(CCTexture2D* texture, const CGRect& rect);

  // CCAnimationFrame objects in playing order.
  Array* frames() const { return frames_.get(); }
  void setFrames(Array* frames) { frames_ = frames; }
  // Summed when the animation is built or a frame added; not recomputed.
  float totalDelayUnits() const { return totalDelayUnits_; }
  float delayPerUnit() const { return delayPerUnit_; }
  void setDelayPerUnit(float seconds) { delayPerUnit_ = seconds; }
  bool restoreOriginalFrame() const { return restoreOriginalFrame_; }
  void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
  unsigned loops() const { return loops_; }
  void setLoops(unsigned loops) { loops_ = loops; }
  // One loop, in seconds.
  float duration() const { return totalDelayUnits_ * delayPerUnit_; }

  std::string description() const override;

 private:
  Ref<Array> frames_;
  float totalDelayUnits_ = 0;
  float delayPerUnit_ = 0;
  bool restoreOriginalFrame_ = false;
  unsigned loops_ = 0;
};

// The shared store of named animations.
class CCAnimationCache : public Object {
  CB_OBJECT(CCAnimationCache)
 public:
  static CCAnimationCache* sharedAnimationCache();
  // Drops the shared cache; the next use makes a new one.
  static void purgeSharedAnimationCache();

  bool init() override;
  void addAnimation(CCAnimation* animation, const std::string& name);
  void removeAnimationByName(const std::string& name);
  // nullptr when there is none.
  CCAnimation* animationByName(const std::string& name) const;

  // Animation property lists (formats 1 and 2). Their sprite
  // sheets load into the shared sprite-frame cache first; frames are found
  // there by name. Reading failures are quiet.
  void addAnimationsWithFile(const std::string& plist);
  void addAnimationsWithDictionary(Dictionary* dictionary);
  void parseVersion1(Dictionary* animations);
  void parseVersion2(Dictionary* animations);

  std::string description() const override;

 private:
  Ref<Dictionary> animations_;
};

}  // namespace cb
