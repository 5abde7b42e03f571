/*
 * Builds the story-mode boss from twelve sprites and an optional egg, and runs it frame by frame.
 * `step` drives the attack cycle through `mStep_`. The animation methods hand control to each
 * other through action callbacks and report laser, throw and hit events to the delegate.
 * `TrovDragonLaser` replaces sprite drawing with three quads that scroll left and are cut at the
 * sprite's width. `TrovDragonHitEffect` plays a flash, a spinning ring and a particle burst
 * wherever a hit is placed.
 */
#include "game/modes/story/TrovDragon.h"

#include <algorithm>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/foundation/TrovWinSize.h"
#include "game/world/TrovWingsNode.h"
#include "platform/gl/GL.h"

namespace cb {

namespace {

CGPoint add(CGPoint a, float dx, float dy) { return CGPointMake(a.x + dx, a.y + dy); }

// Thin wrappers over the engine's action factories, so that the long chains below read as one
// expression each.
CCFiniteTimeAction* moveTo(float d, CGPoint p) { return CCMoveTo::actionWithDuration(d, p); }
CCFiniteTimeAction* rotateTo(float d, float a) { return CCRotateTo::actionWithDuration(d, a); }
CCFiniteTimeAction* delay(float d) { return CCDelayTime::actionWithDuration(d); }
CCFiniteTimeAction* seq(std::initializer_list<CCFiniteTimeAction*> a) { return CCSequence::actions(a); }
CCFiniteTimeAction* both(CCFiniteTimeAction* a, CCFiniteTimeAction* b) { return CCSpawn::actionOne(a, b); }
// The cast assumes an interval action; every caller in this file passes the result of `seq`.
CCAction* forever(CCFiniteTimeAction* a) {
  return CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(a));
}
CCActionInterval* interval(CCFiniteTimeAction* a) { return static_cast<CCActionInterval*>(a); }

// A part of the boss sheet; an empty sprite keeps the composite whole when a
// frame is missing.
Ref<CCSprite> part(const char* frame) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame);
  if (!s) s = CCSprite::node();
  return Ref<CCSprite>(s);
}

// Where a part sits for its anchor and size, plus an offset.
CGPoint placed(const CCSprite* sizeOf, float dx, float dy) {
  // Example: a 100x60 frame with anchor (0.5, 0.5) and offset (-57, -68) gives (50-57, 30-68) =
  // (-7, -38).
  const CGSize s = sizeOf->contentSize();
  const CGPoint a = sizeOf->anchorPoint();
  return CGPointMake(s.width * a.x + dx, s.height * a.y + dy);
}

// Kinds 1 to 6 pick their own sound, and any other value, such as 7, plays subSound7. Nothing
// plays when there is no sound manager.
void playSub(int k, float gain) {
  TrovSoundManager* s = sound();
  if (!s) return;
  switch (k) {
    case 1: s->subSound1(gain); break;
    case 2: s->subSound2(gain); break;
    case 3: s->subSound3(gain); break;
    case 4: s->subSound4(gain); break;
    case 5: s->subSound5(gain); break;
    case 6: s->subSound6(gain); break;
    default: s->subSound7(gain); break;
  }
}

}  // namespace

// ---------------------------------------------------------------- dragon

TrovDragon::~TrovDragon() { delegate_ = nullptr; }

