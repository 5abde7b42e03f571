// The result screen of a run that ended on the skewer tree. It books the
// reward when it opens (the ingredient stacked, the level and streaks in
// arcade mode, the coins times the drop-altitude bonus), then counts it up
// in stages; one touch skips to the end.
#pragma once

#include <array>
#include <string>

#include "engine/base/CCArray.h"
#include "engine/render/CCLabelBMFont.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb {

class TrovSoundManager;

class TrovGameUISuccess;

class TrovGameUISuccessDelegate {
 public:
  virtual ~TrovGameUISuccessDelegate() = default;
  virtual void playFromTrovGameUISuccess(TrovGameUISuccess* overlay) = 0;
};

class TrovGameUISuccess : public TrovLayerColor, public TrovRoundButtonDelegate {
  CB_OBJECT(TrovGameUISuccess)
 public:
  static constexpr unsigned kRungCount = 7;
  // The bonus ladder before the streak is added, lowest rung first.
  static constexpr std::array<unsigned, kRungCount> kBaseMultiples = {1, 3, 7, 15, 24, 39, 99};
  // Stages of the count-up.
  enum Step : unsigned { kStepHeight = 0, kStepLadder = 1, kStepHeightLine = 2, kStepMultiple = 3, kStepItems = 4 };
  static constexpr float kHeightSoundInterval = 0.114f;
  static constexpr float kItemSoundInterval = 0.08f;

  // `wingsHeight`: the highest y of the wings during the drop; `skewersRect`:
  // the tree's position and content size.
  static TrovGameUISuccess* successWithWingsHeight(float wingsHeight, unsigned items, CGRect skewersRect);
  ~TrovGameUISuccess() override;
  bool initWithWingsHeight(float wingsHeight, unsigned items, CGRect skewersRect);

  TrovGameUISuccessDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovGameUISuccessDelegate* delegate) { delegate_ = delegate; }

  // The count-up stages; a panel of its own may count differently.
  virtual void countHeight();
  virtual void showFallingBonus();
  virtual void drawHeightLine();
  virtual void acceptMultiple();
  virtual void countItems();
  virtual void checkCountingHeight(float dt);
  virtual void checkCountingItem(float dt);
  virtual void tick(float dt);
  void setItemString(const std::string& text);
  void ccTouchesBegan(Set* touches, CCTouchEvent* event) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;

  CCArray* mMultiples() const { return mMultiples_.get(); }
  CCLabelBMFont* mVisibleMultiple() const { return mVisibleMultiple_.get(); }
  TrovShadowLabel* mBonusDesc() const { return mBonusDesc_.get(); }
  TrovClippingSprite* mHeightLine() const { return mHeightLine_.get(); }
  CCSprite* mIngredient() const { return mIngredient_.get(); }
  CCSprite* mSkewerTree() const { return mSkewerTree_.get(); }
  CCSprite* mItem() const { return mItem_.get(); }
  CCLabelBMFont* mHeightCountingLabel() const { return mHeightCountingLabel_.get(); }
  CCLabelBMFont* mItemCountingLabel() const { return mItemCountingLabel_.get(); }
  TrovRoundButton* mQuitBtn() const { return mQuitBtn_.get(); }
  TrovRoundButton* mPlayBtn() const { return mPlayBtn_.get(); }
  CGPoint mBonusTitlePos() const { return mBonusTitlePos_; }
  const std::array<CGPoint, kRungCount>& mMultiplePos() const { return mMultiplePos_; }
  CGPoint mMultipleFinalPos() const { return mMultipleFinalPos_; }
  unsigned mStep() const { return mStep_; }
  unsigned mCountingCurrentHeight() const { return mCountingCurrentHeight_; }
  unsigned mCountingMaxHeight() const { return mCountingMaxHeight_; }
  unsigned mCountingCurrentItem() const { return mCountingCurrentItem_; }
  unsigned mCountingMaxItem() const { return mCountingMaxItem_; }
  float mSoundElapsed() const { return mSoundElapsed_; }
  // The rung the drop won and its multiple.
  unsigned wonRung() const { return wonRung_; }
  unsigned wonMultiple() const { return wonMultiple_; }
  // The rung a drop from `wingsHeight` wins: how many rungs lie below it
  // (rung i at rungY0 + i * rungStep), at most the top one.
  static unsigned wonRungForHeight(float wingsHeight, float rungY0, float rungStep);

 protected:
  CCLabelBMFont* rung(unsigned index) const;
  // What every button of the panel does first: no more touches, counting or
  // actions, and the success music stops. Returns the sound manager (or
  // nullptr) for what the button does next.
  TrovSoundManager* stopForButton();

  TrovGameUISuccessDelegate* delegate_ = nullptr;  // not retained: the game layer
  Ref<CCArray> mMultiples_;
  Ref<CCLabelBMFont> mVisibleMultiple_;
  Ref<TrovShadowLabel> mBonusDesc_;
  Ref<TrovClippingSprite> mHeightLine_;
  Ref<CCSprite> mIngredient_, mSkewerTree_, mItem_;
  Ref<CCLabelBMFont> mHeightCountingLabel_, mItemCountingLabel_;
  Ref<TrovRoundButton> mQuitBtn_, mPlayBtn_;
  CGPoint mBonusTitlePos_;
  std::array<CGPoint, kRungCount> mMultiplePos_{};
  CGPoint mMultipleFinalPos_;
  unsigned mStep_ = kStepHeight;
  unsigned mCountingCurrentHeight_ = 0, mCountingMaxHeight_ = 0;
  unsigned mCountingCurrentItem_ = 0, mCountingMaxItem_ = 0;
  float mSoundElapsed_ = 0;
  unsigned wonRung_ = 0, wonMultiple_ = 0;
  uint32_t gameMode_ = 0;

 private:
  void reportClouds();
};

}  // namespace cb
