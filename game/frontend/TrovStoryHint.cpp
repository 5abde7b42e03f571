/*
 * Runs the hint cookie: TrovStoryHint holds a TrovStoryHintCookieManager, which holds a left and a
 * right TrovStoryCookiePiece, and only the left piece owns the paper, its text and a
 * TrovStoryCookiePaperRoll. Touches travel upward through delegate pointers. Before the break, a
 * piece reports its finger moves to the manager, which drags the cookie with one finger and breaks
 * it when two fingers spread apart. After the break, the left piece takes moves from its own
 * finger and from the roll's finger to unroll the paper, then reports the reveal and the finish to
 * the manager, which passes them on to the screen. The outcome is drawn in resetWithGenProbability
 * before any touch, and the screen's buy button calls it again for each new cookie.
 */
#include "game/frontend/TrovStoryHint.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/base/PointMath.h"
#include "engine/files/CCFileUtils.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/Image.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovCommonDraw.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "game/frontend/TrovStory.h"
#include "platform/app/Screen.h"

namespace cb {

using namespace frontend;

namespace {

// Converts a radian angle from std::atan2 into degrees, the unit the particle system's angle is
// set in.
constexpr float kRadiansToDegrees = 57.29578f;

// The same converted name both loads the crumbs' texture and, with its suffix removed, forms the
// cache key the piece's destructor releases, so both must come from this one function; with no
// image manager the raw name is used.
std::string crumbTextureFile() {
  TrovImageManager* im = TrovImageManager::im();
  return im ? im->convertFileName(TrovStoryCookiePiece::kCrumbTexture)
            : std::string(TrovStoryCookiePiece::kCrumbTexture);
}

}  // namespace

// ---- the paper roll ----------------------------------------------------------------------

TrovStoryCookiePaperRoll* TrovStoryCookiePaperRoll::rollWithMinPosition(CGPoint p) {
  return createAutoreleased<TrovStoryCookiePaperRoll>(
      [&](TrovStoryCookiePaperRoll* r) { return r->initWithMinPosition(p); });
}

TrovStoryCookiePaperRoll::~TrovStoryCookiePaperRoll() {
  delegate_ = nullptr;
  mRoll_ = nullptr;
}

bool TrovStoryCookiePaperRoll::initWithMinPosition(CGPoint p) {
  if (!TrovLayer::init()) return false;
  enableTouchOnEnter();
  mRoll_ = CCSprite::spriteWithSpriteFrameName("CookieRoll.png");
  if (!mRoll_) return false;
  addChild(mRoll_);
  // The hit area is the sprite's box taken once here, before setRollWidth scales the sprite, so it
  // stays full size however far the paper is out; it lies in this node's space and so moves with
  // the node.
  mFirstBoundingBox_ = mRoll_->boundingBox();
  // p.x is the rest x of the roll; setRollWidth adds the unrolled length to it.
  mMinWidth_ = p.x;
  setPosition(p);
  reset();
  return true;
}

void TrovStoryCookiePaperRoll::reset() {
  setRollWidth(0);
  mDidTouched_ = false;
}

void TrovStoryCookiePaperRoll::setRollWidth(float w) {
  // Moves the roll right by w and narrows it in step, keeping its y: at w = 0 it sits at
  // mMinWidth_ with scale 1; at the clamp of 270 it sits 270 further right with scale 1 - 270/405,
  // about 0.33.
  setPosition(CGPointMake(mMinWidth_ + w, position().y));
  if (mRoll_) mRoll_->setScaleX(1 - w / kRollShrinkWidth);
}

bool TrovStoryCookiePaperRoll::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // A roll held by one finger refuses others until that finger ends; a blocked roll (before the
  // break, or with the screen's touch off) refuses every touch.
  if (mIsTouchBlocked() || mDidTouched_) return false;
  if (!CGRectContainsPoint(mFirstBoundingBox_, convertTouchToNodeSpace(touch))) return false;
  mCurrentTouchedPoint_ = locationPointAtTouch(touch);
  mDidTouched_ = true;
  return true;
}

void TrovStoryCookiePaperRoll::ccTouchMoved(CCTouch* touch, CCTouchEvent* event) {
  mCurrentTouchedPoint_ = locationPointAtTouch(touch);
  // Holds the roll for the length of the delegate call, in case that call releases it.
  Ref<TrovStoryCookiePaperRoll> keep(this);
  if (delegate_) delegate_->touchMovedFromTrovStoryCookiePaperRoll(this, touch, event);
}