// The anchors are set before each call to `placed`, because `placed` reads the anchor. The body is
// placed first, because `onBody` shifts every other part by the body's position.
bool TrovDragon::init() {
  if (!CCNode::init()) return false;
  mInnerWing_ = part("Boss_InnerWing.png");
  mBody_ = part("Boss_Body.png");
  mOuterWing_ = part("Boss_OuterWing.png");
  mFootWrinkle_ = part("Boss_FootWrinkle.png");
  mFoot_ = part("Boss_Foot.png");
  mFace_ = part("Boss_Face.png");
  mInnerDamageEye_ = part("Boss_EyeDamage.png");
  mOuterDamageEye_ = part("Boss_EyeDamage.png");
  mEye_ = part("Boss_Eye.png");
  mJaw_ = part("Boss_Jaw.png");
  mArmWrinkle_ = part("Boss_ArmWrinkle.png");
  mArm_ = part("Boss_Arm.png");

  mBody_->setPosition(placed(mBody_.get(), -57, -68));
  const CGPoint body = mBody_->position();
  // Captures `body` by reference. Positions a part from `sizeOf`'s size and anchor, then adds the
  // body's position.
  auto onBody = [&](CCSprite* s, const CCSprite* sizeOf, float dx, float dy) {
    const CGPoint p = placed(sizeOf, dx, dy);
    s->setPosition(CGPointMake(p.x + body.x, p.y + body.y));
  };
  mInnerWing_->setAnchorPoint(CGPointMake(0, 0.09090909f));
  onBody(mInnerWing_.get(), mInnerWing_.get(), -32, 50);
  mOuterWing_->setAnchorPoint(CGPointMake(0, 0));
  onBody(mOuterWing_.get(), mOuterWing_.get(), -19, 47);
  mFoot_->setAnchorPoint(CGPointMake(0.52173913f, 0.60714287f));
  // The wrinkle takes the foot's size and anchor, so both sit at nearly the same point and differ
  // only by their offsets.
  onBody(mFootWrinkle_.get(), mFoot_.get(), -6, -51);
  onBody(mFoot_.get(), mFoot_.get(), -2, -54);
  mFace_->setAnchorPoint(CGPointMake(1.0f, 0.5f));
  onBody(mFace_.get(), mFace_.get(), -112, -2);
  // The eyes and the jaw are not shifted by the body, because they become children of the face
  // below and use its local space.
  mInnerDamageEye_->setPosition(placed(mInnerDamageEye_.get(), 10, 28));
  mInnerDamageEye_->setRotation(38);
  mInnerDamageEye_->setScale(0.7f);
  mInnerDamageEye_->setVisible(false);
  mOuterDamageEye_->setPosition(placed(mOuterDamageEye_.get(), 22, 30));
  mOuterDamageEye_->setRotation(40);
  mOuterDamageEye_->setVisible(false);
  mEye_->setPosition(CGPointMake(28, 47));
  mJaw_->setPosition(placed(mJaw_.get(), 2, -3));
  onBody(mArmWrinkle_.get(), mArmWrinkle_.get(), -54, -14);
  mArm_->setAnchorPoint(CGPointMake(0.52631581f, 0.64814812f));
  onBody(mArm_.get(), mArm_.get(), -44, -29);

  // Children added earlier are drawn first, so the outer wing covers the body and the arm pieces,
  // added last, cover the face.
  for (CCSprite* s :
       {mInnerWing_.get(), mBody_.get(), mOuterWing_.get(), mFootWrinkle_.get(), mFoot_.get(), mFace_.get()})
    addChild(s);
  for (CCSprite* s : {mInnerDamageEye_.get(), mOuterDamageEye_.get(), mEye_.get(), mJaw_.get()}) mFace_->addChild(s);
  addChild(mArmWrinkle_.get());
  addChild(mArm_.get());

  // These rest positions are captured once, after placement. `resetForStep` and every "back to
  // rest" action return the parts to them.
  mBodyPos_ = mBody_->position();
  mFootWrinklePos_ = mFootWrinkle_->position();
  mFootPos_ = mFoot_->position();
  mFacePos_ = mFace_->position();
  mJawPos_ = mJaw_->position();
  mArmWrinklePos_ = mArmWrinkle_->position();
  mArmPos_ = mArm_->position();
  return true;
}

// The egg stays hidden until the stun sequence shows it. If creation fails, `mMob_` stays null,
// and each later use checks for that.
void TrovDragon::createEventMob() {
  TrovMobEgg* egg = TrovMobEgg::mobWithParticle(false);
  if (!egg) return;
  egg->setVisible(false);
  addChild(egg);
  mMob_ = Ref<TrovMob>(egg);
}

// The last entry, `mMob_`, may be null, which is why every loop over this array tests each
// pointer.
std::array<CCNode*, 13> TrovDragon::allParts() const {
  return {mInnerWing_.get(),
          mBody_.get(),
          mOuterWing_.get(),
          mFootWrinkle_.get(),
          mFoot_.get(),
          mFace_.get(),
          mInnerDamageEye_.get(),
          mJaw_.get(),
          mOuterDamageEye_.get(),
          mEye_.get(),
          mArmWrinkle_.get(),
          mArm_.get(),
          mMob_.get()};
}

void TrovDragon::stopPartActions() {
  for (CCNode* n : allParts())
    if (n) n->stopAllActions();
}

// A full reset for a new fight. It parks the dragon 200 points past the right edge at y 160, ready
// for `animationOfAppearance` to slide it in. The ratios are set after `resetForStep` has zeroed
// them. A volume of 0 keeps flapping silent until standby.
void TrovDragon::reset() {
  resetForStep();
  const CGSize win = winSize();
  setPosition(CGPointMake(win.width + 200, 160));
  mIsStunUp_ = false;
  mRotationRatio_ = 0.1f;
  mMovingRatio_ = 0.5f;
  mFlapsVolumn_ = 0;
  mLaserCountMax_ = 1;
  mMobCountMax_ = 4;
}

// Returns the node and its parts to rest without moving the node itself. `kBusy` keeps the switch
// in `step` idle until an animation picks a step. The wings restart unflipped at full height with
// `mIsWingsDown_` set, so the next flap begins with the down stroke. Both attack counters restart,
// so the next cycle opens with lasers.
void TrovDragon::resetForStep() {
  setVisible(false);
  stopAllActions();
  stopPartActions();
  mBody_->setColor(ccColor3B{255, 255, 255});
  mBody_->setScale(1.0f);
  const std::pair<CCSprite*, CGPoint> rest[] = {{mBody_.get(), mBodyPos_}, {mArmWrinkle_.get(), mArmWrinklePos_},
                                                {mArm_.get(), mArmPos_},   {mFootWrinkle_.get(), mFootWrinklePos_},
                                                {mFoot_.get(), mFootPos_}, {mFace_.get(), mFacePos_},
                                                {mJaw_.get(), mJawPos_}};
  for (const auto& [s, p] : rest) {
    s->setPosition(p);
    s->setRotation(0);
  }
  mOuterDamageEye_->setVisible(false);
  mOuterDamageEye_->setScale(1.0f);
  mInnerDamageEye_->setVisible(false);
  mInnerDamageEye_->setScale(0.7f);
  for (CCSprite* w : {mInnerWing_.get(), mOuterWing_.get()}) {
    w->setAnchorPoint(CGPointMake(0.5f, 0));
    w->setFlipY(false);
    w->setScaleY(1.0f);
  }
  mIsWingsDown_ = true;
  mIsFlaping_ = true;
  mFlapsSpeed_ = 30;
  mStep_ = kBusy;
  mLaserCount_ = 0;
  mMobCount_ = 0;
  setRotation(0);
  mRotationRatio_ = 0;
  mMovingRatio_ = 0;
  mIsMoving_ = false;
  mIsRotation_ = true;
  mEye_->setVisible(true);
  if (mMob_) mMob_->setVisible(false);
}

