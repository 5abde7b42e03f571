// The boss of the last quest: a composite of twelve sprites that flaps, turns
// toward the wings, follows their height and runs its attack cycle (lasers,
// throws, the egg it throws at itself and the stun that is the player's
// window). It owns no health: it tells the boss layer what it does.
#pragma once

#include <array>
#include <cstdint>

#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCSprite.h"
#include "engine/scene/CCNode.h"
#include "game/world/TrovMob.h"

namespace cb {

class TrovDragon;
class TrovWings;

class TrovDragonDelegate {
 public:
  virtual void dragonAppearancedFromTrovDragon() = 0;
  virtual void fireLaserFromTrovDragon() = 0;
  virtual void stopLaserFromTrovDragon() = 0;
  virtual void fireMobFromTrovDragon() = 0;
  virtual void hitWithMobFromTrovDragonWithPosition(CGPoint p) = 0;

 protected:
  virtual ~TrovDragonDelegate() = default;
};

class TrovDragon : public CCNode {
  CB_OBJECT(TrovDragon)
 public:
  // The attack cycle's steps.
  enum Step : uint32_t { kBusy = 0, kStandBy = 1, kLaser = 2, kThrowing = 3, kEggReturning = 4, kStunned = 5 };
  static constexpr float kRightMargin = 100;  // it hovers this far left of the right edge

  static TrovDragon* node() { return createAutoreleased<TrovDragon>(); }
  ~TrovDragon() override;

  bool init() override;
  void createEventMob();
  void reset();
  void resetForStep();
  void step(float dt, TrovWings* wings);
  void stepForFlaps(float dt);

  void animationOfAppearance();
  void changeStepToStandBy();
  void changeStepToLaser();
  void animationOfLaser();
  void animationOfLaser2();
  void animationOfLaser3();
  void animationOfStopLaser();
  void animationOfMob();
  void animationOfMob2();
  void animationOfStun();
  void animationOfStun2();
  void animationOfStun3();
  void animationOfDamage();
  void regenAfterDelay(float delay);
  void animationOfRegen();
  void animationOfDead();

  void pause();
  void resume();
  void gameOver() { pause(); }

  TrovDragonDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovDragonDelegate* d) { delegate_ = d; }
  CCSprite* mInnerWing() const { return mInnerWing_.get(); }
  CCSprite* mBody() const { return mBody_.get(); }
  CCSprite* mOuterWing() const { return mOuterWing_.get(); }
  CCSprite* mFootWrinkle() const { return mFootWrinkle_.get(); }
  CCSprite* mFoot() const { return mFoot_.get(); }
  CCSprite* mInnerDamageEye() const { return mInnerDamageEye_.get(); }
  CCSprite* mFace() const { return mFace_.get(); }
  CCSprite* mJaw() const { return mJaw_.get(); }
  CCSprite* mOuterDamageEye() const { return mOuterDamageEye_.get(); }
  CCSprite* mEye() const { return mEye_.get(); }
  CCSprite* mArmWrinkle() const { return mArmWrinkle_.get(); }
  CCSprite* mArm() const { return mArm_.get(); }
  TrovMob* mMob() const { return mMob_.get(); }

  uint32_t mStep() const { return mStep_; }
  void setMStep(uint32_t s) { mStep_ = s; }
  bool mIsStunUp() const { return mIsStunUp_; }
  void setMIsStunUp(bool up) { mIsStunUp_ = up; }
  uint32_t mLaserCount() const { return mLaserCount_; }
  uint32_t mLaserCountMax() const { return mLaserCountMax_; }
  void setMLaserCountMax(uint32_t n) { mLaserCountMax_ = n; }
  uint32_t mMobCountMax() const { return mMobCountMax_; }
  void setMMobCountMax(uint32_t n) { mMobCountMax_ = n; }
  bool mIsFlaping() const { return mIsFlaping_; }
  bool mIsMoving() const { return mIsMoving_; }
  bool mIsRotation() const { return mIsRotation_; }
  bool mIsWingsDown() const { return mIsWingsDown_; }
  float mFlapsSpeed() const { return mFlapsSpeed_; }
  float mFlapsVolumn() const { return mFlapsVolumn_; }
  float mRotationRatio() const { return mRotationRatio_; }
  float mMovingRatio() const { return mMovingRatio_; }
  CGPoint mArmPos() const { return mArmPos_; }

