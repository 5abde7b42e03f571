// The fortune-cookie screen of a quest's hint: a cookie in two halves that
// two fingers pull apart, then a paper in the left half that a second finger
// unrolls. Whether the paper holds the hint is decided when the cookie is
// bought, by the quest's counters in the save data.
#pragma once

#include "engine/render/CCParticleSystemQuad.h"
#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb {

class TrovStoryHint;
class TrovStoryHintCookieManager;
class TrovStoryCookiePiece;
class TrovStoryCookiePaperRoll;
class TrovStoryHintDelegate;

// A guide caption as a sprite at the bottom centre of the screen.
CCSprite* trovGuideSprite(const std::string& text);

// Receives the moves and the end of the one finger holding a paper roll; the left cookie half
// implements it to feed its unroll step.
class TrovStoryCookiePaperRollDelegate {
 public:
  virtual ~TrovStoryCookiePaperRollDelegate() = default;
  virtual void touchMovedFromTrovStoryCookiePaperRoll(TrovStoryCookiePaperRoll* roll, CCTouch* touch,
                                                      CCTouchEvent* event) = 0;
  virtual void touchEndedFromTrovStoryCookiePaperRoll(TrovStoryCookiePaperRoll* roll, CCTouch* touch,
                                                      CCTouchEvent* event) = 0;
};

// Receives a half's finger moves and ends before the break, plus the two one-shot events of the
// unroll: result opened and finished.
class TrovStoryCookiePieceDelegate {
 public:
  virtual ~TrovStoryCookiePieceDelegate() = default;
  virtual void touchMovedFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece, CCTouch* touch, CCTouchEvent* event) = 0;
  virtual void touchEndedFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece, CCTouch* touch, CCTouchEvent* event) = 0;
  virtual void resultOpenedFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece) = 0;
  virtual void finishFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece) = 0;
};

// Tells the screen when the cookie breaks and when the paper has been unrolled far enough to
// finish.
class TrovStoryHintCookieManagerDelegate {
 public:
  virtual ~TrovStoryHintCookieManagerDelegate() = default;
  virtual void cookieBrokenFromTrovStoryHintCookieManager(TrovStoryHintCookieManager* manager) = 0;
  virtual void finishFromTrovStoryCookiePieceManager(TrovStoryHintCookieManager* manager) = 0;
};

// The roll at the paper's right end: a touch target that moves right and narrows as the paper is
// pulled out.
class TrovStoryCookiePaperRoll : public TrovLayer {
  CB_OBJECT(TrovStoryCookiePaperRoll)
 public:
  // The roll narrows as the paper leaves it.
  static constexpr float kRollShrinkWidth = 405;

  static TrovStoryCookiePaperRoll* rollWithMinPosition(CGPoint p);
  ~TrovStoryCookiePaperRoll() override;
  // Adds the roll sprite, records its unscaled box as the hit area and p.x as the rest position,
  // then resets.
  bool initWithMinPosition(CGPoint p);
  void reset();
  // w is the unrolled length; 0 puts the roll back at rest at full width.
  void setRollWidth(float w);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  // A cancelled touch ends like a lifted finger, so no gesture is left half open.
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override { ccTouchEnded(touch, event); }
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  TrovStoryCookiePaperRollDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryCookiePaperRollDelegate* d) { delegate_ = d; }
  CCSprite* mRoll() const { return mRoll_.get(); }
  // The hit box in this node's space, taken before any scaling.
  const CGRect& mFirstBoundingBox() const { return mFirstBoundingBox_; }
  float mMinWidth() const { return mMinWidth_; }
  bool mDidTouched() const { return mDidTouched_; }
  CGPoint mCurrentTouchedPoint() const { return mCurrentTouchedPoint_; }

 private:
  TrovStoryCookiePaperRollDelegate* delegate_ = nullptr;  // not retained
  Ref<CCSprite> mRoll_;
  CGRect mFirstBoundingBox_ = CGRectZero;
  float mMinWidth_ = 0;
  bool mDidTouched_ = false;
  CGPoint mCurrentTouchedPoint_ = CGPointZero;
};

