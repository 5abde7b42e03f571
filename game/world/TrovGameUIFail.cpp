/*
 * Shows the panel that follows a failed run, and what it holds depends on the game mode. Infinity
 * shows the distance and the record. Arcade credits the gold at once, counts the fail toward a
 * level-down and may add a tip. Story counts fails, may add a tip and offers a guide button from
 * the second fail on. The ending mode reports the clouds to the leaderboard. Arcade and ending
 * then count the item figure up by one each frame in tick, until it reaches the total or a touch
 * or hiddenAllObjects completes it. Buttons send a retry to the delegate, quit to the main menu or
 * post the guide notification.
 */
#include "game/world/TrovGameUIFail.h"

#include <algorithm>

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGameUIOverlay.h"
#include "platform/foundation/NotificationCenter.h"

namespace cb {

namespace {

using overlay::kTitleY;
constexpr float kSubtitleY = 240;
using overlay::kButtonsY;
constexpr float kGuideY = 22;
constexpr float kCountingLabelDrop = 34;  // below the title
constexpr int kStoryTipAfterFails = 3;
using look::kWhite;
using look::kYellow;
const ccColor3B kTipColor = {230, 230, 230};
const CGPoint kTitleShadow = {3, -3};

const char* const kTipStreak = "TIP: Every time you succeed in a row,\n      the Height Bonus multiple increases.";
const char* const kTipAltitude = "TIP: The higher drop altitude onto the Skewer,\nthe greater Height Bonus multiple.";
const char* const kTipOtherStories = "TIP: If you find it too hard to solve,\ntry other stories first.";

}  // namespace

TrovGameUIFail* TrovGameUIFail::failWithAcquiredItem(unsigned items) {
  return createAutoreleased<TrovGameUIFail>([&](TrovGameUIFail* f) { return f->initWithAcquiredItem(items); });
}

TrovGameUIFail::~TrovGameUIFail() { delegate_ = nullptr; }

bool TrovGameUIFail::initWithAcquiredItem(unsigned items) {
  CCDirector* director = CCDirector::sharedDirector();
  const CGSize win = director->winSize();
  // The dim layer is 10 wider and shifted 5 left, so it covers from -5 to width + 5.
  if (!initWithColor(ccc4(0, 0, 0, overlay::kDimOpacity), win.width + 10, win.height)) return false;
  setPosition(CGPointMake(-5, 0));

  TrovDataManager* dm = TrovDataManager::dm();
  TrovGameData* game = dm ? dm->gameData() : nullptr;
  TrovTempData* temp = dm ? dm->tempData() : nullptr;
  // With no data manager the mode falls to the default case, where game and temp, both null then,
  // are never used.
  const uint32_t mode = game ? game->gameMode : kTrovGameModeMenu;

  std::string frameName = "GoldTemplate.png";
  std::string title = trovLocalized("FAIL");
  ccColor3B titleColor = kWhite;
  bool counting = false;

  switch (mode) {
    case kTrovGameModeInfinity: {
      const uint32_t distance = temp->infinityDistance;
      const uint32_t record = game->infinity.recordHigh;
      std::string subtitle;
      // Only a run longer than the record before it breaks it: one that
      // merely equals it leaves the record as it was.
      const bool newRecord = temp->infinityRecordBroken && record == distance;
      if (newRecord) {
        if (TrovSoundManager* sm = TrovSoundManager::sm()) {
          sm->stopBackgroundMusic();
          sm->success();
        }
        subtitle = trovLocalized("You have broken the record.");
        titleColor = kYellow;
      } else {
        subtitle = "Highest Record : " + overlay::grouped(record) + "m";
      }
      if (TrovShadowLabel* sub = overlay::titleLabel(subtitle, 20, 40, kYellow, kTitleShadow, 32)) {
        sub->setPosition(CGPointMake(win.width / 2, kSubtitleY));
        addChild(sub);
        // A new record pulses between 0.9 and 1.1 every 0.4 s.
        if (newRecord)
          sub->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
              {CCScaleTo::actionWithDuration(0.2f, 0.9f), CCScaleTo::actionWithDuration(0.2f, 1.1f)}))));
      }
      title = overlay::grouped(distance) + "m";
      break;
    }
    case kTrovGameModeArcade: {
      // The count runs from the old balance to the new one: gold 500 with 30 items counts 500 to
      // 530.
      mCountingCurrentItem_ = game->gold;
      game->gold += items;  // credited now, so leaving during the count keeps it
      mCountingMaxItem_ = game->gold;
      temp->arcadeFailCount += 1;
      if (temp->arcadeFailCount >= kFailsPerLevelDown) {
        temp->arcadeFailCount = 0;
        temp->arcadeSuccessCount = 0;
        // The level is unsigned and a retry does not repair it: stop at 1.
        game->level = std::max<uint32_t>(game->level, 2) - 1;
      }
      createTipWithMode(kTrovGameModeArcade);
      counting = true;
      break;
    }
    case kTrovGameModeStory: {
      temp->storyTipCount += 1;
      createTipWithMode(kTrovGameModeStory);
      const int failsBefore = temp->failCountSinceGameLayer;
      temp->failCountSinceGameLayer += 1;
      const bool guideLocked = dm->storyData()->selectedIndex == kTrovQuestNastyDragon &&
                               !(dm->isSkewerHeightPassed() && dm->isAllMainStoryCleared());
      // The guide button appears from the second fail since the game layer opened, except on that
      // quest until both conditions hold.
      if (failsBefore >= 1 && !guideLocked)
        overlay::addButton(this, overlay::kGuide, CGPointMake(win.width - 40, win.height - 40), this);
      break;
    }
    case kTrovGameModeEnding:
      frameName = "Cloud_Body0.png";
      if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->leader_Clouds(items);
      mCountingCurrentItem_ = 0;
      mCountingMaxItem_ = items;
      counting = true;
      break;
    default: break;
  }

  if (TrovShadowLabel* t = overlay::titleLabel(title, 32, 40, titleColor, kTitleShadow)) {
    t->setPosition(CGPointMake(win.width / 2, kTitleY));
    addChild(t);
  }

  CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName);
  // A missing frame gives width 0 and no icon.
  const float frameWidth = frame ? frame->originalSize().width : 0;
  mItemCountingLabel_ =
      overlay::numberLabel(overlay::grouped(mCountingCurrentItem_), win.width, kCCTextAlignmentCenter);
  if (mItemCountingLabel_) {
    mItemCountingLabel_->setScale(overlay::kNumberScale);
    // The label is shifted left by half the icon's width so that label and icon together sit near
    // the centre.
    mItemCountingLabel_->setPosition(CGPointMake(win.width / 2 - frameWidth / 2, kTitleY - kCountingLabelDrop));
    mItemCountingLabel_->setVisible(counting);
    addChild(mItemCountingLabel_);
  }
  if (frame) mIcon_ = CCSprite::spriteWithSpriteFrame(frame);
  if (mIcon_) {
    mIcon_->setAnchorPoint(CGPointMake(0, 0.5f));
    mIcon_->setVisible(counting);
    addChild(mIcon_);
  }
  setItemString(overlay::grouped(mCountingCurrentItem_));

  const float d = overlay::buttonSpread(win.width);
  mQuitBtn_ = overlay::addButton(this, overlay::kQuit, CGPointMake(win.width / 2 - d, kButtonsY), this);
  mRefreshBtn_ = overlay::addButton(this, overlay::kRefresh, CGPointMake(win.width / 2 + d, kButtonsY), this);
  // Without both buttons the panel does not initialise.
  if (!mQuitBtn_ || !mRefreshBtn_) return false;

  // hiddenAllObjects uses this to keep the count line hidden in modes that never show it.
  countingMode_ = counting;
  if (counting) {
    setIsTouchEnabled(true);
    schedule(CB_SEL(TrovGameUIFail, tick));
  }
  return true;
}

