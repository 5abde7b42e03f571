// The cave's flying monsters: one kind per world (Egg, Penguin, Starfish,
// Monkey, Bee), the Bat the wings must catch, and the Ghost trail that homes
// on the wings' height. Pooled: a hidden monster is a free slot.
#pragma once

#include <string>

#include "engine/base/CCArray.h"
#include "engine/render/CCParticleSystem.h"
#include "engine/render/CCSprite.h"
#include "game/foundation/TrovNode.h"
#include "game/world/TrovGen.h"
#include "game/world/TrovWingsView.h"

namespace cb {

// Base of every monster. It holds the scroll speed, burst objects, sound timer and bob state; the
// kinds add parts and override the hooks. step does nothing here.
class TrovMob : public TrovNode {
  CB_OBJECT(TrovMob)
 public:
  // Points per unit of delta at ratio 1; the Bat uses the stage's -140 instead.
  static constexpr float kBaseScrollSpeed = -210;
  // World kinds hide once their x falls below this.
  static constexpr float kFreeX = -400;
  static constexpr unsigned kEscapeOffsetCount = 9;
  // Added to the wings' x to pick escape end points, taken in turn through TrovEscapeCycle.
  static constexpr float kEscapeOffsets[kEscapeOffsetCount] = {50, 23, 30, 36, 28, 16, 12, 43, 29};

  ~TrovMob() override;

  // The kinds override it; the base makes nothing.
  virtual bool initWithParticle(bool withParticle);
  // Empty name: no burst objects.
  bool initWithParticleName(const std::string& name);

  // Parks the monster hidden and stopped, with the burst sprites hidden.
  virtual void resetWithSpeedRatio(float ratio);
  virtual void activateWithPosition(const CGPoint& p);
  // The Ghost's step, which takes the wings view, is a separate overload and does not override
  // this one.
  virtual void step(float /*dt*/, float /*delta*/) {}
  virtual void flapsWithDelta(float /*dt*/) {}
  void flyingSoundWithDelta(float dt);
  float waveWithDelta(float delta);
  // Flees past the wings by the run's next escape offset.
  void escapeWithWingsPosition(const CGPoint& wings, TrovEscapeCycle& cycle);
  // Called at the end of the escape sequence.
  void unvisible() { setVisible(false); }
  // Virtual so Starfish can zero its rotation first.
  virtual void crush();
  // Reads mParticleName_, so it runs only after that is set; initWithParticleName calls it only
  // for a non-empty name.
  void createCrushParticle();
  // The base gives a zero box; each kind returns its own box around its position.
  virtual CGRect hitRect() { return CGRectZero; }

  // The flying noise's volume for a monster at x on a screen W wide.
  static float flyingVolumeAtX(float x, float winWidth);

  // Null when the monster was built without a particle name.
  CCParticleSystem* mCrushParticle() const { return mCrushParticle_.get(); }
  CCSprite* mLight() const { return mLight_.get(); }
  CCSprite* mCrush() const { return mCrush_.get(); }
  const std::string& mParticleName() const { return mParticleName_; }
  float mScrollX() const { return mScrollX_; }
  void setMScrollX(float x) { mScrollX_ = x; }
  bool mIsMute() const { return mIsMute_; }
  // Muting silences only the flying noise; crush still plays its sounds.
  void setMIsMute(bool mute) { mIsMute_ = mute; }
  bool mDidCrushed() const { return mDidCrushed_; }
  void setMDidCrushed(bool crushed) { mDidCrushed_ = crushed; }
  bool mIsEscaping() const { return mIsEscaping_; }
  void setMIsEscaping(bool escaping) { mIsEscaping_ = escaping; }
  float mSoundDelay() const { return mSoundDelay_; }
  float mSoundElapsed() const { return mSoundElapsed_; }
  bool mIsWaveUp() const { return mIsWaveUp_; }

 protected:
  // A part from the world's sheet; an empty sprite when the frame is missing.
  static CCSprite* partSprite(const std::string& frameName);
  // The flying noise; tests listen here.
  virtual void playFlyingNoise(float volume);
  // The common frame rule of the world kinds; `animate` is the kind's own.
  void stepWorldKind(float dt, float delta, bool moveWhileEscaping);
  virtual void animate(float /*dt*/) {}