// One half of the cookie. The right half, marked by its flipped body, only breaks and fades. The
// left half also owns the clipped paper, its text and the roll, and unrolls them using the gap
// between its own finger and the roll's finger.
class TrovStoryCookiePiece : public TrovLayer, public TrovStoryCookiePaperRollDelegate {
  CB_OBJECT(TrovStoryCookiePiece)
 public:
  // The share of paper visible when fully rolled up; the unroll adds the unrolled length over the
  // paper width to it.
  static constexpr float kPaperMinimumRatio = 0.12903225f;
  // Cap on the unrolled length, which is also the roll's furthest shift.
  static constexpr float kMaxUnroll = 270;
  static constexpr float kRevealBefore = 30;  // the text shows this much before its start
  // Kept below kMaxUnroll so the finish is reachable inside the clamp.
  static constexpr float kFinishUnroll = 250;
  // Crumb texture name, passed through the image manager before it is loaded or released.
  static constexpr const char* kCrumbTexture = "Particle_Round.png";

  static TrovStoryCookiePiece* pieceWithLocation(bool right);
  ~TrovStoryCookiePiece() override;
  bool initWithLocation(bool right);
  void createParticle();
  void reset();
  void showHandHelper();
  // Loads the blank or hint text image into the paper's contents and stores its width for the open
  // test.
  void changeMessageWithSuccess(bool success);
  // Shifts the half by its finger's travel, fires the crumbs along angle (in degrees), marks the
  // half broken and hides the hand.
  void brokenWithAngle(float angle);
  void enableTouch(bool enable);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  // As with the roll, a cancelled touch runs the same path as a lifted finger.
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override { ccTouchEnded(touch, event); }
  void touchMovedFromTrovStoryCookiePaperRoll(TrovStoryCookiePaperRoll* roll, CCTouch* touch,
                                              CCTouchEvent* event) override;
  void touchEndedFromTrovStoryCookiePaperRoll(TrovStoryCookiePaperRoll* roll, CCTouch* touch,
                                              CCTouchEvent* event) override;
  // The unroll step shared by the half's finger and the roll's finger; it does nothing before the
  // break.
  void touchMovedAfterBroken(CCTouch* touch, CCTouchEvent* event);
  void touchEndedAfterBroken(CCTouch* touch, CCTouchEvent* event);
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  TrovStoryCookiePieceDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryCookiePieceDelegate* d) { delegate_ = d; }
  // The side comes only from the body's flip set in initWithLocation; no separate flag is kept.
  bool isRight() const { return mBody_ && mBody_->flipX(); }
  CCSprite* mBody() const { return mBody_.get(); }
  TrovClippingSprite* mPaper() const { return mPaper_.get(); }
  TrovClippingSprite* mContents() const { return mContents_.get(); }
  TrovStoryCookiePaperRoll* mPaperRoll() const { return mPaperRoll_.get(); }
  CCParticleSystemQuad* mBrokenParticle() const { return mBrokenParticle_.get(); }
  TrovHelpHand* mHelper() const { return mHelper_.get(); }
  float mEventWidth() const { return mEventWidth_; }
  bool mOpened() const { return mOpened_; }
  bool mFinished() const { return mFinished_; }
  bool mDidBroken() const { return mDidBroken_; }
  bool mDidTouched() const { return mDidTouched_; }
  bool mIsAllowMoving() const { return mIsAllowMoving_; }
  float mCurrentDistance() const { return mCurrentDistance_; }
  CGPoint mFirstTouchedPoint() const { return mFirstTouchedPoint_; }
  CGPoint mCurrentTouchedPoint() const { return mCurrentTouchedPoint_; }

 private:
  void moveBy(CGPoint delta);

  TrovStoryCookiePieceDelegate* delegate_ = nullptr;  // not retained
  Ref<CCSprite> mBody_;
  Ref<TrovClippingSprite> mPaper_, mContents_;
  Ref<TrovStoryCookiePaperRoll> mPaperRoll_;
  Ref<CCParticleSystemQuad> mBrokenParticle_;
  Ref<TrovHelpHand> mHelper_;
  // Width reported by TrovCommonDraw::hintImageWithSuccess for the text; the open test fires at
  // this width less kRevealBefore.
  float mEventWidth_ = 0;
  bool mDidShowHelp_ = false;
  // mOpened_ and mFinished_ make each delegate event fire once per cookie until reset().
  bool mOpened_ = false;
  bool mFinished_ = false;
  bool mDidBroken_ = false;
  bool mDidTouched_ = false;
  CGPoint mFirstTouchedPoint_ = CGPointZero;
  CGPoint mCurrentTouchedPoint_ = CGPointZero;
  // Set while a two-finger unroll has its base gap in mFirstDistance_; cleared when either finger
  // ends.
  bool mDidSavedPrevData_ = false;
  float mFirstDistance_ = 0;
  // Unrolled length, from 0 to kMaxUnroll.
  float mCurrentDistance_ = 0;
  // True while both fingers are down after the break, so the half's own finger also moves it.
  bool mIsAllowMoving_ = false;
};

