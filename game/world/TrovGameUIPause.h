// The pause overlay of a run: resume, restart, quit to the main menu, the
// sound switch and the help page. The game layer opens it at z 10 and
// removes it when told to resume or restart.
#pragma once

#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/world/TrovHelp.h"

namespace cb {

class TrovGameUIPause;

class TrovGameUIPauseDelegate {
 public:
  virtual ~TrovGameUIPauseDelegate() = default;
  virtual void resumeFromTrovGameUIPause(TrovGameUIPause* overlay) = 0;
  virtual void refreshFromTrovGameUIPause(TrovGameUIPause* overlay) = 0;
};

class TrovGameUIPause : public TrovLayerColor, public TrovRoundButtonDelegate, public TrovHelpDelegate {
  CB_OBJECT(TrovGameUIPause)
 public:
  static TrovGameUIPause* node() { return createAutoreleased<TrovGameUIPause>(); }
  ~TrovGameUIPause() override;
  bool init() override;

  TrovGameUIPauseDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovGameUIPauseDelegate* delegate) { delegate_ = delegate; }

  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  // Shows or hides everything and turns the buttons on or off (while help is open).
  void enable(bool e);
  void quitFromTrovHelp(TrovHelp* help) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  TrovRoundButton* mRefresh() const { return mRefresh_.get(); }
  TrovRoundButton* mPlay() const { return mPlay_.get(); }
  TrovRoundButton* mQuit() const { return mQuit_.get(); }
  TrovRoundButton* mSound() const { return mSound_.get(); }
  TrovRoundButton* mHelp() const { return mHelp_.get(); }
  CCSprite* mSoundOffIcon() const { return mSoundOffIcon_.get(); }

 private:
  TrovGameUIPauseDelegate* delegate_ = nullptr;  // not retained: the game layer
  Ref<TrovRoundButton> mRefresh_, mPlay_, mQuit_, mSound_, mHelp_;
  Ref<CCSprite> mSoundOffIcon_;
};

}  // namespace cb
