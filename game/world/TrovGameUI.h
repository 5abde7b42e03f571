// The run's heads-up display: turns touches into the two controls (hold the
// right half to fly, touch the left half for the bead's ability, the top
// right corner pauses), and shows the ability gauge, the item count, the
// distance and the indicators some modes switch on (bats, repair, boss health).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/base/CCArray.h"
#include "engine/render/CCLabelBMFont.h"
#include "engine/render/CCSprite.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/world/TrovHealth.h"

namespace cb {

class TrovGameUIDelegate {
 public:
  virtual ~TrovGameUIDelegate() = default;
  virtual void activeWingsFromTrovGameUI() = 0;
  virtual void deactiveWingsFromTrovGameUI() = 0;
  virtual void activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) = 0;
  virtual void deactiveAbilityFromTrovGameUI() = 0;
  virtual void pauseFromTrovGameUI() = 0;
};

// Touches are switched on and off with the layer's setIsTouchEnabled; a
// touch that begins while they are off is never recorded, so its end does
// nothing either.
class TrovGameUI : public TrovLayer {
  CB_OBJECT(TrovGameUI)
 public:
  static constexpr float kScrollSpeed = -140;  // points per second at speed ratio 1
  static constexpr float kLineFromTop = 13;    // the HUD's line sits this far below the top
  static constexpr float kPauseCorner = 40;    // side of the top right square that pauses
  static constexpr unsigned kBatCount = 3;

  enum class TouchRole { Flying, Ability };

  static TrovGameUI* node() { return createAutoreleased<TrovGameUI>(); }
  ~TrovGameUI() override;

  bool init() override;
  void resetWithSpeedRatio(float r);
  void step(float dt);

  void updateGoldLabel();
  void updateStarLabel();
  void updateDistanceLabel();

  void setGage(float ratio);
  void readyToFireAbility();
  void transparentizeGage();

  void createGoldIcon();
  void createStarsIcon();
  void createCloudIcon();
  void createEggIcon();

  void createBatIcon();
  void resetBats();
  void batCatched();
  void createRepairIcon();
  void blinkRepairIcon();
  void pauseRepairIcon();
  void resumeRepairIcon();
  void resetRepairIcon();
  void fadeOutRepairIcon();
  void createHealthGage();
  void resetHealthGage();
  void enableGages();

  void ccTouchesBegan(Set* touches, CCTouchEvent* event) override;
  void ccTouchesEnded(Set* touches, CCTouchEvent* event) override;
  void ccTouchesCancelled(Set* touches, CCTouchEvent* event) override;

  float mRemainDistance() const { return mRemainDistance_; }
  void setMRemainDistance(float d) { mRemainDistance_ = d; }
  float mScrollX() const { return mScrollX_; }
  unsigned mAcquiredItem() const { return mAcquiredItem_; }
  void setMAcquiredItem(unsigned n) { mAcquiredItem_ = n; }
  bool mAcquiredItemCombined() const { return mAcquiredItemCombined_; }
  void setMAcquiredItemCombined(bool combined) { mAcquiredItemCombined_ = combined; }
  bool mIsRightTouched() const { return mIsRightTouched_; }
  bool mIsLeftTouched() const { return mIsLeftTouched_; }
  unsigned mAcquiredBats() const { return mAcquiredBats_; }
  unsigned mMaxStar() const { return mMaxStar_; }
  bool mIsInfinityMode() const { return mIsInfinityMode_; }
  const std::string& mDistancePrefix() const { return mDistancePrefix_; }

  TrovHealth* mHealthGage() const { return mHealthGage_.get(); }
  CCLabelBMFont* mDistanceLabel() const { return mDistanceLabel_.get(); }
  CCLabelBMFont* mAcquiredLabel() const { return mAcquiredLabel_.get(); }
  CCLabelBMFont* mMultipleLabel() const { return mMultipleLabel_.get(); }
  TrovClippingSprite* mGage() const { return mGage_.get(); }
  CCSprite* mGageFrame() const { return mGageFrame_.get(); }
  CCSprite* mGageHighlight() const { return mGageHighlight_.get(); }
  CCSprite* mRepairIcon() const { return mRepairIcon_.get(); }
  // Disabled then enabled sprite of each bat, in order; nullptr before createBatIcon.
  CCArray* mBatIcons() const { return mBatIcons_.get(); }
  // Roles of the touches held now, by touch.
  size_t heldTouchCount() const { return mTouches_.size(); }
  // Ends the held touches that were lifted (or cancelled) while touches were
  // off, as their end would have: a resume goes on with the fingers as they are.
  void forgetLiftedTouches();

  TrovGameUIDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovGameUIDelegate* delegate) { delegate_ = delegate; }

 private:
  void createItemIcon(const char* frameName);
  void showCountLabels();
  void endTouches(Set* touches);
  void endTouch(const CCTouch* touch);
  CCLabelBMFont* hudLabel(float width, CCTextAlignment alignment);
  CCSprite* batIcon(unsigned bat, bool enabled) const;

  TrovGameUIDelegate* delegate_ = nullptr;  // not retained: the game layer owns us
  Ref<CCSprite> mGageFrame_;
  Ref<TrovClippingSprite> mGage_;
  Ref<CCSprite> mGageHighlight_;
  Ref<CCLabelBMFont> mMultipleLabel_;
  Ref<CCLabelBMFont> mDistanceLabel_;
  Ref<CCLabelBMFont> mAcquiredLabel_;
  struct HeldTouch {
    Ref<CCTouch> touch;  // kept: its phase tells whether it was lifted while touches were off
    TouchRole role;
  };
  std::unordered_map<const CCTouch*, HeldTouch> mTouches_;
  bool mIsLeftTouched_ = false;
  bool mIsRightTouched_ = false;
  std::string mDistancePrefix_;
  bool mIsInfinityMode_ = false;
  float mRemainDistance_ = 0;
  float mScrollX_ = 0;
  unsigned mMaxStar_ = 0;
  unsigned mAcquiredItem_ = 0;
  bool mAcquiredItemCombined_ = false;
  Ref<CCArray> mBatIcons_;
  unsigned mAcquiredBats_ = 0;
  Ref<CCSprite> mRepairIcon_;
  Ref<TrovHealth> mHealthGage_;
};

}  // namespace cb
