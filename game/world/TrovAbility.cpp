/*
 * Runs the effect sprite of a bead's ability, which alternates between running and charging.
 * fireAbility starts a run at frame 0; step counts the run time down, and stopAbility tells the
 * delegate the run ended. stepCharging then counts up until the charge is full, sets the fire flag
 * and tells the delegate it may fire again. The base step plays the frames once per firing.
 * TrovAbilityLooped's subclasses loop the frames and fade the effect in while running and out
 * while charging. The six bead classes differ by their Setup and those fades, and
 * trovAbilityWithClassName makes one from its class name.
 */
#include "game/world/TrovAbility.h"

#include <algorithm>
#include <cstdio>

#include "engine/render/CCSpriteFrame.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovItem.h"

namespace cb {

namespace {

// Transition progress grows by 5·dt: at 1/60 s steps that is 1/12 per frame, so a fade completes
// in 0.2 s.
constexpr float kFadeRate = 5;       // 0.2 s fades of the straight and dragon effects
constexpr float kDelayFadeRate = 3;  // 1/3 s fade of the delay effect
constexpr float kSoundAtOnce = 10;   // a sound timer that plays on the next step

void playRepeatSound() {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->repeatAbility();
}

// Truncates: 0.5 gives 127 and 1 gives 255.
GLubyte opacityOf(float ratio) { return static_cast<GLubyte>(255 * ratio); }

}  // namespace

bool TrovAbility::initWithSpriteFrame(CCSpriteFrame* frame) {
  if (!TrovSprite::initWithSpriteFrame(frame)) return false;
  // These are defaults; initWithSetup overwrites them afterwards with the Setup's values.
  mChargingDuration_ = kChargingDuration;
  setVisible(false);
  mFps_ = kFps;
  return true;
}

bool TrovAbility::initWithSetup(const Setup& setup) {
  CCArray* frames = trovFramesNamed(setup.frames, 0, setup.lastFrame);
  // trovFramesNamed gives frames 0 to lastFrame, so lastFrame 3 needs 4 frames. Any missing frame
  // makes the count short, and the ability is not built.
  if (frames->count() != static_cast<unsigned>(setup.lastFrame) + 1) {
    std::fprintf(stderr, "%s: sprite frames \"%s\" 0-%d are missing\n", className(), setup.frames, setup.lastFrame);
    return false;
  }
  mFrames_ = frames;
  // Called after mFrames_ is set but before the Setup's values are stored, because
  // initWithSpriteFrame writes default charge and frame times that would otherwise replace them.
  if (!initWithSpriteFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(0)))) return false;
  mAbilityDuration_ = setup.abilityDuration;
  mAbilityOffset_ = setup.offset;
  mBlendFunc_ = setup.blend;
  // The blend is kept in mBlendFunc_ because changeFrame applies it again after each frame change.
  setBlendFunc(mBlendFunc_);
  mFps_ = setup.fps;
  mChargingDuration_ = setup.chargingDuration;
  return true;
}

void TrovAbility::reset() {
  setVisible(false);
  mIsRunning_ = false;
  mIsFireAvailable_ = true;
  mDelayRatio_ = 1.0f;
  // Both times are full, so charge() reads 1 and the ability can fire at once.
  mAbilityElapsed_ = mAbilityDuration_;
  mChargingElapsed_ = mChargingDuration_;
}

void TrovAbility::fireAbility() {
  mFrameIndex_ = 0;
  mFrameElapsed_ = 0;
  // Charging restarts from 0 while the run counts down from its full duration.
  mChargingElapsed_ = 0;
  mIsRunning_ = true;
  mIsFireAvailable_ = false;
  mAbilityElapsed_ = mAbilityDuration_;
  changeFrame();
  setVisible(true);
}

void TrovAbility::stopAbility() {
  // The state changes first, so the delegate sees the run over.
  mIsRunning_ = false;
  if (delegate_) delegate_->endAbilityFromTrovAbility(this);
}

float TrovAbility::charge() const {
  // Running, charge() gives the remaining share of the run, from 1 down to 0. Charging, it gives
  // the share charged: 2 s into a 5 s charge gives 0.4. A zero duration gives 0 while running and
  // 1 while charging instead of dividing by zero.
  if (mIsRunning_) return mAbilityDuration_ > 0 ? mAbilityElapsed_ / mAbilityDuration_ : 0;
  return mChargingDuration_ > 0 ? mChargingElapsed_ / mChargingDuration_ : 1;
}

void TrovAbility::changeFrame() {
  // An index past the last frame keeps the frame already shown.
  if (mFrames_ && mFrameIndex_ < mFrames_->count()) {
    setDisplayFrame(static_cast<CCSpriteFrame*>(mFrames_->objectAtIndex(mFrameIndex_)));
  }
  setBlendFunc(mBlendFunc_);
}

