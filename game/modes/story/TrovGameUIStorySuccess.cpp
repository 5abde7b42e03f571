/*
 * Shows the result of a cleared story stage and settles it while building. It resets the fail
 * count, picks the title and unlocks the next extended stage, stacks the current ingredient, keeps
 * the best star count and pays the star gold once. After the ingredient's pop, countHeight
 * schedules tick, which counts the skewer from its old to its new height one per frame, then the
 * stars from 0 to the count reached. A touch jumps both counts to their ends. Either path ends in
 * finish, which reveals the result line and, if gold was paid, its coin.
 */
#include "game/modes/story/TrovGameUIStorySuccess.h"

#include <algorithm>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSprite.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGameUIOverlay.h"

namespace cb {

namespace {

using look::kTitleColor;
const ccColor3B kBatsColor = {222, 0, 89};
using look::kWhite;
using look::kYellow;
constexpr float kIngredientScale = 0.65f;
constexpr float kStarsY = 136;

// Localizes `format` and puts the grouped digits of `value` at its first "%@"; a format without
// one is returned as localized.
std::string feet(unsigned value, const char* format) {
  std::string out = trovLocalized(format);
  const size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, overlay::grouped(value));
  return out;
}

// Adds a number label at the ingredient's scale; when the label cannot be made it returns null and
// adds nothing, which every later use checks.
CCLabelBMFont* numberAt(CCNode* parent, const std::string& text, CGPoint anchor, CGPoint at, float width = -1,
                        CCTextAlignment alignment = kCCTextAlignmentLeft) {
  CCLabelBMFont* l = overlay::numberLabel(text, width, alignment);
  if (!l) return nullptr;
  l->setScale(kIngredientScale);
  l->setAnchorPoint(anchor);
  l->setPosition(at);
  parent->addChild(l);
  return l;
}

}  // namespace

TrovGameUIStorySuccess* TrovGameUIStorySuccess::successWithAcquiredItem(unsigned stars) {
  return createAutoreleased<TrovGameUIStorySuccess>(
      [&](TrovGameUIStorySuccess* s) { return s->initWithAcquiredItem(stars); });
}