 private:
  // The twelve parts and the egg.
  std::array<CCNode*, 13> allParts() const;
  void stopPartActions();
  void stepForCommandSound(float dt);
  // Arm wrinkle, arm and face of a wind-up; the face's action ends with `then`.
  void windUpArmAndFace(SelVoid then);

  TrovDragonDelegate* delegate_ = nullptr;  // not retained: the boss layer owns us
  Ref<CCSprite> mInnerWing_, mBody_, mOuterWing_, mFootWrinkle_, mFoot_, mInnerDamageEye_, mFace_, mJaw_,
      mOuterDamageEye_, mEye_, mArmWrinkle_, mArm_;
  Ref<TrovMob> mMob_;
  CGPoint mBodyPos_{}, mFootWrinklePos_{}, mFootPos_{}, mFacePos_{}, mJawPos_{}, mArmWrinklePos_{}, mArmPos_{};
  bool mIsRotation_ = false, mIsMoving_ = false, mIsFlaping_ = false, mIsStunUp_ = false;
  uint32_t mStep_ = kBusy;
  float mElapsed_ = 0, mSoundElapsed_ = 0;
  uint32_t mLaserCount_ = 0, mLaserCountMax_ = 1, mMobCount_ = 0, mMobCountMax_ = 4;
  bool mIsWingsDown_ = false;
  float mFlapsSpeed_ = 30, mFlapsVolumn_ = 0;
  float mRotationRatio_ = 0, mMovingRatio_ = 0;
};

// The beam: three tiles of the beam's frame stream leftward under the
// sprite, the leftmost reaching up to one width beyond its left edge.
class TrovDragonLaser : public CCSprite {
  CB_OBJECT(TrovDragonLaser)
 public:
  static constexpr int kTiles = 3;
  static constexpr float kStreamSpeed = 1200;  // points per second, leftward

  struct Tile {
    float originx = 0;
    ccVertex3F vertices[4]{};  // bl, br, tl, tr: a triangle strip
    CGPoint texcoords[4]{};
  };

  static TrovDragonLaser* spriteWithSpriteFrameName(const std::string& name);
  // A tile's origin after `dt`, for frames `w` wide: 1200 points a second to
  // the left, back by three widths once it reaches minus one width.
  static float advancedOrigin(float originx, float w, float dt);

  void reset();
  void step(float dt);
  void progressWithDataIndex(int index, float dt);
  void draw() override;
  const Tile& tile(int index) const { return mTileData_[index]; }

 private:
  float frameWidth() const;
  void updateTile(Tile& tile) const;
  std::array<Tile, kTiles> mTileData_{};
};

// Where a hit lands: a flash, a shock ring and a burst of egg shell.
class TrovDragonHitEffect : public CCNode {
  CB_OBJECT(TrovDragonHitEffect)
 public:
  static TrovDragonHitEffect* node() { return createAutoreleased<TrovDragonHitEffect>(); }
  ~TrovDragonHitEffect() override;

  bool init() override;
  void cleanup() override;
  void reset();
  void activateWithPosition(CGPoint p);
  void createCrushParticle();

  float mDuration() const { return mDuration_; }
  void setMDuration(float d) { mDuration_ = d; }
  CCParticleSystem* mCloudParticle() const { return mCloudParticle_.get(); }
  CCSprite* mLight() const { return mLight_.get(); }
  CCSprite* mCrush() const { return mCrush_.get(); }

 private:
  Ref<CCParticleSystem> mCloudParticle_;
  Ref<CCSprite> mLight_, mCrush_;
  float mDuration_ = 0.15f;
};

}  // namespace cb