void TrovAbility::stepCharging(float dt, bool copyRunTime) {
  if (mIsFireAvailable_) return;
  mChargingElapsed_ += dt;
  if (mChargingElapsed_ < mChargingDuration_) return;
  // copyRunTime refills the run time when the charge completes; the Straight bead passes false.
  if (copyRunTime) mAbilityElapsed_ = mAbilityDuration_;
  // Available before the delegate hears it: it may fire at once.
  mIsFireAvailable_ = true;
  if (delegate_) delegate_->readyToFireAbilityFromTrovAbility(this);
}

void TrovAbility::stepFramesOnce(float dt) {
  mFrameElapsed_ += dt;
  // mFps_ is used as seconds per frame: a frame advances once the elapsed time exceeds it, and the
  // rest carries over.
  if (mFrameElapsed_ <= mFps_) return;
  mFrameElapsed_ -= mFps_;
  if (++mFrameIndex_ < mFrames_->count()) {
    changeFrame();
  } else {
    // Past the last frame the sprite is hidden and its frame no longer changes.
    setVisible(false);
  }
}

void TrovAbility::stepFramesLooped(float dt) {
  mFrameElapsed_ += dt;
  if (mFrameElapsed_ <= mFps_) return;
  mFrameElapsed_ -= mFps_;
  // Past the last frame the loop wraps to frame 0.
  if (++mFrameIndex_ >= mFrames_->count()) mFrameIndex_ = 0;
  changeFrame();
}

void TrovAbility::step(float dt) {
  if (isIdle()) return;
  if (mIsRunning_) {
    mAbilityElapsed_ -= dt;
    // Clamped to 0 so that charge() does not read below 0 here.
    if (mAbilityElapsed_ <= 0) {
      mAbilityElapsed_ = 0;
      stopAbility();
    }
  } else {
    stepCharging(dt, true);
  }
  // The animation plays once per firing; the ability itself keeps running.
  stepFramesOnce(dt);
}

bool TrovAbilityLooped::beginStep(float dt) {
  // Frames loop in every state but idle; true tells the subclass to go on with its run or fade
  // logic.
  if (isIdle()) return false;
  stepFramesLooped(dt);
  return true;
}

void TrovAbilityLooped::countDownRun(float dt) {
  mAbilityElapsed_ -= dt;
  if (mAbilityElapsed_ <= 0) stopAbility();
}

void TrovAbilityLooped::fadeIn(float dt) {
  // Stops once fully opaque; otherwise the transition grows and the opacity follows its ease-out.
  if (opacity() == 255) return;
  mTransitionElapsed_ = std::min(1.0f, mTransitionElapsed_ + kFadeRate * dt);
  setOpacity(opacityOf(TrovCommonUtil::easeOut(mTransitionElapsed_, 0, 1)));
}

bool TrovAbilityLooped::repeatSoundDue(float dt, float period, bool atPeriod) {
  mSoundElapsed_ += dt;
  // With atPeriod the sound is due once the elapsed time reaches the period; without it, only once
  // it passes the period. The timer then restarts from 0.
  if (atPeriod ? mSoundElapsed_ < period : mSoundElapsed_ <= period) return false;
  mSoundElapsed_ = 0;
  return true;
}

// ---- the six beads ----

bool TrovAbilityStraight::init() {
  return initWithSetup({"Straight%d.png", 8, 0.03f, 4, 5, CGPointMake(2, 0), {GL_ONE, GL_ONE}});
}

void TrovAbilityStraight::reset() {
  TrovAbility::reset();
  setOpacity(0);
}

void TrovAbilityStraight::fireAbility() {
  TrovAbility::fireAbility();
  mTransitionElapsed_ = 0;
  mSoundElapsed_ = kSoundAtOnce;
  setOpacity(0);
}

void TrovAbilityStraight::step(float dt) {
  if (!beginStep(dt)) return;
  if (mIsRunning_) {
    countDownRun(dt);
    fadeIn(dt);
    if (repeatSoundDue(dt, kRepeatSoundPeriod, true)) playRepeatSound();
  } else {
    stepCharging(dt, false);
    // After the run, the effect fades out at the rate it faded in, while charging goes on.
    if (opacity() != 0) {
      mTransitionElapsed_ = std::max(0.0f, mTransitionElapsed_ - kFadeRate * dt);
      setOpacity(opacityOf(TrovCommonUtil::easeOut(mTransitionElapsed_, 0, 1)));
    }
    // Also when stopped before it showed at all.
    if (opacity() == 0) setVisible(false);
  }
}

bool TrovAbilityMicro::init() {
  return initWithSetup({"Micro%d.png", 8, 0.04f, 4, 5, CGPointMake(0, -2), {GL_ONE, GL_ONE}});
}

bool TrovAbilityCrush::init() {
  return initWithSetup({"Crush%d.png", 19, 0.03f, 0, 5, CGPointMake(0, -2), {GL_ONE, GL_ONE}});
}

