// The fail overlay: the result of a run that crashed, by game mode (the
// run's coins counted up into the purse in arcade mode, the distance and
// record in the endless mode), a tip, and retry and quit, plus a guide
// button in story mode. Every booking is made when it opens.
#pragma once

#include <string>

#include "engine/render/CCLabelBMFont.h"
#include "engine/scene/CCLayer.h"
#include "game/foundation/TrovRoundButton.h"

namespace cb {

class TrovGameUIFail;

class TrovGameUIFailDelegate {
 public:
  virtual ~TrovGameUIFailDelegate() = default;
  virtual void retryFromTrovGameUIFail(TrovGameUIFail* overlay) = 0;
};

class TrovGameUIFail : public CCLayerColor, public TrovRoundButtonDelegate {
  CB_OBJECT(TrovGameUIFail)
 public:
  // Arcade failures in a row that cost one level.
  static constexpr int kFailsPerLevelDown = 10;
  // Seconds between two tick sounds of the count-up.
  static constexpr float kCountingSoundInterval = 0.08f;

  static TrovGameUIFail* failWithAcquiredItem(unsigned items);
  ~TrovGameUIFail() override;
  bool initWithAcquiredItem(unsigned items);

  TrovGameUIFailDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovGameUIFailDelegate* delegate) { delegate_ = delegate; }

  void createTipWithMode(int mode);
  void createGuideWithString(const std::string& text);
  void tick(float dt);
  void completeCountingWithSound(bool sound);
  void setItemString(const std::string& text);
  void checkCountingItems(float dt);
  void ccTouchesBegan(Set* touches, CCTouchEvent* event) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  // For the modes that lay their own panels over the overlay.
  void hiddenAllObjects(bool hidden);

  CCLabelBMFont* mItemCountingLabel() const { return mItemCountingLabel_.get(); }
  CCSprite* mIcon() const { return mIcon_.get(); }
  TrovRoundButton* mQuitBtn() const { return mQuitBtn_.get(); }
  TrovRoundButton* mRefreshBtn() const { return mRefreshBtn_.get(); }
  unsigned mCountingCurrentItem() const { return mCountingCurrentItem_; }
  unsigned mCountingMaxItem() const { return mCountingMaxItem_; }
  float mSoundElapsed() const { return mSoundElapsed_; }

 private:
  TrovGameUIFailDelegate* delegate_ = nullptr;  // not retained: the game layer
  Ref<CCLabelBMFont> mItemCountingLabel_;
  Ref<CCSprite> mIcon_;
  Ref<TrovRoundButton> mQuitBtn_, mRefreshBtn_;
  unsigned mCountingCurrentItem_ = 0;
  unsigned mCountingMaxItem_ = 0;
  float mSoundElapsed_ = 0;
  bool countingMode_ = false;  // whether the mode shows the count-up at all
};

}  // namespace cb
