// The main-menu panel: the three mode buttons, the row of round buttons, the
// settings fan in the corner (information, sound, help and the social
// buttons), the player's skewer, and the one-time alerts that announce
// unlocked content and ask for a review.
#pragma once

#include "engine/base/CCArray.h"
#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/frontend/TrovMain.h"

namespace cb {

// The ingredients stacked so far under the skewer's top piece.
class TrovMainSkewer : public CCNode {
  CB_OBJECT(TrovMainSkewer)
 public:
  static constexpr float kStep = 30;     // points between two ingredients
  static constexpr float kFirstY = -20;  // the oldest ingredient
  static TrovMainSkewer* node() { return createAutoreleased<TrovMainSkewer>(); }
  bool init() override;
  static float treeMarginAtIngredientIndex(unsigned index);
  // The top piece and the height label (none while nothing is stacked).
  CCSprite* topPiece() const { return top_; }
  TrovShadowLabel* heightLabel() const { return height_; }

 private:
  CCSprite* top_ = nullptr;            // a child
  TrovShadowLabel* height_ = nullptr;  // a child
};

class TrovMainButtons : public TrovLayer, public TrovRoundButtonDelegate, public TrovAlertLayerDelegate {
  CB_OBJECT(TrovMainButtons)
 public:
  enum Tag : int {
    kInfo = 0,
    kSound = 1,
    kSetting = 2,
    kStore = 3,
    kLeader = 4,
    kAchievement = 5,
    kTrailer = 6,
    kHelp = 13,
    kFacebook = 20,
    kTwitter = 21,
    kNatter = 22,
    kWeibo = 23,
  };
  enum AlertTag : int { kInfinityAlert = 3, kBossAlert = 4, kStarAlert = 5, kReviewAlert = 6 };
  enum ModeIndex : unsigned { kStoryButton = 0, kArcadeButton = 1, kInfinityButton = 2 };
  static constexpr float kCloseLock = 0.2f, kOpenLock = 0.1f;
  static constexpr float kCloseMove = 0.1f, kOpenStep = 0.05f;

  static TrovMainButtons* node() { return createAutoreleased<TrovMainButtons>(); }
  ~TrovMainButtons() override;
  bool init() override;

  TrovMainButtonsDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovMainButtonsDelegate* d) { delegate_ = d; }

  void enableTouch(bool enable);
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;
  void createInfinityAlert();
  void createDefeatingBossAlert();
  void createStarAlert();
  void createReviewAlert();
  void enabledSettings();
  void natterLink();

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  // Outlines the visible mode buttons' touch areas.
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  CCSprite* mSoundOffIcon() const { return mSoundOffIcon_.get(); }
  CCArray* mMainButtons() const { return mMainButtons_.get(); }
  TrovRoundButton* mFacebook() const { return mFacebook_.get(); }
  TrovRoundButton* mTwitter() const { return mTwitter_.get(); }
  TrovRoundButton* mNatter() const { return mNatter_.get(); }
  TrovRoundButton* mWeibo() const { return mWeibo_.get(); }
  TrovRoundButton* mHelp() const { return mHelp_.get(); }
  TrovRoundButton* mInfo() const { return mInfo_.get(); }
  TrovRoundButton* mSound() const { return mSound_.get(); }
  TrovRoundButton* mSetting() const { return mSetting_.get(); }
  TrovRoundButton* mStore() const { return mStore_.get(); }
  TrovRoundButton* mLeader() const { return mLeader_.get(); }
  TrovRoundButton* mAchievement() const { return mAchievement_.get(); }
  TrovRoundButton* mTrailer() const { return mTrailer_.get(); }
  bool mDidSettingEnabled() const { return mDidSettingEnabled_; }
  unsigned mTouchedIndex() const { return mTouchedIndex_; }
  TrovMainSkewer* skewer() const { return skewer_; }

 private:
  void startAlerts();
  void addAlert(TrovAlertLayer* alert, int tag);
  void endIgnoringInteractionEvents();
  CCSprite* modeButton(unsigned index) const;
  bool insideModeButton(unsigned index, CCTouch* touch);

  TrovMainButtonsDelegate* delegate_ = nullptr;  // not retained
  Ref<CCSprite> mSoundOffIcon_;
  Ref<CCArray> mMainButtons_;
  Ref<TrovRoundButton> mFacebook_, mTwitter_, mNatter_, mWeibo_, mHelp_, mInfo_, mSound_, mSetting_, mStore_, mLeader_,
      mAchievement_, mTrailer_;
  bool mDidSettingEnabled_ = false;
  unsigned mTouchedIndex_ = 0;
  TrovMainSkewer* skewer_ = nullptr;  // a child
};

}  // namespace cb
