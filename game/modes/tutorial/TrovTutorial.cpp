/*
 * Builds and runs the tutorial stage on top of TrovGame. init makes the world's parts;
 * createForSelf then adds the title, the course hints, the tree hint, the gate arrows, the ghost
 * wings, the outcome labels, the play button and the help page. Closing the help
 * (quitFromTrovHelp) pops the title, starts the music and calls showDevices. The last hint's pop
 * ends in showDisplay, which lets touches begin the run. genLevel and resetForSelfWithSpeedRatio
 * put the hints, the tree, the floor pillar and the arrows back in place. A failure shows FAIL and
 * arms failRestartIn_, which tick counts down before restartAfterFailure retries; success shows
 * the done label and the play button that leaves for the main menu.
 */
#include "game/modes/tutorial/TrovTutorial.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGameUIOverlay.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {

// The button's tag; clickedButtonFromTrovRoundButton ignores presses whose tag differs.
constexpr int kPlayButton = overlay::kPlay;
// Z order of the labels and the help page, so they draw above children added with no order given.
constexpr int kLabelZ = 10;
using look::kWhite;
// Offset of each title label's shadow: 2 points right and 2 down.
constexpr CGPoint kShadow{2, -2};
// Opacities out of 255, so the arrows and the ghost wings show as translucent outlines.
constexpr GLubyte kArrowOpacity = 120;
constexpr GLubyte kGhostOpacity = 100;

// Where each hint stands on the course, and how it starts.
enum class Hint { RightTapping, RightHeld, RightReleased, LeftTapping };
// A hint's place on the course and the animation it starts with; entry i of kCourse places
// device(i) at each reset.
struct Spot {
  CGPoint at;
  Hint hint;
};
// Seven entries, one per hint in course order. createForSelf makes the hints in this order, so the
// array index matches the hint's index in mDevices_.
constexpr Spot kCourse[TrovTutorial::kHints] = {
    {{50, 116}, Hint::RightTapping}, {{290, 50}, Hint::RightHeld},      {{410, 290}, Hint::RightReleased},
    {{530, 50}, Hint::RightHeld},    {{650, 290}, Hint::RightReleased}, {{1120, 160}, Hint::LeftTapping},
    {{2000, 50}, Hint::RightHeld},
};
// In the skewer tree's own coordinates, since the tree hint is a child of the tree.
constexpr CGPoint kTreeHintAt = {30, 260};
// The last hint's place when a miss of the tree is tried again.
constexpr CGPoint kRetryHintAt = {400, 50};

struct Ghost {
  CGPoint at;
  float rotation;
};
// Five wing outlines in the tree's coordinates; going down the list they rise and tilt less, from
// 25 to 6 degrees.
constexpr Ghost kGhosts[TrovTutorial::kGhostWings] = {
    {{4, 94}, 25}, {{-4, 129}, 20}, {{-14, 163}, 15}, {{-26, 196}, 11}, {{-42, 228}, 6},
};

// The arrows on the gate: from x -14 every 22 points, 66 below its top.
constexpr float kArrowX0 = -14;
// With four arrows the x values are -14, 8, 30 and 52, in the gate's coordinates.
constexpr float kArrowStep = 22;
constexpr float kArrowBelowTop = 66;

// A label grows past its size and settles back.
CCFiniteTimeAction* pop(float first, float settle) {
  // Scales to 1.1 in `first` seconds, then to 0.9 and back to 1.0 in `settle` seconds each. For
  // example, pop(0.3, 0.15) lasts 0.6 s.
  return CCSequence::actions({CCScaleTo::actionWithDuration(first, 1.1f), CCScaleTo::actionWithDuration(settle, 0.9f),
                              CCScaleTo::actionWithDuration(settle, 1.0f)});
}

}  // namespace

void TrovTutorial::registerScene() {
  // The registry keeps the lambda, so each call of it builds a new scene.
  TrovSceneRegistry::registerScene("TrovTutorial", [] { return TrovTutorial::scene(); });
}

TrovTutorialDevice* TrovTutorial::device(uint32_t i) const {
  // nullptr when the array is missing or i is past its end, so callers may pass any index.
  return mDevices_ && i < mDevices_->count() ? static_cast<TrovTutorialDevice*>(mDevices_->objectAtIndex(i)) : nullptr;
}

