// The tutorial: a short fixed course in the Red cave with one floor pillar,
// hints along the way that show which half of the screen to touch, the gate
// with arrows and the skewer tree with ghost wings showing the way down onto
// it. It opens on the help page; a failure shows "FAIL" and starts again at
// once, success offers the way to the main menu.
#pragma once

#include "engine/base/CCArray.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/foundation/TrovTutorialDevice.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovHelp.h"

namespace cb {

class TrovTutorial : public TrovGame, public TrovRoundButtonDelegate, public TrovHelpDelegate {
  CB_OBJECT(TrovTutorial)
 public:
  static constexpr float kSpeedRatio = 1.0f;
  static constexpr float kDistance = 1600;
  static constexpr float kTreeX = 2200;
  static constexpr float kRetryTreeX = 600;
  static constexpr float kPillarX = 1060;
  static constexpr float kPillarHeight = 400;
  // The failure's "FAIL" stays this long before the course starts again.
  static constexpr float kFailRestartDelay = 0.3f;
  static constexpr uint32_t kHints = 7;
  static constexpr uint32_t kArrows = 4;
  static constexpr uint32_t kGhostWings = 5;

  static CCScene* scene() { return sceneWith<TrovTutorial>(); }
  static TrovTutorial* node() { return createAutoreleased<TrovTutorial>(); }
  // Registers the scene under "TrovTutorial".
  static void registerScene();

  bool init() override;
  void genLevel() override;
  void tick(float dt) override;
  void step(float dt) override;
  void createGameUIFail() override;
  void createGameUISuccess() override;
  void checkToGeneratingPillar() override {}
  void stepForGenPillar(float /*dt*/) override {}

  void createForSelf();
  void quitFromTrovHelp(TrovHelp* help) override;
  void playBackgroundMusic();
  void showDevices();
  void resetForSelfWithSpeedRatio(float ratio, float distance);
  void retryForSelf();
  void stepForDevice(float dt);
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;

  TrovShadowLabel* mTutorial() const { return mTutorial_.get(); }
  void setMTutorial(TrovShadowLabel* v) { mTutorial_ = Ref<TrovShadowLabel>(v); }
  TrovShadowLabel* mWellDone() const { return mWellDone_.get(); }
  void setMWellDone(TrovShadowLabel* v) { mWellDone_ = Ref<TrovShadowLabel>(v); }
  TrovShadowLabel* mFail() const { return mFail_.get(); }
  void setMFail(TrovShadowLabel* v) { mFail_ = Ref<TrovShadowLabel>(v); }
  TrovRoundButton* mPlayBtn() const { return mPlayBtn_.get(); }
  void setMPlayBtn(TrovRoundButton* v) { mPlayBtn_ = Ref<TrovRoundButton>(v); }
  CCArray* mDevices() const { return mDevices_.get(); }
  void setMDevices(CCArray* v) { mDevices_ = Ref<CCArray>(v); }
  CCArray* mArrows() const { return mArrows_.get(); }
  void setMArrows(CCArray* v) { mArrows_ = Ref<CCArray>(v); }
  // The help page while it is open.
  TrovHelp* help() const { return help_; }
  // The hint standing on the skewer tree.
  TrovTutorialDevice* treeDevice() const { return treeDevice_; }

 private:
  TrovTutorialDevice* device(uint32_t i) const;
  void hideOutcomeLabels();
  void placeArrows();
  void restartAfterFailure();
  // The display shows and takes touches: the run can begin.
  void showDisplay();

  Ref<TrovShadowLabel> mTutorial_;
  Ref<TrovShadowLabel> mWellDone_;
  Ref<TrovShadowLabel> mFail_;
  Ref<TrovRoundButton> mPlayBtn_;
  Ref<CCArray> mDevices_;
  Ref<CCArray> mArrows_;
  TrovHelp* help_ = nullptr;                  // a child while open
  TrovTutorialDevice* treeDevice_ = nullptr;  // a child of the tree
  // Counts down the "FAIL" before the restart; 0 when none is due.
  float failRestartIn_ = 0;
};

}  // namespace cb