// Owns the two halves and a cover sprite drawn above them until the break, draws each cookie's
// outcome, and turns a two-finger spread into the break.
class TrovStoryHintCookieManager : public TrovLayer, public TrovStoryCookiePieceDelegate {
  CB_OBJECT(TrovStoryHintCookieManager)
 public:
  // How far the finger gap must grow past its starting value before the cookie breaks.
  static constexpr float kBreakDistance = 50;
  // Distance of each half from the screen centre, so the halves sit 2 * kHalfGap apart.
  static constexpr float kHalfGap = 46;

  static TrovStoryHintCookieManager* node() { return createAutoreleased<TrovStoryHintCookieManager>(); }
  ~TrovStoryHintCookieManager() override;
  bool init() override;
  // Decides whether this cookie holds the hint (counting a blank at once)
  // and sets a whole cookie up.
  void resetWithGenProbability();
  // The outcome rule alone: whether a cookie bought now for the quest holds
  // its hint; a blank is counted in the entry at once.
  static bool genProbabilityWithEntry(TrovStoryEntry& entry);
  void enableTouch(bool enable);

  void touchMovedFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece, CCTouch* touch, CCTouchEvent* event) override;
  void touchEndedFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece, CCTouch* touch, CCTouchEvent* event) override;
  void resultOpenedFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece) override;
  void finishFromTrovStoryCookiePiece(TrovStoryCookiePiece* piece) override;

  TrovStoryHintCookieManagerDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryHintCookieManagerDelegate* d) { delegate_ = d; }
  TrovStoryCookiePiece* mLeftPiece() const { return mLeftPiece_.get(); }
  TrovStoryCookiePiece* mRightPiece() const { return mRightPiece_.get(); }
  CCSprite* mCookieCover() const { return mCookieCover_.get(); }
  bool mDidSuccess() const { return mDidSuccess_; }

 private:
  TrovStoryHintCookieManagerDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovStoryCookiePiece> mLeftPiece_, mRightPiece_;
  Ref<CCSprite> mCookieCover_;
  // The drawn outcome of the current cookie; it decides whether the reveal saves the hint or plays
  // the fail sound.
  bool mDidSuccess_ = false;
  bool mDidSavedPrevData_ = false;
  float mFirstDistance_ = 0;
  // Midpoint of the two fingers at the last move, used to carry the cookie.
  CGPoint mFirstMidPoint_ = CGPointZero;
};

// The hint screen: the cookie, a quit button, and a buy button with a gold icon and price that
// appears after a blank is unrolled.
class TrovStoryHint : public TrovLayer,
                      public TrovRoundButtonDelegate,
                      public TrovAlertLayerDelegate,
                      public TrovStoryHintCookieManagerDelegate {
  CB_OBJECT(TrovStoryHint)
 public:
  // Button tags that clickedButtonFromTrovRoundButton tells apart.
  enum Tag : int { kPurchase = 10, kQuit = 12 };

  static TrovStoryHint* node() { return createAutoreleased<TrovStoryHint>(); }
  ~TrovStoryHint() override;
  bool init() override;
  // Switches both buttons and the cookie's touches together, as is done while an alert is up.
  void enableTouch(bool enable);

  void cookieBrokenFromTrovStoryHintCookieManager(TrovStoryHintCookieManager* manager) override;
  void finishFromTrovStoryCookiePieceManager(TrovStoryHintCookieManager* manager) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;

  TrovStoryHintDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryHintDelegate* d) { delegate_ = d; }
  TrovStoryHintCookieManager* mCookieManager() const { return mCookieManager_.get(); }
  TrovRoundButton* mQuitButton() const { return mQuitButton_.get(); }
  TrovRoundButton* mPurchasingButton() const { return mPurchasingButton_.get(); }
  CCSprite* mIcon() const { return mIcon_.get(); }
  TrovShadowLabel* mPrice() const { return mPrice_.get(); }
  CCSprite* mBrokenGuide() const { return mBrokenGuide_.get(); }
  CCSprite* mRollGuide() const { return mRollGuide_.get(); }

 private:
  TrovStoryHintDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovStoryHintCookieManager> mCookieManager_;
  Ref<TrovRoundButton> mQuitButton_, mPurchasingButton_;
  Ref<CCSprite> mIcon_;
  Ref<TrovShadowLabel> mPrice_;
  Ref<CCSprite> mBrokenGuide_, mRollGuide_;
};

}  // namespace cb
