// The action that plays a frame animation on a sprite.
#pragma once

#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCAnimation.h"

namespace cb {

// The notification posted when a shown frame carries user info.
inline constexpr const char* CCAnimationFrameDisplayedNotification = "CCAnimationFrameDisplayedNotification";

// Plays an animation on a target that shows sprite frames
// (CCDisplayFrameProtocol). At most one frame changes per step.
class CCAnimate : public CCActionInterval {
  CB_OBJECT(CCAnimate)
 public:
  static CCAnimate* actionWithAnimation(CCAnimation* animation);
  bool initWithAnimation(CCAnimation* animation);
  // Older forms: they play a copy of the animation with the flag (and a delay
  // that spreads the frames over the duration) set; the animation given stays as it is.
  static CCAnimate* actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
  bool initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
  static CCAnimate* actionWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame);
  bool initWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame);

  CCAnimation* animation() const { return animation_.get(); }
  // There is always an animation to play: nullptr is ignored.
  void setAnimation(CCAnimation* animation) {
    if (animation) animation_ = animation;
  }

  [[nodiscard]] CCAnimate* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  void update(float t) override;
  CCAnimate* reverse() const override;

 private:
  // Where each frame starts within one loop, from 0 to 1; fixed at init.
  std::vector<float> splitTimes_;
  int nextFrame_ = 0;
  Ref<CCAnimation> animation_;
  Ref<Object> origFrame_;
  unsigned executedLoops_ = 0;
};

}  // namespace cb
