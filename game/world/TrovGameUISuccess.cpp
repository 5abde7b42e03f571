/*
 * Shows a successful run's result and books it all in init: the skewer is stacked, arcade mode
 * gains a level, a success and the gold, and TrovGameCenter is told. Then tick, switched by
 * mStep_, drives a staged animation: the ingredient pops in, the height counts up a foot per tick,
 * the tree, bonus title and multiple ladder slide in, the height line grows to the drop height,
 * the won multiple flies to the item row and the items count up. A touch jumps to the final state;
 * the buttons stop everything and either quit to the main menu or hand over to the delegate.
 */
#include "game/world/TrovGameUISuccess.h"

#include <algorithm>
#include <cstdio>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGameUIOverlay.h"

namespace cb {

namespace {

constexpr float kTitleY = 270;
constexpr float kSubtitleY = 216;
constexpr float kItemTitleY = 136;
constexpr float kButtonsY = 40;
constexpr float kIngredientDrop = 25;     // below the subtitle
constexpr float kFinalMultipleDrop = 25;  // below the item title
constexpr float kLadderTitleDrop = 20;    // below the top of the screen
constexpr float kTopRungAbove = 30;       // the top rung waits above the screen
constexpr float kRungScale = 0.5f;
constexpr float kRungLabelWidth = 100;
constexpr GLubyte kTakenRungOpacity = 80;
constexpr float kMultipleLandedScale = 0.72f;
constexpr float kMultipleSkippedScale = 0.7f;
constexpr float kIngredientScale = 0.65f;
constexpr float kHeightLineGrowth = 10;  // ratio per second: full in 0.1 s
constexpr float kRungDelayStep = 0.05f;
constexpr float kSlideDuration = 0.3f;
constexpr float kHeightLineDelay = 0.65f;
using look::kTitleColor;
using look::kWhite;
using look::kYellow;
const CGPoint kShadow = {2, -2};

// Appended rather than "x" + text: GCC 12 at -O2 warns -Wrestrict on the
// insertion at the front that operator+ does (a false positive).
std::string multipleText(unsigned value) {
  std::string text = "x";
  text += std::to_string(value);
  return text;
}
std::string lengthText(unsigned feet) { return overlay::grouped(feet) + "ft"; }

// An empty name, as in modes other than the ending and arcade ones, gives no frame, so no item
// icon or trailing sprite is made.
CCSpriteFrame* frameNamed(const std::string& name) {
  return name.empty() ? nullptr : CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
}

// A number label that is scaled, anchored, placed and added to parent; nullptr, with nothing
// added, when the number font is missing.
CCLabelBMFont* numberAt(CCNode* parent, const std::string& text, float scale, CGPoint anchor, CGPoint at,
                        float width = -1) {
  CCLabelBMFont* l = overlay::numberLabel(text, width);
  if (!l) return nullptr;
  l->setScale(scale);
  l->setAnchorPoint(anchor);
  l->setPosition(at);
  parent->addChild(l);
  return l;
}

TrovShadowLabel* titleAt(CCNode* parent, const std::string& text, float size, float height, ccColor3B color,
                         CGPoint shadow, CGPoint at) {
  return overlay::addTitleLabel(parent, text, size, height, color, shadow, at);
}

}  // namespace

// Runs initWithWingsHeight through createAutoreleased; the lambda forwards the arguments by
// reference.
TrovGameUISuccess* TrovGameUISuccess::successWithWingsHeight(float wingsHeight, unsigned items, CGRect skewersRect) {
  return createAutoreleased<TrovGameUISuccess>(
      [&](TrovGameUISuccess* s) { return s->initWithWingsHeight(wingsHeight, items, skewersRect); });
}

TrovGameUISuccess::~TrovGameUISuccess() { delegate_ = nullptr; }

// Counts the rungs whose y, rungY0 + rungStep * i, lies strictly below wingsHeight; that count is
// the index of the first rung at or above it, clamped to the last rung. Example: rungY0 100, step
// 40 and height 150 put rungs 0 and 1 (100, 140) below, so rung 2 is won; a height under 100 wins
// rung 0, and one above every rung wins the last.
unsigned TrovGameUISuccess::wonRungForHeight(float wingsHeight, float rungY0, float rungStep) {
  unsigned below = 0;
  for (unsigned i = 0; i < kRungCount; ++i)
    if (rungY0 + rungStep * static_cast<float>(i) < wingsHeight) ++below;
  return std::min(below, kRungCount - 1);
}

bool TrovGameUISuccess::initWithWingsHeight(float wingsHeight, unsigned items, CGRect skewersRect) {
  const CGSize win = CCDirector::sharedDirector()->winSize();
  const float W = win.width, H = win.height;
  if (!initWithColor(ccc4(0, 0, 0, overlay::kDimOpacity), W, H)) return false;
  TrovSoundManager* sm = TrovSoundManager::sm();
  if (sm) {
    sm->stopBackgroundMusic();
    sm->success();
  }
  setIsTouchEnabled(true);

  TrovDataManager* dm = TrovDataManager::dm();
  TrovGameData* game = dm ? dm->gameData() : nullptr;
  TrovTempData* temp = dm ? dm->tempData() : nullptr;
  gameMode_ = game ? game->gameMode : kTrovGameModeMenu;

  // The skewer grows first; every booking happens here so that leaving early keeps it.
  unsigned ingredient = 0;
  // The height is read before and after stackTheCurrentIngredient, so the count-up runs from the
  // old to the new height, with negatives clamped to 0. Without a data manager both keep their
  // initial values and the ingredient index is 0.
  if (dm) {
    mCountingCurrentHeight_ = static_cast<unsigned>(std::max(game->skewer.height, 0));
    dm->stackTheCurrentIngredient();
    mCountingMaxHeight_ = static_cast<unsigned>(std::max(game->skewer.height, 0));
    ingredient = dm->ingredientData()->selectedIndex;
  }
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->leader_Skewer_Height();

  titleAt(this, trovLocalized("SUCCESS"), 32, 40, kTitleColor, kShadow, CGPointMake(W / 2, kTitleY));
  titleAt(this, trovLocalized("The length of the skewer"), 20, 30, kYellow, kShadow, CGPointMake(W / 2, kSubtitleY));

  char name[32];
  std::snprintf(name, sizeof name, "Ingredient%u.png", ingredient);
  const CGPoint ingredientAt = CGPointMake(W / 2, kSubtitleY - kIngredientDrop);
  mIngredient_ = CCSprite::spriteWithSpriteFrameName(name);
  float ingredientWidth = 0;
  if (mIngredient_) {
    mIngredient_->setPosition(ingredientAt);
    mIngredient_->setScale(0);
    ingredientWidth = mIngredient_->contentSize().width;
    addChild(mIngredient_);
  }
  // The fixed old height with a plus sign, right-anchored just left of the ingredient by half its
  // unscaled width times 0.7, plus 2. The counting label beside it starts at the same value and is
  // left-anchored at W / 2 + 20.
  numberAt(this, lengthText(mCountingCurrentHeight_) + "+", overlay::kNumberScale, CGPointMake(1, 0.5f),
           CGPointMake(ingredientAt.x - ingredientWidth * 0.5f * 0.7f - 2, ingredientAt.y - 1), W);
  mHeightCountingLabel_ = numberAt(this, lengthText(mCountingCurrentHeight_), overlay::kNumberScale,
                                   CGPointMake(0, 0.5f), CGPointMake(W / 2 + 20, ingredientAt.y - 1));

  std::string itemTitle;
  // These branches are reached only when game data exists, as gameMode_ is otherwise
  // kTrovGameModeMenu. The arcade success count rises before the ladder reads it as the streak, so
  // this win already raises every multiple.
  if (gameMode_ == kTrovGameModeEnding) {
    itemTitle = trovLocalized("Captured Cloud Candies");
  } else if (gameMode_ == kTrovGameModeArcade) {
    game->level += 1;
    temp->arcadeFailCount = 0;
    temp->arcadeSuccessCount += 1;
    itemTitle = trovLocalized("Gained Golds");
  }
  // Other modes leave the item title empty, yet the label is still made.
  if (TrovShadowLabel* t = titleAt(this, itemTitle, 20, 30, kYellow, kShadow, CGPointMake(W / 2, kItemTitleY)))
    t->setAnchorPoint(CGPointMake(0.5f, 0.5f));

  // The tree and the ladder beside it.
  const float mx = CGRectGetMidX(skewersRect);
  const float top = CGRectGetMaxY(skewersRect);
  mSkewerTree_ = CCSprite::spriteWithSpriteFrameName("SkewerTree.png");
  if (mSkewerTree_) {
    mSkewerTree_->setAnchorPoint(CGPointMake(0.5f, 0));
    mSkewerTree_->setPosition(CGPointMake(mx, 0));
    mSkewerTree_->setOpacity(0);
    addChild(mSkewerTree_);
  }
  // The space above the skewers, less 20, is split into six steps, and rung i sits at top + half +
  // step * i. Example: H 320 and top 200 give a step of 100 / 6 ≈ 16.7 and the first rung at about
  // 208.3.
  const float step = ((H - top) - 20) / 6;
  const float half = step / 2;

  mBonusDesc_ = overlay::titleLabel(trovLocalized("Drop Altitude Bonus"), 16, 30, kWhite, CGPointMake(1, -1));
  if (mBonusDesc_) {
    const float w = mBonusDesc_->contentSize().width;
    // The bonus title starts just off the left edge at x = -w and later slides to mBonusTitlePos_,
    // whose x is kept at w / 2 + 5 or more so that the centred label stays on screen.
    mBonusDesc_->setPosition(CGPointMake(-w, H - kLadderTitleDrop));
    mBonusTitlePos_ = CGPointMake(std::max(mx, w / 2 + 5), H - kLadderTitleDrop);
    addChild(mBonusDesc_);
  }

  // Every rung's value is its base multiple plus the arcade success streak, with a negative count
  // taken as 0. Rungs start off screen at x = -50 with their index as tag; their targets are kept
  // in mMultiplePos_ for the slide and for the skip.
  const unsigned streak = temp ? static_cast<unsigned>(std::max(temp->arcadeSuccessCount, 0)) : 0;
  std::array<unsigned, kRungCount> values{};
  mMultiples_ = CCArray::array();
  for (unsigned i = 0; i < kRungCount; ++i) {
    values[i] = kBaseMultiples[i] + streak;
    const float y = top + half + step * static_cast<float>(i);
    CCLabelBMFont* rung = overlay::numberLabel(multipleText(values[i]), kRungLabelWidth, kCCTextAlignmentLeft);
    mMultiplePos_[i] = CGPointMake(mx, y);
    if (!rung) return false;
    rung->setScale(kRungScale);
    rung->setTag(static_cast<int>(i));
    rung->setPosition(CGPointMake(-50, y));
    mMultiples_->addObject(rung);
    addChild(rung);
  }
  // The won rung is found on the evenly spaced ladder, before the top rung's target is moved above
  // the screen.
  wonRung_ = wonRungForHeight(wingsHeight, top + half, step);
  wonMultiple_ = values[wonRung_];
  // The top rung's start and target are both moved to H + 30, so its slide happens above the
  // visible screen; when it is the won rung, the flying copy also starts there.
  mMultiplePos_[kRungCount - 1].y = H + kTopRungAbove;
  rung(kRungCount - 1)->setPosition(CGPointMake(-50, H + kTopRungAbove));

  // A separate hidden label carrying the won value, placed on the won rung's target at z 1 over
  // the ladder; acceptMultiple shows it and flies it to the item row. Its final spot centres it on
  // W / 2 by half its width at rung scale.
  mVisibleMultiple_ = overlay::numberLabel(multipleText(wonMultiple_));
  if (!mVisibleMultiple_) return false;
  mVisibleMultiple_->setPosition(mMultiplePos_[wonRung_]);
  mVisibleMultiple_->setScale(kRungScale);
  mVisibleMultiple_->setVisible(false);
  mVisibleMultiple_->setTag(static_cast<int>(wonRung_));
  addChild(mVisibleMultiple_, 1);
  const float multipleHalf = mVisibleMultiple_->boundingBox().size.width / 2;
  mMultipleFinalPos_ = CGPointMake(W / 2 - multipleHalf, kItemTitleY - kFinalMultipleDrop);

  // What the drop earned.
  std::string frameName;
  int playIndex = overlay::kPlay;
  // In the ending mode the items count from 0 to the multiple times the items; that total is
  // reported at once, and the right button becomes refresh. In arcade mode the gold is booked now
  // and the count runs from the old to the new total: 500 gold, multiple 3 and 12 items count from
  // 500 to 536.
  if (gameMode_ == kTrovGameModeEnding) {
    frameName = "Cloud_Body0.png";
    mCountingCurrentItem_ = 0;
    mCountingMaxItem_ = wonMultiple_ * items;
    if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->leader_Clouds(mCountingMaxItem_);
    playIndex = overlay::kRefresh;
  } else if (gameMode_ == kTrovGameModeArcade) {
    frameName = "GoldTemplate.png";
    mCountingCurrentItem_ = game->gold;
    game->gold += wonMultiple_ * items;
    mCountingMaxItem_ = game->gold;
  }

  CCSpriteFrame* frame = frameNamed(frameName);
  // The item row starts half the multiple's width left of its final spot: the icon is
  // right-anchored there and the items count right-anchored left of the icon, while the counting
  // label and its trailing icon start at W / 2 + 20.
  const CGPoint itemLine = CGPointMake(mMultipleFinalPos_.x - multipleHalf, mMultipleFinalPos_.y);
  float iconWidth = 0;
  if (frame) {
    CCSprite* icon = CCSprite::spriteWithSpriteFrame(frame);
    icon->setAnchorPoint(CGPointMake(1, 0.5f));
    icon->setPosition(itemLine);
    iconWidth = icon->contentSize().width;
    addChild(icon);
  }
  numberAt(this, overlay::grouped(items), overlay::kNumberScale, CGPointMake(1, 0.5f),
           CGPointMake(itemLine.x - iconWidth - 2, itemLine.y), W);
  mItemCountingLabel_ = numberAt(this, overlay::grouped(mCountingCurrentItem_), overlay::kNumberScale,
                                 CGPointMake(0, 0.5f), CGPointMake(W / 2 + 20, itemLine.y));
  if (frame) {
    mItem_ = CCSprite::spriteWithSpriteFrame(frame);
    mItem_->setAnchorPoint(CGPointMake(0, 0.5f));
    addChild(mItem_);
  }
  setItemString(overlay::grouped(mCountingCurrentItem_));

  // Placed at the drop height beside the tree and revealed from the left, from ratio 0 upward,
  // while kStepHeightLine runs.
  mHeightLine_ = TrovClippingSprite::spriteWithSpriteFrameName("HeightLine.png");
  if (mHeightLine_) {
    mHeightLine_->setMLocation(TrovClippingSprite::kLeft);
    mHeightLine_->setPosition(CGPointMake(mx - 5, wingsHeight));
    mHeightLine_->setVisibleRatio(0);
    addChild(mHeightLine_);
  }

  const float d = overlay::buttonSpread(W);
  mQuitBtn_ = overlay::addButton(this, overlay::kQuit, CGPointMake(W / 2 - d, kButtonsY), this);
  mPlayBtn_ = overlay::addButton(this, playIndex, CGPointMake(W / 2 + d, kButtonsY), this);
  if (!mQuitBtn_ || !mPlayBtn_) return false;

  // The height count starts after the ingredient's 0.6 s pop (0.3 + 0.15 + 0.15), or at once when
  // the sprite is missing.
  CCFiniteTimeAction* countUp = CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameUISuccess, countHeight));
  if (mIngredient_) {
    mIngredient_->runAction(
        CCSequence::actions({CCScaleTo::actionWithDuration(0.3f, 0.95f), CCScaleTo::actionWithDuration(0.15f, 0.55f),
                             CCScaleTo::actionWithDuration(0.15f, kIngredientScale), countUp}));
  } else {
    runAction(countUp);
  }
  return true;
}