void TrovAbilityCrush::fireAbility() {
  TrovAbility::fireAbility();
  // The base step then finds the time at or below 0 and ends the run on its first step, while the
  // frames still play once.
  mAbilityElapsed_ = 0;  // the run ends on the next step
}

bool TrovAbilityDelay::init() {
  return initWithSetup({"Delay%d.png", 16, 0.04f, 6, 10, CGPointZero, {GL_ONE_MINUS_DST_COLOR, GL_ONE}});
}

void TrovAbilityDelay::fireAbility() {
  TrovAbility::fireAbility();
  mTransitionElapsed_ = 0;
}

void TrovAbilityDelay::step(float dt) {
  if (!beginStep(dt)) return;
  if (mIsRunning_) {
    countDownRun(dt);
    // While running, the slow-down eases in over 1/3 s and stops changing once it reaches
    // kSlowestRatio; opacity rises linearly with the transition.
    if (mDelayRatio_ != kSlowestRatio) {
      mTransitionElapsed_ = std::min(1.0f, mTransitionElapsed_ + kDelayFadeRate * dt);
      setOpacity(opacityOf(mTransitionElapsed_));
      // max keeps the ratio from going below kSlowestRatio.
      mDelayRatio_ = std::max(kSlowestRatio, TrovCommonUtil::easeIn(mTransitionElapsed_, kSlowestRatio, 1.0f));
    }
  } else {
    stepCharging(dt, true);
    // While charging, the same path runs backwards: opacity and the ratio return toward full
    // speed, and at a ratio of 1 the effect hides.
    if (mDelayRatio_ != 1.0f) {
      mTransitionElapsed_ = std::max(0.0f, mTransitionElapsed_ - kDelayFadeRate * dt);
      setOpacity(opacityOf(mTransitionElapsed_));
      mDelayRatio_ = TrovCommonUtil::easeIn(mTransitionElapsed_, kSlowestRatio, 1.0f);
    }
    if (mDelayRatio_ >= 1.0f) {
      mDelayRatio_ = 1.0f;
      setVisible(false);
    }
  }
}

bool TrovAbilityGhost::init() {
  return initWithSetup({"Ghost%d.png", 18, 0.04f, 3, 5, CGPointMake(1, 22), {GL_ONE, GL_ONE}});
}

bool TrovAbilityDragon::init() {
  return initWithSetup({"Dragon%d.png", 11, 0.04f, 3, 5, CGPointZero, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}});
}

void TrovAbilityDragon::reset() {
  TrovAbility::reset();
  // Scale 0 marks the effect as gone; step tests the scale, not the opacity, to end the fade.
  setScale(0);
  setOpacity(0);
}

void TrovAbilityDragon::fireAbility() {
  TrovAbility::fireAbility();
  mTransitionElapsed_ = 0;
  mSoundElapsed_ = kSoundAtOnce;
  setScale(1.0f);
  setOpacity(0);
}

void TrovAbilityDragon::step(float dt) {
  if (!beginStep(dt)) return;
  if (mIsRunning_) {
    countDownRun(dt);
    fadeIn(dt);
    if (repeatSoundDue(dt, kRepeatSoundPeriod, false)) playRepeatSound();
  } else {
    stepCharging(dt, true);
    // Scale and opacity shrink together along one eased curve.
    if (scale() != 0) {
      mTransitionElapsed_ = std::max(0.0f, mTransitionElapsed_ - kFadeRate * dt);
      const float e = TrovCommonUtil::easeOut(mTransitionElapsed_, 0, 1);
      setScale(e);
      setOpacity(opacityOf(e));
    }
    if (scale() <= 0) {
      setScale(0);
      setOpacity(0);
      setVisible(false);
    }
  }
}

// ---- by name ----

TrovAbility* trovAbilityWithClassName(const std::string& name) {
  struct Entry {
    const char* name;
    TrovAbility* (*make)();
  };
  // Built once, on first use; the loop below matches the exact class name.
  static const Entry kAbilities[] = {
      {TrovAbilityStraight::kClassName, [] { return static_cast<TrovAbility*>(TrovAbilityStraight::node()); }},
      {TrovAbilityMicro::kClassName, [] { return static_cast<TrovAbility*>(TrovAbilityMicro::node()); }},
      {TrovAbilityCrush::kClassName, [] { return static_cast<TrovAbility*>(TrovAbilityCrush::node()); }},
      {TrovAbilityDelay::kClassName, [] { return static_cast<TrovAbility*>(TrovAbilityDelay::node()); }},
      {TrovAbilityGhost::kClassName, [] { return static_cast<TrovAbility*>(TrovAbilityGhost::node()); }},
      {TrovAbilityDragon::kClassName, [] { return static_cast<TrovAbility*>(TrovAbilityDragon::node()); }},
  };
  for (const Entry& e : kAbilities) {
    if (name == e.name) return e.make();
  }
  // An unknown name gives nullptr.
  return nullptr;
}

}  // namespace cb
