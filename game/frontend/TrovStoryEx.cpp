/*
 * Builds the extended-story board for the selected quest: a main board and ten numbered stage
 * boards in a five-column grid, plus a title, a star percentage and a back button. Every board is
 * a sprite with a touch area grown on each side; it scales up under a finger and calls play when
 * the finger lifts inside. Stage boards unlocked but not yet seen start a chained animation
 * (shrink, push, shiny, unlock) that breaks their lock and marks them seen. Playing a board
 * removes it, writes the quest's exIndex (0 for the main quest, the stage number otherwise), then
 * reports to the board's delegate.
 */
#include "game/frontend/TrovStoryEx.h"

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"

namespace cb {

using namespace frontend;

namespace {

// A highlighted board grows to 110% over a tenth of a second; clearing the highlight scales it
// back to 100% over the same time.
constexpr float kHighlightScale = 1.1f;
constexpr float kHighlightTime = 0.1f;

// The box is as wide as the text measured at measuredAt when that is positive, else at the label's
// own size, plus 10 points of padding; for example, text 40 points wide gives a 50-by-20 box.
TrovShadowLabel* label(const std::string& text, float size, ccColor3B color, CGPoint shadow,
                       CCTextAlignment alignment = kCCTextAlignmentLeft, float measuredAt = 0, float height = 20) {
  const float width = textWidth(text, measuredAt > 0 ? measuredAt : size) + 10;
  return TrovShadowLabel::labelWithString(text, CGSizeMake(width, height), alignment, kFont, size, color, shadow);
}

}  // namespace

// ---- a board under a finger ----------------------------------------------------------------

bool TrovStoryExBoard::initBoard(const std::string& frame) {
  if (!initWithSpriteFrameName(frame)) return false;
  enableTouchOnEnter();
  const CGSize s = contentSize();
  // The rect is in node space, so a 100-by-60 board accepts touches from (-4,-4) over 108 by 68.
  mValidRect_ = CGRectMake(-kTouchMargin, -kTouchMargin, s.width + 2 * kTouchMargin, s.height + 2 * kTouchMargin);
  return true;
}

void TrovStoryExBoard::setHighlight(bool highlight) {
  runAction(CCScaleTo::actionWithDuration(kHighlightTime, highlight ? kHighlightScale : 1.0f));
}

bool TrovStoryExBoard::isInside(CCTouch* touch) {
  return CGRectContainsPoint(mValidRect_, convertTouchToNodeSpace(touch));
}

bool TrovStoryExBoard::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // Refusing lets the touch reach other handlers. A locked board still claims a touch inside it,
  // so nothing beneath reacts, but it plays the ignore sound and never highlights.
  if (mIsTouchBlocked() || !isInside(touch)) return false;
  if (!isPlayable()) {
    if (sound()) sound()->ignore();
    return true;
  }
  setHighlight(true);
  return true;
}

void TrovStoryExBoard::ccTouchMoved(CCTouch* touch, CCTouchEvent*) {
  // The highlight follows whether the finger is still inside the grown rect; boards that cannot be
  // played never highlight.
  if (isPlayable()) setHighlight(isInside(touch));
}

void TrovStoryExBoard::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  Ref<TrovStoryExBoard> keep(this);  // playing removes the board
  setHighlight(false);
  // The highlight is cleared whether or not the board plays; play happens only when the finger
  // lifts inside a playable board.
  if (isInside(touch) && isPlayable()) {
    if (sound()) sound()->done();
    play();
  }
}

// A cancelled touch only clears the highlight and never plays.
void TrovStoryExBoard::ccTouchCancelled(CCTouch*, CCTouchEvent*) { setHighlight(false); }

// ---- the main quest's board ------------------------------------------------------------------

bool TrovStoryExMain::init() {
  // Fails when no quest is selected; the thumbnail frame is chosen by the selected index and drawn
  // at 75%.
  if (!initBoard("MainBoard.png")) return false;
  TrovStoryData* s = storyData();
  const TrovStoryEntry* e = selectedEntry();
  if (!e) return false;
  if (CCSprite* thumb = frameSprite("Thum" + std::to_string(s->selectedIndex) + ".png", CGPointMake(54, 58), this))
    thumb->setScale(0.75f);
  createRewardWithItem(*e);
  createStarWithExItem(*e);
  return true;
}