CCLabelBMFont* TrovGameUISuccess::rung(unsigned index) const {
  return static_cast<CCLabelBMFont*>(mMultiples_->objectAtIndex(index));
}

void TrovGameUISuccess::countHeight() {
  mSoundElapsed_ = 0;
  mStep_ = kStepHeight;
  schedule(CB_SEL(TrovGameUISuccess, tick));
}

// Each scheduled call advances at most one stage. Height rises one foot per call whatever dt is,
// so 40 to 52 ft takes 12 calls. The call that reaches the maximum, or overshoots it when the two
// were already equal, pins the value, starts the bonus slide and parks in kStepLadder, which the
// default case ignores until drawHeightLine moves on.
void TrovGameUISuccess::tick(float dt) {
  switch (mStep_) {
    case kStepHeight:
      mCountingCurrentHeight_ += 1;
      if (mCountingCurrentHeight_ < mCountingMaxHeight_) {
        if (mHeightCountingLabel_) mHeightCountingLabel_->setString(lengthText(mCountingCurrentHeight_));
        checkCountingHeight(dt);
      } else {
        mCountingCurrentHeight_ = mCountingMaxHeight_;
        if (mHeightCountingLabel_) mHeightCountingLabel_->setString(lengthText(mCountingMaxHeight_));
        showFallingBonus();
        mStep_ = kStepLadder;
      }
      break;
    // The line grows at 10 per second: at dt 1/60 that is about 0.17 per call, so it is full after
    // six calls. Without the sprite the multiple is accepted at once; kStepMultiple then idles
    // until countItems.
    case kStepHeightLine:
      if (mHeightLine_) {
        const float ratio = mHeightLine_->mVisibleRatio() + kHeightLineGrowth * dt;
        mHeightLine_->setVisibleRatio(ratio);
        if (ratio < 1.0f) break;
      }
      acceptMultiple();
      mStep_ = kStepMultiple;
      break;
    // Items also rise one per call, so 36 gained gold take 36 calls. The ending unschedules tick
    // and turns touch off, so a later touch cannot run the skip and report again.
    case kStepItems:
      mCountingCurrentItem_ += 1;
      if (mCountingCurrentItem_ < mCountingMaxItem_) {
        setItemString(overlay::grouped(mCountingCurrentItem_));
        checkCountingItem(dt);
      } else {
        mCountingCurrentItem_ = mCountingMaxItem_;
        setItemString(overlay::grouped(mCountingMaxItem_));
        unscheduleAllSelectors();
        if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingEnd();
        setIsTouchEnabled(false);
        reportClouds();
      }
      break;
    default:  // an action is running
      break;
  }
}

