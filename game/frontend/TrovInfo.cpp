/*
 * Builds the information screen: a credits roll that climbs each frame and can be dragged, plus
 * back and reset round buttons. Touches on the panel mark the roll as dragging and move it
 * directly. The roll's update turns that movement into velocity and, after release, glides and
 * pulls itself back inside its limits. Reset opens a confirmation alert and blocks touch until the
 * alert answers; back hands control to the delegate.
 */
#include "game/frontend/TrovInfo.h"

#include <cmath>

#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/frontend/TrovFrontend.h"

namespace cb {

using namespace frontend;

namespace {

// The English credits; the names under each heading come with the
// localised texts.
constexpr const char* kCredits =
    "BACKGROUND MUSIC\nThe Cinderbramble band\n\n"
    "SCENARIO & ENDING MUSIC\nThe Cinderbramble band\n\n"
    "VOICE ACTOR\nThe winged hero\n\n"
    "FONT NOUGAT\nThe font makers\n\n"
    "SPECIAL THANKS\nEvery tester\nand\n.\n.\n.\n.\n.\n.\n.\n.\nYOU";

}  // namespace

// ---- the roll -----------------------------------------------------------------------

bool TrovInfoScroll::init() {
  if (!TrovLayer::init()) return false;
  setAnchorPoint(CGPointZero);
  const float W = winSize().width;
  TrovShadowLabel* title = shadowLabel("CREDITS", CGSizeMake(textWidth("CREDITS", 36) + 10, 50), kCCTextAlignmentCenter,
                                       36, kWhite, kShadowLarge);
  if (!title) return false;
  // The title hangs from its top edge at the layer origin, and the body starts 70 points lower.
  title->setPosition(CGPointMake(W / 2, 0));
  title->setAnchorPoint(CGPointMake(0.5f, 1));
  addChild(title);
  TrovShadowLabel* body = shadowLabel(kCredits, CGSizeMake(480, 800), kCCTextAlignmentCenter, 24, kWhite, kShadowSmall);
  if (!body) return false;
  body->setPosition(CGPointMake(title->position().x, title->position().y - 70));
  body->setAnchorPoint(CGPointMake(0.5f, 1));
  addChild(body);
  return true;
}

void TrovInfoScroll::onEnter() {
  scheduleUpdate();
  TrovLayer::onEnter();
}

void TrovInfoScroll::onExit() {
  unscheduleUpdate();
  TrovLayer::onExit();
}

void TrovInfoScroll::update(float dt) {
  const CGPoint p = position();
  const CGRect box = boundingBox();
  const float y = p.y, b = box.origin.y, H = box.size.height;
  // The position is kept between mModifiedScrollTop_ below and mContentHeight_ above: top exceeds
  // topLimit exactly when y > mContentHeight_, and bottom falls short of bottomLimit exactly when
  // y < mModifiedScrollTop_.
  const float top = y + b, topLimit = b + mContentHeight_;
  const float bottom = y + b + H - mModifiedScrollTop_, bottomLimit = b + H;
  if (mIsDragging_) {
    // While dragged past a limit the direction is cleared, and velocity becomes half of the last
    // frame's movement, so a 10-point move leaves a velocity of 5 at release.
    if (top <= topLimit || bottom >= bottomLimit) mDirection_ = 0;
    if (mDirection_ == 0) {
      mYvel_ = (y - mLasty_) * TrovScrollSettle::kDragShare;
      mLasty_ = y;
    }
    return;
  }
  if (top > topLimit && mDirection_ != 1) {
    mYvel_ = 0;
    mDirection_ = 1;
  } else if (bottom < bottomLimit && mDirection_ != -1) {
    mYvel_ = 0;
    mDirection_ = -1;
  }
  float next = y;
  if (mDirection_ == 1) {
    // The pull-back velocity is recomputed every frame as a sixth of the remaining gap: 12 points
    // past the limit moves 2, then about 1.67, and so on.
    if (mYvel_ <= 0) mYvel_ = (topLimit - top) / TrovScrollSettle::kPullBack;
    next = y + mYvel_;
    // Within half a point of the limit the settling ends there.
    if (std::fabs(topLimit - (next + b)) <= TrovScrollSettle::kStopGap) {
      next = mContentHeight_;
      mYvel_ = 0;
      mDirection_ = 0;
    }
  } else if (mDirection_ == -1) {
    if (mYvel_ >= 0) mYvel_ = (bottomLimit - bottom) / TrovScrollSettle::kPullBack;
    next = y + mYvel_;
    if (std::fabs(bottomLimit - (next + b + H - mModifiedScrollTop_)) <= TrovScrollSettle::kStopGap) {
      next = mModifiedScrollTop_;
      mYvel_ = 0;
      mDirection_ = 0;
    }
  } else {
    mYvel_ *= TrovScrollSettle::kFriction;
    next = y + mYvel_;
  }
  setPosition(CGPointMake(p.x, next));
  if (mIsTouchBlocked()) return;
  if (next < mContentHeight_) {
    // Below the top the roll climbs 1.5 points a frame; once past 280 the lower limit rises to
    // 280, so dragging back below it pulls the roll up to 280.
    next += kRollPerFrame;
    if (next > kModifiedTop) mModifiedScrollTop_ = kModifiedTop;
    setPosition(CGPointMake(p.x, next));
  } else {
    // At the top, the timer starts at 2.2, so the first frame there drops the roll 2 points at
    // once; afterwards a drop happens each time more than 2 seconds pass, and the climb returns
    // it.
    mElapsedBrokenScroll_ += dt;
    if (mElapsedBrokenScroll_ > kJoltPeriod) {
      setPosition(CGPointMake(p.x, mContentHeight_ - kJoltDrop));
      mElapsedBrokenScroll_ = 0;
    }
  }
}

// ---- the panel ----------------------------------------------------------------------

TrovInfo::~TrovInfo() {
  delegate_ = nullptr;
  mCredits_ = nullptr;
  mBack_ = nullptr;
  mReset_ = nullptr;
}

bool TrovInfo::init() {
  if (!TrovLayer::init()) return false;
  enableTouchOnEnter();
  mCredits_ = TrovInfoScroll::node();
  if (!mCredits_) return false;
  addChild(mCredits_);
  // The buttons sit 30 points in from each side and report to this panel, which compares their
  // tags with kBack and kReset.
  mBack_ = roundButton(kBack, CGPointMake(30, 28), this, this);
  mReset_ = roundButton(kReset, CGPointMake(winSize().width - 30, 28), this, this);
  return mBack_ && mReset_;
}

void TrovInfo::enableTouch(bool enable) {
  mBack_->enableTouch(enable);
  mReset_->enableTouch(enable);
  // Blocking also stops the roll's climb and makes ccTouchBegan refuse new drags.
  mCredits_->setMIsTouchBlocked(!enable);
}

bool TrovInfo::ccTouchBegan(CCTouch*, CCTouchEvent*) {
  if (mCredits_->mIsTouchBlocked()) return false;
  mCredits_->setMIsDragging(true);
  return true;
}

void TrovInfo::ccTouchMoved(CCTouch* touch, CCTouchEvent*) {
  const CGPoint moved = movedPointAtTouch(touch);
  const CGPoint p = mCredits_->position();
  mCredits_->setPosition(CGPointMake(p.x, p.y + moved.y));
}

void TrovInfo::ccTouchEnded(CCTouch*, CCTouchEvent*) { mCredits_->setMIsDragging(false); }

void TrovInfo::ccTouchCancelled(CCTouch*, CCTouchEvent*) { mCredits_->setMIsDragging(false); }

void TrovInfo::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  if (button->tag() == kReset) {
    enableTouch(false);
    if (TrovAlertReset* alert = TrovAlertReset::alert()) {
      alert->setDelegate(this);
      addChild(alert);
    } else {
      // If the alert cannot be created, touch is restored at once so the panel is not left frozen.
      enableTouch(true);
    }
  } else if (button->tag() == kBack) {
    Ref<TrovInfo> keep(this);  // the hub removes us
    if (delegate_) delegate_->backFromTrovInfo(this);
  }
}

void TrovInfo::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) {
  // Progress is reset only for the yes answer; any other index just closes the alert.
  if (index == TrovAlertLayer::kYes)
    if (TrovDataManager* m = dm()) m->reset();
  if (alert && alert->parent() == this) removeChild(alert, true);
  enableTouch(true);
}

void TrovInfo::drawFromTrovDebugDraw(TrovDebugDraw*) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
}

}  // namespace cb