bool TrovTutorial::init() {
  useWorld(trovWorld(kTrovMapRed));
  if (!initWithoutObject()) return false;
  // The course is taught with the crusher; the records reach the disk with
  // the manager's usual saves. The world is the stage's own: the player's
  // saved one stays.
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    dm->gameData()->gameMode = kTrovGameModeTutorial;
    dm->beadData()->selectedIndex = kTrovBeadCrush;
    dm->ingredientData()->selectedIndex = 0;
  }
  prepareGameMedia();
  mScratchSound_Cloud_.delay = 0.1f;
  mScratchSound_Gate_.delay = 0.3f;
  mScratchSound_Cave_.delay = 0.1f;
  // The tutorial starts with no gold or stars and a single pillar, the floor one that
  // resetForSelfWithSpeedRatio places.
  setMNumberOfGold(0);
  setMNumberOfStar(0);
  setMNumberOfPillar(1);
  createBackground();
  createOutside();
  createGate();
  createUI();
  createSkewerTree();
  // Runs after createGate and createSkewerTree, because it hangs the arrows on the gate and the
  // tree hint and ghosts on the tree; it skips those parts when the gate or tree is missing.
  createForSelf();
  createWings();
  createDustParticle();
  createScratchParticle();
  createStabParticle();
  createPillar();
  createSunlight();
  createAbility();
  reset();
  // Nothing can begin before the help is closed and the hints are shown.
  if (mUI_) {
    mUI_->setVisible(false);
    mUI_->setIsTouchEnabled(false);
  }
  // Scale 0 hides the hints until showDevices pops each one to full size.
  forEachPooled<TrovTutorialDevice>(mDevices_.get(), [](TrovTutorialDevice* d) { d->setScale(0); });
  return true;
}

void TrovTutorial::createForSelf() {
  const CGSize win = winSize();
  // The title waits hidden at scale 0 until the help closes; quitFromTrovHelp then shows it and
  // pops it.
  if (TrovShadowLabel* title = overlay::titleLabel(trovLocalized("HOW TO PLAY"), 30, 40, kWhite, kShadow)) {
    title->setVisible(false);
    title->setScale(0);
    addChild(title, kLabelZ);
    mTutorial_ = Ref<TrovShadowLabel>(title);
  }
  // A hint that fails to build is skipped, so the array can hold fewer than kHints.
  mDevices_ = Ref<CCArray>(CCArray::arrayWithCapacity(kHints));
  for (const Spot& spot : kCourse) {
    TrovTutorialDevice* d = TrovTutorialDevice::node();
    if (!d) continue;
    switch (spot.hint) {
      case Hint::RightTapping: d->rightTapAnimation(); break;
      case Hint::RightHeld: d->setTap(true, true, true); break;
      case Hint::RightReleased: d->setTap(false, false, true); break;
      case Hint::LeftTapping: d->leftTapAnimation(); break;
    }
    addChild(d);
    mDevices_->addObject(d);
  }
  // The tree hint is not in mDevices_: it moves with the tree and is not stepped, reset or popped
  // with the course hints.
  if (mSkewerTree_) {
    if (TrovTutorialDevice* d = TrovTutorialDevice::node()) {
      d->setTap(false, false, true);
      d->setPosition(kTreeHintAt);
      mSkewerTree_->addChild(d);
      treeDevice_ = d;
    }
  }
  // The arrows hang on the gate; placeArrows positions them at each reset.
  mArrows_ = Ref<CCArray>(CCArray::arrayWithCapacity(kArrows));
  if (mGate_) {
    for (uint32_t i = 0; i < kArrows; ++i) {
      CCSprite* arrow = CCSprite::spriteWithSpriteFrameName("Tuto_Arrow.png");
      if (!arrow) continue;
      arrow->setOpacity(kArrowOpacity);
      mGate_->addChild(arrow);
      mArrows_->addObject(arrow);
    }
  }
  if (mSkewerTree_) {
    for (const Ghost& g : kGhosts) {
      CCSprite* ghost = CCSprite::spriteWithSpriteFrameName("Tuto_RemoteWings.png");
      if (!ghost) continue;
      ghost->setOpacity(kGhostOpacity);
      ghost->setPosition(g.at);
      ghost->setRotation(g.rotation);
      mSkewerTree_->addChild(ghost);
    }
  }
  // Both outcome labels share this point, the screen centre raised 20 points.
  const CGPoint middle = CGPointMake(win.width / 2, win.height / 2 + 20);
  if (TrovShadowLabel* done = overlay::titleLabel(trovLocalized("That's it!"), 36, 44, kWhite, kShadow)) {
    done->setScale(0);
    done->setPosition(middle);
    addChild(done, kLabelZ);
    mWellDone_ = Ref<TrovShadowLabel>(done);
  }
  // FAIL is not hidden here; hideOutcomeLabels hides it when the course is laid out.
  if (TrovShadowLabel* fail = overlay::titleLabel(trovLocalized("FAIL"), 36, 44, kWhite, kShadow)) {
    fail->setPosition(middle);
    addChild(fail, kLabelZ);
    mFail_ = Ref<TrovShadowLabel>(fail);
  }
  if (TrovRoundButton* play = overlay::addButton(this, kPlayButton, CGPointMake(win.width - 30, 28), this)) {
    mPlayBtn_ = Ref<TrovRoundButton>(play);
  }
  // The help opens on its left page and covers the stage until it calls quitFromTrovHelp.
  if (TrovHelp* help = TrovHelp::helpInWorld(mMapType())) {
    help->setDelegate(this);
    addChild(help, kLabelZ);
    help->startLeftHelp();
    help_ = help;
  }
}