void TrovGameUISuccess::checkCountingHeight(float dt) {
  if (overlay::countingSoundDue(mSoundElapsed_, dt, kHeightSoundInterval))
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingPoint();
}

void TrovGameUISuccess::checkCountingItem(float dt) {
  if (overlay::countingSoundDue(mSoundElapsed_, dt, kItemSoundInterval))
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingGold();
}

void TrovGameUISuccess::showFallingBonus() {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->fallingBonus();
  if (mSkewerTree_) mSkewerTree_->runAction(CCFadeIn::actionWithDuration(kSlideDuration));
  if (mBonusDesc_)
    mBonusDesc_->runAction(
        CCEaseExponentialOut::actionWithAction(CCMoveTo::actionWithDuration(kSlideDuration, mBonusTitlePos_)));
  // The top rung falls first, each lower one 0.05 s later.
  for (unsigned i = 0; i < kRungCount; ++i) {
    const float delay = kRungDelayStep * static_cast<float>(kRungCount - 1 - i);
    rung(i)->runAction(CCSequence::actions(
        {CCDelayTime::actionWithDuration(delay),
         CCEaseExponentialOut::actionWithAction(CCMoveTo::actionWithDuration(kSlideDuration, mMultiplePos_[i]))}));
  }
  // drawHeightLine only flips mStep_, 0.65 s after the slides begin; tick does the growing.
  runAction(CCSequence::actions({CCDelayTime::actionWithDuration(kHeightLineDelay),
                                 CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameUISuccess, drawHeightLine))}));
}

