/*
 * Keeps the creature's vertical motion as plain data: gravity from the bead signal, lift while
 * flying, clamped speed and tilt, and height records. It also gives the collision rects and a
 * bounds-checked frame setter. The ice block reveals itself from the top while a cap first grows
 * and then shrinks at its lower edge. The flames play their frame array once at a fixed frame time
 * and then hide.
 */
#include "game/world/TrovWings.h"

#include <algorithm>

#include "engine/render/CCSpriteFrame.h"
#include "game/foundation/TrovCommonUtil.h"

namespace cb {

float TrovWingsPhysics::gravityForSignal(unsigned signal) {
  switch (signal) {
    // Signal 0 gives -19.8 and 1 gives -23.8. Any other value, not only 2, gives the heaviest
    // gravity.
    case 0: return -19.8f;
    case 1: return -23.8f;
    default: return -27.8f;
  }
}

void TrovWingsPhysics::setSignal(unsigned signal) {
  mGravity = gravityForSignal(signal);
  // Restores the normal limits, which also undoes setDeadLimits.
  mLimitedAccel = kLimitedAccel;
  mBreakRatio = kBreakRatio;
  mLimitedRotation = kLimitedRotation;
}

void TrovWingsPhysics::setFlying(bool flying) {
  // On landing the height is stored as the high record. On taking off it is stored as the low
  // record.
  if (mIsFlying && !flying) mHeightHighRecord = y;
  if (!mIsFlying && flying) mHeightLowRecord = y;
  mIsFlying = flying;
  // This damping runs on every call with true, even if already flying. For example, -300 becomes
  // -270.
  if (flying) mLinearVelocity *= mBreakRatio;
}

void TrovWingsPhysics::step(float dt) {
  if (mIsFlying) {
    // Gravity is negative, so flying adds 19.8 (at signal 0) of upward speed per step and falling
    // subtracts it.
    mLinearVelocity -= mGravity;
  } else {
    mLinearVelocity += mGravity;
  }
  y += mLinearVelocity * dt;
  // Falling nose-down tilts positive. At v -300 the tilt is 30, which is clamped to 25 under
  // normal limits.
  rotation = mLinearVelocity * -0.1f;
  if (rotation > mLimitedRotation) {
    rotation = mLimitedRotation;
  } else if (rotation < -mLimitedRotation) {
    rotation = -mLimitedRotation;
  }
  mLinearVelocity = std::clamp(mLinearVelocity, -mLimitedAccel, mLimitedAccel);
  if (y > mHeightHighRecord) mHeightHighRecord = y;
}

void TrovWingsPhysics::setDeadLimits() {
  // Gravity is left unchanged; only the speed and tilt caps widen.
  mLimitedRotation = kDeadLimitedRotation;
  mLimitedAccel = kDeadLimitedAccel;
}

CGRect trovWingsHitRect(CGPoint p, float scale, bool micro) {
  // Without micro the scale is ignored. With micro at scale 0.6 the body is a 10.8-point square
  // starting 6 points left of and below p.
  const float s = micro ? scale : 1;
  return CGRectMake(p.x - 10 * s, p.y - 10 * s, 18 * s, 18 * s);
}

// A 10 by 8 area from 14 to 6 points below p, the same at every scale.
CGRect trovWingsStabRect(CGPoint p) { return CGRectMake(p.x - 4, p.y - 14, 10, 8); }

void trovShowFrame(CCSprite* sprite, CCArray* frames, unsigned index) {
  // A null array or an index past the end leaves the sprite's frame unchanged.
  if (!frames || index >= frames->count()) return;
  sprite->setDisplayFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(index)));
}

// ---- ice block ----

TrovWingsFreeze* TrovWingsFreeze::spriteWithSpriteFrameName(const std::string& name, const std::string& capName) {
  return createAutoreleased<TrovWingsFreeze>(
      [&](TrovWingsFreeze* s) { return s->initWithSpriteFrameName(name, capName); });
}

