/*
 * Coins and stars that scroll through a stage. A body spins frame by frame, and an effect or
 * bubble plays on pickup. activateWithPosition shows an item at a point, and step scrolls it using
 * delta while the animations use dt. obtain flies the body to the counter in 0.3 s while the
 * sparkle or popping bubble stays behind and keeps scrolling. The node hides itself once both of
 * its parts are invisible, and resetWithSpeedRatio must come first to set the scroll speed.
 */
#include "game/world/TrovGold.h"

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrame.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/world/TrovSkewerTree.h"
#include "game/world/TrovWings.h"

namespace cb {

namespace {

// Where a collected body flies to: the counter in the top-left corner.
const CGPoint kCounterPosition{50, 307};
constexpr float kFlightDuration = 0.3f;

// Fails on a null or empty frame list. On success it keeps a copy of the list and shows frame 0.
bool initWithFirstFrame(CCSprite* sprite, CCArray* frames, Ref<CCArray>& kept) {
  if (!frames || frames->count() == 0) return false;
  if (!sprite->initWithSpriteFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(0)))) return false;
  kept = CCArray::arrayWithArray(frames);
  return true;
}

// The body eases out at rate 2 toward the counter, then the target's callback runs.
CCAction* flightToCounter(Object* target, SelVoid done) {
  return CCSequence::actions({CCEaseOut::actionWithAction(CCMoveTo::actionWithDuration(kFlightDuration, kCounterPosition), 2),
                              CCCallFunc::actionWithTarget(target, done)});
}

// A 14 by 14 square centred on the body's position.
CGRect hitRectAround(CGPoint b) { return CGRectMake(b.x - 7, b.y - 7, 14, 14); }

void moveX(CCNode* node, float dx) { node->setPosition(CGPointMake(node->position().x + dx, node->position().y)); }

}  // namespace

// Indices 0 to 6 show frames 0 to 6. Indices 7 to 11 reuse frames 5 down to 1, mirrored: 7 shows
// frame 5 flipped and 11 shows frame 1 flipped.
TrovSpinFrame trovSpinFrame(unsigned index) {
  if (index <= 6) return {index, false};
  return {12 - index, true};
}

float trovStarEyeScale(unsigned index) {
  // The eye narrows to nothing at index 6 and widens again; the index wraps modulo kSteps.
  static const float kScales[TrovSpinBody::kSteps] = {1.0f, 0.9f, 0.7f, 0.5f, 0.2f, 0.1f, 0.0f, 0.1f, 0.2f, 0.5f, 0.7f, 0.9f};
  return kScales[index % TrovSpinBody::kSteps];
}

// ---- spinning bodies ----

bool TrovSpinBody::initWithFrames(CCArray* frames) { return initWithFirstFrame(this, frames, mFrames_); }

// At most one index is advanced per call, however large dt is. Subtracting kStep keeps the
// leftover time.
void TrovSpinBody::step(float dt) {
  mElapsed_ += dt;
  if (mElapsed_ <= kStep) return;
  mElapsed_ -= kStep;
  mAniIndex_ = (mAniIndex_ + 1) % kSteps;
  // Only on a change: the star's eye turns over once per turn, whatever the frame rate.
  changeTexture();
}

void TrovSpinBody::changeTexture() {
  const TrovSpinFrame f = trovSpinFrame(mAniIndex_);
  trovShowFrame(this, mFrames_, f.frame);
  setFlipX(f.flipX);
}

TrovGoldBody* TrovGoldBody::spriteWithFrames(CCArray* frames) {
  return createAutoreleased<TrovGoldBody>([&](TrovGoldBody* s) { return s->initWithFrames(frames); });
}

// A coin body starts hidden. activateWithPosition shows it.
void TrovGoldBody::reset() {
  stopAllActions();
  setPosition(CGPointZero);
  setVisible(false);
  mElapsed_ = 0;
  mAniIndex_ = 0;
}

TrovStarBody* TrovStarBody::spriteWithFrames(CCArray* frames, const std::string& eyeName) {
  return createAutoreleased<TrovStarBody>([&](TrovStarBody* s) { return s->initWithFrames(frames, eyeName); });
}

bool TrovStarBody::initWithFrames(CCArray* frames, const std::string& eyeName) {
  if (!TrovSpinBody::initWithFrames(frames)) return false;
  mEye_ = CCSprite::spriteWithSpriteFrameName(eyeName);
  if (!mEye_) return false;
  // The eye sits at the centre of the body's texture rect.
  const CGRect r = textureRect();
  mEye_->setPosition(CGPointMake(r.size.width / 2, r.size.height / 2));
  addChild(mEye_);
  return true;
}

// Unlike the coin, the star body is shown right after a reset.
void TrovStarBody::reset() {
  setPosition(CGPointZero);
  setVisible(true);
  mElapsed_ = 0;
  mAniIndex_ = 0;
}