void TrovGameUIFail::createTipWithMode(int mode) {
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return;
  if (mode == kTrovGameModeArcade) {
    // Only results 0 and 1 show a tip; any other result shows none.
    switch (TrovCommonUtil::randWithMinValue(0, 3)) {
      case 0: createGuideWithString(trovLocalized(kTipAltitude)); break;
      case 1: createGuideWithString(trovLocalized(kTipStreak)); break;
      default: break;
    }
  } else if (mode == kTrovGameModeStory) {
    // The story tip needs three fails counted, extended stories enabled, and a quest other than
    // that one.
    if (dm->storyData()->selectedIndex != kTrovQuestNastyDragon && dm->isEnabledExtendedStory() &&
        dm->tempData()->storyTipCount >= kStoryTipAfterFails)
      createGuideWithString(trovLocalized(kTipOtherStories));
  }
}

void TrovGameUIFail::createGuideWithString(const std::string& text) {
  TrovShadowLabel* tip = overlay::titleLabel(text, 16, 40, kTipColor, CGPointMake(1, -1));
  if (!tip) return;
  tip->setPosition(CGPointMake(CCDirector::sharedDirector()->winSize().width / 2, kGuideY));
  addChild(tip);
}

void TrovGameUIFail::tick(float dt) {
  // The count goes up one per call whatever dt is, so 30 items take 30 frames. The call that
  // reaches the total ends the count without the end sound.
  mCountingCurrentItem_ += 1;
  if (mCountingCurrentItem_ < mCountingMaxItem_) {
    setItemString(overlay::grouped(mCountingCurrentItem_));
    checkCountingItems(dt);
  } else {
    completeCountingWithSound(false);
  }
}