void TrovStoryCookiePaperRoll::ccTouchEnded(CCTouch* touch, CCTouchEvent* event) {
  Ref<TrovStoryCookiePaperRoll> keep(this);
  if (delegate_) delegate_->touchEndedFromTrovStoryCookiePaperRoll(this, touch, event);
  mDidTouched_ = false;
}

void TrovStoryCookiePaperRoll::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  // Outlines the roll's hit box in magenta for the debug overlay.
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 0, 255, 255);
  if (debugDraw) debugDraw->drawRectPoly(mFirstBoundingBox_);
}

// ---- a half -------------------------------------------------------------------------------

TrovStoryCookiePiece* TrovStoryCookiePiece::pieceWithLocation(bool right) {
  return createAutoreleased<TrovStoryCookiePiece>([&](TrovStoryCookiePiece* p) { return p->initWithLocation(right); });
}

TrovStoryCookiePiece::~TrovStoryCookiePiece() {
  // The cache lets go of the crumbs' picture; a half still drawing it keeps
  // its own reference.
  Ref<String> key = CCFileUtils::sharedFileUtils()->removeSuffixFromFileShared(crumbTextureFile());
  CCTextureCache::sharedTextureCache()->removeTextureForKey(key->str());
  delegate_ = nullptr;
  mBody_ = nullptr;
  mPaper_ = nullptr;
  mContents_ = nullptr;
  mPaperRoll_ = nullptr;
  mBrokenParticle_ = nullptr;
  mHelper_ = nullptr;
}

bool TrovStoryCookiePiece::initWithLocation(bool right) {
  if (!TrovLayer::init()) return false;
  enableTouchOnEnter();
  mBody_ = CCSprite::spriteWithSpriteFrameName("Cookie.png");
  mHelper_ = TrovHelpHand::node();
  if (!mBody_ || !mHelper_) return false;
  // The halves meet at the body's inner edge; both stand on their baseline.
  mBody_->setAnchorPoint(CGPointMake(0.5f, 0));
  addChild(mBody_);
  addChild(mHelper_, 1);
  // The right half is only the flipped body with its hand; it owns no paper, roll or text, so the
  // paper steps elsewhere check isRight() or those pointers first.
  if (right) {
    mHelper_->setRotation(-14);
    mHelper_->setLocation(true);
    mBody_->setFlipX(true);
  } else {
    mHelper_->setRotation(14);
    mPaper_ = TrovClippingSprite::spriteWithSpriteFrameName("CookiePaper.png");
    mContents_ = createAutoreleased<TrovClippingSprite>();
    if (!mPaper_ || !mContents_) return false;
    // Paper and text are clipped alike from the left and start hidden under the body (z -2); they
    // share one anchor and position so their visible parts line up when given the same ratio.
    for (TrovClippingSprite* s : {mPaper_.get(), mContents_.get()}) {
      s->setMLocation(TrovClippingSprite::kLeft);
      s->setMMinimumRatio(kPaperMinimumRatio);
      s->setAnchorPoint(CGPointMake(0, 0.5f));
      s->setPosition(CGPointMake(39, 37));
      s->setVisibleRatio(0);
      addChild(s, -2);
    }
    // The roll rests 35 to the right of the paper's left edge, on the paper's line.
    mPaperRoll_ =
        TrovStoryCookiePaperRoll::rollWithMinPosition(CGPointMake(mPaper_->position().x + 35, mPaper_->position().y));
    if (!mPaperRoll_) return false;
    mPaperRoll_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    mPaperRoll_->setDelegate(this);
    addChild(mPaperRoll_, -2);
  }
  // Called after setFlipX so that isRight() already reports the side the crumbs come from.
  createParticle();
  return true;
}

