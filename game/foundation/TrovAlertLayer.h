// The game's own modal boxes: a darkened full-screen layer with a board and
// one or two round buttons, and the seven alerts built on it. The screen that
// opens one becomes its delegate and removes it when told which button was
// pressed (15 yes, 16 no).
#pragma once

#include <string>

#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/foundation/TrovTutorialDevice.h"

namespace cb {

class TrovAlertLayer;

class TrovAlertLayerDelegate {
 public:
  virtual ~TrovAlertLayerDelegate() = default;
  virtual void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) = 0;
  virtual void purchaseIngredientFromTrovAlertLayer(TrovAlertLayer*, int) {}
  virtual void moveStoreFromTrovAlertLayer(TrovAlertLayer*, int) {}
};

class TrovAlertLayer : public TrovLayerColor, public TrovRoundButtonDelegate {
  CB_OBJECT(TrovAlertLayer)
 public:
  static constexpr int kYes = 15, kNo = 16;
  static constexpr GLubyte kDimOpacity = 0x99;
  // An alert takes every touch until it is answered: it is asked before the
  // screens and menus below it, its buttons before itself.
  static constexpr int kTouchPriority = -130;

  ~TrovAlertLayer() override { delegate_ = nullptr; }
  bool initWithButtonType(int type);
  bool initWithButtonType(int type, const std::string& title, const std::string& detail);

  TrovAlertLayerDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovAlertLayerDelegate* d) { delegate_ = d; }
  CCLayer* mBaseLayer() const { return mBaseLayer_.get(); }
  TrovRoundButton* mYes() const { return mYes_.get(); }
  TrovRoundButton* mNo() const { return mNo_.get(); }

  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  // Claims every touch that its buttons do not: nothing below is reached.
  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void showAnimation();
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  // A shadow label in "Nougat" on the board (texts are localised first).
  TrovShadowLabel* addLabel(const std::string& text, CGSize box, CCTextAlignment alignment, float size,
                            ccColor3B color, CGPoint shadow, CGPoint at, CGPoint anchor = CGPointMake(0.5f, 0.5f));
  CCSprite* addSprite(const std::string& frame, CGPoint at, float scale = 1.0f);

 protected:
  TrovAlertLayerDelegate* delegate_ = nullptr;  // not retained
  Ref<CCLayer> mBaseLayer_;
  Ref<TrovRoundButton> mYes_, mNo_;
};

class TrovAlertAbilityTutorial : public TrovAlertLayer {
  CB_OBJECT(TrovAlertAbilityTutorial)
 public:
  static TrovAlertAbilityTutorial* alert() { return createAutoreleased<TrovAlertAbilityTutorial>(); }
  bool init() override;
  TrovTutorialDevice* device() const { return device_; }

 private:
  TrovTutorialDevice* device_ = nullptr;  // a child
};

class TrovAlertReset : public TrovAlertLayer {
  CB_OBJECT(TrovAlertReset)
 public:
  static TrovAlertReset* alert() { return createAutoreleased<TrovAlertReset>(); }
  bool init() override;
};

class TrovAlertInfinity : public TrovAlertLayer {
  CB_OBJECT(TrovAlertInfinity)
 public:
  static TrovAlertInfinity* alert() { return createAutoreleased<TrovAlertInfinity>(); }
  bool init() override;
};

class TrovAlertDefeatingBoss : public TrovAlertLayer {
  CB_OBJECT(TrovAlertDefeatingBoss)
 public:
  static TrovAlertDefeatingBoss* alert() { return createAutoreleased<TrovAlertDefeatingBoss>(); }
  bool init() override;
};

class TrovAlertPurchasingIngredients : public TrovAlertLayer {
  CB_OBJECT(TrovAlertPurchasingIngredients)
 public:
  static TrovAlertPurchasingIngredients* alertWithIndex(unsigned index);
  bool initWithIndex(unsigned index);
  bool mIsConfireTypeStore() const { return mIsConfireTypeStore_; }
  unsigned mTargetIndex() const { return mTargetIndex_; }
  TrovShadowLabel* goldLabel() const { return gold_; }
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;

 private:
  bool mIsConfireTypeStore_ = false;
  unsigned mTargetIndex_ = 0;
  TrovShadowLabel* gold_ = nullptr;  // a child
};

class TrovAlertNotEnoughGoldForHint : public TrovAlertLayer {
  CB_OBJECT(TrovAlertNotEnoughGoldForHint)
 public:
  static TrovAlertNotEnoughGoldForHint* alert() { return createAutoreleased<TrovAlertNotEnoughGoldForHint>(); }
  bool init() override;
};

class TrovAlertInAppResult : public TrovAlertLayer {
  CB_OBJECT(TrovAlertInAppResult)
 public:
  static TrovAlertInAppResult* alertWithResultType(unsigned type, unsigned before, unsigned after);
  bool initWithResultType(unsigned type, unsigned before, unsigned after);
};

}  // namespace cb