void TrovGameUIFail::checkCountingItems(float dt) {
  // Elapsed time is summed in mSoundElapsed_ so the counting sound plays at intervals, not every
  // frame.
  if (overlay::countingSoundDue(mSoundElapsed_, dt, kCountingSoundInterval))
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingGold();
}

void TrovGameUIFail::completeCountingWithSound(bool sound) {
  if (sound) {
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingEnd();
  }
  // Stopping tick and jumping to the total makes the completion final. Turning touches off keeps
  // later taps from playing the end sound again.
  unscheduleAllSelectors();
  mCountingCurrentItem_ = mCountingMaxItem_;
  setItemString(overlay::grouped(mCountingMaxItem_));
  setIsTouchEnabled(false);
}

void TrovGameUIFail::setItemString(const std::string& text) {
  if (!mItemCountingLabel_) return;
  mItemCountingLabel_->setString(text);
  if (mIcon_) {
    const CGPoint at = mItemCountingLabel_->position();
    // The icon goes 2 points past half the label's bounding width from the label's position, on
    // the same line.
    mIcon_->setPosition(CGPointMake(at.x + mItemCountingLabel_->boundingBox().size.width / 2 + 2, at.y));
  }
}

void TrovGameUIFail::ccTouchesBegan(Set*, CCTouchEvent*) { completeCountingWithSound(true); }

void TrovGameUIFail::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  // The count stops before any button acts, so it cannot tick on behind a retry or quit.
  unscheduleAllSelectors();
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->stopSuccess();
  switch (button->tag()) {
    case overlay::kRefresh:
      if (delegate_) delegate_->retryFromTrovGameUIFail(this);
      break;
    case overlay::kQuit: overlay::quitToMainMenu(); break;
    case overlay::kGuide:
      NotificationCenter::defaultCenter().postNotificationName(AppController::kShowFreeGuideNotification, nullptr);
      break;
    default: break;
  }
}

void TrovGameUIFail::hiddenAllObjects(bool hidden) {
  // Finishing the count first leaves the total shown and touches off whatever is hidden.
  completeCountingWithSound(false);
  overlay::setChildrenVisible(this, !hidden);
  // The count-up line stays hidden in the modes that never show it.
  for (CCNode* n : {static_cast<CCNode*>(mItemCountingLabel_.get()), static_cast<CCNode*>(mIcon_.get())})
    if (n && !countingMode_) n->setVisible(false);
  // Both buttons exist here, since init fails without them.
  for (TrovRoundButton* b : {mQuitBtn_.get(), mRefreshBtn_.get()}) b->enableTouch(!hidden);
  // A hidden guide button must not answer touches through the panel laid over it.
  if (auto* guide = dynamic_cast<TrovRoundButton*>(getChildByTag(overlay::kGuide))) guide->enableTouch(!hidden);
}

}  // namespace cb
