// The player's creature: its vertical motion as a plain value type (so the
// game and an autopilot can run it without a scene), the ice block that grows
// over frozen wings and the flames that play over burned ones.
#pragma once

#include "engine/base/CCArray.h"
#include "engine/base/ccTypes.h"
#include "engine/render/CCSprite.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb {

// One step is one frame at 60 steps a second: gravity and lift change the
// velocity by a constant per step, not scaled by dt.
struct TrovWingsPhysics {
  static constexpr float kBreakRatio = 0.9f;
  static constexpr float kLimitedAccel = 400;
  static constexpr float kLimitedRotation = 25;
  static constexpr float kDeadLimitedAccel = 20000;
  static constexpr float kDeadLimitedRotation = 360;

  float y = 160;
  float mLinearVelocity = 0;
  float rotation = 0;
  float mGravity = -19.8f;
  float mBreakRatio = kBreakRatio;
  float mLimitedAccel = kLimitedAccel;
  float mLimitedRotation = kLimitedRotation;
  float mHeightHighRecord = 0;
  float mHeightLowRecord = 0;
  bool mIsFlying = false;

  static float gravityForSignal(unsigned signal);
  // Gravity from the bead's signal; limits and break ratio back to normal.
  void setSignal(unsigned signal);
  // Records the height where the lift changes; switching it on keeps 90 %
  // of the speed, so a falling creature first slows down.
  void setFlying(bool flying);
  // Velocity, position (with the unclamped speed), tilt, clamp, high record.
  void step(float dt);
  // After a death the creature may fall fast and spin.
  void setDeadLimits();
};

// Collision rectangles around the creature's position; the body shrinks with
// the micro look, the small area under it does not.
CGRect trovWingsHitRect(CGPoint position, float scale, bool micro);
CGRect trovWingsStabRect(CGPoint position);

class TrovWingsFreeze : public TrovClippingSprite {
  CB_OBJECT(TrovWingsFreeze)
 public:
  static TrovWingsFreeze* spriteWithSpriteFrameName(const std::string& name, const std::string& capName);
  bool initWithSpriteFrameName(const std::string& name, const std::string& capName);

  void reset();
  void step(float dt);

  CCSprite* mCap() const { return mCap_.get(); }
  bool mIsGrowing() const { return mIsGrowing_; }

 private:
  Ref<CCSprite> mCap_;
  bool mIsGrowing_ = true;
  float mElapsed_ = 0;
};

class TrovWingsBurnning : public CCSprite {
  CB_OBJECT(TrovWingsBurnning)
 public:
  static constexpr float kFps = 0.04f;
  static TrovWingsBurnning* spriteWithFrames(CCArray* frames);
  bool initWithFrames(CCArray* frames);

  void reset();
  void step(float dt);

  CCArray* mFrames() const { return mFrames_.get(); }
  unsigned mFrameIndex() const { return mFrameIndex_; }

 private:
  Ref<CCArray> mFrames_;
  unsigned mFrameIndex_ = 0;
  float mFrameElapsed_ = 0;
};

// Shows frame `index` of an array of sprite frames on `sprite`.
void trovShowFrame(CCSprite* sprite, CCArray* frames, unsigned index);

}  // namespace cb