// ---------------------------------------------------------------- the help, the title and the hints

void TrovTutorial::quitFromTrovHelp(TrovHelp* help) {
  // The delegate is cleared before the help is removed, so it cannot call back into this scene.
  // help_ is cleared only when the closing page is the one this scene opened.
  if (help) {
    help->setDelegate(nullptr);
    removeChild(help, true);
  }
  if (help == help_) help_ = nullptr;
  // Without a title, the music and the hints start at once.
  if (!mTutorial_) {
    playBackgroundMusic();
    showDevices();
    return;
  }
  const CGSize win = winSize();
  mTutorial_->setPosition(CGPointMake(win.width / 2, win.height / 2 + 20));
  mTutorial_->setVisible(true);
  // Timeline: the pop takes 0.6 s and a 0.3 s wait follows, so the music starts at 0.9 s. A 0.3 s
  // move to the top edge at half size follows, and the hints begin at 1.2 s.
  mTutorial_->runAction(CCSequence::actions(
      {pop(0.3f, 0.15f), CCDelayTime::actionWithDuration(0.3f),
       CCCallFunc::actionWithTarget(this, CB_SEL(TrovTutorial, playBackgroundMusic)),
       CCSpawn::actionOne(CCMoveTo::actionWithDuration(0.3f, CGPointMake(win.width / 2, win.height - 14)),
                          CCScaleTo::actionWithDuration(0.3f, 0.5f)),
       CCCallFunc::actionWithTarget(this, CB_SEL(TrovTutorial, showDevices))}));
}

void TrovTutorial::playBackgroundMusic() {
  if (TrovSoundManager* s = sound()) s->playBackgroundMusicWithLoop(true);
}

// The hints pop in one after the other; once the last has, the display
// shows and the first touch can begin the run.
void TrovTutorial::showDevices() {
  const uint32_t n = mDevices_ ? mDevices_->count() : 0;
  if (n == 0) {
    showDisplay();
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Hint i waits 0.2·i s. With seven hints the last starts at 1.2 s and its pop takes 0.5 s, so
    // the display shows about 1.7 s after this call.
    CCFiniteTimeAction* wait = CCDelayTime::actionWithDuration(0.2f * static_cast<float>(i));
    if (i + 1 < n) {
      device(i)->runAction(CCSequence::actions({wait, pop(0.3f, 0.1f)}));
    } else {
      device(i)->runAction(CCSequence::actions(
          {wait, pop(0.3f, 0.1f), CCCallFunc::actionWithTarget(this, CB_SEL(TrovTutorial, showDisplay))}));
    }
  }
}

void TrovTutorial::showDisplay() {
  if (!mUI_) return;
  mUI_->setVisible(true);
  mUI_->setIsTouchEnabled(true);
}

// ---------------------------------------------------------------- the course

void TrovTutorial::genLevel() {
  // Kept in mGen_ so that retryForSelf resets the hints at the same speed.
  mGen_.speedRatio = kSpeedRatio;
  mGen_.distance = kDistance;
  resetWithSpeedRatio(kSpeedRatio, kDistance);
  resetForSelfWithSpeedRatio(kSpeedRatio, kDistance);
}

void TrovTutorial::hideOutcomeLabels() {
  if (mStartingMessage_) mStartingMessage_->setVisible(false);
  if (mWellDone_) {
    // Stops a running pop so it does not go on scaling the hidden label.
    mWellDone_->stopAllActions();
    mWellDone_->setVisible(false);
  }
  if (mFail_) {
    mFail_->setVisible(false);
    mFail_->changeOpacity(1.0f);
  }
  if (mPlayBtn_) {
    mPlayBtn_->setVisible(false);
    // Touch is turned off as well as drawing, so the hidden button cannot be pressed.
    mPlayBtn_->enableTouch(false);
  }
}

void TrovTutorial::placeArrows() {
  if (!mGate_ || !mArrows_) return;
  // The arrows hang 66 points below the y of the gate's top; with no top the reference is 0, so y
  // is -66.
  const float y = (mGate_->mTop() ? mGate_->mTop()->position().y : 0) - kArrowBelowTop;
  uint32_t i = 0;
  for (Object* o : *mArrows_) {
    auto* arrow = static_cast<CCSprite*>(o);
    arrow->setPosition(CGPointMake(kArrowX0 + kArrowStep * static_cast<float>(i++), y));
    arrow->setVisible(true);
  }
}