void TrovGameUISuccess::drawHeightLine() { mStep_ = kStepHeightLine; }

void TrovGameUISuccess::acceptMultiple() {
  mVisibleMultiple_->setVisible(true);
  rung(wonRung_)->setOpacity(kTakenRungOpacity);
  // Each half of the flight lasts 0.3 s plus 0.01 per rung index, e.g. 0.33 s for rung 3. It eases
  // out to twice the size at the midpoint, then lands at 0.72 on the final spot and starts the
  // item count.
  const float t = static_cast<float>(wonRung_) * 0.01f + 0.3f;
  const CGPoint from = mVisibleMultiple_->position();
  const CGPoint mid = CGPointMake((from.x + mMultipleFinalPos_.x) / 2, (from.y + mMultipleFinalPos_.y) / 2);
  auto grow = CCSpawn::actions({CCScaleTo::actionWithDuration(t, 2.0f), CCMoveTo::actionWithDuration(t, mid)});
  auto land = CCSpawn::actions(
      {CCScaleTo::actionWithDuration(t, kMultipleLandedScale), CCMoveTo::actionWithDuration(t, mMultipleFinalPos_)});
  mVisibleMultiple_->runAction(
      CCSequence::actions({CCEaseExponentialIn::actionWithAction(static_cast<CCActionInterval*>(grow)),
                           CCEaseExponentialOut::actionWithAction(static_cast<CCActionInterval*>(land)),
                           CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameUISuccess, countItems))}));
}