// Called once per frame. When `wings` is null, the target is the dragon's own position.
void TrovDragon::step(float dt, TrovWings* wings) {
  if (mIsFlaping_) stepForFlaps(dt);
  const CGPoint target = wings ? wings->position() : position();
  if (mIsRotation_) {
    // The turn ratio grows by 2 per second, up to 0.5, so the dragon turns at most half the angle
    // to the target. From 0.1 it reaches 0.5 after 0.2 s.
    if (mRotationRatio_ < 0.5f) mRotationRatio_ = std::min(mRotationRatio_ + 2 * dt, 0.5f);
    setRotation(TrovCommonUtil::angleBetweenPoints(target, position()) * mRotationRatio_);
  }
  if (mIsMoving_) {
    // Only y follows the target. At a ratio of 2 and dt 1/60, each frame closes 1/30 of the
    // vertical gap. The ratio takes 0.5 s to climb from 0 to 2.
    if (mMovingRatio_ < 2.0f) mMovingRatio_ = std::min(mMovingRatio_ + 4 * dt, 2.0f);
    const CGPoint p = position();
    setPosition(CGPointMake(p.x, p.y + (target.y - p.y) * dt * mMovingRatio_));
  }
  switch (mStep_) {
    case kStandBy:
      // With the default maximum of 1, the dragon waits 1.5 s, fires one laser, and after that
      // laser's stop, the next standby frame starts a throw.
      if (mLaserCount_ >= mLaserCountMax_) {
        animationOfMob();
        mLaserCount_ = 0;
      } else {
        mElapsed_ += dt;
        if (mElapsed_ > 1.5f) {
          mElapsed_ = 0;
          animationOfLaser();
          ++mLaserCount_;
        }
      }
      break;
    case kLaser:
      // After 0.8 s in this step the delegate is asked to stop the beam. The step stays `kLaser`,
      // so the request repeats every 0.8 s until a call changes `mStep_`.
      mElapsed_ += dt;
      if (mElapsed_ > 0.8f) {
        mElapsed_ = 0;
        if (delegate_) delegate_->stopLaserFromTrovDragon();
      }
      break;
    case kThrowing:
      // Aims the arm at the target from the arm's rest point in the parent's space, plus 90
      // degrees.
      mArm_->setRotation(TrovCommonUtil::angleBetweenPoints(target, add(position(), mArmPos_.x, mArmPos_.y)) + 90);
      stepForCommandSound(dt);
      mElapsed_ += dt;
      // One mob per second. With the default maximum of 4, the throws land near 1, 2, 3 and 4 s,
      // and the fourth one starts the egg's return.
      if (mElapsed_ > 1.0f) {
        mElapsed_ = 0;
        if (delegate_) delegate_->fireMobFromTrovDragon();
        ++mMobCount_;
        if (mMobCount_ >= mMobCountMax_) {
          animationOfStun();
          mMobCount_ = 0;
        }
      }
      break;
    case kEggReturning: stepForCommandSound(dt); break;
    case kStunned:
      if (mMob_ && mMob_->visible()) mMob_->flapsWithDelta(dt);
      mElapsed_ += dt;
      // The stun lasts 2 s; then the dragon leaves and regenerates after a further 1 s.
      if (mElapsed_ > 2.0f) {
        mElapsed_ = 0;
        regenAfterDelay(1.0f);
      }
      break;
    default: break;
  }
}

// Counts down and plays sound 2 whenever the countdown drops below zero. The countdown then
// reloads to 0.2 s plus 0.1 s per unit of the random value. A countdown that starts at 0 plays on
// the first call.
void TrovDragon::stepForCommandSound(float dt) {
  mSoundElapsed_ -= dt;
  if (mSoundElapsed_ >= 0) return;
  playSub(2, 1.0f);
  mSoundElapsed_ = 0.2f + 0.1f * static_cast<float>(TrovCommonUtil::randWithMinValue(0, 2));
}