void TrovTutorial::resetForSelfWithSpeedRatio(float ratio, float /*distance*/) {
  if (mWings_) mWings_->setSignal(0);
  hideOutcomeLabels();
  // The tree returns to kTreeX on every course reset.
  if (mSkewerTree_) mSkewerTree_->setPosition(CGPointMake(kTreeX, 0));
  for (uint32_t i = 0; i < kHints; ++i) {
    if (TrovTutorialDevice* d = device(i)) {
      d->resetWithSpeedRatio(ratio);
      // Each hint goes back to its kCourse spot, including the last one, which a retry moved to
      // kRetryHintAt.
      d->setPosition(kCourse[i].at);
    }
  }
  // Only the first pillar is used: the floor pillar at x 1060, 400 high. checkToGeneratingPillar
  // and stepForGenPillar are empty, so no other pillars appear.
  if (mPillars_ && mPillars_->count() > 0)
    static_cast<TrovPillar*>(mPillars_->objectAtIndex(0))->activateWithPosX(kPillarX, false, kPillarHeight);
  // Shows the arrows again after a retry hid them.
  placeArrows();
}

void TrovTutorial::tick(float dt) {
  TrovGame::tick(dt);
  // Zero or less means no restart is due.
  if (failRestartIn_ <= 0) return;
  failRestartIn_ -= dt;
  // Frame steps of 1/60 s add up to a little less than their sum.
  constexpr float kFrameSumSlack = 1e-3f;
  // For 0.3 s at 1/60 s per frame, eighteen frames leave a tiny positive rest instead of zero. The
  // slack lets the restart happen on that eighteenth frame instead of a nineteenth.
  if (failRestartIn_ > kFrameSumSlack) return;
  // Cleared before the restart so that it fires only once.
  failRestartIn_ = 0;
  restartAfterFailure();
}

void TrovTutorial::step(float dt) {
  TrovGame::step(dt);
  // While an event is under way the hints stand still.
  if (!mDidEventOccured_) stepForDevice(dt);
}

void TrovTutorial::stepForDevice(float dt) {
  // Only visible hints animate, so the ones retryForSelf hides stay frozen.
  forEachVisible<TrovTutorialDevice>(mDevices_.get(), [dt](TrovTutorialDevice* d) { d->step(dt); });
}

// ---------------------------------------------------------------- outcomes

void TrovTutorial::createGameUIFail() {
  if (mFail_) mFail_->setVisible(true);
  // tick counts this down and then calls restartAfterFailure.
  failRestartIn_ = kFailRestartDelay;
}

void TrovTutorial::restartAfterFailure() {
  // Once the outside is fully shown, only the approach to the tree is tried again.
  if (mOutside_ && mOutside_->mDidFullDisplayed()) {
    retryForSelf();
  } else {
    // In the cave: the whole course again, the help not shown again.
    reset();
  }
}

// A miss of the tree: again from the approach to the tree, with only the
// last hint.
void TrovTutorial::retryForSelf() {
  resetRun(true);
  hideOutcomeLabels();
  if (mStartingMessage_) mStartingMessage_->setVisible(true);
  const uint32_t n = mDevices_ ? mDevices_->count() : 0;
  // Every hint but the last is reset and hidden; the last is moved to the retry spot and shown.
  for (uint32_t i = 0; i + 1 < n; ++i) {
    device(i)->resetWithSpeedRatio(mGen_.speedRatio);
    device(i)->setVisible(false);
  }
  if (n > 0) {
    device(n - 1)->setPosition(kRetryHintAt);
    device(n - 1)->setVisible(true);
  }
  if (mArrows_) {
    for (Object* o : *mArrows_) static_cast<CCSprite*>(o)->setVisible(false);
  }
  // Restarts the run before the tree, with kRetryTreeX.
  retryBeforeTheTree(kRetryTreeX);
}

void TrovTutorial::createGameUISuccess() {
  if (TrovSoundManager* s = sound()) {
    s->success();
    // The background music stops when the success sound plays.
    s->stopBackgroundMusic();
  }
  if (mWellDone_) {
    mWellDone_->setVisible(true);
    mWellDone_->runAction(pop(0.3f, 0.15f));
  }
  if (mPlayBtn_) {
    mPlayBtn_->setVisible(true);
    // The play button is the way out; hideOutcomeLabels had turned its touch off.
    mPlayBtn_->enableTouch(true);
  }
}

void TrovTutorial::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button || button->tag() != kPlayButton) return;
  // Stops the success sound, which may still be playing, before the menu opens.
  if (TrovSoundManager* s = sound()) s->stopSuccess();
  overlay::quitToMainMenu();
}

}  // namespace cb
