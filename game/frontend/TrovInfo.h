// The information screen: a credits roll that climbs by itself and can be
// dragged, a back button, and a reset button that deletes all progress after
// a confirmation.
#pragma once

#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/frontend/TrovMain.h"

namespace cb {

// The settling rule of the front end's scrolling panels, in points per
// frame: a drag leaves half its last movement as velocity, a free glide loses
// 4 % a frame, and beyond a limit the panel is pulled back a sixth of the gap
// a frame until it is within half a point, where it stops at the limit.
struct TrovScrollSettle {
  static constexpr float kDragShare = 0.5f;
  static constexpr float kFriction = 0.96f;
  static constexpr float kPullBack = 6;
  static constexpr float kStopGap = 0.5f;
};

class TrovInfoScroll : public TrovLayer {
  CB_OBJECT(TrovInfoScroll)
 public:
  static constexpr float kContentHeight = 540;
  static constexpr float kModifiedTop = 280;
  static constexpr float kRollPerFrame = 1.5f;
  static constexpr float kJoltPeriod = 2.0f;
  static constexpr float kJoltDrop = 2;
  static constexpr float kFirstJolt = 2.2f;

  static TrovInfoScroll* node() { return createAutoreleased<TrovInfoScroll>(); }
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  bool mIsDragging() const { return mIsDragging_; }
  void setMIsDragging(bool dragging) { mIsDragging_ = dragging; }
  float mModifiedScrollTop() const { return mModifiedScrollTop_; }
  float mElapsedBrokenScroll() const { return mElapsedBrokenScroll_; }
  float mContentHeight() const { return mContentHeight_; }
  int mDirection() const { return mDirection_; }
  float mYvel() const { return mYvel_; }
  float mLasty() const { return mLasty_; }

 private:
  float mModifiedScrollTop_ = 0;
  float mElapsedBrokenScroll_ = kFirstJolt;
  float mContentHeight_ = kContentHeight;
  int mDirection_ = 0;
  float mLasty_ = 0;
  float mYvel_ = 0;
  bool mIsDragging_ = false;
};

class TrovInfo : public TrovLayer, public TrovRoundButtonDelegate, public TrovAlertLayerDelegate {
  CB_OBJECT(TrovInfo)
 public:
  enum Tag : int { kBack = 7, kReset = 8 };
  static TrovInfo* node() { return createAutoreleased<TrovInfo>(); }
  ~TrovInfo() override;
  bool init() override;

  TrovInfoDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovInfoDelegate* d) { delegate_ = d; }
  void enableTouch(bool enable);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  // A lost finger lets the roll settle and climb again.
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  TrovInfoScroll* mCredits() const { return mCredits_.get(); }
  TrovRoundButton* mBack() const { return mBack_.get(); }
  TrovRoundButton* mReset() const { return mReset_.get(); }

 private:
  TrovInfoDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovInfoScroll> mCredits_;
  Ref<TrovRoundButton> mBack_, mReset_;
};

}  // namespace cb
