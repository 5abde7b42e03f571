// The bead abilities: a sprite that plays its effect over the wings and runs
// a two-phase cycle, charging (the gauge fills) then running (it empties),
// telling its delegate at both turning points. One subclass per bead.
#pragma once

#include <string>

#include "engine/base/CCArray.h"
#include "engine/base/ccTypes.h"
#include "game/foundation/TrovNode.h"

namespace cb {

class TrovAbility;

class TrovAbilityDelegate {
 public:
  virtual ~TrovAbilityDelegate() = default;
  // The run is over.
  virtual void endAbilityFromTrovAbility(TrovAbility* ability) = 0;
  // The charge is complete.
  virtual void readyToFireAbilityFromTrovAbility(TrovAbility* ability) = 0;
};

class TrovAbility : public TrovSprite {
  CB_OBJECT(TrovAbility)
 public:
  static constexpr float kChargingDuration = 5.0f;
  static constexpr float kFps = 0.04f;

  ~TrovAbility() override { delegate_ = nullptr; }

  bool initWithSpriteFrame(CCSpriteFrame* frame);
  using TrovSprite::initWithSpriteFrame;

  // Hidden, charged and ready to fire.
  virtual void reset();
  virtual void fireAbility();
  // Ends the run at once; the charge starts from 0.
  void stopAbility();
  // Running: run time left (1 -> 0); otherwise the charge (0 -> 1).
  float charge() const;
  virtual void step(float dt);
  void changeFrame();

  TrovAbilityDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovAbilityDelegate* delegate) { delegate_ = delegate; }

  CCArray* mFrames() const { return mFrames_.get(); }
  const ccBlendFunc& mBlendFunc() const { return mBlendFunc_; }
  CGPoint mAbilityOffset() const { return mAbilityOffset_; }
  void setMAbilityOffset(CGPoint offset) { mAbilityOffset_ = offset; }
  bool mIsFireAvailable() const { return mIsFireAvailable_; }
  void setMIsFireAvailable(bool available) { mIsFireAvailable_ = available; }
  bool mIsRunning() const { return mIsRunning_; }
  void setMIsRunning(bool running) { mIsRunning_ = running; }
  float mAbilityDuration() const { return mAbilityDuration_; }
  float mAbilityElapsed() const { return mAbilityElapsed_; }
  float mChargingElapsed() const { return mChargingElapsed_; }
  void setMChargingElapsed(float elapsed) { mChargingElapsed_ = elapsed; }
  float mChargingDuration() const { return mChargingDuration_; }
  void setMChargingDuration(float duration) { mChargingDuration_ = duration; }
  float mDelayRatio() const { return mDelayRatio_; }
  void setMDelayRatio(float ratio) { mDelayRatio_ = ratio; }
  unsigned mFrameIndex() const { return mFrameIndex_; }
  float mFps() const { return mFps_; }

 protected:
  struct Setup {
    const char* frames;  // "<name>%d.png"
    int lastFrame;
    float fps;
    float abilityDuration;
    float chargingDuration;
    CGPoint offset;
    ccBlendFunc blend;
  };
  // Frames from the shared frame cache, then the durations, offset and blend.
  bool initWithSetup(const Setup& setup);

  // Charging; `copyRunTime` refills the run time once the charge is complete.
  void stepCharging(float dt, bool copyRunTime);
  // Frame advance that hides the sprite after the last frame.
  void stepFramesOnce(float dt);
  // Frame advance that starts over after the last frame.
  void stepFramesLooped(float dt);
  // Rule every step starts with: hidden and charged means idle.
  bool isIdle() const { return !visible() && mIsFireAvailable_; }

  TrovAbilityDelegate* delegate_ = nullptr;  // not retained
  Ref<CCArray> mFrames_;
  ccBlendFunc mBlendFunc_{GL_ONE, GL_ONE};
  CGPoint mAbilityOffset_;
  bool mIsFireAvailable_ = false;
  bool mIsRunning_ = false;
  float mAbilityDuration_ = 0;
  float mAbilityElapsed_ = 0;
  float mChargingElapsed_ = 0;
  float mChargingDuration_ = kChargingDuration;
  float mDelayRatio_ = 1.0f;
  unsigned mFrameIndex_ = 0;
  float mFrameElapsed_ = 0;
  float mFps_ = kFps;
};

// What the three looping effects share: frames that start over while the
// ability runs, a transition clock for their fades and a repeat-sound clock.
class TrovAbilityLooped : public TrovAbility {
  CB_OBJECT(TrovAbilityLooped)
 public:
  float mTransitionElapsed() const { return mTransitionElapsed_; }

 protected:
  // Idle check and frame advance every looped step begins with; false when idle.
  bool beginStep(float dt);
  // Run time down; at 0 or below the ability stops.
  void countDownRun(float dt);
  // The 0.2 s eased fade-in of the opacity, until it is whole.
  void fadeIn(float dt);
  // True when the repeat sound is due: at `period` or later, or only later.
  bool repeatSoundDue(float dt, float period, bool atPeriod);

  float mTransitionElapsed_ = 0;
  float mSoundElapsed_ = 0;
};

// Fades in and out over 0.2 s and hums while it runs.
class TrovAbilityStraight : public TrovAbilityLooped {
  CB_OBJECT(TrovAbilityStraight)
 public:
  static constexpr float kRepeatSoundPeriod = 0.433f;
  static TrovAbilityStraight* node() { return createAutoreleased<TrovAbilityStraight>(); }
  bool init() override;
  void reset() override;
  void fireAbility() override;
  void step(float dt) override;
};

class TrovAbilityMicro : public TrovAbility {
  CB_OBJECT(TrovAbilityMicro)
 public:
  static TrovAbilityMicro* node() { return createAutoreleased<TrovAbilityMicro>(); }
  bool init() override;
};

// The run ends on the step after firing; the game crushes what it touches.
class TrovAbilityCrush : public TrovAbility {
  CB_OBJECT(TrovAbilityCrush)
 public:
  static TrovAbilityCrush* node() { return createAutoreleased<TrovAbilityCrush>(); }
  bool init() override;
  void fireAbility() override;
};

// Slows the world: mDelayRatio eases to 0.5 while it runs and back to 1.0.
class TrovAbilityDelay : public TrovAbilityLooped {
  CB_OBJECT(TrovAbilityDelay)
 public:
  static constexpr float kSlowestRatio = 0.5f;
  static TrovAbilityDelay* node() { return createAutoreleased<TrovAbilityDelay>(); }
  bool init() override;
  void fireAbility() override;
  void step(float dt) override;
};

class TrovAbilityGhost : public TrovAbility {
  CB_OBJECT(TrovAbilityGhost)
 public:
  static TrovAbilityGhost* node() { return createAutoreleased<TrovAbilityGhost>(); }
  bool init() override;
};

// Fades in, roars every 1.1 s, and shrinks away when it ends.
class TrovAbilityDragon : public TrovAbilityLooped {
  CB_OBJECT(TrovAbilityDragon)
 public:
  static constexpr float kRepeatSoundPeriod = 1.1f;
  static TrovAbilityDragon* node() { return createAutoreleased<TrovAbilityDragon>(); }
  bool init() override;
  void reset() override;
  void fireAbility() override;
  void step(float dt) override;
};

// A new autoreleased ability of the registered class `name`
// ("TrovAbilityStraight", ...); nullptr for any other name or when its
// frames are missing.
TrovAbility* trovAbilityWithClassName(const std::string& name);

}  // namespace cb
