/*
 * Implements the cave monsters as nodes built from sprite parts. Each world kind is made by
 * makeMob through its initWithParticle, which can load a burst texture and create the crush burst,
 * flash and crush sprites, then adds the kind's own parts. resetWithSpeedRatio parks a monster
 * hidden with the run's scroll speed, and activateWithPosition places it and shows it. The owner's
 * per-frame step then scrolls, bobs and animates it and plays its flying noise until crush swaps
 * the parts for the burst effects. escapeWithWingsPosition flies it off on a curve; the Bat and
 * the Ghost have their own init and step rules. Once hidden, a monster is free to be reused.
 */
#include "game/world/TrovMob.h"

#include <algorithm>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/foundation/TrovWinSize.h"

namespace cb {

namespace {

// The additive blend brightens what lies behind it, for the glow sprites; kStraight is ordinary
// alpha blending, used for the burst.
constexpr ccBlendFunc kAdditive{GL_ONE, GL_ONE};
constexpr ccBlendFunc kStraight{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

template <class T>
T* makeMob(bool withParticle) {
  // Creates the kind and runs its own initWithParticle with the flag.
  return createAutoreleased<T>([&](T* m) { return m->initWithParticle(withParticle); });
}

CCSprite* spriteOrEmpty(const std::string& frameName) {
  // When the frame is missing, a plain empty sprite is used instead, so the part still exists and
  // later calls on it work; it just draws nothing.
  return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName)
             ? CCSprite::spriteWithSpriteFrameName(frameName)
             : CCSprite::node();
}

// Shows a part and keeps it; the node owns it as a child too.
Ref<CCSprite> addPart(CCNode* parent, const std::string& frameName, CGPoint position = CGPointZero) {
  CCSprite* sprite = spriteOrEmpty(frameName);
  sprite->setPosition(position);
  parent->addChild(sprite);
  return Ref<CCSprite>(sprite);
}

// Pulses a scale between low and high: toward low while !flag, then back.
void pulse(float& value, bool& flag, float step, float low, float high) {
  // The value is clamped at each end, so starting inside [low, high] it never leaves. With step
  // 0.1, low 0.8 and flag false, 1.0 goes to 0.9, then to 0.8, where the flag flips and it starts
  // rising.
  if (!flag) {
    value -= step;
    if (value <= low) {
      value = low;
      flag = true;
    }
  } else {
    value += step;
    if (value >= high) {
      value = high;
      flag = false;
    }
  }
}

}  // namespace

// ---- TrovMob

TrovMob::~TrovMob() {
  // Without a view the textures went with the GL context; asking for the
  // cache then would build a new one (and its shaders) with no context.
  if (!mParticleName_.empty() && CCDirector::sharedDirector()->view()) {
    CCTextureCache::sharedTextureCache()->removeTextureForKey(mParticleName_);
  }
}

// The base always fails init, so only the kinds can be built through makeMob.
bool TrovMob::initWithParticle(bool) { return false; }

bool TrovMob::initWithParticleName(const std::string& name) {
  if (!init()) return false;
  if (!name.empty()) {
    TrovImageManager* im = TrovImageManager::im();
    // Without an image manager the name is used as given; the stored name is also the texture key
    // the destructor removes.
    mParticleName_ = im ? im->convertFileName(name) : name;
    createCrushParticle();
  }
  return true;
}

CCSprite* TrovMob::partSprite(const std::string& frameName) { return spriteOrEmpty(frameName); }

void TrovMob::createCrushParticle() {
  // Up to 50 particles, emitted at 333.33 per second for 0.1 s, which is about 33 per burst. Angle
  // 90 ± 360 sends them in every direction with no gravity. They move at 100 ± 35, live 0.25 ± 0.1
  // s and grow from size 5 to 18.
  CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(50);
  p->setTexture(CCTextureCache::sharedTextureCache()->addImage(mParticleName_));
  p->setEmissionRate(333.33f);
  p->setDuration(0.1f);
  p->setAngle(90);
  p->setAngleVar(360);
  p->setEmitterMode(kCCParticleModeGravity);
  p->setGravity(CGPointZero);
  p->setSpeed(100);
  p->setSpeedVar(35);
  p->setRadialAccel(0);
  p->setRadialAccelVar(0);
  p->setTangentialAccel(0);
  p->setTangentialAccelVar(0);
  p->setLife(0.25f);
  p->setLifeVar(0.1f);
  p->setStartSize(5);
  p->setStartSizeVar(2);
  p->setEndSize(18);
  p->setEndSizeVar(2);
  p->setStartColor({1, 1, 1, 1});
  p->setStartColorVar({0, 0, 0, 0});
  p->setEndColor({1, 1, 1, 1});
  p->setEndColorVar({0, 0, 0, 1});
  p->setStartSpin(0);
  p->setStartSpinVar(0);
  p->setEndSpin(0);
  p->setEndSpinVar(0);
  p->setBlendFunc(kStraight);
  // Created stopped; crush calls resetSystem to fire it.
  p->stopSystem();
  addChild(p, 1);
  mCrushParticle_ = Ref<CCParticleSystem>(p);

  mLight_ = Ref<CCSprite>(partSprite("Mob_Dead_Effect0.png"));
  mLight_->setBlendFunc(kAdditive);
  // The flash is drawn at double size and at z 3, above the burst (z 1) and the crush sprite (z
  // 0).
  mLight_->setScale(2);
  addChild(mLight_.get(), 3);
  mCrush_ = Ref<CCSprite>(partSprite("Mob_Dead_Effect1.png"));
  mCrush_->setBlendFunc(kAdditive);
  addChild(mCrush_.get(), 0);
}

void TrovMob::resetWithSpeedRatio(float ratio) {
  stopAllActions();
  // Monsters built without a particle name have no flash or crush sprite, hence the null checks.
  for (CCSprite* s : {mLight_.get(), mCrush_.get()}) {
    if (!s) continue;
    s->stopAllActions();
    s->setVisible(false);
  }
  if (mCrushParticle_) mCrushParticle_->stopSystem();
  // At ratio 1 this is -210 points per unit of delta.
  mScrollX_ = ratio * kBaseScrollSpeed;
  setVisible(false);
  mDidCrushed_ = false;
}

void TrovMob::activateWithPosition(const CGPoint& p) {
  stopAllActions();
  setRotation(0);
  mIsEscaping_ = false;
  setPosition(p);
  setVisible(true);
  mDidCrushed_ = false;
  mElapsed_ = 0;
  mWaveElapsed_ = 0;
  // 9999 exceeds every kind's delay, so the first flyingSoundWithDelta plays at once.
  mSoundElapsed_ = 9999;  // the first noise comes at the first step
}

float TrovMob::waveWithDelta(float delta) {
  // Moves 20 points per unit of delta and flips after more than 4 points. At delta 1/60 each step
  // moves 0.333, so the 13th step flips. The direction is not reset on activation.
  float s = 20 * delta;
  float y = position().y + (mIsWaveUp_ ? s : -s);
  mWaveElapsed_ += s;
  if (mWaveElapsed_ > 4) {
    mWaveElapsed_ = 0;
    mIsWaveUp_ = !mIsWaveUp_;
  }
  return y;
}

// Stepped by position. With W 480: x 800 gives 0.3, 600 gives 0.5, 300 gives 0.7, 100 gives 1.0,
// -100 gives 0.5 and -300 gives 0.3.
float TrovMob::flyingVolumeAtX(float x, float w) {
  if (x > 1.5f * w) return 0.3f;
  if (x > w) return 0.5f;
  if (x > 0.5f * w) return 0.7f;
  if (x > 0) return 1.0f;
  if (x > -200) return 0.5f;
  return 0.3f;
}

void TrovMob::flyingSoundWithDelta(float dt) {
  if (mIsMute_) return;
  mSoundElapsed_ += dt;
  // The timer resets to 0 rather than keeping the remainder, so noises are at least mSoundDelay_
  // apart.
  if (mSoundElapsed_ < mSoundDelay_) return;
  mSoundElapsed_ = 0;
  playFlyingNoise(flyingVolumeAtX(position().x, winSize().width));
}

void TrovMob::playFlyingNoise(float volume) {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->mobFlyingWithVolumn(volume);
}

float TrovEscapeCycle::next() {
  // The modulo read tolerates any index. A cycle shared between monsters hands out 50, 23, 30, and
  // so on, wrapping after nine.
  const float offset = TrovMob::kEscapeOffsets[index % TrovMob::kEscapeOffsetCount];
  index = (index + 1) % TrovMob::kEscapeOffsetCount;
  return offset;
}

void TrovMob::escapeWithWingsPosition(const CGPoint& wings, TrovEscapeCycle& cycle) {
  mIsEscaping_ = true;
  float endX = wings.x + cycle.next();
  CGPoint start = position();
  // The monster flees vertically away from the wings: if it is below them it leaves through the
  // bottom (y -30) while turning to -60, otherwise through the top at 60. The control point lies
  // halfway in x at the starting height, so the path starts level and then bends off. It ends just
  // right of the wings' x, and unvisible then frees the monster.
  bool below = start.y < wings.y;
  CGPoint end = CGPointMake(endX, below ? -30 : winSize().height + 30);
  float angle = below ? -60 : 60;
  CGPoint control = CGPointMake((start.x + end.x) * 0.5f, start.y);
  ccBezierConfig bezier{end, control, control};
  runAction(CCSequence::actions(
      {CCSpawn::actions({CCEaseSineIn::actionWithAction(CCBezierTo::actionWithDuration(1.0f, bezier)),
                         CCRotateTo::actionWithDuration(1.0f, angle)}),
       CCCallFunc::actionWithTarget(this, CB_SEL(TrovMob, unvisible))}));
}

void TrovMob::crush() {
  mDidCrushed_ = true;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) {
    sm->beginAbility();
    sm->mobDead();
  }
  if (CCArray* kids = children()) {
    // Every child is hidden, including the parts, the burst, the flash and the crush sprite; the
    // burst objects are shown again below.
    for (uint32_t i = 0; i < kids->count(); ++i) static_cast<CCNode*>(kids->objectAtIndex(i))->setVisible(false);
  }
  if (mCrushParticle_) {
    mCrushParticle_->setVisible(true);
    mCrushParticle_->resetSystem();
  }
  if (mLight_) {
    mLight_->setOpacity(0);
    mLight_->setVisible(true);
    // The flash fades in over 0.075 s and out over 0.15 s.
    mLight_->runAction(CCSequence::actions({CCFadeIn::actionWithDuration(0.075f), CCFadeOut::actionWithDuration(0.15f)}));
  }
  if (mCrush_) {
    mCrush_->setOpacity(0);
    mCrush_->setVisible(true);
    mCrush_->setScale(0);
    // The crush sprite grows from 0 to 1 while turning to 180 degrees, then grows to 1.5 while
    // turning to 360 and fading out: 0.3 s in all.
    mCrush_->runAction(CCSequence::actions(
        {CCSpawn::actions({CCFadeIn::actionWithDuration(0.15f), CCScaleTo::actionWithDuration(0.15f, 1.0f),
                           CCRotateTo::actionWithDuration(0.15f, 180)}),
         CCSpawn::actions({CCFadeOut::actionWithDuration(0.15f), CCScaleTo::actionWithDuration(0.15f, 1.5f),
                           CCRotateTo::actionWithDuration(0.15f, 360)})}));
  }
}