void TrovStoryCookiePiece::createParticle() {
  // A short burst: 333.33 per second for 0.1 s emits about 33 crumbs, each living 0.2 to 0.4 s and
  // falling under gravity, from a vertical strip 120 high that sits 30 in from the body's centre
  // toward the inner edge.
  CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(100);
  if (!p) return;
  if (CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(crumbTextureFile())) p->setTexture(tex);
  p->setEmissionRate(333.33f);
  p->setDuration(0.1f);
  p->setEmitterMode(kCCParticleModeGravity);
  p->setAngle(0);
  p->setAngleVar(18.7f);
  p->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
  p->setStartColor(ccColor4F{0.93f, 0.87f, 0.03f, 1.0f});
  p->setEndColor(ccColor4F{0.98f, 0.66f, 0.18f, 0});
  p->setStartColorVar(ccColor4F{0, 0, 0, 0});
  p->setEndColorVar(ccColor4F{0, 0, 0, 0});
  p->setStartSize(5);
  p->setStartSizeVar(2);
  p->setEndSize(5);
  p->setEndSizeVar(0);
  p->setGravity(CGPointMake(0, -200));
  p->setRadialAccel(12.81f);
  p->setRadialAccelVar(98.33f);
  p->setSpeed(100);
  p->setSpeedVar(41);
  p->setTangentialAccel(0);
  p->setTangentialAccelVar(0);
  p->setLife(0.3f);
  p->setLifeVar(0.1f);
  p->setStartSpin(0);
  p->setStartSpinVar(2);
  p->setEndSpin(0);
  p->setEndSpinVar(0);
  const CGPoint body = mBody_->position();
  p->setPosition(CGPointMake(body.x + (isRight() ? -30 : 30), body.y + 30));
  p->setPosVar(CGPointMake(0, 60));
  // Built stopped so nothing shows until brokenWithAngle restarts it.
  p->stopSystem();
  addChild(p, -1);
  mBrokenParticle_ = p;
}

void TrovStoryCookiePiece::reset() {
  // Every gesture flag returns to the unbroken state and the distance counters restart from 0, so
  // the next paper starts rolled up.
  mOpened_ = mFinished_ = mDidBroken_ = mDidTouched_ = mDidSavedPrevData_ = mIsAllowMoving_ = false;
  mFirstDistance_ = mCurrentDistance_ = 0;
  if (mBrokenParticle_) mBrokenParticle_->stopSystem();
  if (isRight()) {
    // Undoes the fade-out that ends a broken right half.
    mBody_->stopAllActions();
    mBody_->setOpacity(255);
  } else {
    mPaper_->setVisibleRatio(0);
    mContents_->setVisibleRatio(0);
    mPaperRoll_->reset();
    // The roll lies under the other half until the break: it must not take
    // the finger meant for that half.
    mPaperRoll_->setMIsTouchBlocked(true);
  }
  showHandHelper();
}

void TrovStoryCookiePiece::showHandHelper() {
  if (!mHelper_) return;
  // side mirrors the demo: the hand taps near the centre at x = 10 * side and slides out to 90 *
  // side, so the left hand moves left and the right hand moves right; each round lasts 0.3 + 0.3 +
  // 0.5 + 0.5 = 1.6 s and repeats until the break stops it.
  const float side = isRight() ? 1 : -1;
  mHelper_->stopAllActions();
  mHelper_->setVisible(true);
  TrovHelpHand* hand = mHelper_.get();
  CCFiniteTimeAction* round = CCSequence::actions(
      {CCPlace::actionWithPosition(CGPointMake(10 * side, -16)),
       CCCallFunc::actionWithTarget(hand, CB_SEL(TrovHelpHand, unTap)), CCDelayTime::actionWithDuration(0.3f),
       CCCallFunc::actionWithTarget(hand, CB_SEL(TrovHelpHand, tap)), CCDelayTime::actionWithDuration(0.3f),
       CCEaseSineInOut::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CGPointMake(90 * side, -16))),
       CCDelayTime::actionWithDuration(0.5f)});
  mHelper_->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(round)));
}

void TrovStoryCookiePiece::changeMessageWithSuccess(bool success) {
  if (!mContents_) return;
  float width = 0;
  Image* image = TrovCommonDraw::hintImageWithSuccess(success, &width);
  // The width is stored even when no image comes back; it sets how far the paper must unroll
  // before the result counts as opened.
  mEventWidth_ = width;
  if (!image) return;
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  if (!texture->initWithCGImage(image, kCCResolutioniPhone)) return;
  float w = static_cast<float>(texture->pixelsWide()), h = static_cast<float>(texture->pixelsHigh());
  TrovImageManager* im = TrovImageManager::im();
  // The texture size is in pixels; on a retina device it is turned into points, so 300 x 60 pixels
  // at scale 2 give a 150 x 30 rect.
  if (im && im->isRetinaSupported()) {
    const float scale = app::Screen::main().scale();
    if (scale > 0) {
      w /= scale;
      h /= scale;
    }
  }
  mContents_->setTexture(texture.get());
  mContents_->setTextureRect(CGRectMake(0, 0, w, h));
  // Reapplies the current ratio so the new rect is cut the same way as the paper.
  mContents_->setVisibleRatio(mContents_->mVisibleRatio());
}