bool TrovGameUIStorySuccess::initWithAcquiredItem(unsigned n) {
  const CGSize win = CCDirector::sharedDirector()->winSize();
  const float W = win.width;
  // The story panel builds its own content over the plain dimmed layer.
  if (!initWithColor(ccc4(0, 0, 0, overlay::kDimOpacity), W, win.height)) return false;
  // Without its buttons the panel could never be left: it is not built, and
  // nothing is booked.
  Ref<TrovRoundButton> buttons[] = {Ref<TrovRoundButton>(TrovRoundButton::buttonWithIndex(kHome)),
                                    Ref<TrovRoundButton>(TrovRoundButton::buttonWithIndex(kAgain)),
                                    Ref<TrovRoundButton>(TrovRoundButton::buttonWithIndex(kContinue))};
  for (const Ref<TrovRoundButton>& b : buttons)
    if (!b) return false;
  TrovSoundManager* sm = TrovSoundManager::sm();
  if (sm) {
    sm->stopBackgroundMusic();
    sm->success();
  }
  setIsTouchEnabled(true);
  gameMode_ = kTrovGameModeStory;

  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return false;
  // A clear resets the failure count kept in temp data, even if the panel then fails to build.
  dm->tempData()->failCountSinceGameLayer = 0;
  TrovStoryData* story = dm->storyData();
  if (story->selectedIndex >= kTrovStoryCount) return false;
  const unsigned quest = story->selectedIndex;
  TrovStoryEntry& e = story->story[quest];
  // Clamped so any extended index past the table reads the last extended stage.
  const unsigned k = std::min<unsigned>(e.exIndex, kTrovExStoryCount - 1);
  TrovExStoryEntry& X = e.exStory[k];

  // Title and unlocking.
  const bool batStage = quest == kTrovBatQuest && TrovDataManager::isStoryOfCaptureTheBatsAtIndex(k);
  const bool enabled = dm->isEnabledExtendedStory();
  ccColor3B titleColor = kTitleColor;
  float titleSize = 32;
  if (batStage && dm->tempData()->capturedBats < kBatsToUnlock) {
    title_ = trovLocalized("Failed to capture all the bats");
    titleSize = 28;
    titleColor = kBatsColor;
  } else {
    title_ = trovLocalized(e.title);
    if (TrovAnalytics* anal = TrovAnalytics::anal()) anal->storyCleared();
    // The next extended stage opens only when extended stories are enabled or this is the bat
    // stage, and only if a next one exists.
    if ((enabled || batStage) && k + 1 < kTrovExStoryCount) e.exStory[k + 1].isUnlock = true;
  }
  // With extended stories the title uses a fixed size under the story's sub-name, so the bat
  // failure size of 28 is dropped but its color is kept.
  if (enabled) {
    String* sub = dm->subNameOfStory();
    overlay::addTitleLabel(this, sub ? sub->str() : "", 20, 30, titleColor, CGPointMake(1, -1),
                           CGPointMake(W / 2, 254));
    overlay::addTitleLabel(this, title_, 30, 40, titleColor, CGPointMake(2, -2),
                           CGPointMake(W / 2, 282));
  } else {
    overlay::addTitleLabel(this, title_, titleSize, 40, titleColor, CGPointMake(2, -2), CGPointMake(W / 2, 270));
  }

  // The skewer.
  TrovGameData* game = dm->gameData();
  // The height is read before and after stacking so the counter runs from the old length to the
  // new one; a negative height counts as 0.
  mCountingCurrentHeight_ = static_cast<unsigned>(std::max(game->skewer.height, 0));
  dm->stackTheCurrentIngredient();
  mCountingMaxHeight_ = static_cast<unsigned>(std::max(game->skewer.height, 0));
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->leader_Skewer_Height();
  const float captionY = 210;
  overlay::addTitleLabel(this, trovLocalized("The length of the skewer"), 20, 30, kYellow, CGPointMake(2, -2),
                         CGPointMake(W / 2, captionY));
  const std::string ingredient = "Ingredient" + std::to_string(dm->ingredientData()->selectedIndex) + ".png";
  mIngredient_ = CCSprite::spriteWithSpriteFrameName(ingredient);
  // Half the ingredient width shifts both the ingredient and the fixed "ft+" label left; with no
  // sprite it is 0.
  float half = 0;
  if (mIngredient_) {
    half = mIngredient_->contentSize().width / 2;
    mIngredient_->setPosition(CGPointMake(W / 2 - half, captionY - 25));
    mIngredient_->setScale(0);
    addChild(mIngredient_);
  }
  const float lineY = captionY - 25;
  // A right-anchored label fixed at the starting height; only the label to the right of the
  // ingredient changes while counting.
  numberAt(this, feet(mCountingCurrentHeight_, "%@ft+"), CGPointMake(1, 0.5f),
           CGPointMake(W / 2 - half - half * 0.7f - 2, lineY - 1), W);
  mHeightCountingLabel_ =
      numberAt(this, feet(mCountingCurrentHeight_, "%@ft"), CGPointMake(0, 0.5f), CGPointMake(W / 2 + 20, lineY));

  // The stars.
  mCountingCurrentItem_ = 0;
  mCountingMaxItem_ = n;
  // Only a better count replaces the stored best, so starAcquired never drops.
  if (X.starAcquired < n) X.starAcquired = n;
  overlay::addTitleLabel(this, trovLocalized("Captured Stars"), 20, 30, kYellow, CGPointMake(2, -2),
                         CGPointMake(W / 2, kStarsY));
  const float starsLine = kStarsY - 30;
  if (CCSprite* star = CCSprite::spriteWithSpriteFrameName("Star_Body0.png")) {
    if (CCSprite* eye = CCSprite::spriteWithSpriteFrameName("Star_BodyEye.png")) {
      eye->setPosition(CGPointMake(10, 10));
      star->addChild(eye);
    }
    star->setPosition(CGPointMake(W / 2 - 100, starsLine));
    addChild(star);
  }
  mItemCountingLabel_ =
      numberAt(this, "0", CGPointMake(1, 0.5f), CGPointMake(W / 2 + 10, starsLine), 100, kCCTextAlignmentRight);
  // Appended, not "/" + text: GCC 12 warns -Wrestrict (falsely) on that at -O2.
  std::string ofMax = "/";
  ofMax += std::to_string(X.starMax);
  numberAt(this, ofMax, CGPointMake(0, 0.5f), CGPointMake(W / 2 + 10, starsLine), 100, kCCTextAlignmentRight);

  // The result. A stage with no stars to catch has no star reward (and no
  // division by its zero).
  float resultSize = 20;
  // Once the reward has been paid, the line only reports: "Already paid" when every star was
  // caught this time, the failure text otherwise.
  if (X.starSend) {
    result_ = trovLocalized(n == X.starMax ? "Already paid" : "Failed to capture\nall stars");
  } else if (X.starMax > 0 && X.starAcquired / X.starMax == 1) {
    game->gold += X.starRewardGold;
    X.starSend = true;
    mIsShowGold_ = true;
    result_ = "+";  // then appended: "+" + text draws a false -Wrestrict from GCC 12
    result_ += std::to_string(X.starRewardGold);
    // The localized "TextSize" number is subtracted from 20, e.g. "4" gives 16; text that is not a
    // number gives 0 and leaves 20.
    resultSize -= static_cast<float>(std::atof(trovLocalized("TextSize").c_str()));
    if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_Story_Stars();
    if (TrovAnalytics* anal = TrovAnalytics::anal()) anal->starsCollected();
  } else {
    result_ = trovLocalized("Failed to capture\nall stars");
  }
  // Right of the count, clear of the screen's edge with two lines of text.
  const float resultX = W / 2 + 60;
  mResultLabel_ = Ref<TrovShadowLabel>(overlay::titleLabel(result_, resultSize, 50, kWhite, CGPointMake(1, -1)));
  if (mResultLabel_) {
    mResultLabel_->setAnchorPoint(CGPointMake(0, 0.5f));
    mResultLabel_->setPosition(CGPointMake(resultX, starsLine));
    mResultLabel_->setVisible(false);
    addChild(mResultLabel_.get());
  }
  mItem_ = CCSprite::spriteWithSpriteFrameName("GoldTemplate.png");
  if (mItem_) {
    mItem_->setAnchorPoint(CGPointMake(1, 0.5f));
    mItem_->setPosition(CGPointMake(resultX - 2, starsLine));
    mItem_->setVisible(false);
    addChild(mItem_);
  }

  // The buttons.
  const float g = (W - 480) / 2 + 90;
  const float buttonX[] = {W / 2 - g, W / 2, W / 2 + g};
  for (int i = 0; i < 3; ++i) {
    buttons[i]->setPosition(CGPointMake(buttonX[i], 40));
    buttons[i]->setDelegate(this);
    addChild(buttons[i].get());
  }

  // Counting starts only when this runs: after the ingredient's 0.6 s pop, or at once on the layer
  // when the sprite is missing.
  CCFiniteTimeAction* countUp = CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameUIStorySuccess, countHeight));
  if (mIngredient_) {
    mIngredient_->runAction(
        CCSequence::actions({CCScaleTo::actionWithDuration(0.3f, 0.95f), CCScaleTo::actionWithDuration(0.15f, 0.55f),
                             CCScaleTo::actionWithDuration(0.15f, kIngredientScale), countUp}));
  } else {
    runAction(countUp);
  }
  return true;
}