void TrovMob::stepWorldKind(float dt, float delta, bool moveWhileEscaping) {
  // Egg passes false, so while escaping only the escape action moves it. The other kinds still get
  // the scroll and bob added each step on top of that action.
  if (moveWhileEscaping || !mIsEscaping_) {
    float x = position().x + mScrollX_ * delta;
    float y = waveWithDelta(delta);
    setPosition(CGPointMake(x, y));
  }
  // A crushed monster keeps drifting but no longer animates or makes its flying noise.
  if (!mDidCrushed_) {
    animate(dt);
    flyingSoundWithDelta(dt);
  } else if (mCrushParticle_) {
    // The puff trails off to the left of the wreck.
    CGPoint p = mCrushParticle_->position();
    // The burst is a child, so this half-speed shift adds to the node's own scroll.
    mCrushParticle_->setPosition(CGPointMake(p.x + mScrollX_ * delta * 0.5f, p.y));
  }
  // This test does not depend on crushing; clearing the flag lets the next activation start clean.
  if (position().x < kFreeX) {
    mDidCrushed_ = false;
    setVisible(false);
  }
}

// ---- Egg

TrovMobEgg* TrovMobEgg::mobWithParticle(bool withParticle) { return makeMob<TrovMobEgg>(withParticle); }

bool TrovMobEgg::initWithParticle(bool withParticle) {
  // An empty name skips the burst, flash and crush sprites entirely.
  if (!initWithParticleName(withParticle ? "Particle_Egg.png" : "")) return false;
  mSoundDelay_ = 0.3f;
  mBody_ = addPart(this, "Egg_Body.png");
  mWing_ = addPart(this, "Egg_Wing.png", CGPointMake(14, 11));
  mWing_->setRotation(-25);
  return true;
}