void TrovStoryCookiePiece::moveBy(CGPoint delta) {
  setPosition(CGPointMake(position().x + delta.x, position().y + delta.y));
}

bool TrovStoryCookiePiece::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // Each half takes only one finger, and only inside its body's box; once broken, the right half
  // takes no fingers, while the left half still takes one to drag or unroll.
  if (mIsTouchBlocked()) return false;
  if (isRight() && mDidBroken_) return false;
  if (mDidTouched_) return false;
  if (!CGRectContainsPoint(mBody_->boundingBox(), convertTouchToNodeSpace(touch))) return false;
  // Both points start at the touch so that brokenWithAngle's offset counts only the travel since
  // this finger landed.
  mFirstTouchedPoint_ = mCurrentTouchedPoint_ = locationPointAtTouch(touch);
  mDidTouched_ = true;
  return true;
}

void TrovStoryCookiePiece::ccTouchMoved(CCTouch* touch, CCTouchEvent* event) {
  Ref<TrovStoryCookiePiece> keep(this);
  // Before the break every move goes to the manager, which drags or breaks the whole cookie.
  if (!mDidBroken_) {
    mCurrentTouchedPoint_ = locationPointAtTouch(touch);
    if (delegate_) delegate_->touchMovedFromTrovStoryCookiePiece(this, touch, event);
    return;
  }
  // Once broken only the left half (with the paper) follows a finger.
  if (isRight()) return;
  mCurrentTouchedPoint_ = locationPointAtTouch(touch);
  // While a second finger holds the roll, this finger also carries the half along, and the unroll
  // step measures the gap between the two fingers.
  if (mIsAllowMoving_) moveBy(movedPointAtTouch(touch));
  touchMovedAfterBroken(touch, event);
}

void TrovStoryCookiePiece::ccTouchEnded(CCTouch* touch, CCTouchEvent* event) {
  Ref<TrovStoryCookiePiece> keep(this);
  // Cleared first, so the manager and the unroll step see this finger as gone.
  mDidTouched_ = false;
  if (!mDidBroken_) {
    // Lets the manager drop its saved two-finger gap, so a later pinch measures from a fresh
    // start.
    if (delegate_) delegate_->touchEndedFromTrovStoryCookiePiece(this, touch, event);
    return;
  }
  // A broken right half takes no more touches and fades away once its finger lifts.
  if (isRight()) mBody_->runAction(CCFadeOut::actionWithDuration(0.3f));
  else touchEndedAfterBroken(touch, event);
}

// Moves of the finger on the roll feed the same unroll step as the half's own finger.
void TrovStoryCookiePiece::touchMovedFromTrovStoryCookiePaperRoll(TrovStoryCookiePaperRoll*, CCTouch* touch,
                                                                  CCTouchEvent* event) {
  touchMovedAfterBroken(touch, event);
}

void TrovStoryCookiePiece::touchEndedFromTrovStoryCookiePaperRoll(TrovStoryCookiePaperRoll*, CCTouch* touch,
                                                                  CCTouchEvent* event) {
  touchEndedAfterBroken(touch, event);
}