// The down stroke shrinks each wing by speed*dt per frame. Past zero, a wing flips, is anchored at
// its top, and grows downward to full height. Example at speed 30 and dt 1/60: s = 0.5, so the
// scale goes 1, 0.5, 0, then flips, 0.5, 1, and the up stroke begins on the next frame.
void TrovDragon::stepForFlaps(float dt) {
  const float s = mFlapsSpeed_ * dt;
  CCSprite* wings[] = {mInnerWing_.get(), mOuterWing_.get()};
  if (mIsWingsDown_) {
    for (CCSprite* w : wings) {
      if (!w->flipY()) {
        if (w->scaleY() - s < 0) {
          w->setAnchorPoint(CGPointMake(0.5f, 1.0f));
          w->setFlipY(true);
          w->setScaleY(0);
        } else {
          w->setScaleY(w->scaleY() - s);
        }
      } else if (w->scaleY() + s > 1.0f) {
        w->setScaleY(1.0f);
        mIsWingsDown_ = false;
      } else {
        w->setScaleY(w->scaleY() + s);
      }
    }
    return;
  }
  // The up stroke shrinks the flipped wings at 0.3 of the down stroke's rate, then unflips them
  // and anchors them at the bottom again. The end test at full height uses 10*dt rather than `u`.
  const float u = 0.3f * s;
  bool beat = false;
  for (CCSprite* w : wings) {
    if (w->flipY()) {
      if (w->scaleY() - u < 0) {
        w->setAnchorPoint(CGPointMake(0.5f, 0));
        w->setFlipY(false);
        w->setScaleY(0);
      } else {
        w->setScaleY(w->scaleY() - u);
      }
    } else if (w->scaleY() + 10 * dt > 1.0f) {
      beat = true;
      w->setScaleY(1.0f);
      mIsWingsDown_ = true;
    } else {
      w->setScaleY(w->scaleY() + u);
    }
  }
  // Both wings beat together: one sound for the pair.
  if (beat) playSub(4, mFlapsVolumn_);
}

// ---------------------------------------------------------------- animations

void TrovDragon::animationOfAppearance() {
  // The three spawned branches run in parallel. The dragon eases in to `kRightMargin` from the
  // right edge at its current y, with overshoot. The delegate hears at 0.7 s, and standby begins
  // at 1.0 s, when the move ends.
  playSub(1, 1.0f);
  setVisible(true);
  const CGSize win = winSize();
  runAction(CCSpawn::actions(
      {CCEaseBackOut::actionWithAction(interval(moveTo(1.0f, CGPointMake(win.width - kRightMargin, position().y)))),
       seq({delay(0.7f), CCCallBlock::actionWithBlock([this] {
              if (delegate_) delegate_->dragonAppearancedFromTrovDragon();
            })}),
       seq({delay(1.0f), CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, changeStepToStandBy))})}));
}

// Ends each wind-up and each regeneration. It restores tracking and flapping, and makes the flaps
// audible.
void TrovDragon::changeStepToStandBy() {
  mStep_ = kStandBy;
  mIsRotation_ = true;
  mIsMoving_ = true;
  mIsFlaping_ = true;
  mFlapsVolumn_ = 1.0f;
}

void TrovDragon::changeStepToLaser() { mStep_ = kLaser; }

// The arm's branch lasts 1.5 s. The face's branch ends at 0.3 + 1.5 = 1.8 s and only then calls
// `then`, so the arm has come to rest before the next phase starts.
void TrovDragon::windUpArmAndFace(SelVoid then) {
  mArmWrinkle_->runAction(seq({delay(0.3f), both(rotateTo(0.75f, 40), moveTo(1.5f, add(mArmWrinklePos_, 2, 0)))}));
  mArm_->runAction(both(rotateTo(1.5f, 80), moveTo(1.5f, add(mArmPos_, -3, 2))));
  mFace_->runAction(seq({delay(0.3f), rotateTo(1.5f, -8), CCCallFunc::actionWithTarget(this, then)}));
}

void TrovDragon::animationOfLaser() {
  // `kBusy` stops `step` from starting another laser during the 1.8 s wind-up.
  mStep_ = kBusy;
  mFootWrinkle_->runAction(seq({delay(0.3f), both(rotateTo(0.75f, 20), moveTo(1.5f, add(mFootWrinklePos_, 2, 0)))}));
  mFoot_->runAction(both(rotateTo(1.5f, 40), moveTo(1.5f, add(mFootPos_, -3, 2))));
  windUpArmAndFace(CB_SEL(TrovDragon, animationOfLaser2));
}

void TrovDragon::animationOfLaser2() {
  // Tracking stops so the beam keeps its aim, and the doubled flap speed lasts until
  // `animationOfStopLaser` sets 30 again. The zeroed ratios ramp up from nothing when tracking
  // resumes.
  playSub(5, 1.0f);
  if (delegate_) delegate_->fireLaserFromTrovDragon();
  mIsRotation_ = false;
  mIsMoving_ = false;
  mFlapsSpeed_ *= 2;
  mRotationRatio_ = 0;
  mMovingRatio_ = 0;
  mArmWrinkle_->runAction(both(rotateTo(0.1f, -20), moveTo(0.2f, mArmWrinklePos_)));
  mArm_->runAction(both(rotateTo(0.2f, -50), moveTo(0.2f, add(mArmPos_, 4, 0))));
  mFootWrinkle_->runAction(both(rotateTo(0.1f, -20), moveTo(0.2f, mFootWrinklePos_)));
  mFoot_->runAction(both(rotateTo(0.2f, -40), moveTo(0.2f, mFootPos_)));
  // The face turns, then moves, taking 0.4 s in all, while the other parts spawn both changes over
  // 0.2 s.
  mFace_->runAction(seq({rotateTo(0.2f, 30), moveTo(0.2f, add(mFacePos_, 2, 0))}));
  // `kLaser`, and with it the 0.8 s timer in `step`, starts only once the jaw has opened.
  mJaw_->runAction(seq({both(rotateTo(0.2f, -80), moveTo(0.2f, add(mJawPos_, 8, 0))),
                        CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, changeStepToLaser))}));
  runAction(seq({rotateTo(0.2f, -20), CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, animationOfLaser3))}));
}

