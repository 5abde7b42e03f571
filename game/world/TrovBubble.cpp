/*
 * Moves one bubble through its states: drifting left with the scroll while its scale wobbles,
 * being shoved by a crush, being swallowed around the wings, carrying them upward, and playing its
 * pop frames before hiding. step picks the branch from mIsLockUp_, then mIsLockingUp_, then
 * mIsPop_, so the pop animation only plays for a bubble that has locked up. lockUpWithWings starts
 * an action whose callback, lockedUp, ends the swallowing phase. reset is the single place that
 * returns every flag and scale to its floating values.
 */
#include "game/world/TrovBubble.h"

#include <cmath>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "game/foundation/TrovCommonUtil.h"

namespace cb {

TrovBubble* TrovBubble::bubbleWithFrames(CCArray* frames) {
  return createAutoreleased<TrovBubble>([&](TrovBubble* b) { return b->initWithBubbleFrames(frames); });
}

bool TrovBubble::initWithBubbleFrames(CCArray* frames) {
  // A null or empty frame list fails init. Frame 0 is the floating bubble; the rest play when it
  // pops.
  if (frames == nullptr || frames->count() == 0) return false;
  if (!initWithSpriteFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(0)))) return false;
  mFrames_ = CCArray::arrayWithArray(frames);
  // Chosen once per bubble and applied only when it pops.
  mRotation_ = static_cast<float>(TrovCommonUtil::randWithMinValue(0, 359));
  return true;
}

void TrovBubble::resetWithSpeedRatio(float ratio) {
  // step adds mScrollX_ times delta, so ratio 1 moves the bubble 140 to the left per unit of
  // delta.
  mScrollX_ = -140 * ratio;
  reset();
}

void TrovBubble::reset() {
  stopAllActions();
  setVisible(false);
  setRotation(0);
  mIsLockUp_ = mIsLockingUp_ = mIsPop_ = mDidCrush_ = false;
  mCrushX_ = mCrushY_ = 0;
  mScaleX_ = true;
  // lockedUp widens the wobble range to 0.9 to 1.1, so reset must restore both the limits and the
  // current scale.
  setScaleX(0.55f);
  mScaleMax_ = 0.55f;
  setScaleY(0.45f);
  mScaleMin_ = 0.45f;
  mAniIndex_ = 0;
  mElapsed_ = 0;
  changeFrame();
}

void TrovBubble::activateWithPosition(const CGPoint& p) {
  reset();
  setVisible(true);
  setPosition(p);
}

void TrovBubble::step(float dt, float delta, TrovWingsView* wings) {
  if (!mIsLockUp_) {
    CGPoint p = position();
    p.x += mScrollX_ * delta;
    if (mDidCrush_) {
      // Each frame takes a share of 5·dt from each remaining push. At dt = 1/60 that share is
      // about 0.083, so a push of 30 moves 2.5 now and leaves 27.5.
      float w = 5 * dt;
      float sx = mCrushX_ != 0 ? remainValue(&mCrushX_, w) : 0;
      float sy = mCrushY_ != 0 ? remainValue(&mCrushY_, w) : 0;
      p.x += sx;
      p.y += sy;
      // The crush ends only when both remaining pushes have been used up exactly.
      if (sx == 0 && sy == 0) mDidCrush_ = false;
    }
    setPosition(p);
    // Hidden once position x plus content width drops below 0.
    if (p.x + contentSize().width < 0) setVisible(false);
    stepForChangeFrames(dt);
  } else if (mIsLockingUp_) {
    // The swallow action moves and scales the bubble.
  } else if (!mIsPop_) {
    stepForChangeFrames(dt);
    // Without wings the held bubble still wobbles but does not move.
    if (wings == nullptr) return;
    CGPoint w = wings->wingsPosition();
    // Rises 75 per second while the wings fly, otherwise 50: 1.25 or about 0.83 per frame at 60
    // fps, clamped at kMaxHeldY.
    w.y += dt * (wings->wingsFlying() ? 75 : 50);
    if (w.y >= kMaxHeldY) w.y = kMaxHeldY;
    wings->setWingsPosition(w);
    setPosition(w);
  } else {
    mElapsed_ += dt;
    // pop() primes mElapsed_ to 1.0, so the first pop frame shows on the next step; after that
    // each frame lasts 0.03 s and the bubble hides after the last one.
    if (mElapsed_ > 0.03f) {
      mElapsed_ = 0;
      if (++mAniIndex_ >= mFrames_->count()) {
        setVisible(false);
      } else {
        changeFrame();
      }
    }
  }
}