  // Fired by crush; null without a particle name.
  Ref<CCParticleSystem> mCrushParticle_;
  Ref<CCSprite> mLight_;
  Ref<CCSprite> mCrush_;
  // The converted file name; also the texture-cache key the destructor releases.
  std::string mParticleName_;
  float mScrollX_ = 0;
  // A per-kind timer: the flap accumulator for Egg and the two-wing kinds, and the bob distance
  // for Bat.
  float mElapsed_ = 0;
  bool mIsMute_ = false;
  // Seconds between flying noises, set by each world kind's init.
  float mSoundDelay_ = 0;
  // Seconds since the last noise; set high on activation.
  float mSoundElapsed_ = 0;
  bool mDidCrushed_ = false;
  bool mIsEscaping_ = false;
  // Bob direction; kept across uses.
  bool mIsWaveUp_ = false;
  // Distance bobbed since the last turn.
  float mWaveElapsed_ = 0;
};

class TrovMobEgg : public TrovMob {
  CB_OBJECT(TrovMobEgg)
 public:
  static TrovMobEgg* mobWithParticle(bool withParticle);
  bool initWithParticle(bool withParticle) override;
  void activateWithPosition(const CGPoint& p) override;
  // false: while escaping, the Egg leaves its movement to the escape action.
  void step(float dt, float delta) override { stepWorldKind(dt, delta, false); }
  void flapsWithDelta(float dt) override;
  CGRect hitRect() override;
  CCSprite* mBody() const { return mBody_.get(); }
  CCSprite* mWing() const { return mWing_.get(); }

 protected:
  void animate(float dt) override { flapsWithDelta(dt); }

 private:
  // Both are direct children of the node.
  Ref<CCSprite> mBody_, mWing_;
};

// Penguin and Bee flap by swapping two wing sprites.
class TrovMobTwoWings : public TrovMob {
  CB_OBJECT(TrovMobTwoWings)
 public:
  void flapsWithDelta(float dt) override;
  CCSprite* mBody() const { return mBody_.get(); }
  CCSprite* mWingUp() const { return mWingUp_.get(); }
  CCSprite* mWingDown() const { return mWingDown_.get(); }

 protected:
  // Set by each kind's init; flapsWithDelta alternates the wing sprites' visibility.
  Ref<CCSprite> mBody_, mWingUp_, mWingDown_;
};

class TrovMobPenguin : public TrovMobTwoWings {
  CB_OBJECT(TrovMobPenguin)
 public:
  static TrovMobPenguin* mobWithParticle(bool withParticle);
  bool initWithParticle(bool withParticle) override;
  void activateWithPosition(const CGPoint& p) override;
  // true: the Penguin keeps scrolling and bobbing while it escapes.
  void step(float dt, float delta) override { stepWorldKind(dt, delta, true); }
  CGRect hitRect() override;

 protected:
  void animate(float dt) override { flapsWithDelta(dt); }
};

class TrovMobStarfish : public TrovMob {
  CB_OBJECT(TrovMobStarfish)
 public:
  // Degrees per step, not per second, so the spin speed follows the frame rate.
  static constexpr float kSpinPerStep = -10;
  static TrovMobStarfish* mobWithParticle(bool withParticle);
  bool initWithParticle(bool withParticle) override;
  void resetWithSpeedRatio(float ratio) override;
  void activateWithPosition(const CGPoint& p) override;
  void step(float dt, float delta) override { stepWorldKind(dt, delta, true); }
  void crush() override;
  CGRect hitRect() override;
  CCSprite* mBody() const { return mBody_.get(); }
  CCSprite* mEye() const { return mEye_.get(); }

 protected:
  void animate(float dt) override;

 private:
  Ref<CCSprite> mBody_, mEye_;
};

class TrovMobMonkey : public TrovMob {
  CB_OBJECT(TrovMobMonkey)
 public:
  static TrovMobMonkey* mobWithParticle(bool withParticle);
  bool initWithParticle(bool withParticle) override;
  void activateWithPosition(const CGPoint& p) override;
  void step(float dt, float delta) override { stepWorldKind(dt, delta, true); }
  CGRect hitRect() override;
  CCSprite* mBody() const { return mBody_.get(); }
  CCSprite* mInnerEye() const { return mInnerEye_.get(); }
  CCSprite* mOuterEye() const { return mOuterEye_.get(); }
  bool mScaleFlag() const { return mScaleFlag_; }