TrovShadowLabel* TrovStoryExMain::caption(const std::string& key, CGPoint at) {
  // Captions are 17-point pale text anchored at their bottom-left corner.
  TrovShadowLabel* l = label(trovLocalized(key), 17, kPale, kShadowSmall);
  if (!l) return nullptr;
  l->setAnchorPoint(CGPointZero);
  l->setPosition(at);
  addChild(l);
  return l;
}

TrovShadowLabel* TrovStoryExMain::value(const std::string& text, float size, ccColor3B color, CGPoint captionAt) {
  TrovShadowLabel* l = label(text, size, color, kShadowSmall);
  if (!l) return nullptr;
  l->setAnchorPoint(CGPointZero);
  // A value sits 27 points right of its caption and 20 below it; a caption at (110,80) puts its
  // value at (137,60).
  l->setPosition(CGPointMake(captionAt.x + 27, captionAt.y - 20));
  addChild(l);
  return l;
}

// The colour is always written, white first. A sent reward wins over its type, type 0 gives
// "None", gold gives the money amount, and a bead gives its reward name or empty text when there
// is none. Any other type gives empty text.
std::string trovRewardText(const TrovStoryEntry& e, ccColor3B* color) {
  *color = kWhite;
  if (e.rewardSend) {
    *color = kYellow;
    return trovLocalized("Obtained");
  }
  if (e.rewardType == 0) return trovLocalized("None");
  if (e.rewardType == kRewardGold) return localizedFormat("x%@", money(kRewardGold));
  if (e.rewardType == kRewardBead) {
    String* name = TrovDataManager::rewardNameAtIndex(e.rewardIndex);
    return name ? name->str() : std::string();
  }
  return std::string();
}

void TrovStoryExMain::createRewardWithItem(const TrovStoryEntry& e) {
  const CGPoint at = CGPointMake(110, 80);
  caption("Rewards", at);
  ccColor3B color;
  const std::string text = trovRewardText(e, &color);
  // For an unsent reward of an unknown type, only the caption is drawn: no picture, no value, and
  // rewardValue_ is left unset.
  if (!e.rewardSend && e.rewardType != 0 && e.rewardType != kRewardGold && e.rewardType != kRewardBead) return;
  // A picture appears only for an unsent gold or bead reward, 19 points below the caption. Gold
  // uses its template at full size, a bead uses the frame named by its reward index at 60%.
  if (!e.rewardSend && (e.rewardType == kRewardGold || e.rewardType == kRewardBead)) {
    const bool gold = e.rewardType == kRewardGold;
    if (CCSprite* p = frameSprite(gold ? std::string("GoldTemplate.png") : "Bead" + std::to_string(e.rewardIndex) + ".png",
                                  CGPointMake(at.x, at.y - 19), this)) {
      p->setAnchorPoint(CGPointZero);
      p->setScale(gold ? 1.0f : 0.6f);
    }
  }
  const bool gold = !e.rewardSend && e.rewardType == kRewardGold;
  // Only the gold amount is shrunk by trovTextSizeDelta; every other reward text is 18 points.
  rewardValue_ = value(text, gold ? 18 - trovTextSizeDelta() : 18, color, at);
}

void TrovStoryExMain::createStarWithExItem(const TrovStoryEntry& e) {
  const CGPoint at = CGPointMake(110, 35);
  caption("Stars", at);
  if (CCSprite* p = frameSprite("StarTemplate.png", CGPointMake(at.x, at.y - 19), this)) p->setAnchorPoint(CGPointZero);
  // The main quest's stars are read from exStory[0]; the stage boards read indices 1 to 10 through
  // their tags.
  const TrovExStoryEntry& main = e.exStory[0];
  // Full stars show "Obtained" in yellow; otherwise, for example, "3/5" in white at the reduced
  // size.
  if (main.starAcquired == main.starMax) starValue_ = value(trovLocalized("Obtained"), 18, kYellow, at);
  else
    starValue_ = value(std::to_string(main.starAcquired) + "/" + std::to_string(main.starMax),
                       18 - trovTextSizeDelta(), kWhite, at);
}