void TrovMobEgg::activateWithPosition(const CGPoint& p) {
  // The burst returns to the node's origin; Bee uses its own offset.
  if (mCrushParticle_) mCrushParticle_->setPosition(CGPointZero);
  mBody_->setVisible(true);
  mWing_->setVisible(true);
  // The base call comes last; it clears actions, rotation, flags and timers.
  TrovMob::activateWithPosition(p);
}

void TrovMobEgg::flapsWithDelta(float dt) {
  // Every 0.06 s, at most once per step, the wing toggles its vertical flip and switches between
  // two poses: (14, 11) at -25 degrees and (13, 3) at 20 degrees.
  mElapsed_ += dt;
  if (mElapsed_ < 0.06f) return;
  mElapsed_ -= 0.06f;
  bool flip = !mWing_->flipY();
  mWing_->setFlipY(flip);
  mWing_->setPosition(flip ? CGPointMake(13, 3) : CGPointMake(14, 11));
  mWing_->setRotation(flip ? 20 : -25);
}

CGRect TrovMobEgg::hitRect() {
  CGPoint p = position();
  // A 26 x 20 box centred on the node.
  return CGRectMake(p.x - 13, p.y - 10, 26, 20);
}

// ---- Penguin and Bee wings

void TrovMobTwoWings::flapsWithDelta(float dt) {
  mElapsed_ += dt;
  if (mElapsed_ < 0.06f) return;
  mElapsed_ -= 0.06f;
  // Both wings are visible after init; the first flap hides the up wing, and from then on exactly
  // one of them shows.
  bool up = mWingUp_->visible();
  mWingUp_->setVisible(!up);
  mWingDown_->setVisible(up);
}

