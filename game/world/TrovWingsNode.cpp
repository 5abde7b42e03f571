/*
 * Assembles the player's creature from separate sprites and runs it each frame. A TrovWingsPhysics
 * value is kept in step with the node's y position. Flags for broken, locked in a bubble,
 * succeeded, frozen and straight flight decide, in that order, which single branch step takes.
 * Ability setters and bumped reactions change faces, tints, actions and physics limits.
 * Map-specific extras are built only for game use, and hand-off of broken parts goes through the
 * delegate. reset puts the creature back to a fresh start state.
 */
#include "game/world/TrovWingsNode.h"

#include <cmath>
#include <string>

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb {

namespace {

CCSprite* part(CCNode* parent, const std::string& frame, CGPoint at) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame);
  // A missing frame returns null without adding anything. The init code checks each result and
  // fails.
  if (!s) return nullptr;
  s->setPosition(at);
  parent->addChild(s);
  return s;
}

const CGPoint kAntenna{5, 15};
const CGPoint kWingsUp{-9, 7};
// The lower wing sits one point left of and eight points below the upper one, at (-10, -1).
const CGPoint kWingsDown{kWingsUp.x - 1, kWingsUp.y - 8};
const CGPoint kFace{9, 2};

// A short burst of debris in the ingredient's colours.
CCParticleSystemQuad* debrisParticle() {
  // 100 particles at most. With a duration of 0.08 s and 1000 emitted per second, a burst emits
  // about 80.
  CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(100);
  if (!p) return nullptr;
  // Uses the image manager's converted file name when it exists, and the plain name otherwise.
  const std::string file = TrovImageManager::im() ? TrovImageManager::im()->convertFileName("Particle_Round.png")
                                                  : std::string("Particle_Round.png");
  if (CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(file)) p->setTexture(tex);
  if (TrovDataManager::dm()) TrovDataManager::dm()->colorOfIngredientParticle(p);
  p->setEmissionRate(1000);
  p->setAngle(270);
  // 270 plus or minus 180 covers the full circle, so debris flies in every direction before the
  // strong downward gravity pulls it.
  p->setAngleVar(180);
  p->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
  p->setDuration(0.08f);
  p->setEmitterMode(kCCParticleModeGravity);
  p->setStartSize(20);
  p->setStartSizeVar(5);
  p->setEndSize(5);
  p->setEndSizeVar(0);
  p->setGravity(CGPointMake(0, -2000));
  p->setRadialAccel(0);
  p->setRadialAccelVar(0);
  p->setTangentialAccel(0);
  p->setTangentialAccelVar(0);
  p->setSpeed(348);
  p->setSpeedVar(141);
  p->setLife(0.1f);
  p->setLifeVar(0.1f);
  p->setPosition(CGPointZero);
  p->setPosVar(CGPointZero);
  // The emitter starts stopped. bumpedToDrill starts it with resetSystem.
  p->stopSystem();
  return p;
}

}  // namespace

TrovWings* TrovWings::wingsForGame(bool forGame, const TrovWingsLooks& looks, TrovWingsDelegate* delegate) {
  return createAutoreleased<TrovWings>([&](TrovWings* w) { return w->initForGame(forGame, looks, delegate); });
}