void TrovStoryExMain::play() {
  // The delegate is not retained; with none set, a tap on the main board does nothing.
  if (delegate_) delegate_->playFromTrovStoryExMain(this);
}

// ---- an extended stage --------------------------------------------------------------------------

TrovStoryExItem* TrovStoryExItem::itemWithIndex(unsigned index) {
  return createAutoreleased<TrovStoryExItem>([&](TrovStoryExItem* i) { return i->initWithIndex(index); });
}

TrovStoryExItem::~TrovStoryExItem() {
  delegate_ = nullptr;
  mLockBody_ = mLockChain_ = mStarIcon_ = mLight1_ = mLight2_ = mBeadIcon_ = nullptr;
  mTitle_ = mStarLabel_ = nullptr;
}

TrovExStoryEntry* TrovStoryExItem::entry() const {
  TrovStoryEntry* e = selectedEntry();
  const int k = tag();
  // The tag is the stage index into exStory, so tag 3 reads exStory[3]. The result is null when no
  // quest is selected or the tag is outside the array.
  return e && k >= 0 && static_cast<size_t>(k) < e->exStory.size() ? &e->exStory[static_cast<size_t>(k)] : nullptr;
}

bool TrovStoryExItem::initWithIndex(unsigned k) {
  // Only stage numbers 1 to 10 are accepted.
  if (k < 1 || k > TrovStoryEx::kItems) return false;
  if (!initBoard("SubBoard.png")) return false;
  // The tag must be set before entry() is called, since entry() looks the stage up by tag.
  setTag(static_cast<int>(k));
  const TrovStoryEntry* quest = selectedEntry();
  const TrovExStoryEntry* x = entry();
  if (!quest || !x) return false;
  const CGSize s = contentSize();
  const float mid = s.width * 0.5f;
  // Three states are built. A stage that is unlocked and seen gets labels only and is playable. A
  // stage that is unlocked but unseen gets labels, a lock drawn over them and mDoAnimation set,
  // and stays unplayable until unlock(). A locked stage gets the lock alone.
  if (x->isUnlock) {
    mIsUnlock_ = true;
    if (!x->didSeenUnlock) {
      mIsUnlock_ = false;
      mDoAnimation_ = true;
    }
    // The stage number is centred in a 30-by-30 box measured at 30 points.
    mTitle_ = label(std::to_string(k), 28, kPale, kShadowSmall, kCCTextAlignmentCenter, 30, 30);
    if (mTitle_) {
      mTitle_->setPosition(CGPointMake(mid, 46));
      addChild(mTitle_);
    }
    if (x->starSend) {
      mStarLabel_ = label(trovLocalized("Obtained"), 17, kYellow, kShadowSmall, kCCTextAlignmentCenter);
      if (mStarLabel_) {
        mStarLabel_->setPosition(CGPointMake(mid, 20));
        addChild(mStarLabel_);
      }
    } else {
      mStarIcon_ = CCSprite::spriteWithSpriteFrameName("StarTemplate.png");
      mStarLabel_ = label(std::to_string(x->starAcquired) + "/" + std::to_string(x->starMax),
                          17 - trovTextSizeDelta(), kWhite, kShadowSmall,
                          kCCTextAlignmentLeft);
      if (mStarIcon_ && mStarLabel_) {
        // Picture and text side by side, centred together.
        mStarIcon_->setScale(0.6f);
        const float iconW = mStarIcon_->contentSize().width * 0.6f;
        const float textW = mStarLabel_->contentSize().width;
        // Icon and text are centred as one group. With mid 40, an icon 20 wide and text 30 wide,
        // left is 15: the icon spans 15 to 35 and the text 35 to 65.
        const float left = mid - (iconW + textW) * 0.5f;
        mStarIcon_->setAnchorPoint(CGPointMake(0, 0.5f));
        mStarIcon_->setPosition(CGPointMake(left, 24));
        mStarLabel_->setAnchorPoint(CGPointMake(0, 0.5f));
        mStarLabel_->setPosition(CGPointMake(left + iconW, 24));
        addChild(mStarIcon_);
        addChild(mStarLabel_);
      } else if (mStarLabel_) {
        mStarLabel_->setPosition(CGPointMake(mid, 20));
        addChild(mStarLabel_);
      }
    }
    // A seen, unlocked stage stops here with no lock.
    if (!mDoAnimation_) return true;
  }
  // The chain is drawn at z 1 and the body at z 2, one point to the right of the chain.
  mLockChain_ = frameSprite("LockChain.png", CGPointMake(mid - 2, s.height * 0.5f + 4), this, 1);
  if (mLockChain_)
    mLockBody_ =
        frameSprite("LockBody.png", CGPointMake(mLockChain_->position().x + 1, mLockChain_->position().y), this, 2);
  // Plain locked stages keep a static lock; only the animating kind gets lights and a bead.
  if (!mDoAnimation_ || !mLockBody_) return true;
  // The labels start hidden so unlock() can fade them in.
  if (mTitle_) mTitle_->changeOpacity(0);
  if (mStarLabel_) mStarLabel_->changeOpacity(0);
  if (mStarIcon_) mStarIcon_->setOpacity(0);
  const CGPoint at = CGPointMake(23, 24);
  // The lights and the bead are children of the lock body, placed at (23,24) inside it.
  mLight1_ = frameSprite("RewardLight0.png", at, mLockBody_);
  mLight2_ = frameSprite("RewardLight1.png", at, mLockBody_);
  mBeadIcon_ = frameSprite("Bead" + std::to_string(quest->exAbility) + ".png", at, mLockBody_);
  if (mLight1_) {
    mLight1_->setAnchorPoint(CGPointMake(0.4766f, 0.5078f));
    // The lights start at zero size and shiny() grows them.
    mLight1_->setScale(0);
    mLight1_->setColor(TrovDataManager::backlightColorAtRewardIndex(quest->exAbility));
  }
  if (mLight2_) {
    // The second light is blended additively.
    mLight2_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    mLight2_->setAnchorPoint(CGPointMake(0.4703f, 0.4703f));
    mLight2_->setScale(0);
    mLight2_->setColor(TrovDataManager::lightColorAtRewardIndex(quest->exAbility));
  }
  if (mBeadIcon_) {
    // The bead starts at triple size and transparent; shrink() brings it to full size and fades it
    // in.
    mBeadIcon_->setScale(3.0f);
    mBeadIcon_->setOpacity(0);
  }
  return true;
}