TrovMobPenguin* TrovMobPenguin::mobWithParticle(bool withParticle) { return makeMob<TrovMobPenguin>(withParticle); }

bool TrovMobPenguin::initWithParticle(bool withParticle) {
  if (!initWithParticleName(withParticle ? "Particle_Penguin.png" : "")) return false;
  mSoundDelay_ = 0.28f;
  mBody_ = addPart(this, "Penguin_Body.png");
  mWingUp_ = addPart(this, "Penguin_WingUp.png");
  mWingUp_->setRotation(-5);
  mWingDown_ = addPart(this, "Penguin_WingDown.png", CGPointMake(0, -7));
  return true;
}

void TrovMobPenguin::activateWithPosition(const CGPoint& p) {
  if (mCrushParticle_) mCrushParticle_->setPosition(CGPointZero);
  mBody_->setVisible(true);
  TrovMob::activateWithPosition(p);
}

CGRect TrovMobPenguin::hitRect() {
  CGPoint p = position();
  // A 31 x 12 box running from x - 15 to x + 16.
  return CGRectMake(p.x - 15, p.y - 6, 31, 12);
}

// ---- Starfish

TrovMobStarfish* TrovMobStarfish::mobWithParticle(bool withParticle) { return makeMob<TrovMobStarfish>(withParticle); }

bool TrovMobStarfish::initWithParticle(bool withParticle) {
  if (!initWithParticleName(withParticle ? "Particle_Starfish.png" : "")) return false;
  mSoundDelay_ = 0.478f;
  mBody_ = addPart(this, "Starfish_Body.png");
  // The eye is a child of the body, so its position is in the body's space.
  mEye_ = addPart(mBody_.get(), "Starfish_Eye.png", CGPointMake(24, 25));
  mEye_->setVisible(false);
  return true;
}

void TrovMobStarfish::resetWithSpeedRatio(float ratio) {
  TrovMob::resetWithSpeedRatio(ratio);
  // The spin turns the whole node, so reuse starts upright.
  setRotation(0);
}

void TrovMobStarfish::activateWithPosition(const CGPoint& p) {
  if (mCrushParticle_) mCrushParticle_->setPosition(CGPointZero);
  mBody_->setVisible(true);
  mEye_->setVisible(true);
  TrovMob::activateWithPosition(p);
}

void TrovMobStarfish::crush() {
  // The node is straightened first so the crush effects, which are its children, are not tilted by
  // the spin angle.
  setRotation(0);
  TrovMob::crush();
}