void TrovDragon::animationOfLaser3() {
  // Shakes around the point the tilt ended at, with three 0.03 s hops repeated until
  // `stopAllActions` ends them.
  const CGPoint p = position();
  runAction(forever(seq({moveTo(0.03f, add(p, 2, 1)), moveTo(0.03f, add(p, -1, -2)), moveTo(0.03f, add(p, 0, 2))})));
}

void TrovDragon::animationOfStopLaser() {
  // `kBusy` until the jaw's sequence restores standby 0.2 s later. `mIsMoving_` resumes now, but
  // turning waits for standby.
  mStep_ = kBusy;
  mFlapsSpeed_ = 30;
  mIsMoving_ = true;
  mArmWrinkle_->runAction(both(rotateTo(0.1f, 0), moveTo(0.2f, mArmWrinklePos_)));
  mFootWrinkle_->runAction(both(rotateTo(0.1f, 0), moveTo(0.2f, mFootWrinklePos_)));
  mArm_->runAction(both(rotateTo(0.2f, 0), moveTo(0.2f, mArmPos_)));
  mFoot_->runAction(both(rotateTo(0.2f, 0), moveTo(0.2f, mFootPos_)));
  mFace_->runAction(both(rotateTo(0.2f, 0), moveTo(0.2f, mFacePos_)));
  mJaw_->runAction(seq({both(rotateTo(0.2f, 0), moveTo(0.2f, mJawPos_)),
                        CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, changeStepToStandBy))}));
  // Stops only the node's own actions, the shake, so the part actions queued just above keep
  // running. The node then returns to its hover x, in case the shake left it elsewhere.
  stopAllActions();
  runAction(both(rotateTo(0.2f, 0), moveTo(0.2f, CGPointMake(winSize().width - kRightMargin, position().y))));
}

void TrovDragon::animationOfMob() {
  // The same wind-up as the laser's, without the foot, then the throwing phase.
  mStep_ = kBusy;
  windUpArmAndFace(CB_SEL(TrovDragon, animationOfMob2));
}

void TrovDragon::animationOfMob2() {
  // Setting `kThrowing` enables the per-frame arm aim and the throw timer in `step`. The face and
  // jaw chatter until `animationOfStun2` stops them.
  mStep_ = kThrowing;
  mFace_->runAction(forever(seq({rotateTo(0.2f, 10), rotateTo(0.2f, 0)})));
  mJaw_->runAction(forever(seq({both(rotateTo(0.2f, -20), moveTo(0.2f, add(mJawPos_, 2, 0))),
                                both(rotateTo(0.2f, 0), moveTo(0.2f, mJawPos_))})));
}

void TrovDragon::animationOfStun() {
  // The egg is a child, so these points are in the dragon's local space. The egg waits 0.4 s,
  // flies from x 200 to x -40 in 0.4 s, and then strikes.
  mStep_ = kEggReturning;
  if (!mMob_) return;
  mMob_->setPosition(CGPointMake(200, 20));
  mMob_->setVisible(true);
  mMob_->runAction(seq({delay(0.4f), moveTo(0.4f, CGPointMake(-40, 20)),
                        CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, animationOfStun2))}));
}