void TrovStoryExItem::shrink() {
  if (sound()) sound()->storyShrink();
  // Without a bead, the bead step is skipped and the sequence goes straight to push().
  if (!mBeadIcon_) {
    push();
    return;
  }
  mBeadIcon_->runAction(
      CCSequence::actions({CCSpawn::actions({CCEaseSineIn::actionWithAction(CCScaleTo::actionWithDuration(0.3f, 1.0f)),
                                             CCFadeIn::actionWithDuration(0.2f)}),
                           CCCallFunc::actionWithTarget(this, CB_SEL(TrovStoryExItem, push))}));
}

void TrovStoryExItem::push() {
  if (sound()) sound()->storyTick();
  runAction(
      CCSequence::actions({CCScaleTo::actionWithDuration(0.05f, 0.95f), CCScaleTo::actionWithDuration(0.05f, 1.03f),
                           CCScaleTo::actionWithDuration(0.05f, 1.0f),
                           CCCallFunc::actionWithTarget(this, CB_SEL(TrovStoryExItem, shiny))}));
}

void TrovStoryExItem::shiny() {
  // Each turn scales and rotates over half a second. The two lights spin in opposite directions:
  // each grows to full size over a half-turn, then shrinks to nothing while completing nearly a
  // full turn.
  auto turn = [](float angle, float scale) {
    return CCSpawn::actions({CCScaleTo::actionWithDuration(0.5f, scale), CCRotateTo::actionWithDuration(0.5f, angle)});
  };
  if (mLight1_) mLight1_->runAction(CCSequence::actions({turn(-180, 1), turn(-359, 0)}));
  // unlock() follows the second light's two turns. Without that light, a one-second delay gives
  // the same timing.
  CCFiniteTimeAction* last = CCCallFunc::actionWithTarget(this, CB_SEL(TrovStoryExItem, unlock));
  if (mLight2_) mLight2_->runAction(CCSequence::actions({turn(180, 1), turn(359, 0), last}));
  else runAction(CCSequence::actions({CCDelayTime::actionWithDuration(1.0f), last}));
  // The shine sound starts a tenth of a second after the lights.
  runAction(CCSequence::actions({CCDelayTime::actionWithDuration(0.1f),
                                 CCCallFunc::actionWithTarget(this, CB_SEL(TrovStoryExItem, shinySound))}));
}

