// The game's push button: a round base with an icon chosen by an index that
// is also the button's tag. It grows under a finger, plays the confirmation
// or cancel sound when released over it and then tells its delegate.
#pragma once

#include "game/foundation/TrovNode.h"

namespace cb {

class TrovRoundButton;

class TrovRoundButtonDelegate {
 public:
  virtual ~TrovRoundButtonDelegate() = default;
  virtual void clickedButtonFromTrovRoundButton(TrovRoundButton* button) = 0;
};

class TrovRoundButton : public TrovSprite {
  CB_OBJECT(TrovRoundButton)
 public:
  static constexpr int kButtonCount = 24;
  static constexpr float kTouchMargin = 4;  // points the touch area grows on every side

  static TrovRoundButton* buttonWithIndex(int index);
  ~TrovRoundButton() override { delegate_ = nullptr; }

  bool initWithIndex(int index);
  void addIconAtButtonIndex(int index);

  TrovRoundButtonDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovRoundButtonDelegate* delegate) { delegate_ = delegate; }
  float mNormalScale() const { return mNormalScale_; }
  float mHighlightScale() const { return mHighlightScale_; }
  bool mIsCancelSound() const { return mIsCancelSound_; }
  const CGRect& mValidRect() const { return mValidRect_; }

  void setHighlight(bool highlight);
  void enableTouch(bool enable);
  void changeOpacity(float opacity);
  void fadeOutWithDuration(float duration);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  // The touch in the button's own (unscaled) coordinates.
  CGPoint pointInButton(CCTouch* touch);

 private:
  bool insideValidRect(CCTouch* touch);

  TrovRoundButtonDelegate* delegate_ = nullptr;  // not retained
  float mNormalScale_ = 1.0f;
  float mHighlightScale_ = 1.2f;
  bool mIsCancelSound_ = false;
  CGRect mValidRect_;
};

}  // namespace cb