void TrovDragon::animationOfStun2() {
  mStep_ = kBusy;
  playSub(3, 1.0f);
  mFlapsSpeed_ *= 2;
  mIsMoving_ = false;
  mIsRotation_ = false;
  // The hit point adds the egg's local y and its final x offset of -40 to the dragon's position,
  // without its rotation. Example: a dragon at (380, 200) reports (340, 220).
  const float eggY = mMob_ ? mMob_->position().y : 0;
  if (mMob_) mMob_->setVisible(false);
  if (delegate_) delegate_->hitWithMobFromTrovDragonWithPosition(CGPointMake(position().x - 40, position().y + eggY));
  mEye_->setVisible(false);
  // Stops the part actions but not the node's own. The wings are not in this list because
  // `stepForFlaps` moves them, and it now runs at double speed.
  for (CCNode* n :
       {static_cast<CCNode*>(mInnerDamageEye_.get()), static_cast<CCNode*>(mOuterDamageEye_.get()),
        static_cast<CCNode*>(mFace_.get()), static_cast<CCNode*>(mJaw_.get()), static_cast<CCNode*>(mArmWrinkle_.get()),
        static_cast<CCNode*>(mArm_.get()), static_cast<CCNode*>(mFootWrinkle_.get()),
        static_cast<CCNode*>(mFoot_.get()), static_cast<CCNode*>(mBody_.get())})
    n->stopAllActions();
  mInnerDamageEye_->setVisible(true);
  mOuterDamageEye_->setVisible(true);
  mInnerDamageEye_->runAction(
      forever(seq({CCScaleTo::actionWithDuration(0.1f, 0.7f), CCScaleTo::actionWithDuration(0.1f, 0.4f)})));
  mOuterDamageEye_->runAction(
      forever(seq({CCScaleTo::actionWithDuration(0.1f, 0.7f), CCScaleTo::actionWithDuration(0.1f, 1.0f)})));
  mFace_->runAction(forever(seq({rotateTo(0.2f, 20), rotateTo(0.2f, 10)})));
  mJaw_->runAction(forever(seq({both(rotateTo(0.2f, -40), moveTo(0.2f, add(mJawPos_, 5, 0))),
                                both(rotateTo(0.2f, -30), moveTo(0.2f, mJawPos_))})));
  // Swaps between two points every 0.1 s until the part's actions are stopped.
  auto shiver = [&](CCSprite* s, CGPoint a, CGPoint b) {
    s->runAction(forever(seq({moveTo(0.1f, a), moveTo(0.1f, b)})));
  };
  shiver(mArmWrinkle_.get(), add(mArmWrinklePos_, -2, 1), mArmWrinklePos_);
  shiver(mArm_.get(), add(mArmPos_, -3, 2), add(mArmPos_, -1, 0));
  shiver(mFootWrinkle_.get(), add(mFootWrinklePos_, -1, -1), add(mFootWrinklePos_, 1, 1));
  shiver(mFoot_.get(), add(mFootPos_, 2, -1), add(mFootPos_, -1, 2));
  mBody_->runAction(
      forever(seq({CCScaleTo::actionWithDuration(0.1f, 1.0f, 0.9f), CCScaleTo::actionWithDuration(0.1f, 1.0f, 1.0f)})));

  const CGPoint p = position();
  // Drawn every time, so the stream does not depend on the fierce phase.
  const bool up = TrovCommonUtil::randBool() || mIsStunUp_;
  // The control points sit halfway between x 50 and the dragon's x. Example: at x 380, cx =
  // (330)/2 + 50 = 215.
  const float cx = (p.x - 50) / 2 + 50;
  ccBezierConfig curve;
  float angle = 0;
  if (!up) {
    curve.endPosition = CGPointMake(50, -40);
    curve.controlPoint_1 = curve.controlPoint_2 = CGPointMake(cx, 0);
    angle = -570;
  } else {
    curve.endPosition = CGPointMake(50, 360);
    curve.controlPoint_1 = curve.controlPoint_2 = CGPointMake(cx, 320);
    angle = -750;
  }
  CCFiniteTimeAction* tumble = CCEaseSineOut::actionWithAction(interval(both(
      CCEaseBackOut::actionWithAction(interval(rotateTo(2.5f, angle))), CCBezierTo::actionWithDuration(2.5f, curve))));
  // Knocks the dragon back 8 points and snaps it back before the 2.5 s eased tumble along the
  // curve. `animationOfStun3` begins when the tumble ends.
  runAction(seq({moveTo(0.01f, add(p, -8, 0)), moveTo(0.01f, p), tumble,
                 CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, animationOfStun3))}));
}

void TrovDragon::animationOfStun3() {
  // `kStunned` starts the 2 s stun timer in `step`. The wings stop where they are, the body
  // flashes red, and the node bobs 2 points about the landing spot.
  mStep_ = kStunned;
  for (CCNode* n :
       {static_cast<CCNode*>(mInnerDamageEye_.get()), static_cast<CCNode*>(mOuterDamageEye_.get()),
        static_cast<CCNode*>(mFace_.get()), static_cast<CCNode*>(mJaw_.get()), static_cast<CCNode*>(mArmWrinkle_.get()),
        static_cast<CCNode*>(mArm_.get()), static_cast<CCNode*>(mFootWrinkle_.get()),
        static_cast<CCNode*>(mFoot_.get()), static_cast<CCNode*>(mBody_.get())})
    n->stopAllActions();
  mIsFlaping_ = false;
  mBody_->runAction(forever(
      seq({CCTintTo::actionWithDuration(0.1f, 255, 30, 30), CCTintTo::actionWithDuration(0.1f, 255, 255, 255)})));
  const CGPoint p = position();
  runAction(forever(seq({moveTo(0.1f, add(p, 0, -2)), moveTo(0.1f, add(p, 0, 2))})));
}

void TrovDragon::animationOfDamage() {
  // A hit during the stun cuts it short. `regenAfterDelay` sets `kBusy`, which stops the stun
  // timer.
  playSub(3, 1.0f);
  regenAfterDelay(2.0f);
}

void TrovDragon::regenAfterDelay(float d) {
  mStep_ = kBusy;
  // Stops the node's actions (the bob), not the parts' actions; those end in `resetForStep`. The
  // dragon moves 100 points toward the nearer top or bottom edge, waits `d`, and then regenerates.
  stopAllActions();
  const CGPoint p = position();
  const float dy = p.y < winSize().height / 2 ? -100 : 100;
  runAction(seq({moveTo(0.3f, add(p, 0, dy)), delay(d),
                 CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, animationOfRegen))}));
}

void TrovDragon::animationOfRegen() {
  // `resetForStep` hides the node and stops every action, so flapping is turned back on here.
  // Turning is already enabled again, so the dragon faces the wings during its 1 s glide to
  // mid-height.
  resetForStep();
  mIsFlaping_ = true;
  playSub(1, 1.0f);
  const CGSize win = winSize();
  setPosition(CGPointMake(win.width - kRightMargin, position().y));
  setVisible(true);
  runAction(seq(
      {CCEaseBackOut::actionWithAction(interval(moveTo(1.0f, CGPointMake(win.width - kRightMargin, win.height / 2)))),
       CCCallFunc::actionWithTarget(this, CB_SEL(TrovDragon, changeStepToStandBy))}));
}

