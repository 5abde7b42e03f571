// The creature as a scene node: body parts, flapping and antenna light, the
// looks of the abilities and the death reactions; the motion itself is
// TrovWingsPhysics.
#pragma once

#include "engine/render/CCParticleSystemQuad.h"
#include "game/foundation/TrovNode.h"
#include "game/world/TrovWings.h"

namespace cb {

// What the wings need from the game: loose-part physics for the break-up and
// where the selection lives. Tests use a fake.
class TrovWingsDelegate {
 public:
  virtual ~TrovWingsDelegate() = default;
  // The part starts falling by its own physics.
  virtual void crushWingsPart(CCSprite* part) = 0;
  virtual void stepWingsPart(CCSprite* part, float dt) = 0;
  // The part gets fresh physics before it is put back.
  virtual void restoreWingsPart(CCSprite* part) = 0;
};

struct TrovWingsLooks {
  unsigned ingredient = 0;
  unsigned bead = 0;
  unsigned beadSignal = 0;
  unsigned mapType = 0;  // 1 ice, 3 fire, 4 machine
};

class TrovWings : public TrovLayer {
  CB_OBJECT(TrovWings)
 public:
  static TrovWings* wingsForGame(bool forGame, const TrovWingsLooks& looks, TrovWingsDelegate* delegate = nullptr);
  bool initForGame(bool forGame, const TrovWingsLooks& looks, TrovWingsDelegate* delegate);

  void reset();
  void step(float dt);
  void setFlying(bool flying);
  void setSignal(unsigned signal) { physics_.setSignal(signal); }
  void partsAnimationWithTime(float dt);
  void setOpacity(float opacity);
  CGRect hitRect() const { return trovWingsHitRect(position(), scale(), mAbilityMicro_); }
  CGRect stabRect() const { return trovWingsStabRect(position()); }

  void setMicro(bool on);
  void setGhost(bool on);
  void setStraight(bool on);
  void setDragon(bool on) { mAbilityDragon_ = on; }
  // Holds the height without touches, with no change to flight or rotation
  // (the ability's straight flight also sets those).
  void setMAbilityStraight(bool on) { mAbilityStraight_ = on; }
  void setFlash(bool on);
  void setLockUpInBubble(bool on);
  void shake(bool reversed);
  void changeColor(const ccColor3B& color, bool animated) { tint(color, animated); }
  // The lounge changed the selection.
  void changeBeadFromLounge(unsigned bead, unsigned signal);
  void changeIngredientFromLounge(unsigned ingredient);
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  void bumpedDie();
  void bumpedToIce(float angle);
  void bumpedToFire();
  void bumpedToDrill();
  void bumpedToWind(bool down, float windowHeight);
  void deadFromLaser();

  TrovWingsPhysics& physics() { return physics_; }
  bool mIsFlying() const { return physics_.mIsFlying; }
  bool mIsSignalOn() const { return mIsSignalOn_; }
  bool mAbilityMicro() const { return mAbilityMicro_; }
  bool mAbilityGhost() const { return mAbilityGhost_; }
  bool mAbilityStraight() const { return mAbilityStraight_; }
  bool mAbilityDragon() const { return mAbilityDragon_; }
  bool mDidBroken() const { return mDidBroken_; }
  bool mDidSucceed() const { return mDidSucceed_; }
  void setMDidSucceed(bool v) { mDidSucceed_ = v; }
  bool mDidLockUpInBubble() const { return mDidLockUpInBubble_; }
  CCSprite* mIngredient() const { return mIngredient_.get(); }
  CCSprite* mAntennaHighlight() const { return mAntennaHighlight_.get(); }
  CCSprite* mWingsUp() const { return mWingsUp_.get(); }
  CCSprite* mWingsDown() const { return mWingsDown_.get(); }
  CCSprite* mFaceNormal() const { return mFaceNormal_.get(); }
  CCSprite* mFaceAngry() const { return mFaceAngry_.get(); }
  CCSprite* mFaceDead() const { return mFaceDead_.get(); }
  CCSprite* mFaceBurnning() const { return mFaceBurnning_.get(); }
  TrovWingsFreeze* mFreeze() const { return mFreeze_.get(); }
  CCParticleSystemQuad* mBrokenParticle() const { return mBrokenParticle_.get(); }
  CCSprite* mBead() const { return mBead_.get(); }

 private:
  void syncPhysicsToNode();
  float lightMaximum() const { return mAbilityGhost_ ? 100 : 255; }
  float soundVolume() const { return mDidLockUpInBubble_ ? 0.3f : 1.0f; }
  void tint(const ccColor3B& color, bool animated);

  TrovWingsDelegate* delegate_ = nullptr;  // not retained: the game owns us
  TrovWingsPhysics physics_;
  unsigned beadSignal_ = 0;
  Ref<CCSprite> mIngredient_, mAntenna_, mAntennaHighlight_, mWingsUp_, mWingsDown_, mBead_;
  Ref<CCSprite> mFaceNormal_, mFaceFlash_, mFaceDead_, mFaceAngry_, mFaceBurnning_;
  Ref<TrovWingsFreeze> mFreeze_;
  Ref<CCParticleSystemQuad> mBrokenParticle_;
  bool mDidSucceed_ = false, mDidBroken_ = false, mDidLockUpInBubble_ = false;
  float mElapsed_Wings_ = 0;
  bool mIsSignalOn_ = false;
  bool mAbilityMicro_ = false, mAbilityGhost_ = false, mAbilityStraight_ = false, mAbilityDragon_ = false,
       mAbilityFlash_ = false;
};

}  // namespace cb