void TrovGameUISuccess::countItems() {
  mSoundElapsed_ = 0;
  mStep_ = kStepItems;
}

// The trailing item icon moves to the label's right edge after each change, since the scaled width
// grows with the digits.
void TrovGameUISuccess::setItemString(const std::string& text) {
  if (!mItemCountingLabel_) return;
  mItemCountingLabel_->setString(text);
  if (mItem_) {
    const CGPoint at = mItemCountingLabel_->position();
    mItem_->setPosition(CGPointMake(at.x + mItemCountingLabel_->boundingBox().size.width, at.y));
  }
}

// Called at the natural end of the count and on a skip; each path first turns touch off and stops
// tick, so one overlay reports only once.
void TrovGameUISuccess::reportClouds() {
  if (gameMode_ != kTrovGameModeEnding) return;
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_Cloud(mCountingMaxItem_);
}

// Skipping stops every running action and puts each node where its animation would end; the won
// multiple lands at 0.7 rather than the 0.72 that a full flight gives. Both counts jump to their
// maximum, and mStep_ is set to kStepItems with tick no longer scheduled.
void TrovGameUISuccess::ccTouchesBegan(Set*, CCTouchEvent*) {
  if (!isTouchEnabled()) return;
  setIsTouchEnabled(false);
  unscheduleAllSelectors();
  stopAllActions();
  if (mSkewerTree_) {
    mSkewerTree_->stopAllActions();
    mSkewerTree_->setOpacity(255);
  }
  if (mBonusDesc_) {
    mBonusDesc_->stopAllActions();
    mBonusDesc_->setPosition(mBonusTitlePos_);
  }
  for (unsigned i = 0; i < kRungCount; ++i) {
    rung(i)->stopAllActions();
    rung(i)->setPosition(mMultiplePos_[i]);
  }
  mVisibleMultiple_->stopAllActions();
  mVisibleMultiple_->setVisible(true);
  mVisibleMultiple_->setPosition(mMultipleFinalPos_);
  mVisibleMultiple_->setScale(kMultipleSkippedScale);
  rung(wonRung_)->setOpacity(kTakenRungOpacity);
  if (mHeightLine_) mHeightLine_->setVisibleRatio(1.0f);
  if (mIngredient_) {
    mIngredient_->stopAllActions();
    mIngredient_->setScale(kIngredientScale);
  }
  mCountingCurrentHeight_ = mCountingMaxHeight_;
  if (mHeightCountingLabel_) mHeightCountingLabel_->setString(lengthText(mCountingMaxHeight_));
  mCountingCurrentItem_ = mCountingMaxItem_;
  setItemString(overlay::grouped(mCountingMaxItem_));
  mStep_ = kStepItems;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->countingEnd();
  reportClouds();
}

// Freezes the overlay and stops the success sound before either button acts, then hands the sound
// manager back for the music restart.
TrovSoundManager* TrovGameUISuccess::stopForButton() {
  setIsTouchEnabled(false);
  unscheduleAllSelectors();
  stopAllActions();
  TrovSoundManager* sm = TrovSoundManager::sm();
  if (sm) sm->stopSuccess();
  return sm;
}

// Quit leaves without telling the delegate. Play or refresh, whichever index init chose, goes to
// the delegate and restarts the looping background music that init stopped.
void TrovGameUISuccess::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  TrovSoundManager* sm = stopForButton();
  if (button->tag() == overlay::kQuit) {
    overlay::quitToMainMenu();
    return;
  }
  if (delegate_) delegate_->playFromTrovGameUISuccess(this);
  if (sm) sm->playBackgroundMusicWithLoop(true);
}

}  // namespace cb