void TrovStoryExItem::shinySound() {
  if (sound()) sound()->storyShiny();
}

void TrovStoryExItem::unlock() {
  if (sound()) sound()->storyUnlock();
  // The board becomes playable at once, and didSeenUnlock is stored so the next opening shows it
  // plain.
  mIsUnlock_ = true;
  if (TrovExStoryEntry* x = entry()) x->didSeenUnlock = true;
  mDoAnimation_ = false;
  // The body tilts to -50 degrees, falls kUnlockFall points and fades over 0.4 seconds. The chain
  // waits 0.2 seconds, then drops kChainFall points and fades, while the labels fade in over 0.3
  // seconds.
  if (mLockBody_)
    mLockBody_->runAction(CCSpawn::actions(
        {CCRotateTo::actionWithDuration(0.4f, -50),
         CCEaseSineIn::actionWithAction(CCMoveBy::actionWithDuration(0.4f, CGPointMake(0, -kUnlockFall))),
         CCFadeOut::actionWithDuration(0.4f)}));
  if (mBeadIcon_) mBeadIcon_->runAction(CCFadeOut::actionWithDuration(0.4f));
  if (mLockChain_)
    mLockChain_->runAction(
        CCSequence::actions({CCDelayTime::actionWithDuration(0.2f),
                             CCSpawn::actions({CCMoveBy::actionWithDuration(0.2f, CGPointMake(0, -kChainFall)),
                                               CCFadeOut::actionWithDuration(0.2f)})}));
  if (mTitle_) mTitle_->changeOpacityWithAni(255, 0.3f);
  if (mStarLabel_) mStarLabel_->changeOpacityWithAni(255, 0.3f);
  if (mStarIcon_) mStarIcon_->runAction(CCFadeIn::actionWithDuration(0.3f));
}

void TrovStoryExItem::play() {
  if (delegate_) delegate_->playFromTrovStoryExItem(this);
}

// ---- the board ------------------------------------------------------------------------------------

TrovStoryEx::~TrovStoryEx() {
  delegate_ = nullptr;
  mBackBtn_ = nullptr;
  title_ = percentage_ = nullptr;
}