void TrovStoryCookiePiece::touchMovedAfterBroken(CCTouch* touch, CCTouchEvent*) {
  if (!mDidBroken_ || !mPaperRoll_) return;
  // With only one of the two fingers down, the half follows that finger's last move, whether the
  // finger is on the body or on the roll.
  if (!mDidTouched_ || !mPaperRoll_->mDidTouched()) {
    mIsAllowMoving_ = false;
    moveBy(movedPointAtTouch(touch));
    return;
  }
  mIsAllowMoving_ = true;
  const float d = pointDistance(mCurrentTouchedPoint_, mPaperRoll_->mCurrentTouchedPoint());
  // The first two-finger move only records the gap; unrolling uses the change from then on.
  if (!mDidSavedPrevData_) {
    mFirstDistance_ = d;
    mDidSavedPrevData_ = true;
    return;
  }
  // The unrolled length grows and shrinks with the change in the finger gap and stays within 0 to
  // kMaxUnroll: from a saved gap of 100, a move to 130 adds 30, and a later 120 takes 10 back.
  mCurrentDistance_ = std::clamp(mCurrentDistance_ + (d - mFirstDistance_), 0.0f, kMaxUnroll);
  const float paperWidth = mPaper_->contentSize().width;
  if (paperWidth > 0) {
    // The visible share starts at the minimum ratio and grows by the unrolled length over the
    // paper's width; with a width of 200, 30 unrolled add 0.15.
    const float ratio = (paperWidth * mPaper_->mMinimumRatio() + mCurrentDistance_) / paperWidth;
    mPaper_->setVisibleRatio(ratio);
    mContents_->setVisibleRatio(ratio);
  }
  mPaperRoll_->setRollWidth(mCurrentDistance_);
  // The new gap becomes the base for the next move.
  mFirstDistance_ = d;
  Ref<TrovStoryCookiePiece> keep(this);
  // Each event fires once per cookie, since only reset() clears its flag. Opened fires when the
  // unrolled length passes the text width less kRevealBefore, which is past 120 for a width of
  // 150. Finished fires past kFinishUnroll.
  if (!mOpened_ && mCurrentDistance_ > mEventWidth_ - kRevealBefore) {
    mOpened_ = true;
    if (delegate_) delegate_->resultOpenedFromTrovStoryCookiePiece(this);
  }
  if (!mFinished_ && mCurrentDistance_ > kFinishUnroll) {
    mFinished_ = true;
    if (delegate_) delegate_->finishFromTrovStoryCookiePiece(this);
  }
}

// Ending either finger drops the saved gap, so the next pair of fingers starts a new measure.
void TrovStoryCookiePiece::touchEndedAfterBroken(CCTouch*, CCTouchEvent*) { mDidSavedPrevData_ = false; }

void TrovStoryCookiePiece::enableTouch(bool enable) {
  setMIsTouchBlocked(!enable);
  // The roll takes touches only while the screen allows them and the cookie is already broken.
  if (mPaperRoll_) mPaperRoll_->setMIsTouchBlocked(!enable || !mDidBroken_);
}

void TrovStoryCookiePiece::brokenWithAngle(float angle) {
  if (sound()) sound()->brokenCookie();
  // Shifts the half by its finger's travel since it landed: from (100, 200) to (70, 205) it moves
  // by (-30, 5), so the halves part where the fingers pulled them.
  moveBy(CGPointMake(mCurrentTouchedPoint_.x - mFirstTouchedPoint_.x, mCurrentTouchedPoint_.y - mFirstTouchedPoint_.y));
  if (mBrokenParticle_) {
    mBrokenParticle_->setAngle(angle);
    mBrokenParticle_->resetSystem();
  }
  mDidBroken_ = true;
  // From now on the roll follows the half's own block state, so it opens to touch unless the
  // screen has touch off.
  if (mPaperRoll_) mPaperRoll_->setMIsTouchBlocked(mIsTouchBlocked());
  if (mHelper_) {
    mHelper_->stopAllActions();
    mHelper_->setVisible(false);
  }
}

void TrovStoryCookiePiece::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  // Marks the left half's origin with a small magenta square in the debug overlay.
  if (isRight() || !debugDraw) return;
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 0, 255, 255);
  debugDraw->drawRectPoly(CGRectMake(-2, -2, 4, 4));
}

// ---- the whole cookie -------------------------------------------------------------------------

TrovStoryHintCookieManager::~TrovStoryHintCookieManager() {
  delegate_ = nullptr;
  // The halves keep a plain pointer back; clearing it stops them calling a manager that is gone.
  if (mLeftPiece_) mLeftPiece_->setDelegate(nullptr);
  if (mRightPiece_) mRightPiece_->setDelegate(nullptr);
  mLeftPiece_ = nullptr;
  mRightPiece_ = nullptr;
  mCookieCover_ = nullptr;
}

