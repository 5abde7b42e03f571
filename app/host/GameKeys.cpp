#include "app/host/GameKeys.h"

#include "engine/scene/CCDirector.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovStore.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGameUI.h"
#include "game/world/TrovGameUIPause.h"
#include "game/world/TrovWingsNode.h"

namespace cb::host {
namespace {

using Type = platform::InputEvent::Type;

template <class T>
T* childOfType(CCNode* parent) {
  if (!parent || !parent->children()) return nullptr;
  for (Object* o : *parent->children())
    if (auto* t = dynamic_cast<T*>(o)) return t;
  return nullptr;
}

TrovGame* runningStage() { return trovGameInScene(CCDirector::sharedDirector()->runningScene()); }

// A stage whose heads-up display takes fingers now: not under the pause
// overlay, not over (during the count-down after a pause it does).
TrovGame* stageInPlay() {
  TrovGame* stage = runningStage();
  if (!stage || !stage->mUI() || !stage->mUI()->isTouchEnabled()) return nullptr;
  return stage;
}

// Presses a button the way a finger lifted on it would.
bool press(TrovRoundButtonDelegate* owner, TrovRoundButton* button) {
  if (!owner || !button || !button->visible()) return false;
  owner->clickedButtonFromTrovRoundButton(button);
  return true;
}

}  // namespace

bool GameKeys::handleKey(const platform::InputEvent& e) {
  if (e.type != Type::KeyDown && e.type != Type::KeyUp) return false;
  if (e.key != kFlyKey && e.key != kFlyKeyToo && e.key != kAbilityKey && e.key != kPauseKey && e.key != kBackKey)
    return false;
  if (e.type == Type::KeyDown) keyDown(e.key);
  else keyUp(e.key);
  return true;
}

void GameKeys::keyDown(int key) {
  const bool inFront = !sceneInFront_ || sceneInFront_();
  if (key == kFlyKey || key == kFlyKeyToo) {
    (key == kFlyKey ? flyKeyDown_ : flyKeyTooDown_) = true;
    if (flyTouch_ || !inFront || !stageInPlay()) return;
    // The middle of the right half: clear of the pause corner.
    const CGSize win = CCDirector::sharedDirector()->winSize();
    touch(Type::TouchBegan, kFlyTouchId, win.width * 0.75f, win.height * 0.5f);
    flyTouch_ = true;
    return;
  }
  if (!inFront) return;
  if (key == kAbilityKey) {
    TrovGame* stage = stageInPlay();
    if (abilityTouch_ || !stage) return;
    // Where the wings are when they are on the left half (a bubble holding
    // them pops where it is touched), else the middle of the left half.
    const CGSize win = CCDirector::sharedDirector()->winSize();
    abilityX_ = win.width * 0.25f;
    abilityY_ = win.height * 0.5f;
    if (CCNode* wings = stage->mWings()) {
      const CGPoint at = wings->parent() ? wings->parent()->convertToWorldSpace(wings->position()) : wings->position();
      if (at.x > 0 && at.x < win.width * 0.5f && at.y > 0 && at.y < win.height) {
        abilityX_ = at.x;
        abilityY_ = win.height - at.y;  // view points count from the top
      }
    }
    touch(Type::TouchBegan, kAbilityTouchId, abilityX_, abilityY_);
    abilityTouch_ = true;
    return;
  }
  if (key == kBackKey && back()) return;
  if (stageInPlay()) {
    // A tap in the pause corner, as the player's finger would.
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float x = win.width - TrovGameUI::kPauseCorner / 2, y = TrovGameUI::kPauseCorner / 2;
    touch(Type::TouchBegan, kPauseTouchId, x, y);
    touch(Type::TouchEnded, kPauseTouchId, x, y);
  }
}

void GameKeys::keyUp(int key) {
  if (key == kFlyKey || key == kFlyKeyToo) {
    (key == kFlyKey ? flyKeyDown_ : flyKeyTooDown_) = false;
    // Either key keeps the wings up while it is held.
    if (flyTouch_ && !flyKeyDown_ && !flyKeyTooDown_) {
      const CGSize win = CCDirector::sharedDirector()->winSize();
      touch(Type::TouchEnded, kFlyTouchId, win.width * 0.75f, win.height * 0.5f);
      flyTouch_ = false;
    }
    return;
  }
  if (key == kAbilityKey && abilityTouch_) {
    touch(Type::TouchEnded, kAbilityTouchId, abilityX_, abilityY_);
    abilityTouch_ = false;
  }
}

bool GameKeys::back() {
  if (TrovGame* stage = runningStage(); stage && stage->mDidPause()) {
    TrovGameUIPause* overlay = childOfType<TrovGameUIPause>(stage);
    return overlay && press(overlay, overlay->mPlay());
  }
  TrovMain* hub = childOfType<TrovMain>(CCDirector::sharedDirector()->runningScene());
  if (!hub) return false;
  CCNode* panel = hub->panel();
  if (auto* info = dynamic_cast<TrovInfo*>(panel)) return press(info, info->mBack());
  if (auto* lounge = dynamic_cast<TrovLounge*>(panel)) return press(lounge, lounge->mBackBtn());
  if (auto* store = dynamic_cast<TrovStore*>(panel)) return press(store, store->mQuitBtn());
  return false;
}

void GameKeys::touch(Type type, intptr_t id, float x, float y) {
  platform::InputEvent e{};
  e.type = type;
  e.touchId = id;
  e.x = x;
  e.y = y;
  deliver_(e);
}

}  // namespace cb::host