bool TrovStoryEx::init() {
  if (!TrovLayer::init()) return false;
  TrovStoryEntry* e = selectedEntry();
  if (!e) return false;
  const CGSize win = winSize();
  // m is a sixth of the width beyond kDesignWidth; a window 60 points wider gives m = 10, which
  // widens the margins and the column gaps.
  const float m = (win.width - kDesignWidth) / 6;

  uint32_t max = 0, acquired = 0;
  TrovDataManager::starInfoAtStoryDataItem(e, &max, &acquired);
  // Yellow when every star is acquired, which includes a quest with no stars (0 of 0).
  const ccColor3B color = acquired == max ? kYellow : kWhite;
  const std::string name = trovLocalized(e->title);
  // The title drops to 25 points when it is wider than 200 at 30 points.
  const float size = textWidth(name, 30) > 200 ? 25 : 30;
  title_ = TrovShadowLabel::labelWithString(name, CGSizeMake(240, 50), kCCTextAlignmentCenter, kFont, size, color,
                                            kShadowLarge);
  if (!title_) return false;
  // The title is centred 120 points in from the left edge of the design area, at height 270.
  const CGPoint titleAt = CGPointMake((win.width - kDesignWidth) / 2 + 120, 270);
  title_->setPosition(titleAt);
  addChild(title_);

  CCSprite* star = CCSprite::spriteWithSpriteFrameName("StarTemplate.png");
  const std::string percent =
      TrovCommonUtil::percentageAppendOrThrowUpWithNumerator(static_cast<float>(acquired), static_cast<float>(max));
  percentage_ = label(percent, 30, color, kShadowSmall, kCCTextAlignmentLeft, 0, 40);
  // The star and the percentage are centred together 33 points under the title, with a 4-point
  // gap, and the text is lowered 4 more points.
  if (star && percentage_) {
    const float starW = star->contentSize().width;
    const float both = starW + 4 + percentage_->contentSize().width;
    const float left = titleAt.x - both * 0.5f;
    star->setAnchorPoint(CGPointMake(0, 0.5f));
    star->setPosition(CGPointMake(left, titleAt.y - 33));
    percentage_->setAnchorPoint(CGPointMake(0, 0.5f));
    percentage_->setPosition(CGPointMake(left + starW + 4, titleAt.y - 33 - 4));
    addChild(star);
    addChild(percentage_);
  }

  TrovStoryExMain* board = TrovStoryExMain::node();
  if (!board) return false;
  const CGSize b = board->contentSize();
  // The main board sits 10 points from the top edge and 10 plus m from the right edge.
  board->setPosition(CGPointMake(win.width - b.width * 0.5f - 10 - m, win.height - b.height * 0.5f - 10));
  board->setDelegate(this);
  addChild(board);

  // Stages are added from 10 down to 1. The unsigned loop ends after index 1, when the index wraps
  // to 0. For index 7, i is 6, column 1 and row 1, giving x = (m+52)+(m+94) and y = 92.
  for (unsigned index = kItems; index >= 1; --index) {
    const unsigned i = index - 1, c = i % 5, r = i / 5;
    TrovStoryExItem* item = TrovStoryExItem::itemWithIndex(index);
    if (!item) return false;
    item->setPosition(CGPointMake((m + 52) + (m + 94) * c, 160 - 68.0f * r));
    item->setDelegate(this);
    addChild(item);
    if (item->mDoAnimation()) {
      // An animating stage is raised to z-order 1, above boards added at the default order.
      reorderChild(item, 1);
      item->shrink();
    }
  }
  // The back button sits at (30,28) with this layer as its delegate; init fails when it cannot be
  // made.
  mBackBtn_ = roundButton(kBack, CGPointMake(30, 28), this, this);
  return mBackBtn_ != nullptr;
}

// This is null once the main board has been played and removed.
TrovStoryExMain* TrovStoryEx::mainBoard() const {
  if (children())
    for (Object* o : *children())
      if (auto* b = dynamic_cast<TrovStoryExMain*>(o)) return b;
  return nullptr;
}

// Stages are matched by tag and are null once played and removed.
TrovStoryExItem* TrovStoryEx::item(unsigned k) const {
  if (children())
    for (Object* o : *children())
      if (auto* i = dynamic_cast<TrovStoryExItem*>(o); i && i->tag() == static_cast<int>(k)) return i;
  return nullptr;
}

void TrovStoryEx::playFromTrovStoryExMain(TrovStoryExMain* sender) {
  Ref<TrovStoryEx> keep(this);  // the hub removes us
  // exIndex 0 stands for the main quest.
  if (sender && sender->parent() == this) removeChild(sender, true);
  if (TrovStoryEntry* e = selectedEntry()) e->exIndex = 0;
  if (delegate_) delegate_->playFromTrovStoryEx(this);
}

void TrovStoryEx::playFromTrovStoryExItem(TrovStoryExItem* sender) {
  Ref<TrovStoryEx> keep(this);
  if (!sender) return;
  // The stage number is read from the sender's tag before the sender is removed.
  if (TrovStoryEntry* e = selectedEntry()) e->exIndex = static_cast<uint32_t>(sender->tag());
  if (sender->parent() == this) removeChild(sender, true);
  if (delegate_) delegate_->playFromTrovStoryEx(this);
}

// Any round button reports back; init creates only the back button.
void TrovStoryEx::clickedButtonFromTrovRoundButton(TrovRoundButton*) {
  Ref<TrovStoryEx> keep(this);
  if (delegate_) delegate_->backFromTrovStoryEx(this);
}

void TrovStoryEx::drawFromTrovDebugDraw(TrovDebugDraw*) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
}

}  // namespace cb
