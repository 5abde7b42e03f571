// A drawn phone that shows which half of the screen to touch: the half
// lights up and a hand rests on it, pressed or lifted. The tutorial's hints
// scroll with its stage; the ability alert shows one standing still.
#pragma once

#include "engine/render/CCSprite.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovNode.h"

namespace cb {

class TrovTutorialDevice : public TrovNode {
  CB_OBJECT(TrovTutorialDevice)
 public:
  static constexpr float kStageSpeed = -140;  // points per second at speed ratio 1
  // A hint this far past the left edge is gone.
  static constexpr float kGoneBeyond = 100;

  static TrovTutorialDevice* node() { return createAutoreleased<TrovTutorialDevice>(); }
  bool init() override;

  void setTap(bool tap, bool highlight, bool isLocationRight);
  void resetWithSpeedRatio(float ratio);
  void step(float dt);
  // Endless loops: lifted 0.5 s, then pressed with the half lit 0.6 s.
  void leftTapAnimation();
  void tapTheLeft();
  void rightTapAnimation();
  void tapTheRight();

  CCSprite* mDevice() const { return mDevice_.get(); }
  void setMDevice(CCSprite* v) { mDevice_ = Ref<CCSprite>(v); }
  CCSprite* mDeviceHighlight() const { return mDeviceHighlight_.get(); }
  void setMDeviceHighlight(CCSprite* v) { mDeviceHighlight_ = Ref<CCSprite>(v); }
  TrovHelpHand* mHand() const { return mHand_.get(); }
  void setMHand(TrovHelpHand* v) { mHand_ = Ref<TrovHelpHand>(v); }
  float mScrollX() const { return mScrollX_; }

 private:
  // One half of a tap loop: shows it, then runs the other half after it.
  void loopStep(bool right, bool pressed);

  Ref<CCSprite> mDevice_;
  Ref<CCSprite> mDeviceHighlight_;
  Ref<TrovHelpHand> mHand_;
  float mScrollX_ = 0;
};

}  // namespace cb
