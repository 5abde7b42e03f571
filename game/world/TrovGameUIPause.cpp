/*
 * Builds the pause overlay over a dimmed full-window colour layer and routes its round buttons by
 * tag: play and refresh go to the delegate, quit leaves for the main menu, sound flips the saved
 * volume, and help opens a help page on top. While the help page is open, enable(false) hides and
 * disables everything else, and quitFromTrovHelp removes the page and restores them. Background
 * music is paused on init and restarted looped only on refresh.
 */
#include "game/world/TrovGameUIPause.h"

#include "engine/base/CCArray.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGameUIOverlay.h"

namespace cb {

namespace {
using overlay::kButtonsY;
using overlay::kTitleY;
const CGPoint kSoundOffIconAt = {22, 25};
constexpr float kSoundOffIconScale = 1.2f;
}  // namespace

TrovGameUIPause::~TrovGameUIPause() { delegate_ = nullptr; }

bool TrovGameUIPause::init() {
  CGSize win = CCDirector::sharedDirector()->winSize();
  if (!initWithColor(ccc4(0, 0, 0, overlay::kDimOpacity), win.width, win.height)) return false;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->pauseBackgroundMusic();

  if (TrovShadowLabel* title =
          overlay::titleLabel(trovLocalized("PAUSE"), 32, 40, ccc3(255, 255, 255), CGPointMake(3, -3))) {
    title->setPosition(CGPointMake(win.width / 2, kTitleY));
    addChild(title);
  }

  const float d = overlay::buttonSpread(win.width);
  mRefresh_ = overlay::addButton(this, overlay::kRefresh, CGPointMake(win.width / 2, kButtonsY), this);
  mPlay_ = overlay::addButton(this, overlay::kPlay, CGPointMake(win.width / 2 + d, kButtonsY), this);
  mQuit_ = overlay::addButton(this, overlay::kQuit, CGPointMake(win.width / 2 - d, kButtonsY), this);
  mSound_ = overlay::addButton(this, overlay::kSound, CGPointMake(win.width - 80, 30), this);
  mHelp_ = overlay::addButton(this, overlay::kHelp, CGPointMake(win.width - 30, 30), this);
  // If any button fails to build, the whole init fails.
  if (!mRefresh_ || !mPlay_ || !mQuit_ || !mSound_ || !mHelp_) return false;

  mSoundOffIcon_ = CCSprite::spriteWithSpriteFrameName("Btn_Icon_Sound_Off.png");
  if (mSoundOffIcon_) {
    mSoundOffIcon_->setPosition(kSoundOffIconAt);
    mSoundOffIcon_->setScale(kSoundOffIconScale);
    TrovDataManager* dm = TrovDataManager::dm();
    // The icon's visibility doubles as the sound state that the toggle reads; with no data manager
    // it starts hidden, which reads as sound on.
    mSoundOffIcon_->setVisible(dm && dm->gameData()->volumn == 0.0f);
    mSound_->addChild(mSoundOffIcon_);
  }
  return true;
}

void TrovGameUIPause::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  switch (button->tag()) {
    case overlay::kPlay:
      if (delegate_) delegate_->resumeFromTrovGameUIPause(this);
      break;
    case overlay::kRefresh:
      if (delegate_) delegate_->refreshFromTrovGameUIPause(this);
      if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->playBackgroundMusicWithLoop(true);
      break;
    case overlay::kQuit: overlay::quitToMainMenu(); break;
    case overlay::kSound: {
      // A shown icon means volume 0: pressing sets 1 and hides it; otherwise it sets 0 and shows
      // it.
      const bool wasOff = mSoundOffIcon_ && mSoundOffIcon_->visible();
      const float volume = wasOff ? 1.0f : 0.0f;
      if (TrovDataManager* dm = TrovDataManager::dm()) {
        dm->gameData()->volumn = volume;
        dm->saveInBackground();  // a setting the player changed is kept at once
      }
      if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->setVolumn(volume);
      if (mSoundOffIcon_) mSoundOffIcon_->setVisible(!wasOff);
      break;
    }
    case overlay::kHelp: {
      TrovHelp* help = TrovHelp::node();
      if (!help) break;
      // Disabling first hides only the existing children; the help page is added afterwards, so it
      // stays visible while the buttons ignore touches.
      enable(false);
      help->setDelegate(this);
      addChild(help);
      help->startLeftHelp();
      break;
    }
    default: break;
  }
}

void TrovGameUIPause::enable(bool e) {
  overlay::setChildrenVisible(this, e);
  for (TrovRoundButton* b : {mRefresh_.get(), mPlay_.get(), mQuit_.get(), mSound_.get(), mHelp_.get()})
    if (b) b->enableTouch(e);
}

void TrovGameUIPause::quitFromTrovHelp(TrovHelp* help) {
  // The parent check ignores a page that is not this overlay's child, but enable(true) still runs.
  if (help && help->parent() == this) {
    help->retain()->autorelease();  // its own button asked: freed after the event
    removeChild(help, true);
  }
  enable(true);
}

void TrovGameUIPause::drawFromTrovDebugDraw(TrovDebugDraw*) { TrovDebugDraw::setLineWidth(1.0f); }

}  // namespace cb