bool TrovWings::initForGame(bool forGame, const TrovWingsLooks& looks, TrovWingsDelegate* delegate) {
  if (!TrovLayer::init()) return false;
  delegate_ = delegate;
  beadSignal_ = looks.beadSignal;
  // The ingredient and bead images are chosen by number from the looks.
  mIngredient_ = part(this, "Ingredient" + std::to_string(looks.ingredient) + ".png", CGPointZero);
  mAntenna_ = part(this, "Wings_Antenna.png", kAntenna);
  mAntennaHighlight_ = part(this, "Wings_AntennaHighlight.png", CGPointMake(kAntenna.x, kAntenna.y + 2));
  mWingsUp_ = part(this, "Wings_Wing.png", kWingsUp);
  mWingsDown_ = part(this, "Wings_Wing.png", kWingsDown);
  if (!mIngredient_ || !mAntenna_ || !mAntennaHighlight_ || !mWingsUp_ || !mWingsDown_) return false;
  // The bead is a child of the lower wing, so it moves with that wing and sits at (8, 10) in the
  // wing's space.
  mBead_ = part(mWingsDown_, "Bead" + std::to_string(looks.bead) + ".png", CGPointMake(8, 10));
  mFaceNormal_ = part(this, "Wings_FaceNormal.png", kFace);
  mFaceAngry_ = part(this, "Wings_FaceAngry.png", kFace);
  mFaceDead_ = part(this, "Wings_FaceDead.png", kFace);
  if (!mBead_ || !mFaceNormal_ || !mFaceAngry_ || !mFaceDead_) return false;
  mIngredient_->setScale(0.8f);
  mAntennaHighlight_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
  // The antenna highlight adds light and starts fully transparent. partsAnimationWithTime and
  // setFlying drive it.
  mAntennaHighlight_->setOpacity(0);
  mWingsUp_->setRotation(20);
  mWingsDown_->setFlipY(true);
  mBead_->setScale(0.1f);
  // Without forGame only the shared parts exist. The flash face, debris, burned face and ice block
  // are then all null, and every use of them checks for null.
  if (forGame) {
    if (looks.bead == 2) {
      mFaceFlash_ = part(this, "Wings_FaceFlash.png", kFace);
      if (!mFaceFlash_) return false;
      mFaceFlash_->setVisible(false);
    }
    // Only one hazard extra is built per map: debris for type 4, a burned face for 3 and an ice
    // block for 1.
    if (looks.mapType == 4) {
      mBrokenParticle_ = debrisParticle();
      if (!mBrokenParticle_) return false;
      addChild(mBrokenParticle_);
    } else if (looks.mapType == 3) {
      mFaceBurnning_ = part(this, "Wings_FaceBurned.png", kFace);
      if (!mFaceBurnning_) return false;
      mFaceBurnning_->setVisible(false);
    } else if (looks.mapType == 1) {
      mFreeze_ = TrovWingsFreeze::spriteWithSpriteFrameName("Ice_Freeze.png", "Ice_FreezeCap.png");
      if (!mFreeze_) return false;
      mFreeze_->setPosition(CGPointMake(0, 3));
      addChild(mFreeze_);
      // Hides the block and prepares its cap, so it appears only when bumpedToIce shows it.
      mFreeze_->reset();
    }
  }
  setAnchorPoint(CGPointMake(0, -0.01f));
  return true;
}

void TrovWings::reset() {
  // Cancels any running move, scale or death action before the position and scale are set.
  stopAllActions();
  if (mFreeze_) mFreeze_->reset();
  physics_ = TrovWingsPhysics{};
  // A fresh physics value uses default gravity, so the stored bead signal is applied again.
  physics_.setSignal(beadSignal_);
  physics_.y = 160;
  setPosition(CGPointMake(50, 160));
  setRotation(0);
  if (mFaceBurnning_ && mFaceBurnning_->visible()) {
    mFaceBurnning_->setVisible(false);
    // Undoes the black tint from bumpedToFire at once and stops any tint still running.
    tint(ccColor3B{255, 255, 255}, false);
  }
  // The node scale stands for micro: any scale other than 1 is treated as micro being on.
  if (scale() != 1) {
    mAbilityMicro_ = false;
    setScale(1);
  }
  if (mAbilityGhost_) {
    mAbilityGhost_ = false;
    setOpacity(255);
  } else if (mAbilityStraight_) {
    mAbilityStraight_ = false;
  } else if (mAbilityDragon_) {
    mAbilityDragon_ = false;
  } else if (mAbilityFlash_) {
    mAbilityFlash_ = false;
    if (mFaceFlash_) mFaceFlash_->setVisible(false);
  }
  mElapsed_Wings_ = 0;
  mAntennaHighlight_->setOpacity(0);
  mDidSucceed_ = false;
  mFaceAngry_->setVisible(false);
  mFaceDead_->setVisible(false);
  mWingsUp_->setVisible(false);
  mAntennaHighlight_->setVisible(false);
  mIsSignalOn_ = false;
  mDidLockUpInBubble_ = false;
  mWingsDown_->setVisible(true);
  mFaceNormal_->setVisible(true);
  mBead_->setVisible(true);
  if (mDidBroken_) {
    if (mBrokenParticle_) mBrokenParticle_->stopSystem();
    mIngredient_->setVisible(true);
    mDidBroken_ = false;
    // The four parts handed to the delegate on a crush go back to their init positions, with the
    // upper wing at rotation 20 again.
    const struct { CCSprite* part; CGPoint at; float rotation; } parts[] = {
        {mAntenna_, kAntenna, 0}, {mWingsUp_, kWingsUp, 20}, {mWingsDown_, kWingsDown, 0}, {mFaceDead_, kFace, 0}};
    for (const auto& p : parts) {
      // The delegate is called first to get each part back, and then the part is placed.
      if (delegate_) delegate_->restoreWingsPart(p.part);
      p.part->setPosition(p.at);
      p.part->setRotation(p.rotation);
    }
  }
}