void TrovDragon::animationOfDead() {
  // Stops everything, then drifts 100 points toward the nearer top or bottom edge over 1 s.
  playSub(7, 1.0f);
  stopAllActions();
  stopPartActions();
  const CGPoint p = position();
  const float dy = p.y < winSize().height / 2 ? -100 : 100;
  runAction(CCEaseSineOut::actionWithAction(interval(moveTo(1.0f, add(p, 0, dy)))));
}

void TrovDragon::pause() {
  // The parts, including the egg, run their own actions, so each one has to be paused along with
  // the node.
  pauseSchedulerAndActions();
  for (CCNode* n : allParts())
    if (n) n->pauseSchedulerAndActions();
}

void TrovDragon::resume() {
  resumeSchedulerAndActions();
  for (CCNode* n : allParts())
    if (n) n->resumeSchedulerAndActions();
}

// ---------------------------------------------------------------- laser

TrovDragonLaser* TrovDragonLaser::spriteWithSpriteFrameName(const std::string& name) {
  return createAutoreleased<TrovDragonLaser>([&](TrovDragonLaser* s) { return s->initWithSpriteFrameName(name); });
}

float TrovDragonLaser::advancedOrigin(float originx, float w, float dt) {
  // Example: w 100 and dt 1/60 move a tile 20 points. A tile that reaches -100 (`<=` includes the
  // exact value) jumps by 300 to 200, behind the other two.
  originx -= kStreamSpeed * dt;
  if (originx <= -w) originx += 3 * w;
  return originx;
}

// The frame's width in points, from the texture rect, not the node's content size.
float TrovDragonLaser::frameWidth() const { return textureRect().size.width; }

// Lays the tiles edge to edge at 0, w and 2w.
void TrovDragonLaser::reset() {
  const float w = frameWidth();
  for (int i = 0; i < kTiles; ++i) {
    mTileData_[i].originx = w * static_cast<float>(i);
    updateTile(mTileData_[i]);
  }
}

void TrovDragonLaser::step(float dt) {
  for (int i = 0; i < kTiles; ++i) progressWithDataIndex(i, dt);
}

void TrovDragonLaser::progressWithDataIndex(int index, float dt) {
  // Out-of-range indices are ignored.
  if (index < 0 || index >= kTiles) return;
  Tile& t = mTileData_[index];
  t.originx = advancedOrigin(t.originx, frameWidth(), dt);
  updateTile(t);
}

void TrovDragonLaser::updateTile(Tile& t) const {
  const CGRect r = textureRect();
  const float w = r.size.width, h = r.size.height;
  const float spriteW = contentSize().width;
  // The right edge is cut at the sprite's width; the left edge never is.
  const float visible = w > 0 ? std::clamp(spriteW - t.originx, 0.0f, w) : 0.0f;
  const float x1 = t.originx, x2 = t.originx + visible;
  // From the bottom of the sprite to its height (the frame's place in its
  // sheet says nothing about where the beam is drawn).
  t.vertices[0] = {x1, 0, 0};
  t.vertices[1] = {x2, 0, 0};
  t.vertices[2] = {x1, h, 0};
  t.vertices[3] = {x2, h, 0};
  const CCTexture2D* tex = texture();
  // A texture that reports zero size divides by 1 instead.
  const float W = tex && tex->pixelsWide() ? static_cast<float>(tex->pixelsWide()) : 1.0f;
  const float H = tex && tex->pixelsHigh() ? static_cast<float>(tex->pixelsHigh()) : 1.0f;
  // The rect is in points and the texture in pixels. Example: rect x 64 at scale 2 on a texture
  // 1024 wide gives 128/1024 = 0.125.
  const float scale = CC_CONTENT_SCALE_FACTOR();
  // `cut` is the visible fraction of the frame. It shortens the texture span from the right only,
  // matching the quad cut at `x2`.
  const float cut = w > 0 ? visible / w : 0;
  const float left = r.origin.x * scale / W, top = r.origin.y * scale / H;
  if (!textureRectRotated()) {
    float L = left, R = left + w * scale / W * cut;
    float T = top, B = top + h * scale / H;
    if (flipX()) std::swap(L, R);
    if (flipY()) std::swap(T, B);
    // The corners follow the vertex order: bottom left, bottom right, top left, top right.
    t.texcoords[0] = CGPointMake(L, B);
    t.texcoords[1] = CGPointMake(R, B);
    t.texcoords[2] = CGPointMake(L, T);
    t.texcoords[3] = CGPointMake(R, T);
  } else {
    // A rotated frame lies on its side: its width runs down the sheet.
    float L = left, R = left + h * scale / W;
    // Here the cut applies along the sheet's vertical axis, and the flips swap the opposite pair.
    float T = top, B = top + w * scale / H * cut;
    if (flipX()) std::swap(T, B);
    if (flipY()) std::swap(L, R);
    t.texcoords[0] = CGPointMake(L, T);
    t.texcoords[1] = CGPointMake(L, B);
    t.texcoords[2] = CGPointMake(R, T);
    t.texcoords[3] = CGPointMake(R, B);
  }
}