void TrovStarBody::changeTexture() {
  TrovSpinBody::changeTexture();
  mEye_->setScaleX(trovStarEyeScale(mAniIndex_));
  // The eye turns over when the body starts showing its other side.
  if (mAniIndex_ == 7) mEye_->setFlipX(!mEye_->flipX());
}

// ---- gold sparkle ----

TrovGoldEffect* TrovGoldEffect::spriteWithFrames(CCArray* frames) {
  return createAutoreleased<TrovGoldEffect>([&](TrovGoldEffect* s) { return s->initWithFrames(frames); });
}

bool TrovGoldEffect::initWithFrames(CCArray* frames) { return initWithFirstFrame(this, frames, mFrames_); }

// The sparkle waits hidden on its first frame until a pickup shows it.
void TrovGoldEffect::reset() {
  setVisible(false);
  mElapsed_ = 0;
  mAniIndex_ = 0;
  trovShowFrame(this, mFrames_, 0);
}

// One frame every 0.04 s; after the last frame the sparkle hides itself.
void TrovGoldEffect::step(float dt) {
  mElapsed_ += dt;
  if (mElapsed_ <= 0.04f) return;
  mElapsed_ -= 0.04f;
  ++mAniIndex_;
  if (mAniIndex_ >= mFrames_->count()) {
    setVisible(false);
  } else {
    trovShowFrame(this, mFrames_, mAniIndex_);
  }
}

// ---- star bubble ----

TrovStarBubble* TrovStarBubble::spriteWithFrames(CCArray* frames) {
  return createAutoreleased<TrovStarBubble>([&](TrovStarBubble* s) { return s->initWithFrames(frames); });
}

bool TrovStarBubble::initWithFrames(CCArray* frames) {
  if (!initWithFirstFrame(this, frames, mFrames_)) return false;
  // A rotation from 0 to 359 degrees, drawn once and applied only when the bubble pops.
  mRotation_ = static_cast<float>(TrovCommonUtil::randWithMinValue(0, 359));
  return true;
}

void TrovStarBubble::reset() {
  setRotation(0);
  setVisible(true);
  mIsPop_ = false;
  mScaleX_ = true;
  setScaleX(1.1f);
  setScaleY(0.9f);
  mAniIndex_ = 0;
  mElapsed_ = 0;
  changeFrame();
}

// Before popping, the bubble wobbles: x shrinks and y grows by 0.75 per second until x reaches
// 0.9, then the other way until 1.1. The burst then advances one frame per 0.03 s, dropping any
// leftover time, and hides after the last frame.
void TrovStarBubble::step(float dt) {
  if (!mIsPop_) {
    const float k = 0.75f * dt;
    if (mScaleX_) {
      setScaleX(scaleX() - k);
      setScaleY(scaleY() + k);
      if (scaleX() < 0.9f) {
        setScaleX(0.9f);
        setScaleY(1.1f);
        mScaleX_ = false;
      }
    } else {
      setScaleX(scaleX() + k);
      setScaleY(scaleY() - k);
      if (scaleX() > 1.1f) {
        setScaleX(1.1f);
        setScaleY(0.9f);
        mScaleX_ = true;
      }
    }
    return;
  }
  mElapsed_ += dt;
  if (mElapsed_ <= 0.03f) return;
  mElapsed_ = 0;
  ++mAniIndex_;
  if (mAniIndex_ >= mFrames_->count()) {
    setVisible(false);
  } else {
    changeFrame();
  }
}

void TrovStarBubble::pop() {
  mIsPop_ = true;
  // Any value above 0.03 makes the next step advance to frame 1 at once.
  mElapsed_ = 1.0f;  // the first burst frame comes at the next step
  setScale(1.2f);
  setRotation(mRotation_);
}

void TrovStarBubble::changeFrame() {
  trovShowFrame(this, mFrames_, mAniIndex_);
  // The whole bubble blends normally; the burst frames add light.
  setBlendFunc(mAniIndex_ == 0 ? ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} : ccBlendFunc{GL_ONE, GL_ONE});
}

// ---- gold ----

TrovGold* TrovGold::nodeWithGoldFrames(CCArray* goldFrames, CCArray* effectFrames) {
  return createAutoreleased<TrovGold>([&](TrovGold* g) { return g->initWithGoldFrames(goldFrames, effectFrames); });
}

bool TrovGold::initWithGoldFrames(CCArray* goldFrames, CCArray* effectFrames) {
  if (!CCNode::init()) return false;
  mBody_ = TrovGoldBody::spriteWithFrames(goldFrames);
  mEffect_ = TrovGoldEffect::spriteWithFrames(effectFrames);
  if (!mBody_ || !mEffect_) return false;
  addChild(mBody_);
  addChild(mEffect_);
  return true;
}