// The spin is per step, not per second.
void TrovMobStarfish::animate(float) { setRotation(rotation() + kSpinPerStep); }

CGRect TrovMobStarfish::hitRect() {
  CGPoint p = position();
  return CGRectMake(p.x - 10, p.y - 10, 20, 20);
}

// ---- Monkey

TrovMobMonkey* TrovMobMonkey::mobWithParticle(bool withParticle) { return makeMob<TrovMobMonkey>(withParticle); }

bool TrovMobMonkey::initWithParticle(bool withParticle) {
  if (!initWithParticleName(withParticle ? "Particle_Monkey.png" : "")) return false;
  mSoundDelay_ = 0.245f;
  mBody_ = addPart(this, "Monkey_Body.png");
  mInnerEye_ = addPart(mBody_.get(), "Monkey_Inner_Eye.png", CGPointMake(7, 23));
  mOuterEye_ = addPart(mBody_.get(), "Monkey_Outer_Eye.png", CGPointMake(8, 23));
  // Anchored at its left edge, so scaling grows the outer eye rightwards.
  mOuterEye_->setAnchorPoint(CGPointMake(0, 0.5f));
  return true;
}

void TrovMobMonkey::activateWithPosition(const CGPoint& p) {
  if (mCrushParticle_) mCrushParticle_->setPosition(CGPointZero);
  mBody_->setVisible(true);
  // The eyes start at 0.6 and 1.0 with the flag false, so the inner eye grows first.
  mScaleFlag_ = false;
  mInnerEye_->setScale(0.6f);
  mOuterEye_->setScale(1.0f);
  TrovMob::activateWithPosition(p);
}

void TrovMobMonkey::animate(float dt) {
  // The outer eye mirrors the inner one between 0.6 and 1.0.
  float s = 4 * dt;
  float inner = mInnerEye_->scaleX();
  float outer = mOuterEye_->scaleX();
  // The rate is 4 per second, so each 0.6 to 1.0 sweep takes about 0.1 s. Clamping to the exact
  // ends keeps rounding from drifting.
  if (!mScaleFlag_) {
    inner += s;
    outer -= s;
    if (inner >= 1.0f) {
      inner = 1.0f;
      outer = 0.6f;
      mScaleFlag_ = true;
    }
  } else {
    inner -= s;
    outer += s;
    if (inner <= 0.6f) {
      inner = 0.6f;
      outer = 1.0f;
      mScaleFlag_ = false;
    }
  }
  mInnerEye_->setScale(inner);
  mOuterEye_->setScale(outer);
}

CGRect TrovMobMonkey::hitRect() {
  CGPoint p = position();
  return CGRectMake(p.x - 18, p.y - 10, 32, 18);
}

// ---- Bee

TrovMobBee* TrovMobBee::mobWithParticle(bool withParticle) { return makeMob<TrovMobBee>(withParticle); }

bool TrovMobBee::initWithParticle(bool withParticle) {
  if (!initWithParticleName(withParticle ? "Particle_Bee.png" : "")) return false;
  mSoundDelay_ = 0.7f;
  mBody_ = addPart(this, "Bee_Body.png");
  mSting_ = addPart(mBody_.get(), "Bee_Sting.png", CGPointMake(1, 5));
  // Anchored at its right edge, so scaleX shortens the sting towards that edge.
  mSting_->setAnchorPoint(CGPointMake(1, 0.5f));
  mWingUp_ = addPart(mBody_.get(), "Bee_WingUp.png", CGPointMake(3, 13));
  mWingDown_ = addPart(mBody_.get(), "Bee_WingDown.png", CGPointMake(4, 8));
  return true;
}

void TrovMobBee::activateWithPosition(const CGPoint& p) {
  // The burst sits at (-30, -5), over the hit box, which lies left of the node.
  if (mCrushParticle_) mCrushParticle_->setPosition(CGPointMake(-30, -5));
  mBody_->setVisible(true);
  mSting_->setScaleX(1.0f);
  mScaleFlag_ = false;
  TrovMob::activateWithPosition(p);
}

void TrovMobBee::animate(float dt) {
  flapsWithDelta(dt);
  float sx = mSting_->scaleX();
  // The sting changes by 1 per second of dt between 0.8 and 1.0, taking 0.2 s each way.
  pulse(sx, mScaleFlag_, dt, 0.8f, 1.0f);
  mSting_->setScaleX(sx);
}