bool TrovStoryHintCookieManager::init() {
  if (!TrovLayer::init()) return false;
  mLeftPiece_ = TrovStoryCookiePiece::pieceWithLocation(false);
  mRightPiece_ = TrovStoryCookiePiece::pieceWithLocation(true);
  mCookieCover_ = CCSprite::spriteWithSpriteFrameName("CookieCover.png");
  if (!mLeftPiece_ || !mRightPiece_ || !mCookieCover_) return false;
  // Both halves report to this manager; the cover is added above them at z 1.
  for (TrovStoryCookiePiece* p : {mLeftPiece_.get(), mRightPiece_.get()}) {
    p->setDelegate(this);
    addChild(p);
  }
  addChild(mCookieCover_, 1);
  // Each new manager draws an outcome at once, so a loss is counted in the selected entry as soon
  // as the screen is built.
  resetWithGenProbability();
  return true;
}

bool TrovStoryHintCookieManager::genProbabilityWithEntry(TrovStoryEntry& e) {
  const uint32_t f = e.hintFailCount;
  // The entry's fail count f falls into three bands. Below hintForceFailCount the cookie is always
  // a blank. Below hintMaxFailCount it wins only when the draw returns 0. From then on it always
  // wins. With force 2 and max 5, the first two cookies are blanks, cookies while f is 2 to 4
  // depend on the draw, and once f reaches 5 every cookie wins; a win leaves f as it is.
  bool success = true;
  if (f < e.hintForceFailCount) success = false;
  else if (f < e.hintMaxFailCount) success = TrovCommonUtil::randWithMinValue(0, e.hintRatio) == 0;
  // A blank is counted when it is bought.
  if (!success) e.hintFailCount = f + 1;
  return success;
}

void TrovStoryHintCookieManager::resetWithGenProbability() {
  TrovStoryEntry* e = selectedEntry();
  // With no selected entry the cookie always holds the hint.
  mDidSuccess_ = e ? genProbabilityWithEntry(*e) : true;
  mDidSavedPrevData_ = false;
  mFirstDistance_ = 0;
  mFirstMidPoint_ = CGPointZero;
  const CGSize win = winSize();
  // The halves sit kHalfGap (46) either side of the screen centre, and the cover sits midway and
  // 35 higher.
  const CGPoint left = CGPointMake(win.width * 0.5f - kHalfGap, win.height * 0.5f);
  mLeftPiece_->setPosition(left);
  // The text is set before reset() so the new event width is in place before any unrolling.
  mLeftPiece_->changeMessageWithSuccess(mDidSuccess_);
  mLeftPiece_->reset();
  mRightPiece_->setPosition(CGPointMake(left.x + 2 * kHalfGap, left.y));
  mRightPiece_->reset();
  mCookieCover_->setPosition(CGPointMake(left.x + kHalfGap, left.y + 35));
  mCookieCover_->setVisible(true);
}

void TrovStoryHintCookieManager::enableTouch(bool enable) {
  mLeftPiece_->enableTouch(enable);
  mRightPiece_->enableTouch(enable);
}

void TrovStoryHintCookieManager::touchMovedFromTrovStoryCookiePiece(TrovStoryCookiePiece*, CCTouch* touch,
                                                                    CCTouchEvent*) {
  // With only one finger on the cookie, the whole cookie follows that finger's move.
  if (!mLeftPiece_->mDidTouched() || !mRightPiece_->mDidTouched()) {
    const CGPoint moved = movedPointAtTouch(touch);
    setPosition(CGPointMake(position().x + moved.x, position().y + moved.y));
    return;
  }
  const CGPoint L = mLeftPiece_->mCurrentTouchedPoint();
  const CGPoint R = mRightPiece_->mCurrentTouchedPoint();
  const float d = pointDistance(L, R);
  const CGPoint mid = CGPointMake((L.x + R.x) * 0.5f, (L.y + R.y) * 0.5f);
  // The gap is saved once per pinch, so the break test compares against the gap at its start,
  // while the midpoint is refreshed on every move.
  if (!mDidSavedPrevData_) {
    mFirstDistance_ = d;
    mFirstMidPoint_ = mid;
    mDidSavedPrevData_ = true;
    return;
  }
  // Breaks once the fingers have spread more than kBreakDistance beyond the starting gap, with the
  // left finger still left of the right one. The crumbs' angles come from the line between the
  // fingers: with L = (100, 200) and R = (200, 200), atan2 gives 180 degrees, so the left half
  // gets 360 and the right half gets 540.
  if (d - mFirstDistance_ > kBreakDistance && L.x < R.x) {
    const float a = std::atan2(L.y - R.y, L.x - R.x) * kRadiansToDegrees;
    mCookieCover_->setVisible(false);
    mLeftPiece_->brokenWithAngle(180 + a);
    mRightPiece_->brokenWithAngle(360 + a);
    Ref<TrovStoryHintCookieManager> keep(this);
    if (delegate_) delegate_->cookieBrokenFromTrovStoryHintCookieManager(this);
    return;
  }
  // Below the break distance the cookie moves by the midpoint's shift, so two fingers carry it
  // without breaking it.
  setPosition(CGPointMake(position().x + mid.x - mFirstMidPoint_.x, position().y + mid.y - mFirstMidPoint_.y));
  mFirstMidPoint_ = mid;
}