void TrovWings::syncPhysicsToNode() {
  setPosition(CGPointMake(position().x, physics_.y));
  setRotation(physics_.rotation);
}

void TrovWings::step(float dt) {
  if (mDidBroken_) {
    // While broken, only the delegate moves the four parts. Physics, faces and flaps all stop.
    if (delegate_) {
      for (CCSprite* p : {mAntenna_.get(), mWingsUp_.get(), mWingsDown_.get(), mFaceDead_.get()})
        delegate_->stepWingsPart(p, dt);
    }
    return;
  }
  if (mDidLockUpInBubble_) {
    // In a bubble the creature holds still and only flaps if it was flying.
    if (physics_.mIsFlying) partsAnimationWithTime(dt);
    return;
  }
  if (mDidSucceed_) return;
  // While the ice block shows, only the block animates and the creature does not move.
  if (mFreeze_ && mFreeze_->visible()) {
    mFreeze_->step(dt);
    return;
  }
  // Straight flight flaps but skips physics, so the height stays fixed.
  if (mAbilityStraight_) {
    partsAnimationWithTime(dt);
    return;
  }
  // Actions may have moved the node since the last step.
  physics_.y = position().y;
  physics_.step(dt);
  if (physics_.mIsFlying) partsAnimationWithTime(dt);
  // x is never changed here; only y and the tilt come from physics.
  syncPhysicsToNode();
}

void TrovWings::partsAnimationWithTime(float dt) {
  mElapsed_Wings_ += dt;
  // Swaps the wing pose every 0.06 s and keeps the remainder.
  if (mElapsed_Wings_ > 0.06f) {
    mElapsed_Wings_ -= 0.06f;
    if (!mWingsUp_->visible()) {
      // The flap sound plays only when the wings go up. It is silent in straight flight, and micro
      // has its own sound.
      if (!mAbilityStraight_ && sound()) {
        if (mAbilityMicro_) {
          sound()->wingsFlapsMicro();
        } else {
          sound()->wingsFlapsWithVolumn(soundVolume());
        }
      }
      mWingsUp_->setVisible(true);
      mWingsDown_->setVisible(false);
      mBead_->setVisible(false);
    } else {
      mWingsUp_->setVisible(false);
      mWingsDown_->setVisible(true);
      mBead_->setVisible(true);
    }
  }
  const float m = lightMaximum();
  // The highlight goes from 0 to the maximum in 0.1 s and back in another 0.1 s. With a maximum of
  // 255 at 60 steps a second, that is 42.5 per step.
  const float stepAmount = dt / 0.1f * m;
  // Opacity is stored as a byte, so fractions are lost each step: 42.5 is stored as 42.
  float opacity = mAntennaHighlight_->opacity();
  if (!mIsSignalOn_) {
    opacity += stepAmount;
    if (opacity >= m) {
      opacity = m;
      mIsSignalOn_ = true;
      // The signal sound plays at each peak of the highlight.
      if (!mAbilityStraight_ && sound()) sound()->wingsSignalWithVolumn(soundVolume());
    }
  } else {
    opacity -= stepAmount;
    if (opacity < 0) {
      opacity = 0;
      mIsSignalOn_ = false;
    }
  }
  mAntennaHighlight_->setOpacity(static_cast<GLubyte>(opacity));
}