void TrovDragonLaser::draw() {
  // Draws nothing without a texture or shader. Each vertex gets opaque white, and each tile is one
  // four-vertex strip that counts as one draw.
  CCTexture2D* tex = texture();
  CCGLProgram* program = shaderProgram();
  if (!tex || !program) return;
  program->use();
  program->setUniformsForBuiltins();
  glStateBlendFunc(blendFunc().src, blendFunc().dst);
  glStateBindTexture2D(tex->name());
  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
  static const ccColor4B kWhite[4] = {
      {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, kWhite);
  for (Tile& t : mTileData_) {
    glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, t.vertices);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, t.texcoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++globalDrawCount;
  }
}

// ---------------------------------------------------------------- hit effect

namespace {
// Converted through the image manager when it exists. `createCrushParticle` and `cleanup` both
// build the cache key through `particleFile`, so the key they use is the same.
const char* const kEggParticle = "Particle_Egg.png";
std::string particleFile() {
  TrovImageManager* im = TrovImageManager::im();
  return im ? im->convertFileName(kEggParticle) : kEggParticle;
}
}  // namespace

TrovDragonHitEffect::~TrovDragonHitEffect() = default;

// With the scene, while the caches exist. Only the cache's name goes: a burst
// still drawn elsewhere keeps its texture.
void TrovDragonHitEffect::cleanup() {
  CCNode::cleanup();
  CCTextureCache::sharedTextureCache()->removeTextureForKey(particleFile());
}

bool TrovDragonHitEffect::init() {
  if (!CCNode::init()) return false;
  mLight_ = part("Boss_HitEffect0.png");
  // Additive blending, so the flash only brightens what lies below it.
  mLight_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
  mLight_->setScale(2.0f);
  addChild(mLight_.get());
  // Added between the flash and the ring, so the burst is drawn over the flash and under the ring.
  createCrushParticle();
  mCrush_ = part("Boss_HitEffect1.png");
  mCrush_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
  addChild(mCrush_.get());
  return true;
}

void TrovDragonHitEffect::createCrushParticle() {
  // Capacity 50. Emitting at 500 per second for 0.1 s fills it. Directions span all around, with
  // no gravity, at 300 ± 35 points per second. Lifetimes of 0.1 ± 0.1 s let some particles vanish
  // at once, and sizes grow from 8 to 25.
  CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(50);
  if (!p) return;
  if (CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(particleFile())) p->setTexture(tex);
  p->setEmitterMode(kCCParticleModeGravity);
  p->setEmissionRate(500);
  p->setAngle(90);
  p->setAngleVar(360);
  p->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
  p->setDuration(0.1f);
  p->setGravity(CGPointZero);
  p->setStartColor(ccColor4F{1, 1, 1, 1});
  p->setStartColorVar(ccColor4F{0, 0, 0, 0});
  p->setEndColor(ccColor4F{1, 1, 1, 1});
  p->setEndColorVar(ccColor4F{0, 0, 0, 1.0f});
  p->setStartSize(8);
  p->setStartSizeVar(2);
  p->setEndSize(25);
  p->setEndSizeVar(2);
  p->setRadialAccel(0);
  p->setRadialAccelVar(0);
  p->setTangentialAccel(0);
  p->setTangentialAccelVar(0);
  p->setSpeed(300);
  p->setSpeedVar(35);
  p->setLife(0.1f);
  p->setLifeVar(0.1f);
  p->setStartSpin(0);
  p->setStartSpinVar(0);
  p->setEndSpin(0);
  p->setEndSpinVar(0);
  p->setPosVar(CGPointMake(10, 10));
  // Created stopped, so nothing is emitted until `resetSystem` runs in `activateWithPosition`.
  p->stopSystem();
  addChild(p);
  mCloudParticle_ = Ref<CCParticleSystem>(p);
}

void TrovDragonHitEffect::reset() {
  // Hides the effect and stops the burst. It also restores the 0.15 s phase length, which
  // `setMDuration` may have changed.
  setVisible(false);
  if (mCloudParticle_) mCloudParticle_->stopSystem();
  mDuration_ = 0.15f;
}

void TrovDragonHitEffect::activateWithPosition(CGPoint p) {
  setPosition(p);
  setVisible(true);
  mLight_->stopAllActions();
  mLight_->setOpacity(0);
  mLight_->runAction(seq({CCFadeIn::actionWithDuration(mDuration_ / 2), CCFadeOut::actionWithDuration(mDuration_)}));
  mCrush_->stopAllActions();
  mCrush_->setOpacity(0);
  mCrush_->setScale(0);
  mCrush_->setRotation(0);
  CCParticleSystem* burst = mCloudParticle_.get();
  mCrush_->runAction(
      seq({CCSpawn::actions({CCFadeIn::actionWithDuration(mDuration_), CCScaleTo::actionWithDuration(mDuration_, 1.0f),
                             rotateTo(mDuration_, 180)}),
           CCSpawn::actions({CCFadeOut::actionWithDuration(mDuration_), CCScaleTo::actionWithDuration(mDuration_, 1.5f),
                             rotateTo(mDuration_, 360), CCCallBlock::actionWithBlock([burst] {
                               if (burst) burst->resetSystem();
                             })})}));
}

}  // namespace cb