CGRect TrovMobBee::hitRect() {
  CGPoint p = position();
  // The box covers only the 30 points left of the node, from y - 15 to y + 1.
  return CGRectMake(p.x - 30, p.y - 15, 30, 16);
}

// ---- Bat

bool TrovMobBat::init() {
  // The Bat skips initWithParticleName, so it has no burst, flash or crush sprite.
  if (!TrovMob::init()) return false;
  mLeftWing_ = addPart(this, "Bat_Wing.png", CGPointMake(-8, 0));
  // Each wing is anchored at its inner edge so it turns about the shoulder; the right wing is a
  // flipped copy of the same frame.
  mLeftWing_->setAnchorPoint(CGPointMake(1.0f, 0.28571f));
  mRightWing_ = addPart(this, "Bat_Wing.png", CGPointMake(8, 0));
  mRightWing_->setFlipX(true);
  mRightWing_->setAnchorPoint(CGPointMake(0, 0.28571f));
  mBody_ = addPart(this, "Bat_Body.png");
  mEyelid_ = addPart(this, "Bat_Eyelid.png", CGPointMake(0, 2));
  return true;
}

void TrovMobBat::resetWithSpeedRatio(float ratio) {
  stopFlaps();
  // Unlike the base, this does not clear mDidCatched_ or stop the node's actions;
  // activateWithPosition clears the flags.
  mScrollX_ = ratio * -140;  // the stage's speed, not the monsters'
  setVisible(false);
}

void TrovMobBat::activateWithPosition(const CGPoint& p) {
  // Flapping starts at 0.15 s per half stroke.
  flapWithDuration(0.15f);
  setPosition(p);
  mEyelid_->setVisible(true);
  mDidCatched_ = false;
  mDidRunaway_ = false;
  mIsUp_ = false;
  mElapsed_ = 0;
  setVisible(true);
}

void TrovMobBat::flapWithDuration(float d) {
  stopFlaps();
  mLeftWing_->setRotation(0);
  mRightWing_->setRotation(0);
  // The left wing swings to -50 and then to 20 degrees, and the right mirrors it at 50 and -20. A
  // full cycle takes 2 × d.
  mLeftWing_->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
      {CCRotateTo::actionWithDuration(d, -50), CCRotateTo::actionWithDuration(d, 20)}))));
  mRightWing_->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
      {CCRotateTo::actionWithDuration(d, 50), CCRotateTo::actionWithDuration(d, -20)}))));
}

void TrovMobBat::stopFlaps() {
  mLeftWing_->stopAllActions();
  mRightWing_->stopAllActions();
}

void TrovMobBat::runawayWithWingsPosition(const CGPoint& w) {
  CGPoint p = position();
  // Velocity points away from the wings: 150 points horizontally and 200 vertically per unit of
  // delta. With the wings down and to the left it is (150, 200).
  mRunawayOffset_ = CGPointMake(w.x < p.x ? 150 : -150, w.y < p.y ? 200 : -200);
  mDidRunaway_ = true;
  mEyelid_->setVisible(false);
  flapWithDuration(0.06f);
}

void TrovMobBat::runAway(float delta) {
  CGPoint p = position();
  p = CGPointMake(p.x + mRunawayOffset_.x * delta, p.y + mRunawayOffset_.y * delta);
  setPosition(p);
  // Gone on whichever side it leaves, so its slot comes back.
  CGSize win = winSize();
  // The bat hides once it is more than 75 points past any edge.
  if (p.x < -kOffScreen || p.x > win.width + kOffScreen || p.y < -kOffScreen || p.y > win.height + kOffScreen) {
    setVisible(false);
  }
}

void TrovMobBat::step(float dt, float delta) {
  // Running away takes priority over being caught; a caught bat freezes, with no scroll and no
  // bob.
  if (mDidRunaway_) {
    runAway(delta);
    return;
  }
  if (mDidCatched_) return;
  stepForChangeFrame(dt);
  setPosition(CGPointMake(position().x + mScrollX_ * delta, position().y));
  if (position().x < -kOffScreen) setVisible(false);
}