void TrovGameUIStorySuccess::countHeight() {
  mSoundElapsed_ = 0;
  // Counting always begins with the skewer length.
  mStep_ = kStepLength;
  schedule(CB_SEL(TrovGameUIStorySuccess, tick));
}

void TrovGameUIStorySuccess::tick(float dt) {
  if (mStep_ == kStepLength) {
    // E.g. heights 10 to 12: one tick shows 11, the next reaches 12, shows it and switches to the
    // stars; when both heights are equal the first tick switches at once.
    mCountingCurrentHeight_ += 1;
    if (mCountingCurrentHeight_ < mCountingMaxHeight_) {
      if (mHeightCountingLabel_) mHeightCountingLabel_->setString(feet(mCountingCurrentHeight_, "%@ft"));
      checkCountingHeight(dt);
    } else {
      mCountingCurrentHeight_ = mCountingMaxHeight_;
      if (mHeightCountingLabel_) mHeightCountingLabel_->setString(feet(mCountingMaxHeight_, "%@ft"));
      mStep_ = kStepStars;
    }
    return;
  }
  // Stars count up from 0; with a count of 0 the first star tick ends the count.
  mCountingCurrentItem_ += 1;
  if (mCountingCurrentItem_ < mCountingMaxItem_) {
    if (mItemCountingLabel_) mItemCountingLabel_->setString(std::to_string(mCountingCurrentItem_));
    checkCountingItem(dt);
    return;
  }
  mCountingCurrentItem_ = mCountingMaxItem_;
  if (mItemCountingLabel_) mItemCountingLabel_->setString(std::to_string(mCountingMaxItem_));
  // Touch is turned off as the count ends, so a later touch cannot run finish a second time.
  unscheduleAllSelectors();
  setIsTouchEnabled(false);
  finish();
}

void TrovGameUIStorySuccess::finish() {
  finished_ = true;
  if (mResultLabel_) mResultLabel_->setVisible(true);
  if (mItem_ && mIsShowGold_) mItem_->setVisible(true);
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingEnd();
}

void TrovGameUIStorySuccess::ccTouchesBegan(Set*, CCTouchEvent*) {
  // The touch-enabled flag doubles as a once-only guard: the first touch skips, and both the skip
  // and the natural end turn it off.
  if (!isTouchEnabled()) return;
  setIsTouchEnabled(false);
  unscheduleAllSelectors();
  // Stopping the layer's and the ingredient's actions also cancels the pending countUp call, so
  // counting cannot begin after a skip.
  stopAllActions();
  if (mIngredient_) {
    mIngredient_->stopAllActions();
    mIngredient_->setScale(kIngredientScale);
  }
  mCountingCurrentHeight_ = mCountingMaxHeight_;
  mCountingCurrentItem_ = mCountingMaxItem_;
  if (mHeightCountingLabel_) mHeightCountingLabel_->setString(feet(mCountingMaxHeight_, "%@ft"));
  if (mItemCountingLabel_) mItemCountingLabel_->setString(std::to_string(mCountingMaxItem_));
  finish();
}

void TrovGameUIStorySuccess::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  TrovSoundManager* sm = stopForButton();
  switch (button->tag()) {
    case kAgain:
      // A replay goes through the delegate, then the background music restarts looping at full
      // volume if a sound manager exists.
      if (delegate_) delegate_->playFromTrovGameUISuccess(this);
      if (sm) {
        sm->setBackgroundMusicVolumn(1.0f);
        sm->playBackgroundMusicWithLoop(true);
      }
      break;
    case kHome:
    // Home and Continue act alike here: both quit to the main menu.
    case kContinue: overlay::quitToMainMenu(); break;
    default: break;
  }
}

}  // namespace cb