void TrovWings::setFlying(bool f) {
  // Takes y from the node first, so the height records catch any move made by actions.
  physics_.y = position().y;
  physics_.setFlying(f);
  // Flying shows the lower wing and bead, so the next flap raises the wings. Landing shows the
  // upper wing.
  mWingsUp_->setVisible(!f);
  mIsSignalOn_ = f;
  mAntennaHighlight_->setVisible(f);
  mWingsDown_->setVisible(f);
  mBead_->setVisible(f);
  if (!mDidLockUpInBubble_) {
    mFaceAngry_->setVisible(f);
    mFaceNormal_->setVisible(!f);
  } else {
    // In a bubble the dead face shows whether flying or not.
    mFaceDead_->setVisible(true);
  }
  if (f) {
    if (!mAbilityStraight_ && sound()) sound()->wingsSignalWithVolumn(soundVolume());
    // Take-off starts the highlight at its peak with mIsSignalOn_ true, so the ramp fades down
    // first, and the flap timer restarts.
    mAntennaHighlight_->setOpacity(static_cast<GLubyte>(lightMaximum()));
    mElapsed_Wings_ = 0;
  }
}

void TrovWings::setOpacity(float opacity) {
  const GLubyte o = static_cast<GLubyte>(opacity);
  // Only these seven sprites fade. The dead, flash and burned faces and the antenna highlight keep
  // their own opacity.
  for (CCSprite* s : {mIngredient_.get(), mAntenna_.get(), mWingsUp_.get(), mWingsDown_.get(), mBead_.get(),
                      mFaceAngry_.get(), mFaceNormal_.get()})
    s->setOpacity(o);
}

void TrovWings::tint(const ccColor3B& c, bool animated) {
  for (CCSprite* s : {mIngredient_.get(), mAntenna_.get(), mWingsUp_.get()}) {
    if (animated) {
      s->runAction(CCTintTo::actionWithDuration(0.6f, c.r, c.g, c.b));
    } else {
      // Stops every action on the sprite first, so a running animated tint cannot later overwrite
      // the set colour.
      s->stopAllActions();
      s->setColor(c);
    }
  }
}

void TrovWings::setMicro(bool on) {
  // Stops the node's actions so an unfinished scale does not fight the new one.
  stopAllActions();
  mAbilityMicro_ = on;
  if (on) {
    // Shrinks past 0.6 to 0.5 and settles at 0.6 over 0.2 s. Turning off overshoots to 1.1 and
    // dips to 0.9 before ending at 1.
    runAction(CCSequence::actions({CCScaleTo::actionWithDuration(0.1f, 0.5f), CCScaleTo::actionWithDuration(0.1f, 0.6f)}));
  } else {
    runAction(CCSequence::actions({CCScaleTo::actionWithDuration(0.1f, 1.1f), CCScaleTo::actionWithDuration(0.05f, 0.9f),
                                   CCScaleTo::actionWithDuration(0.05f, 1.0f)}));
  }
}

void TrovWings::setGhost(bool on) {
  mAbilityGhost_ = on;
  setOpacity(on ? 100 : 255);
}

void TrovWings::setStraight(bool on) {
  mAbilityStraight_ = on;
  // Uses the flying visuals and sound. Zeroing speed and tilt keeps the flight level, and step
  // then skips physics.
  setFlying(on);
  if (on) {
    setRotation(0);
    physics_.rotation = 0;
    physics_.mLinearVelocity = 0;
  }
}

void TrovWings::setFlash(bool on) {
  mAbilityFlash_ = on;
  if (mFaceFlash_) mFaceFlash_->setVisible(on);
}

void TrovWings::setLockUpInBubble(bool on) {
  mDidLockUpInBubble_ = on;
  mFaceDead_->setVisible(on);
  // Step does no physics in a bubble, so zeroing the speed keeps the creature from carrying old
  // speed when it is released.
  physics_.mLinearVelocity = 0;
}

void TrovWings::shake(bool reversed) {
  const CGPoint p = position();
  const float d = reversed ? -1 : 1;
  // Each move takes 0.01 s. The node ends 3 points off p in x and 1 point in y, not back at p, and
  // the next step takes that y into physics.
  runAction(CCSequence::actions({CCMoveTo::actionWithDuration(0.01f, CGPointMake(p.x + 3 * d, p.y - d)),
                                 CCMoveTo::actionWithDuration(0.01f, CGPointMake(p.x - 3 * d, p.y + d))}));
}

