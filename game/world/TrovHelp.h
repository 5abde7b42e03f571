// The help page that teaches the two halves of the screen: a hand taps the
// left half (the bead's ability) and then the right half (lift) in turn while
// the half lights up and captions say what happens. In the tutorial a live
// creature with the crush ability follows the hand.
#pragma once

#include "engine/scene/CCLayer.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/world/TrovAbility.h"
#include "game/world/TrovWingsNode.h"

namespace cb {

class TrovHelp;

class TrovHelpDelegate {
 public:
  virtual ~TrovHelpDelegate() = default;
  // The page was closed; the delegate removes it.
  virtual void quitFromTrovHelp(TrovHelp* help) = 0;
};

class TrovHelp : public TrovNode, public TrovRoundButtonDelegate, public TrovAbilityDelegate {
  CB_OBJECT(TrovHelp)
 public:
  // Times of a pass of one side, from its start.
  static constexpr float kTapAt = 0.5f;
  static constexpr float kUnTapAt = 1.5f;
  static constexpr float kEndAt = 2.5f;
  static constexpr float kSwitchAt = 3.0f;
  // The band the demonstration creature stays in.
  static constexpr float kFloorY = 150;
  static constexpr float kCeilingY = 280;

  static TrovHelp* node() { return createAutoreleased<TrovHelp>(); }
  // The page of a stage built in `mapType`: its demonstration wings look as
  // the stage's (node() takes the saved world).
  static TrovHelp* helpInWorld(uint32_t mapType) {
    return createAutoreleased<TrovHelp>([mapType](TrovHelp* h) {
      h->mapType_ = static_cast<int>(mapType);
      return h->init();
    });
  }
  ~TrovHelp() override { delegate_ = nullptr; }
  bool init() override;

  // Openers call startLeftHelp once; the sides then alternate.
  void startLeftHelp();
  void startRightHelp();
  void tapTheLeft();
  void unTapTheLeft();
  void endLeftHelp();
  void tapTheRight();
  void unTapTheRight();
  void endRightHelp();
  void switchHand();
  void tick(float dt);

  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void endAbilityFromTrovAbility(TrovAbility*) override {}
  void readyToFireAbilityFromTrovAbility(TrovAbility*) override {}
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  TrovHelpDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovHelpDelegate* delegate) { delegate_ = delegate; }

  CCLayerColor* mLeftColor() const { return mLeftColor_.get(); }
  TrovHelpHand* mLeftHand() const { return mLeftHand_.get(); }
  TrovShadowLabel* mFireLabel() const { return mFireLabel_.get(); }
  TrovShadowLabel* mStopLabel() const { return mStopLabel_.get(); }
  CCLayerColor* mRightColor() const { return mRightColor_.get(); }
  TrovHelpHand* mRightHand() const { return mRightHand_.get(); }
  TrovShadowLabel* mRisingLabel() const { return mRisingLabel_.get(); }
  TrovShadowLabel* mFallingLabel() const { return mFallingLabel_.get(); }
  TrovWings* mWings() const { return mWings_.get(); }
  TrovAbility* mAbility() const { return mAbility_.get(); }
  bool mIsRight() const { return mIsRight_; }

 private:
  // Runs `step` on the page after `delay` seconds.
  void after(float delay, SelVoid step);

  TrovHelpDelegate* delegate_ = nullptr;  // not retained: it owns the page
  int mapType_ = -1;                      // the demonstration's world; -1: the saved one
  Ref<CCLayerColor> mLeftColor_;
  Ref<TrovHelpHand> mLeftHand_;
  Ref<TrovShadowLabel> mFireLabel_;
  Ref<TrovShadowLabel> mStopLabel_;
  Ref<CCLayerColor> mRightColor_;
  Ref<TrovHelpHand> mRightHand_;
  Ref<TrovShadowLabel> mRisingLabel_;
  Ref<TrovShadowLabel> mFallingLabel_;
  Ref<TrovWings> mWings_;
  Ref<TrovAbility> mAbility_;
  bool mIsRight_ = false;
};

}  // namespace cb