bool TrovWingsFreeze::initWithSpriteFrameName(const std::string& name, const std::string& capName) {
  if (!TrovClippingSprite::initWithSpriteFrameName(name)) return false;
  setMLocation(kTop);
  mCap_ = CCSprite::spriteWithSpriteFrameName(capName);
  if (!mCap_) return false;
  // The cap hangs from its top-centre, so its y marks the top of the cap.
  mCap_->setAnchorPoint(CGPointMake(0.5f, 1.0f));
  mCap_->setPosition(CGPointMake(contentSize().width / 2, 0));
  addChild(mCap_);
  return true;
}

void TrovWingsFreeze::reset() {
  setVisibleRatio(0);
  mElapsed_ = 0;
  setVisible(false);
  mCap_->setVisible(true);
  mIsGrowing_ = true;
  // The cap starts at the top of the block with scale 0 and growing set, ready for step.
  mCap_->setPosition(CGPointMake(mCap_->position().x, contentSize().height));
  mCap_->setScale(0);
}

void TrovWingsFreeze::step(float dt) {
  // The shown part grows by 1.6 per second and is complete after about 0.625 s.
  if (mVisibleRatio() < 1) setVisibleRatio(mVisibleRatio() + dt * 1.6f);
  if (!mCap_->visible()) return;
  const float h = contentSize().height;
  // Keeps the cap 4 points below the lower edge of the shown part, and never lower than y 1.
  mCap_->setPosition(CGPointMake(mCap_->position().x, std::max(1.0f, h - h * mVisibleRatio() + 4)));
  mElapsed_ += dt;
  const float e = TrovCommonUtil::easeIn(2 * mElapsed_, 1, 0);
  if (mIsGrowing_) {
    // Adds e to the scale on every step until it reaches 1. Then it switches to shrinking and
    // restarts the timer, so the shrink curve begins from zero time.
    float scale = mCap_->scale() + e;
    if (scale >= 1) {
      scale = 1;
      mIsGrowing_ = false;
      mElapsed_ = 0;
    }
    mCap_->setScale(scale);
  } else {
    const float scale = 1 - e;
    mCap_->setScale(scale);
    // Once hidden, the early return above stops all cap work until reset.
    if (scale <= 0) mCap_->setVisible(false);
  }
}

// ---- flames ----

TrovWingsBurnning* TrovWingsBurnning::spriteWithFrames(CCArray* frames) {
  return createAutoreleased<TrovWingsBurnning>([&](TrovWingsBurnning* s) { return s->initWithFrames(frames); });
}

bool TrovWingsBurnning::initWithFrames(CCArray* frames) {
  // A null or empty array fails init, because frame 0 is needed for the base sprite.
  if (!frames || frames->count() == 0) return false;
  if (!CCSprite::initWithSpriteFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(0)))) return false;
  mFrames_ = CCArray::arrayWithArray(frames);
  setScale(1.3f);
  return true;
}

void TrovWingsBurnning::reset() {
  mFrameIndex_ = 0;
  mFrameElapsed_ = 0;
  trovShowFrame(this, mFrames_, 0);
  // Hidden after reset, with frame 0 already shown.
  setVisible(false);
}

void TrovWingsBurnning::step(float dt) {
  // After the last frame the index stays past the end, so the flames stay hidden until reset.
  if (mFrameIndex_ >= mFrames_->count()) return;  // played once
  mFrameElapsed_ += dt;
  if (mFrameElapsed_ < kFps) return;
  // Subtracting keeps the leftover time. With dt 0.05 one frame advances and 0.01 carries over,
  // and at most one frame advances per step.
  mFrameElapsed_ -= kFps;
  ++mFrameIndex_;
  // With 10 frames, the last one shows from 0.36 s and the sprite hides at 0.4 s.
  if (mFrameIndex_ >= mFrames_->count()) {
    setVisible(false);
    return;
  }
  trovShowFrame(this, mFrames_, mFrameIndex_);
}

}  // namespace cb