 protected:
  void animate(float dt) override;

 private:
  Ref<CCSprite> mBody_, mInnerEye_, mOuterEye_;
  // false means the inner eye is growing.
  bool mScaleFlag_ = false;
};

class TrovMobBee : public TrovMobTwoWings {
  CB_OBJECT(TrovMobBee)
 public:
  static TrovMobBee* mobWithParticle(bool withParticle);
  bool initWithParticle(bool withParticle) override;
  void activateWithPosition(const CGPoint& p) override;
  void step(float dt, float delta) override { stepWorldKind(dt, delta, true); }
  CGRect hitRect() override;
  CCSprite* mSting() const { return mSting_.get(); }
  bool mScaleFlag() const { return mScaleFlag_; }

 protected:
  void animate(float dt) override;

 private:
  Ref<CCSprite> mSting_;
  // false means the sting is shrinking towards 0.8.
  bool mScaleFlag_ = false;
};

class TrovMobBat : public TrovMob {
  CB_OBJECT(TrovMobBat)
 public:
  // Margin past a screen edge before the bat hides.
  static constexpr float kOffScreen = 75;
  // Built with plain init, so it has no burst objects.
  static TrovMobBat* node() { return createAutoreleased<TrovMobBat>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void activateWithPosition(const CGPoint& p) override;
  void step(float dt, float delta) override;
  CGRect hitRect() override;

  // Stops stepping until a runaway or the next activation.
  void catched() { mDidCatched_ = true; }
  void runawayWithWingsPosition(const CGPoint& wings);
  void flapWithDuration(float duration);
  void stopFlaps();
  void stepForChangeFrame(float dt);

  bool mDidRunaway() const { return mDidRunaway_; }
  bool mDidCatched() const { return mDidCatched_; }
  bool mIsUp() const { return mIsUp_; }
  CGPoint mRunawayOffset() const { return mRunawayOffset_; }
  CCSprite* mBody() const { return mBody_.get(); }
  CCSprite* mLeftWing() const { return mLeftWing_.get(); }
  CCSprite* mRightWing() const { return mRightWing_.get(); }
  CCSprite* mEyelid() const { return mEyelid_.get(); }

 private:
  // The flight away from the wings; hidden once off the screen.
  void runAway(float delta);

  Ref<CCSprite> mBody_, mLeftWing_, mRightWing_, mEyelid_;
  // Runaway velocity in points per unit of delta.
  CGPoint mRunawayOffset_;
  bool mDidRunaway_ = false;
  bool mDidCatched_ = false;
  bool mIsUp_ = false;
};

class TrovMobGhost : public TrovMob {
  CB_OBJECT(TrovMobGhost)
 public:
  static constexpr unsigned kBodyCount = 4;
  // Opacity of each trail body, head first.
  static constexpr GLubyte kBodyOpacity[kBodyCount] = {255, 80, 50, 20};
  // Each body sits this far right of the one ahead.
  static constexpr float kTrailSpacing = 6;
  static constexpr float kOffScreenX = 75;

  static TrovMobGhost* node() { return createAutoreleased<TrovMobGhost>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void activateWithPosition(const CGPoint& p) override;
  // dt drives both the scroll and the homing towards the wings' height.
  void step(const float dt, const TrovWingsView& wings);
  void appearanceSound();
  CGRect hitRect() override;

  CCArray* mBodies() const { return mBodies_.get(); }
  // No bounds check: i must be below kBodyCount.
  CCSprite* body(unsigned i) const { return static_cast<CCSprite*>(mBodies_->objectAtIndex(i)); }
  float mMovingRatio() const { return mMovingRatio_; }

 private:
  Ref<CCArray> mBodies_;
  // Homing strength, from 0 up to 2.
  float mMovingRatio_ = 0;
};

// The world's own monster kind (Egg, Penguin, Monkey, Starfish, Bee by map type).
TrovMob* trovMobForWorld(unsigned mapType, bool withParticle);

}  // namespace cb