void TrovWings::bumpedDie() {
  setFlying(false);
  mFaceAngry_->setVisible(false);
  mFaceNormal_->setVisible(false);
  mFaceDead_->setVisible(true);
  // Wider limits let the creature fall fast and spin. Halving the speed turns 300 into 150.
  physics_.setDeadLimits();
  physics_.mLinearVelocity *= 0.5f;
}

void TrovWings::bumpedToIce(float angle) {
  setFlying(false);
  mFaceNormal_->setVisible(false);
  mFaceDead_->setVisible(true);
  if (mFreeze_) {
    mFreeze_->setVisible(true);
    // Cancels the node's tilt and adds the given angle, so the block lies at that angle on screen
    // while the creature stays tilted.
    mFreeze_->setRotation(angle - rotation());
  }
}

void TrovWings::bumpedToFire() {
  setFlying(false);
  mFaceNormal_->setVisible(false);
  if (mFaceBurnning_) mFaceBurnning_->setVisible(true);
  // Fades the three tinted parts to black over 0.6 s. reset restores white.
  tint(ccColor3B{0, 0, 0}, true);
  physics_.setDeadLimits();
  // The creature falls from rest under the wider dead limits.
  physics_.mLinearVelocity = 0;
}

void TrovWings::bumpedToDrill() {
  mDidBroken_ = true;
  setFlying(false);
  mFaceAngry_->setVisible(false);
  mFaceNormal_->setVisible(false);
  mFaceDead_->setVisible(true);
  physics_.setDeadLimits();
  physics_.mLinearVelocity *= 0.5f;
  mIngredient_->setVisible(false);
  mWingsUp_->setVisible(true);
  mWingsDown_->setVisible(true);
  mBead_->setVisible(false);
  setRotation(0);
  if (delegate_) {
    // The delegate takes over the four parts; step then hands them to stepWingsPart each frame.
    for (CCSprite* p : {mAntenna_.get(), mWingsUp_.get(), mWingsDown_.get(), mFaceDead_.get()})
      delegate_->crushWingsPart(p);
  }
  // Fires the debris burst that was built stopped.
  if (mBrokenParticle_) mBrokenParticle_->resetSystem();
}

void TrovWings::bumpedToWind(bool down, float windowHeight) {
  setFlying(!down);
  mFaceNormal_->setVisible(false);
  mFaceDead_->setVisible(true);
  // Only the ghost flag is set here; the opacity is left unchanged.
  mAbilityGhost_ = true;
  physics_.mLinearVelocity = 1000;
  const CGPoint p = position();
  const float h = windowHeight;
  if (down) {
    // The duration scales with the distance. With h 320 and y 160, going down takes 180/1360,
    // about 0.13 s, and going up takes 180/1020, about 0.18 s.
    runAction(CCMoveTo::actionWithDuration((p.y + 20) / (4 * (h + 20)), CGPointMake(p.x, -20)));
  } else {
    runAction(CCMoveTo::actionWithDuration((h - p.y + 20) / (3 * (h + 20)), CGPointMake(p.x, h + 20)));
  }
}

void TrovWings::deadFromLaser() {
  // Spins to -240 degrees while moving to x -50 at the same height, both over 0.1 s.
  runAction(CCSpawn::actions({CCRotateTo::actionWithDuration(0.1f, -240),
                              CCMoveTo::actionWithDuration(0.1f, CGPointMake(-50, position().y))}));
}

void TrovWings::changeBeadFromLounge(unsigned bead, unsigned signal) {
  if (CCSpriteFrame* f =
          CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("Bead" + std::to_string(bead) + ".png"))
    mBead_->setDisplayFrame(f);
  beadSignal_ = signal;
  // This also restores the normal limits and break ratio.
  physics_.setSignal(signal);
}

void TrovWings::changeIngredientFromLounge(unsigned ingredient) {
  if (CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
          "Ingredient" + std::to_string(ingredient) + ".png"))
    mIngredient_->setDisplayFrame(f);
}

void TrovWings::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  const float s = scale();
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
  // The body rect in the node's own coordinates, scaled by the node scale, with the same size as
  // trovWingsHitRect but 2 points lower.
  debugDraw->drawRectPoly(CGRectMake(-10 * s, -12 * s, 18 * s, 18 * s));
}

}  // namespace cb
