/*
 * Builds sprite-frame arrays from the shared frame cache and runs the collectible items, each a
 * node with two child sprites: a body that loops its frames and an effect that plays its frames
 * once. activateWithPosition resets both sprites and shows the body at a point. Each step then
 * scrolls the body by mScrollX_ times delta and advances both frame timers. obtain hands off to
 * the effect, which then scrolls in the body's place, while the body eases to a fixed point and
 * hides itself. The node hides itself once both sprites are hidden or the unobtained body leaves
 * the left edge. TrovCloud and TrovEgg only choose the sprite classes, and the egg also bobs its
 * body up and down.
 */
#include "game/world/TrovItem.h"

#include <string>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"

namespace cb {

// A name missing from the cache is skipped, so the array can be shorter than last - first + 1 or
// even empty. first > last gives an empty array. For example, "a%d.png" with 1..3 looks up a1.png,
// a2.png and a3.png.
CCArray* trovFramesNamed(std::string_view pattern, int first, int last) {
  CCArray* frames = CCArray::array();
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  // The name is data, never a format: only the first "%d" is the number.
  const size_t at = pattern.find("%d");
  std::string name;
  for (int i = first; i <= last; ++i) {
    name.assign(pattern);
    // Without "%d", every pass looks up the same name, so one frame is added once per number.
    if (at != std::string_view::npos) name.replace(at, 2, std::to_string(i));
    if (CCSpriteFrame* frame = cache->spriteFrameByName(name)) frames->addObject(frame);
  }
  return frames;
}

bool TrovFramedSprite::initWithFrames(CCArray* frames) {
  // Frame 0 becomes the initial display frame, so an empty or null array fails init.
  if (frames == nullptr || frames->count() == 0) return false;
  if (!initWithSpriteFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(0)))) return false;
  // The sprite keeps its own array, so later adds to or removals from the caller's array don't
  // change its frames.
  mFrames_ = CCArray::arrayWithArray(frames);
  return true;
}

void TrovFramedSprite::showFrame(unsigned index) {
  // An out-of-range index is ignored and the current frame stays.
  if (index < mFrames_->count()) setDisplayFrame(static_cast<CCSpriteFrame*>(mFrames_->objectAtIndex(index)));
}

void TrovItemBody::reset() {
  stopAllActions();
  // Reset to the origin and hidden; activateWithPosition places it afterwards.
  setPosition(CGPointZero);
  setVisible(false);
  mElapsed_ = 0;
  mAniIndex_ = 0;
  showFrame(0);
}

void TrovItemBody::step(float dt) {
  mElapsed_ += dt;
  // At most one frame advances per step, and the remainder carries over. With the 0.05 s period
  // and dt 1/60, elapsed reaches 0.0667 on the third step, the frame changes and 0.0167 is kept.
  if (mElapsed_ > period()) {
    mElapsed_ -= period();
    if (++mAniIndex_ >= mFrames_->count()) mAniIndex_ = 0;
    showFrame(mAniIndex_);
  }
}

void TrovItemEffect::reset() {
  // The frame stays as it was; only the next play starts over.
  setVisible(false);
  mElapsed_ = 0;
  mAniIndex_ = 0;
}

void TrovItemEffect::step(float dt) {
  mElapsed_ += dt;
  // Once the index passes the last frame, the effect hides and stays on that frame. Because it is
  // then hidden, stepSprites stops stepping it.
  if (mElapsed_ > 0.04f) {
    mElapsed_ -= 0.04f;
    if (++mAniIndex_ >= mFrames_->count()) {
      setVisible(false);
    } else {
      showFrame(mAniIndex_);
    }
  }
}

bool TrovItem::initWithSprites(TrovItemBody* body, TrovItemEffect* effect) {
  // A failed base init and a null sprite both make init fail.
  if (!init() || body == nullptr || effect == nullptr) return false;
  mBody_ = body;
  mEffect_ = effect;
  // As children they draw and move with the node; their positions are in the node's space.
  addChild(body);
  addChild(effect);
  return true;
}

void TrovItem::resetWithSpeedRatio(float ratio) {
  // kStageSpeed times the ratio, so a ratio of 1.5 gives -210 points per unit of delta.
  mScrollX_ = kStageSpeed * ratio;
  reset();
}

void TrovItem::reset() {
  // The body's flight from obtain is stopped before reuse; otherwise it could still move the body
  // and then hide it after activation.
  stopAllActions();
  mBody_->stopAllActions();
  setVisible(false);
  mDidObtained_ = false;
  mEffect_->reset();
  mBody_->reset();
}

void TrovItem::activateWithPosition(const CGPoint& p) {
  reset();
  setVisible(true);
  mBody_->setVisible(true);
  mBody_->setPosition(p);
}

void TrovItem::stepSprites(float dt) {
  if (mBody_->visible()) mBody_->step(dt);
  if (mEffect_->visible()) mEffect_->step(dt);
}