void TrovMobBat::stepForChangeFrame(float dt) {
  if (mDidRunaway_) runAway(dt);
  // Bobs 30 points per second of dt and flips after more than 3 points, about every 0.1 s.
  float s = 30 * dt;
  mElapsed_ += s;
  CGPoint p = position();
  setPosition(CGPointMake(p.x, p.y + (mIsUp_ ? s : -s)));
  if (mElapsed_ > 3) {
    mElapsed_ = 0;
    mIsUp_ = !mIsUp_;
  }
}

CGRect TrovMobBat::hitRect() {
  CGPoint p = position();
  return CGRectMake(p.x - 15, p.y - 15, 30, 30);
}

// ---- Ghost

bool TrovMobGhost::init() {
  if (!TrovMob::init()) return false;
  mBodies_ = Ref<CCArray>(CCArray::arrayWithCapacity(kBodyCount));
  for (unsigned i = 0; i < kBodyCount; ++i) {
    CCSprite* body = partSprite("Red_Ghost.png");
    // White leaves the frame's own colours untinted.
    body->setColor(ccc3(255, 255, 255));
    body->setBlendFunc(kAdditive);
    addChild(body);
    mBodies_->addObject(body);
  }
  return true;
}

void TrovMobGhost::resetWithSpeedRatio(float ratio) {
  stopAllActions();
  // The bodies' fades are stopped too, so no fade carries into the next use.
  for (unsigned i = 0; i < kBodyCount; ++i) body(i)->stopAllActions();
  mScrollX_ = ratio * kBaseScrollSpeed;
  setVisible(false);
}

void TrovMobGhost::activateWithPosition(const CGPoint& p) {
  for (unsigned i = 0; i < kBodyCount; ++i) {
    CCSprite* b = body(i);
    b->stopAllActions();
    b->setOpacity(0);
    // The bodies start 10 points apart to the right and fade to 255, 80, 50 and 20 over 0.6 s, so
    // the head is the most solid.
    b->setPosition(CGPointMake(p.x + 10 * static_cast<float>(i), p.y));
    b->runAction(CCFadeTo::actionWithDuration(0.6f, kBodyOpacity[i]));
  }
  // The sound plays 0.3 s after appearing. resetWithSpeedRatio stops it if it comes first.
  runAction(CCSequence::actions({CCDelayTime::actionWithDuration(0.3f),
                                 CCCallFunc::actionWithTarget(this, CB_SEL(TrovMobGhost, appearanceSound))}));
  // The ratio restarts at 0 so the homing eases in.
  mMovingRatio_ = 0;
  mDidCrushed_ = false;
  setVisible(true);
}

void TrovMobGhost::appearanceSound() {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->ghost();
}

void TrovMobGhost::step(const float dt, const TrovWingsView& wings) {
  // The ratio rises by 4 per second up to 2, which it reaches after 0.5 s. The head closes gap ×
  // dt × ratio of the height gap: a 100-point gap at dt 1/60 and ratio 2 moves 3.33 points.
  mMovingRatio_ = std::min(2.0f, mMovingRatio_ + 4 * dt);
  CGPoint head = body(0)->position();
  CGPoint next = CGPointMake(head.x + mScrollX_ * dt, head.y + (wings.wingsPosition().y - head.y) * dt * mMovingRatio_);
  // Each body follows where the one ahead was last frame.
  for (unsigned i = kBodyCount - 1; i > 0; --i) {
    CGPoint ahead = body(i - 1)->position();
    body(i)->setPosition(CGPointMake(ahead.x + kTrailSpacing, ahead.y));
  }
  body(0)->setPosition(next);
  // Only the head's x is checked, against 75 points past the left edge.
  if (next.x < -kOffScreenX) setVisible(false);
}

CGRect TrovMobGhost::hitRect() {
  CGPoint p = body(0)->position();
  // Only the head can be hit.
  return CGRectMake(p.x - 15, p.y - 15, 30, 30);
}

TrovMob* trovMobForWorld(unsigned mapType, bool withParticle) {
  switch (mapType) {
    case kTrovMapIce: return TrovMobPenguin::mobWithParticle(withParticle);
    case kTrovMapForest: return TrovMobMonkey::mobWithParticle(withParticle);
    case kTrovMapFire: return TrovMobStarfish::mobWithParticle(withParticle);
    case kTrovMapMachine: return TrovMobBee::mobWithParticle(withParticle);
    // Any other map type gets the Egg.
    default: return TrovMobEgg::mobWithParticle(withParticle);
  }
}

}  // namespace cb
