// A floating bubble that swallows the wings; they drift up inside it until
// the player pops it.
#pragma once

#include "engine/base/CCArray.h"
#include "game/foundation/TrovNode.h"
#include "game/world/TrovWingsView.h"

namespace cb {

class TrovBubble : public TrovSprite {
  CB_OBJECT(TrovBubble)
 public:
  static constexpr float kMaxHeldY = 300;

  static TrovBubble* bubbleWithFrames(CCArray* frames);
  bool initWithBubbleFrames(CCArray* frames);
  void resetWithSpeedRatio(float ratio);
  void reset();
  void activateWithPosition(const CGPoint& p);
  void step(float dt, float delta, TrovWingsView* wings);
  void stepForChangeFrames(float dt);
  void lockUpWithWings(TrovWingsView* wings);
  void lockedUp();
  void pop();
  void crushWithWings(TrovWingsView* wings);
  // Takes the part `weight` of *value off it and returns it; a rest that
  // would cross zero takes the whole value.
  static float remainValue(float* value, float weight);
  CGRect hitRect() const;
  void changeFrame();

  bool mIsLockUp() const { return mIsLockUp_; }
  bool mIsLockingUp() const { return mIsLockingUp_; }
  bool mIsPop() const { return mIsPop_; }
  bool mDidCrush() const { return mDidCrush_; }
  float mCrushX() const { return mCrushX_; }
  float mCrushY() const { return mCrushY_; }
  float mScaleMax() const { return mScaleMax_; }
  float mScaleMin() const { return mScaleMin_; }
  unsigned mAniIndex() const { return mAniIndex_; }
  float mRotation() const { return mRotation_; }
  float mScrollX() const { return mScrollX_; }
  CCArray* mFrames() const { return mFrames_.get(); }

 private:
  Ref<CCArray> mFrames_;
  float mScrollX_ = 0;
  bool mIsLockUp_ = false;
  bool mIsLockingUp_ = false;
  bool mIsPop_ = false;
  bool mDidCrush_ = false;
  float mCrushX_ = 0, mCrushY_ = 0;
  bool mScaleX_ = true;
  bool mScaleY_ = false;
  float mScaleMax_ = 0.55f, mScaleMin_ = 0.45f;
  unsigned mAniIndex_ = 0;
  float mRotation_ = 0;
  float mElapsed_ = 0;
};

}  // namespace cb