void TrovItem::step(float dt, float delta) {
  // Once both sprites are hidden the item is finished, so the node hides and is skipped from then
  // on.
  if (!mBody_->visible() && !mEffect_->visible()) {
    setVisible(false);
    return;
  }
  stepSprites(dt);
  if (!mDidObtained_) {
    CGPoint p = mBody_->position();
    // nextBodyY is the per-kind hook: the base keeps y, and the egg returns its bobbing y.
    mBody_->setPosition(CGPointMake(p.x + mScrollX_ * delta, nextBodyY(dt)));
    // The node hides once the body's x plus its width is below 0.
    if (mBody_->position().x + mBody_->contentSize().width < 0) setVisible(false);
  } else if (mEffect_->visible()) {
    CGPoint p = mEffect_->position();
    mEffect_->setPosition(CGPointMake(p.x + mScrollX_ * delta, p.y));
    if (mEffect_->position().x + mEffect_->contentSize().width < 0) mEffect_->setVisible(false);
  }
}

// This only advances frames; it does no scrolling.
void TrovItem::stepForChangeFrames(float dt) { stepSprites(dt); }

CGRect TrovItem::hitRect() const {
  CGPoint b = mBody_->position();
  // A fixed 14 x 14 square centred on the body's position, whatever the sprite's size.
  return CGRectMake(b.x - 7, b.y - 7, 14, 14);
}

void TrovItem::obtain() {
  mDidObtained_ = true;
  CGPoint b = mBody_->position();
  mEffect_->setPosition(CGPointMake(b.x + 4, b.y));
  mEffect_->setVisible(true);
  // The body eases out to (50, 307) over 0.3 s and then hides. Once the effect is also gone, step
  // hides the node.
  mBody_->runAction(CCSequence::actions(
      {CCEaseOut::actionWithAction(CCMoveTo::actionWithDuration(0.3f, CGPointMake(50, 307)), 2),
       CCCallFunc::actionWithTarget(this, CB_SEL(TrovItem, hideBody))}));
}

void TrovItem::hideBody() { mBody_->setVisible(false); }

template <class Body, class Effect>
static bool makeSprites(CCArray* bodyFrames, CCArray* effectFrames, Body*& body, Effect*& effect) {
  body = createAutoreleased<Body>([&](Body* b) { return b->initWithFrames(bodyFrames); });
  effect = createAutoreleased<Effect>([&](Effect* e) { return e->initWithFrames(effectFrames); });
  // True only when both sprites were made; the callers rely on this before initWithSprites.
  return body != nullptr && effect != nullptr;
}

TrovCloud* TrovCloud::cloudWithFrames(CCArray* bodyFrames, CCArray* effectFrames) {
  return createAutoreleased<TrovCloud>(
      [&](TrovCloud* c) { return c->initWithCloudFrames(bodyFrames, effectFrames); });
}

bool TrovCloud::initWithCloudFrames(CCArray* bodyFrames, CCArray* effectFrames) {
  TrovCloudBody* body = nullptr;
  TrovCloudEffect* effect = nullptr;
  // Short-circuit: initWithSprites runs only when both sprites exist.
  return makeSprites(bodyFrames, effectFrames, body, effect) && initWithSprites(body, effect);
}

TrovEgg* TrovEgg::eggWithFrames(CCArray* bodyFrames, CCArray* effectFrames) {
  return createAutoreleased<TrovEgg>([&](TrovEgg* e) { return e->initWithEggFrames(bodyFrames, effectFrames); });
}

bool TrovEgg::initWithEggFrames(CCArray* bodyFrames, CCArray* effectFrames) {
  TrovEggBody* body = nullptr;
  TrovEggEffect* effect = nullptr;
  return makeSprites(bodyFrames, effectFrames, body, effect) && initWithSprites(body, effect);
}

void TrovEgg::activateWithPosition(const CGPoint& p) {
  TrovItem::activateWithPosition(p);
  // Only the distance counter restarts; mIsWaveUp_ keeps the direction from the last use.
  mWaveElapsed_ = 0;
}

void TrovEgg::stepForChangeFrames(float dt) {
  // Only before obtain; afterwards the body's flight action owns its position.
  if (!mDidObtained_) {
    CGPoint p = mBody_->position();
    mBody_->setPosition(CGPointMake(p.x, waveWithDelta(dt)));
  }
  TrovItem::stepForChangeFrames(dt);
}

float TrovEgg::waveWithDelta(float dt) {
  // Moves 10 points per second of dt and flips after more than 4 points. With dt 1/60 each step
  // moves 0.1667, so the 25th step (4.1667) flips the direction.
  float y = mBody_->position().y + (mIsWaveUp_ ? 10 * dt : -10 * dt);
  mWaveElapsed_ += 10 * dt;
  if (mWaveElapsed_ > 4) {
    mWaveElapsed_ = 0;
    mIsWaveUp_ = !mIsWaveUp_;
  }
  return y;
}

}  // namespace cb