// Must run before the item scrolls, since step multiplies by mScrollX_.
void TrovGold::resetWithSpeedRatio(float ratio) {
  mScrollX_ = kTrovItemScrollSpeed * ratio;
  reset();
}

void TrovGold::reset() {
  stopAllActions();
  mEffect_->reset();
  mBody_->reset();
  setVisible(false);
  mDidObtained_ = false;
}

// Each activation starts from a full reset, so an item can be shown again after it was obtained.
void TrovGold::activateWithPosition(CGPoint p) {
  reset();
  setVisible(true);
  mBody_->setVisible(true);
  mBody_->setPosition(p);
}

void TrovGold::stepForChangeFrames(float dt) {
  if (mBody_->visible()) mBody_->step(dt);
  if (mEffect_->visible()) mEffect_->step(dt);
}

// Nothing moves once both parts are hidden, and the node hides itself. Before pickup only the body
// scrolls; after it only the sparkle does, while the body flies to the counter.
void TrovGold::step(float dt, float delta) {
  if (!mBody_->visible() && !mEffect_->visible()) {
    setVisible(false);
    return;
  }
  stepForChangeFrames(dt);
  if (!mDidObtained_) {
    moveX(mBody_, mScrollX_ * delta);
    // A coin is hidden once it is 20 points past the left edge.
    if (mBody_->position().x + 20 < 0) mBody_->setVisible(false);
  } else {
    moveX(mEffect_, mScrollX_ * delta);
    if (mEffect_->position().x + mEffect_->contentSize().width < 0) mEffect_->setVisible(false);
  }
}

CGRect TrovGold::hitRect() const { return hitRectAround(mBody_->position()); }

void TrovGold::obtain() {
  mDidObtained_ = true;
  // The sparkle starts 4 points right of the body.
  mEffect_->setPosition(CGPointMake(mBody_->position().x + 4, mBody_->position().y));
  mEffect_->setVisible(true);
  mBody_->runAction(flightToCounter(this, CB_SEL(TrovGold, hideGold)));
}

void TrovGold::hideGold() { mBody_->setVisible(false); }

// ---- star ----

TrovStar* TrovStar::nodeWithStarFrames(CCArray* starFrames, CCArray* bubbleFrames) {
  return createAutoreleased<TrovStar>([&](TrovStar* s) { return s->initWithStarFrames(starFrames, bubbleFrames); });
}

bool TrovStar::initWithStarFrames(CCArray* starFrames, CCArray* bubbleFrames) {
  if (!CCNode::init()) return false;
  mBody_ = TrovStarBody::spriteWithFrames(starFrames);
  mBubble_ = TrovStarBubble::spriteWithFrames(bubbleFrames);
  if (!mBody_ || !mBubble_) return false;
  addChild(mBody_);
  addChild(mBubble_);
  return true;
}

void TrovStar::resetWithSpeedRatio(float ratio) {
  mScrollX_ = kTrovItemScrollSpeed * ratio;
  reset();
}

void TrovStar::reset() {
  stopAllActions();
  mBody_->stopAllActions();
  setVisible(false);
  mDidObtained_ = false;
  mBody_->reset();
  mBubble_->reset();
}

void TrovStar::activateWithPosition(CGPoint p) {
  reset();
  setVisible(true);
  mBody_->setPosition(p);
  mBubble_->setPosition(p);
}

void TrovStar::stepForChangeFrames(float dt) {
  if (mBody_->visible()) mBody_->step(dt);
  if (mBubble_->visible()) mBubble_->step(dt);
}

// The bubble follows the body until pickup. When the body leaves the screen the whole node hides,
// and the bubble goes with it.
void TrovStar::step(float dt, float delta) {
  if (!mBody_->visible() && !mBubble_->visible()) {
    setVisible(false);
    return;
  }
  stepForChangeFrames(dt);
  if (!mDidObtained_) {
    moveX(mBody_, mScrollX_ * delta);
    mBubble_->setPosition(mBody_->position());
    if (mBody_->position().x + mBody_->contentSize().width < 0) setVisible(false);
  } else {
    moveX(mBubble_, mScrollX_ * delta);
    if (mBubble_->position().x + mBubble_->contentSize().width < 0) mBubble_->setVisible(false);
  }
}

CGRect TrovStar::hitRect() const { return hitRectAround(mBody_->position()); }

// The bubble bursts where it is and keeps scrolling, while the body flies away and hides on
// arrival.
void TrovStar::obtain() {
  mDidObtained_ = true;
  mBubble_->pop();
  mBody_->runAction(flightToCounter(this, CB_SEL(TrovStar, hideStar)));
}

void TrovStar::hideStar() { mBody_->setVisible(false); }

}  // namespace cb