void TrovStoryHintCookieManager::touchEndedFromTrovStoryCookiePiece(TrovStoryCookiePiece*, CCTouch*, CCTouchEvent*) {
  // A lifted finger ends the pinch; the next two-finger move saves a new base.
  mDidSavedPrevData_ = false;
}

void TrovStoryHintCookieManager::resultOpenedFromTrovStoryCookiePiece(TrovStoryCookiePiece*) {
  // A blank only plays the fail sound; nothing is marked or saved.
  if (!mDidSuccess_) {
    if (sound()) sound()->hintFail();
    return;
  }
  // Marking the entry stops the buy button from being offered again for this quest.
  if (TrovStoryEntry* e = selectedEntry()) e->hintOpened = true;
  // A revealed hint is never lost to a crash or a kill.
  if (TrovDataManager* m = dm()) m->saveInBackground();
  if (sound()) sound()->hintSuccess();
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_All_Cookies();
  if (TrovAnalytics* a = TrovAnalytics::anal()) a->hintCookieOpened();
}

void TrovStoryHintCookieManager::finishFromTrovStoryCookiePiece(TrovStoryCookiePiece*) {
  // Holds the manager for the delegate call, in case the screen's handling releases it.
  Ref<TrovStoryHintCookieManager> keep(this);
  if (delegate_) delegate_->finishFromTrovStoryCookiePieceManager(this);
}

// ---- the screen -----------------------------------------------------------------------------------

TrovStoryHint::~TrovStoryHint() {
  delegate_ = nullptr;
  // Clears the manager's back pointer so it cannot call this screen after destruction.
  if (mCookieManager_) mCookieManager_->setDelegate(nullptr);
  mCookieManager_ = nullptr;
  mQuitButton_ = nullptr;
  mPurchasingButton_ = nullptr;
  mIcon_ = nullptr;
  mPrice_ = nullptr;
  mBrokenGuide_ = nullptr;
  mRollGuide_ = nullptr;
}

bool TrovStoryHint::init() {
  if (!TrovLayer::init()) return false;
  // Multi-touch lets two fingers pull the halves apart, and later hold the half and the roll, at
  // the same time.
  enableMultiTouchOnEnter();
  const float W = winSize().width;
  mCookieManager_ = TrovStoryHintCookieManager::node();
  if (!mCookieManager_) return false;
  mCookieManager_->setDelegate(this);
  addChild(mCookieManager_);
  mQuitButton_ = roundButton(kQuit, CGPointMake(30, 28), this, this);
  mPurchasingButton_ = roundButton(kPurchase, CGPointMake(W - 30, 28), this, this);
  if (!mQuitButton_ || !mPurchasingButton_) return false;
  // The buy button, icon and price stay hidden and inert until a blank has been unrolled.
  mPurchasingButton_->setVisible(false);
  mPurchasingButton_->enableTouch(false);
  const CGPoint buy = mPurchasingButton_->position();
  // The gold icon is right-anchored 32 left of the buy button and the price right-anchored 20
  // further left, so a longer price grows leftward.
  mIcon_ = frameSprite("GoldTemplate.png", CGPointMake(buy.x - 32, buy.y), this);
  if (mIcon_) {
    mIcon_->setAnchorPoint(CGPointMake(1, 0.5f));
    mIcon_->setVisible(false);
  }
  const TrovStoryEntry* e = selectedEntry();
  // The price shows as a negative amount; with no entry it shows 0.
  const std::string price = localizedFormat("-%@", money(e ? e->hintPrice : 0));
  mPrice_ = TrovShadowLabel::labelWithString(price, CGSizeMake(textWidth(price, 20) + 4, 26), kCCTextAlignmentRight,
                                             kFont, 20, kWhite, kShadowLarge);
  if (mPrice_) {
    mPrice_->setAnchorPoint(CGPointMake(1, 0.5f));
    const CGPoint icon = mIcon_ ? mIcon_->position() : CGPointMake(buy.x - 32, buy.y);
    mPrice_->setPosition(CGPointMake(icon.x - 20, icon.y - 2));
    mPrice_->setVisible(false);
    addChild(mPrice_);
  }
  mBrokenGuide_ = trovGuideSprite("Break the Hint Cookie.");
  if (mBrokenGuide_) addChild(mBrokenGuide_);
  // The unroll guide starts transparent and fades in at the break.
  mRollGuide_ = trovGuideSprite("Unroll the paper.");
  if (mRollGuide_) {
    mRollGuide_->setOpacity(0);
    addChild(mRollGuide_);
  }
  return true;
}