void TrovBubble::stepForChangeFrames(float dt) {
  // X shrinks and Y grows at 0.5 per second, then the two swap roles. From reset (0.55, 0.45),
  // after 0.2 s the scale is (0.45, 0.55), which snaps to the limits and reverses.
  float k = 0.5f * dt;
  if (mScaleX_) {
    setScaleX(scaleX() - k);
    setScaleY(scaleY() + k);
    if (scaleX() < mScaleMin_) {
      setScaleX(mScaleMin_);
      setScaleY(mScaleMax_);
      mScaleX_ = false;
    }
  } else {
    setScaleX(scaleX() + k);
    setScaleY(scaleY() - k);
    if (scaleX() > mScaleMax_) {
      setScaleX(mScaleMax_);
      setScaleY(mScaleMin_);
      mScaleX_ = true;
    }
  }
}

void TrovBubble::lockUpWithWings(TrovWingsView* wings) {
  mIsLockUp_ = true;
  mIsLockingUp_ = true;
  // The overshoot to 1.1, dip to 0.95 and settle at 1.0 take 0.2 s in total, the same time as the
  // move beside it in the spawn.
  CCFiniteTimeAction* scale = CCSequence::actions({CCScaleTo::actionWithDuration(0.1f, 1.1f),
                                                   CCScaleTo::actionWithDuration(0.05f, 0.95f),
                                                   CCScaleTo::actionWithDuration(0.05f, 1.0f)});
  // The target is the wings' position now; if the wings move during the 0.2 s, the bubble still
  // ends at the old spot.
  CCFiniteTimeAction* move = CCMoveTo::actionWithDuration(0.2f, wings->wingsPosition());
  runAction(CCSequence::actions(
      {CCSpawn::actionOne(scale, move), CCCallFunc::actionWithTarget(this, CB_SEL(TrovBubble, lockedUp))}));
}

void TrovBubble::lockedUp() {
  mIsLockingUp_ = false;
  mScaleMax_ = 1.1f;
  mScaleMin_ = 0.9f;
}

void TrovBubble::pop() {
  mIsPop_ = true;
  mElapsed_ = 1.0f;
  setScale(1.5f);
  setRotation(mRotation_);
}

void TrovBubble::crushWithWings(TrovWingsView* wings) {
  if (mIsLockUp_ || mIsPop_ || wings == nullptr) return;
  // Computed once, about 576.9.
  static const float kDiagonal = std::sqrt(480.0f * 480.0f + 320.0f * 320.0f);
  CGPoint b = position();
  CGPoint w = wings->wingsPosition();
  // The angle from the wings to the bubble: straight above or below them (or
  // on them) the push still points away instead of dividing by zero.
  float a = std::atan2(b.y - w.y, b.x - w.x);
  float d = std::hypot(b.x - w.x, b.y - w.y);
  // The closer the wings, the harder the push: at a distance of 100 the push is about 238.
  float m = std::fabs(kDiagonal - d) * 0.5f;
  mCrushX_ = m * std::cos(a);
  mCrushY_ = m * std::sin(a);
  mDidCrush_ = true;
}

float TrovBubble::remainValue(float* value, float weight) {
  float v = *value;
  float share = v * weight;
  float rest = v - share;
  // Weight exactly 1 leaves rest 0, which is not a crossing, so the whole value comes back as the
  // share and *value becomes 0.
  if ((v > 0 && rest < 0) || (v <= 0 && rest > 0)) {
    *value = 0;
    return v;
  }
  *value = rest;
  return share;
}

CGRect TrovBubble::hitRect() const {
  CGPoint p = position();
  // A held bubble gets a 48 by 48 square so a tap can pop it; a floating one gets 14 by 14 for
  // contact with the wings.
  float half = mIsLockUp_ ? 24 : 7;
  return CGRectMake(p.x - half, p.y - half, 2 * half, 2 * half);
}

void TrovBubble::changeFrame() {
  if (mAniIndex_ < mFrames_->count()) setDisplayFrame(static_cast<CCSpriteFrame*>(mFrames_->objectAtIndex(mAniIndex_)));
  // Frame 0 blends as premultiplied alpha; the pop frames add their colour (one, one).
  setBlendFunc(ccBlendFunc{GL_ONE, mAniIndex_ == 0 ? static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA)
                                                   : static_cast<GLenum>(GL_ONE)});
}

}  // namespace cb