void TrovStoryHint::cookieBrokenFromTrovStoryHintCookieManager(TrovStoryHintCookieManager*) {
  if (mBrokenGuide_) mBrokenGuide_->runAction(CCFadeOut::actionWithDuration(0.1f));
  if (mRollGuide_) mRollGuide_->runAction(CCFadeIn::actionWithDuration(0.1f));
}

void TrovStoryHint::finishFromTrovStoryCookiePieceManager(TrovStoryHintCookieManager*) {
  if (mRollGuide_) mRollGuide_->runAction(CCFadeOut::actionWithDuration(0.1f));
  const TrovStoryEntry* e = selectedEntry();
  // A buy is offered only after a blank is unrolled; once the hint is open, or with no entry, the
  // screen only waits for quit.
  if (!e || e->hintOpened) return;
  mPurchasingButton_->setVisible(true);
  mPurchasingButton_->enableTouch(true);
  if (mIcon_) mIcon_->setVisible(true);
  if (mPrice_) mPrice_->setVisible(true);
}

void TrovStoryHint::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  Ref<TrovStoryHint> keep(this);  // the book removes us
  if (button->tag() == kQuit) {
    if (delegate_) delegate_->backFromTrovStoryHintCookie(this);
    return;
  }
  if (button->tag() != kPurchase) return;
  TrovGameData* g = gameData();
  TrovStoryEntry* e = selectedEntry();
  if (!g || !e) return;
  // Short of gold: the screen's touches stay off while the alert is up and return through its
  // button; if no alert can be made, they return at once.
  if (g->gold < e->hintPrice) {
    enableTouch(false);
    if (TrovAlertNotEnoughGoldForHint* alert = TrovAlertNotEnoughGoldForHint::alert()) {
      alert->setDelegate(this);
      addChild(alert);
    } else {
      enableTouch(true);
    }
    return;
  }
  if (sound()) sound()->purchasing();
  g->gold -= e->hintPrice;
  // The new cookie's outcome (a blank is counted) is decided before the save
  // that books its price, so that one save carries both.
  mCookieManager_->resetWithGenProbability();
  if (TrovDataManager* m = dm()) m->saveInBackground();
  mPurchasingButton_->setVisible(false);
  mPurchasingButton_->enableTouch(false);
  if (mPrice_) mPrice_->setVisible(false);
  if (mIcon_) mIcon_->setVisible(false);
  // Pending fades are stopped first so they cannot overwrite the guides' restored opacity.
  for (CCSprite* guide : {mBrokenGuide_.get(), mRollGuide_.get()})
    if (guide) guide->stopAllActions();
  if (mBrokenGuide_) mBrokenGuide_->setOpacity(255);
  if (mRollGuide_) mRollGuide_->setOpacity(0);
}

void TrovStoryHint::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) {
  Ref<TrovStoryHint> keep(this);
  // Removes the alert only if it is still this screen's child, then restores touches; a yes sends
  // the player to the store.
  if (alert && alert->parent() == this) removeChild(alert, true);
  enableTouch(true);
  if (index == TrovAlertLayer::kYes && delegate_) delegate_->storeFromTrovStoryHinCookie(this);
}

void TrovStoryHint::enableTouch(bool enable) {
  mQuitButton_->enableTouch(enable);
  mPurchasingButton_->enableTouch(enable);
  mCookieManager_->enableTouch(enable);
}

}  // namespace cb
