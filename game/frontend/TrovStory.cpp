/*
 * Builds the story book: a row of pages that pages sideways, with page dots, a back button and a
 * guide caption. Pages below kDragonPage show one quest's rewards, stars and hint; later pages
 * show the boss conditions. TrovStoryScroll holds the pages and, every frame, follows a drag,
 * coasts with friction, or pulls the row back to the page offset mLimitedX_. TrovStory takes the
 * touches: a drag of at least kTurnDistance turns the page and saves it as the story data's
 * selectedIndex, and a tap without a drag either buys a hint cookie or opens the tapped quest
 * through the delegate. When the hint screen returns, the page reveals its hint.
 */
#include "game/frontend/TrovStory.h"

#include <cmath>
#include <cstdlib>

#include "engine/render/CCTexture2D.h"
#include "engine/render/Image.h"
#include "game/foundation/TrovCommonDraw.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovLinks.h"
#include "game/frontend/TrovStoryEx.h"
#include "game/frontend/TrovStoryHint.h"

namespace cb {

using namespace frontend;

namespace {

// The page pictures' tilts, quest by quest.
constexpr float kThumbTilt[8] = {-5, 2, -4, -3, 4, -4, 3, -2};
// Pages from this index on show the boss conditions instead of a quest; kThumbTilt holds one tilt
// for each page below it.
constexpr unsigned kDragonPage = 8;
// The target height written into the boss page's skewer condition text.
constexpr unsigned kSkewerTarget = 15;

// Null when there is no story data or k is at or past kTrovStoryCount, so callers may pass an
// unchecked selectedIndex.
TrovStoryEntry* entryAt(unsigned k) {
  TrovStoryData* s = storyData();
  return s && k < kTrovStoryCount ? &s->story[k] : nullptr;
}

// Also true for an entry whose max is 0, since 0 acquired equals 0 max.
bool starsComplete(const TrovStoryEntry& e) {
  uint32_t max = 0, acquired = 0;
  TrovDataManager::starInfoAtStoryDataItem(&e, &max, &acquired);
  return acquired == max;
}

std::string nameOf(String* s) { return s ? s->str() : std::string(); }

// A texture sprite of a guide caption, centred at the bottom of the screen.
CCSprite* guideSprite(const std::string& text) {
  // Either step can fail and then nullptr is returned, so every caller checks the result.
  Image* image = TrovCommonDraw::guideImageWithText(trovLocalized(text));
  if (!image) return nullptr;
  // adopt takes over the new object's reference, so the texture is released when the function
  // returns after a failed init.
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  if (!texture->initWithCGImage(image, kCCResolutioniPhone)) return nullptr;
  CCSprite* s = CCSprite::spriteWithTexture(texture.get());
  if (s) s->setPosition(CGPointMake(winSize().width * 0.5f, 28));
  return s;
}

}  // namespace

// Shared with the cookie screen.
CCSprite* trovGuideSprite(const std::string& text) { return guideSprite(text); }

// ---- a page ---------------------------------------------------------------------------

TrovStoryItem* TrovStoryItem::itemWithIndex(unsigned index) {
  return createAutoreleased<TrovStoryItem>([&](TrovStoryItem* i) { return i->initWithIndex(index); });
}

// Pages that are missing their story entry fail to build, and that fails the whole scroll.
bool TrovStoryItem::initWithIndex(unsigned k) {
  if (!initWithSpriteFrameName("Board.png")) return false;
  const TrovStoryEntry* e = entryAt(k);
  if (!e) return false;
  const CGSize board = contentSize();
  CCSprite* plate = frameSprite("Story_Title.png", CGPointMake(board.width * 0.5f, 192), this);
  // The title is placed where the plate would be, even when the plate frame is missing.
  const CGPoint plateAt = plate ? plate->position() : CGPointMake(board.width * 0.5f, 192);

  const std::string title = trovLocalized(e->title);
  const float size = textWidth(title, kTitleSize) > kTitleFitWidth ? kTitleSmallSize : kTitleSize;
  // The title turns gold only when the hint is opened and all stars are taken;
  // backFromTrovStoryHintCookie applies the same rule later.
  const bool gold = e->hintOpened && starsComplete(*e);
  mTitle_ =
      shadowLabel(title, CGSizeMake(250, 40), kCCTextAlignmentCenter, size, gold ? kYellow : kWhite, kShadowLarge);
  if (mTitle_) {
    mTitle_->setPosition(CGPointMake(plateAt.x + 3, plateAt.y - 2));
    addChild(mTitle_);
  }

  if (k < kDragonPage) {
    const bool japanese = TrovLinks::preferredLanguage() == "ja";
    float tilt = kThumbTilt[k];
    // In Japanese, page 7 tilts by 10 instead of its table value, and every thumbnail sits 6
    // points higher (96 instead of 90).
    if (japanese && k == 7) tilt = 10;
    thumbnail_ = frameSprite("Thum" + std::to_string(k) + ".png", CGPointMake(236, japanese ? 96 : 90), this);
    if (thumbnail_) thumbnail_->setRotation(tilt);
    createRewardWithItem(*e);
    createStarWithItem(*e);
    createHintWithItem(*e);
    return true;
  }
  TrovDataManager* m = dm();
  TrovGameData* g = gameData();
  // The boss page is revealed once the boss mobs were seen, or when the skewer height is passed
  // and the main story is cleared together.
  const bool shown = (g && g->didSeenBossMobs) || (m && m->isSkewerHeightPassed() && m->isAllMainStoryCleared());
  if (shown) {
    createBossConditions();
    createHintWithItem(*e);
  } else {
    question_ = shadowLabel("?", CGSizeMake(140, 140), kCCTextAlignmentCenter, kQuestionSize, kPale, kShadowSmall);
    if (question_) {
      question_->setPosition(CGPointMake(board.width * 0.5f, 80));
      addChild(question_);
    }
  }
  return true;
}

void TrovStoryItem::createBossConditions() {
  TrovDataManager* m = dm();
  TrovGameData* g = gameData();
  struct Row {
    CGPoint box;
    bool holds;
    std::string text;
    CGSize size;
  };
  // Each pass replaces the first %d left in the text, so the current height fills the first one
  // and kSkewerTarget the second. For example, height 12 gives "current: 12ft, target: 15ft". A
  // text without %d stays as it is.
  std::string skewer = trovLocalized("Skewer Length\ncurrent: %dft, target: %dft");
  for (const std::string& value : {std::to_string(g ? g->skewer.height : 0), std::to_string(kSkewerTarget)}) {
    const size_t at = skewer.find("%d");
    if (at != std::string::npos) skewer.replace(at, 2, value);
  }
  // Each row draws a checkbox with a tick that is visible only while its condition holds. Its
  // label is yellow when the condition holds and pale otherwise, and sits 38 points right of the
  // box.
  const Row rows[2] = {
      {CGPointMake(30, 140), m && m->isAllMainStoryCleared(), trovLocalized("Requires all the story cleared"),
       CGSizeMake(260, 40)},
      {CGPointMake(30, 97), m && m->isSkewerHeightPassed(), skewer, CGSizeMake(300, 40)},
  };
  for (unsigned i = 0; i < 2; ++i) {
    const Row& r = rows[i];
    CCSprite* box = frameSprite("CheckBox.png", r.box, this);
    if (box) {
      box->setAnchorPoint(CGPointMake(0, 0.5f));
      // The tick is a child of the box, so its position is in the box's own coordinates.
      ticks_[i] = frameSprite("Btn_Icon_Check.png", CGPointMake(15, 20), box);
      if (ticks_[i]) ticks_[i]->setVisible(r.holds);
    }
    conditionLabels_[i] = TrovShadowLabel::labelWithString(r.text, r.size, kCCTextAlignmentLeft, kFont, 16,
                                                           r.holds ? kYellow : kPale, kShadowSmall);
    if (conditionLabels_[i]) {
      conditionLabels_[i]->setAnchorPoint(CGPointMake(0, 0.5f));
      conditionLabels_[i]->setPosition(CGPointMake(r.box.x + 38, r.box.y));
      addChild(conditionLabels_[i]);
    }
  }
}

// The label is as wide as its text at size 17 plus 10 points, with its bottom-left corner at `at`.
TrovShadowLabel* TrovStoryItem::heading(const std::string& key, CGPoint at) {
  const std::string text = trovLocalized(key);
  TrovShadowLabel* l = TrovShadowLabel::labelWithString(text, CGSizeMake(textWidth(text, 17) + 10, 20),
                                                        kCCTextAlignmentLeft, kFont, 17, kPale, kShadowSmall);
  if (!l) return nullptr;
  l->setAnchorPoint(CGPointZero);
  l->setPosition(at);
  addChild(l);
  return l;
}

// The value sits 27 points right of and 20 below its heading, which leaves room for the icon drawn
// at the heading's x.
TrovShadowLabel* TrovStoryItem::valueLabel(const std::string& text, float size, ccColor3B color,
                                           const CGPoint& headingAt) {
  TrovShadowLabel* l = TrovShadowLabel::labelWithString(text, CGSizeMake(textWidth(text, size) + 10, 20),
                                                        kCCTextAlignmentLeft, kFont, size, color, kShadowSmall);
  if (!l) return nullptr;
  l->setAnchorPoint(CGPointZero);
  l->setPosition(CGPointMake(headingAt.x + 27, headingAt.y - 20));
  addChild(l);
  return l;
}

void TrovStoryItem::createRewardWithItem(const TrovStoryEntry& e) {
  const CGPoint at = CGPointMake(30, 137);
  heading("Rewards", at);
  ccColor3B color;
  const std::string text = trovRewardText(e, &color);
  CCSprite* icon = nullptr;
  // Only gold and bead rewards get an icon; any other type shows its text alone.
  if (e.rewardType == kRewardGold) {
    icon = frameSprite("GoldTemplate.png", CGPointMake(at.x, at.y - 19), this);
  } else if (e.rewardType == kRewardBead) {
    icon = frameSprite("Bead" + std::to_string(e.rewardIndex) + ".png", CGPointMake(at.x, at.y - 19), this);
    if (icon) icon->setScale(0.6f);
  }
  if (icon) icon->setAnchorPoint(CGPointZero);
  // The gold amount is one of the texts a language may set smaller.
  const bool gold = !e.rewardSend && e.rewardType == kRewardGold;
  rewardValue_ = valueLabel(text, gold ? 18 - trovTextSizeDelta() : 18, color, at);
}

void TrovStoryItem::createStarWithItem(const TrovStoryEntry& e) {
  const CGPoint at = CGPointMake(30, 90);
  heading("Stars", at);
  if (CCSprite* icon = frameSprite("StarTemplate.png", CGPointMake(at.x - 2, at.y - 21), this)) {
    icon->setAnchorPoint(CGPointZero);
    icon->setScale(0.7f);
  }
  uint32_t max = 0, acquired = 0;
  std::string text;
  // With the extended story on, stars are counted over the whole entry and shown as a percentage.
  // Otherwise only exStory[0]'s counts are shown, as "acquired/max", for example "3/5".
  if (dm() && dm()->isEnabledExtendedStory()) {
    TrovDataManager::starInfoAtStoryDataItem(&e, &max, &acquired);
    text =
        TrovCommonUtil::percentageAppendOrThrowUpWithNumerator(static_cast<float>(acquired), static_cast<float>(max));
  } else {
    max = e.exStory[0].starMax;
    acquired = e.exStory[0].starAcquired;
    text = std::to_string(acquired) + "/" + std::to_string(max);
  }
  // A complete count, including 0/0, shows "Obtained" in yellow at full size; a partial one is
  // shrunk by trovTextSizeDelta.
  const bool complete = acquired == max;
  starValue_ = valueLabel(complete ? trovLocalized("Obtained") : text, complete ? 18 : 18 - trovTextSizeDelta(),
                          complete ? kYellow : kWhite, at);
}

void TrovStoryItem::createHintWithItem(const TrovStoryEntry& e) {
  const CGPoint at = CGPointMake(30, 43);
  mHint_ = heading("Hint", at);
  // A negative bead index means no icon, so the hint name starts at x 30 instead of next to the
  // icon at 57.
  const int bead = TrovDataManager::beadIndexAtHintIndex(e.hintIndex);
  float detailX = 30;
  if (bead >= 0) {
    mHintIcon_ = frameSprite("Bead" + std::to_string(bead) + ".png", CGPointMake(30, at.y - 21), this);
    if (mHintIcon_) {
      mHintIcon_->setAnchorPoint(CGPointZero);
      mHintIcon_->setScale(0.6f);
    }
    detailX = at.x + 27;
  }
  const std::string name = nameOf(TrovDataManager::hintNameAtHintIndex(e.hintIndex));
  mHintDetail_ = TrovShadowLabel::labelWithString(name, CGSizeMake(textWidth(name, 18) + 10, 20), kCCTextAlignmentLeft,
                                                  kFont, 18, kYellow, kShadowSmall);
  if (mHintDetail_) {
    mHintDetail_->setAnchorPoint(CGPointZero);
    mHintDetail_->setPosition(CGPointMake(detailX, at.y - 21));
    addChild(mHintDetail_);
  }
  const CGPoint buttonAt = CGPointMake(at.x - 6, at.y - 23);
  // The normal and pressed frames share one spot and are both flipped; the pressed frame stays
  // hidden until highlightHintBtn shows it.
  for (auto [field, frame] :
       {std::pair{&mHintBtn_, "Btn_Hint0.png"}, std::pair{&mHintBtnHighlight_, "Btn_Hint1.png"}}) {
    *field = frameSprite(frame, buttonAt, this);
    if (*field) {
      (*field)->setFlipX(true);
      (*field)->setAnchorPoint(CGPointZero);
    }
  }
  if (mHintBtnHighlight_) mHintBtnHighlight_->setVisible(false);
  const CGPoint shadow = CGPointMake(-1, 1);
  const std::string cookie = trovLocalized("Hint Cookie");
  mHintBtnTitle_ = TrovShadowLabel::labelWithString(cookie, CGSizeMake(textWidth(cookie, 17) + 10, 20),
                                                    kCCTextAlignmentCenter, kFont, 17, kWhite, shadow);
  if (mHintBtnTitle_) {
    mHintBtnTitle_->setAnchorPoint(CGPointMake(0.5f, 0));
    mHintBtnTitle_->setPosition(CGPointMake(buttonAt.x + 70, buttonAt.y + 22));
    addChild(mHintBtnTitle_);
  }
  const std::string price = localizedFormat("%@ GOLDS", money(e.hintPrice));
  mHintBtnPrice_ = TrovShadowLabel::labelWithString(price, CGSizeMake(textWidth(price, 17) + 10, 20),
                                                    kCCTextAlignmentCenter, kFont, 17, kWhite, shadow);
  if (mHintBtnPrice_) {
    mHintBtnPrice_->setAnchorPoint(CGPointMake(0.5f, 0));
    mHintBtnPrice_->setPosition(CGPointMake(buttonAt.x + 70, buttonAt.y + 4));
    addChild(mHintBtnPrice_);
  }
  // An opened hint hides the buy button, its title and its price. An unopened hint hides the name
  // and icon instead, until openHint swaps them.
  if (e.hintOpened) {
    for (CCNode* n : {static_cast<CCNode*>(mHintBtn_.get()), static_cast<CCNode*>(mHintBtnTitle_.get()),
                      static_cast<CCNode*>(mHintBtnPrice_.get())})
      if (n) n->setVisible(false);
  } else {
    if (mHintDetail_) mHintDetail_->setVisible(false);
    if (mHintIcon_) mHintIcon_->setVisible(false);
  }
}

// Once openHint has hidden both frames, this does nothing, so a late highlight cannot bring back
// the button of an opened hint.
void TrovStoryItem::highlightHintBtn(bool highlight) {
  const bool button = mHintBtn_ && mHintBtn_->visible();
  const bool pressed = mHintBtnHighlight_ && mHintBtnHighlight_->visible();
  if (!button && !pressed) return;
  if (mHintBtnHighlight_) mHintBtnHighlight_->setVisible(highlight);
  if (mHintBtn_) mHintBtn_->setVisible(!highlight);
}

void TrovStoryItem::openHint() {
  for (CCNode* n : {static_cast<CCNode*>(mHintBtn_.get()), static_cast<CCNode*>(mHintBtnHighlight_.get()),
                    static_cast<CCNode*>(mHintBtnTitle_.get()), static_cast<CCNode*>(mHintBtnPrice_.get())})
    if (n) n->setVisible(false);
  if (mHintDetail_) mHintDetail_->setVisible(true);
  if (mHintIcon_) mHintIcon_->setVisible(true);
}

void TrovStoryItem::changeTitleColor(ccColor3B color) {
  if (mTitle_) mTitle_->changeColor(color);
}

// ---- the paging scroll ----------------------------------------------------------------

bool TrovStoryScroll::init() {
  if (!TrovLayer::init()) return false;
  setAnchorPoint(CGPointZero);
  mDirection_ = kFree;
  mIsDragging_ = false;
  mItems_ = adopt(new CCArray());
  // Pages are kPageWidth apart, with page 0 centred on screen; a page that fails to build fails
  // the scroll.
  if (!mItems_->initWithCapacity(kPages)) return false;
  const float W = winSize().width;
  for (unsigned k = 0; k < kPages; ++k) {
    TrovStoryItem* page = TrovStoryItem::itemWithIndex(k);
    if (!page) return false;
    page->setPosition(CGPointMake(kPageWidth * k + W * 0.5f, kPageY));
    addChild(page, 0, 0);
    mItems_->addObject(page);
  }
  return true;
}

void TrovStoryScroll::onEnter() {
  // update runs only while the scroll is on stage; onExit unschedules it.
  scheduleUpdate();
  TrovLayer::onEnter();
}

void TrovStoryScroll::onExit() {
  unscheduleAllSelectors();
  TrovLayer::onExit();
}

TrovStoryItem* TrovStoryScroll::item(unsigned k) const {
  return mItems_ && k < mItems_->count() ? static_cast<TrovStoryItem*>(mItems_->objectAtIndex(k)) : nullptr;
}

// Both settle tests compare x with -L, the resting x of the current page. While dragging, one of
// them always holds, so the direction returns to kFree and the velocity samples kDragShare of this
// frame's movement. When released left of or right of -L, the row starts settling with zero
// velocity.
void TrovStoryScroll::update(float) {
  const CGPoint p = position();
  const CGRect box = boundingBox();
  const float x = p.x, bx = box.origin.x, W = box.size.width;
  const float L = static_cast<float>(mLimitedX_);
  const float left = x + bx + L, leftLimit = bx;
  const float right = x + bx + L + W, rightLimit = bx + W;
  if (mIsDragging_) {
    if (left <= leftLimit || right >= rightLimit) mDirection_ = kFree;
    if (mDirection_ == kFree) {
      mXvel_ = (x - mLasty_) * TrovScrollSettle::kDragShare;
      mLasty_ = x;
    }
    return;
  }
  if (left > leftLimit && mDirection_ != kSettleLeft) {
    mXvel_ = 0;
    mDirection_ = kSettleLeft;
  } else if (right < rightLimit && mDirection_ != kSettleRight) {
    mXvel_ = 0;
    mDirection_ = kSettleRight;
  }
  float next = x + mXvel_;
  if (mDirection_ == kSettleLeft || mDirection_ == kSettleRight) {
    const float gap = leftLimit - left;  // the same gap on either side: -L - x
    // While the velocity is zero or points the wrong way, it becomes gap/kPullBack, so each frame
    // covers that share of the remaining gap. For example, x = -L + 60 moves by -60/kPullBack.
    if ((mDirection_ == kSettleLeft && mXvel_ <= 0) || (mDirection_ == kSettleRight && mXvel_ >= 0))
      mXvel_ = gap / TrovScrollSettle::kPullBack;
    next = x + mXvel_;
    // A gap that only shrinks by a sixth would never close: within half a
    // point the page is reached.
    if (std::fabs(-L - next) <= TrovScrollSettle::kStopGap) {
      next = -L;
      mXvel_ = 0;
      mDirection_ = kFree;
    }
  } else {
    // With no settling needed, a flick coasts and slows by kFriction each frame.
    mXvel_ *= TrovScrollSettle::kFriction;
    next = x + mXvel_;
  }
  setPosition(CGPointMake(next, p.y));
}

// With forHighlight false, this unpresses the previously pressed hint button and clears the index.
// Otherwise p is shifted into scroll coordinates (only x moves), and the first page whose visible
// hint button rect holds it is pressed; -1 when none is hit.
void TrovStoryScroll::isHintButtonAtPoint(CGPoint p, bool forHighlight) {
  if (!forHighlight) {
    if (mClickedHintIndex_ >= 0)
      if (TrovStoryItem* page = item(static_cast<unsigned>(mClickedHintIndex_))) page->highlightHintBtn(false);
    mClickedHintIndex_ = -1;
    return;
  }
  const CGPoint q = CGPointMake(p.x - position().x, p.y);
  for (unsigned k = 0; k < kPages; ++k) {
    TrovStoryItem* page = item(k);
    if (!page || !page->mHintBtn() || !page->mHintBtn()->visible()) continue;
    if (CGRectContainsPoint(hintRectOfPage(k), q)) {
      page->highlightHintBtn(true);
      mClickedHintIndex_ = static_cast<int>(k);
      return;
    }
  }
  mClickedHintIndex_ = -1;
}

// This returns the first page whose story rect holds p, using the same shift into scroll
// coordinates, or -1 when none does.
int TrovStoryScroll::isStoryButtonAtPoint(CGPoint p) const {
  const CGPoint q = CGPointMake(p.x - position().x, p.y);
  for (unsigned k = 0; k < kPages; ++k)
    if (CGRectContainsPoint(storyRectOfPage(k), q)) return static_cast<int>(k);
  return -1;
}

// The rect is 320 by 250, starts at y 60, and begins 162 left of the page's centre.
CGRect TrovStoryScroll::storyRectOfPage(unsigned k) {
  return CGRectMake(kPageWidth * static_cast<float>(k) + winSize().width * 0.5f - 162, 60, 320, 250);
}

// The rect is 144 by 40 at y 90, beginning 140 left of the page's centre; it is tested only while
// the hint button is visible.
CGRect TrovStoryScroll::hintRectOfPage(unsigned k) {
  return CGRectMake(kPageWidth * static_cast<float>(k) + winSize().width * 0.5f - 140, 90, 144, 40);
}

// Outlines each page's tap and hint rects in white.
void TrovStoryScroll::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  if (!debugDraw) return;
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
  for (unsigned k = 0; k < kPages; ++k) {
    debugDraw->drawRectPoly(storyRectOfPage(k));
    debugDraw->drawRectPoly(hintRectOfPage(k));
  }
}

// ---- the book ---------------------------------------------------------------------------

void TrovStory::registerPanels() {
  // Each factory builds its panel with the hub as delegate; unregisterPanels removes them under
  // the same names.
  TrovMain::registerPanel("TrovStory", [](TrovMain* hub) -> CCNode* {
    TrovStory* book = TrovStory::node();
    if (book) book->setDelegate(hub);
    return book;
  });
  TrovMain::registerPanel("TrovStoryEx", [](TrovMain* hub) -> CCNode* {
    TrovStoryEx* board = TrovStoryEx::node();
    if (board) board->setDelegate(hub);
    return board;
  });
}

void TrovStory::unregisterPanels() {
  TrovMain::unregisterPanel("TrovStory");
  TrovMain::unregisterPanel("TrovStoryEx");
}

TrovStory::~TrovStory() {
  delegate_ = nullptr;
  mScroll_ = nullptr;
  mPage_ = nullptr;
  mBackBtn_ = nullptr;
  mGuide_ = nullptr;
}

// Missing scroll, page dots or back button fails init; the guide caption is optional.
bool TrovStory::init() {
  if (!TrovLayer::init()) return false;
  enableTouchOnEnter();
  mScroll_ = TrovStoryScroll::node();
  if (!mScroll_) return false;
  addChild(mScroll_);
  mPage_ = TrovPage::pageWithMaxPage(TrovStoryScroll::kPages);
  if (!mPage_) return false;
  mPage_->setPosition(CGPointMake(winSize().width * 0.5f - 68, 57));
  mPage_->setCurrentPage(0);
  addChild(mPage_);
  mBackBtn_ = roundButton(kBack, CGPointMake(30, 28), this, this);
  if (!mBackBtn_) return false;
  mGuide_ = guideSprite("Choose a story.");
  if (mGuide_) addChild(mGuide_);
  TrovStoryData* s = storyData();
  // Opens on the saved page, or on page 0 without story data.
  moveToStoryAtIndex(s ? s->selectedIndex : 0);
  return true;
}

TrovStoryHint* TrovStory::hintScreen() const {
  if (!children()) return nullptr;
  for (Object* o : *children())
    if (auto* h = dynamic_cast<TrovStoryHint*>(o)) return h;
  return nullptr;
}

// The limit and the position are set together, so update finds x equal to -L and does not settle.
// For example, k = 2 puts x at -2 × kPageWidth. k is not clamped.
void TrovStory::moveToStoryAtIndex(unsigned k) {
  const double limited = static_cast<double>(TrovStoryScroll::kPageWidth) * k;
  mScroll_->setMLimitedX(limited);
  mScroll_->setPosition(CGPointMake(static_cast<float>(-limited), mScroll_->position().y));
  mPage_->setCurrentPage(k);
}

bool TrovStory::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // Returning false leaves the touch unclaimed, so no move or end follows for it.
  if (mIsTouchBlocked()) return false;
  mScroll_->isHintButtonAtPoint(locationPointAtTouch(touch), true);
  mScroll_->setMIsDragging(true);
  // The start position is what ccTouchEnded measures the turn distance from.
  mScroll_->setMBackupPos(mScroll_->position());
  return true;
}

void TrovStory::ccTouchMoved(CCTouch* touch, CCTouchEvent*) {
  // Any move releases a pressed hint button and marks the touch as a drag, so the lift is not a
  // tap.
  mScroll_->isHintButtonAtPoint(CGPointZero, false);
  mDidDragged_ = true;
  if (mScroll_->mIsDragging()) {
    const CGPoint p = mScroll_->position();
    mScroll_->setPosition(CGPointMake(p.x + movedPointAtTouch(touch).x, p.y));
  }
}

void TrovStory::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  Ref<TrovStory> keep(this);  // a quest or the store makes the hub remove us
  if (mScroll_->mIsDragging()) {
    const float x = mScroll_->position().x;
    const int d = static_cast<int>(x - mScroll_->mBackupPos().x);
    // Moving left (start x greater than x) turns to the next page. The limit is clamped between 0
    // and the last page, and update then settles the row to -limited.
    if (std::abs(d) >= kTurnDistance) {
      const double lastPage = static_cast<double>(TrovStoryScroll::kPageWidth) * (TrovStoryScroll::kPages - 1);
      double limited = mScroll_->mLimitedX();
      if (mScroll_->mBackupPos().x > x) {
        mPage_->setCurrentPage(mPage_->mCurrentPage() + 1);
        limited = std::min(limited + TrovStoryScroll::kPageWidth, lastPage);
      } else {
        // Page 0 wraps below zero and the dots ignore it.
        mPage_->setCurrentPage(mPage_->mCurrentPage() - 1);
        limited = std::max(limited - TrovStoryScroll::kPageWidth, 0.0);
      }
      mScroll_->setMLimitedX(limited);
      if (TrovStoryData* s = storyData()) s->selectedIndex = mPage_->mCurrentPage();
    }
    mScroll_->setMIsDragging(false);
  }
  // On a tap, a pressed hint button wins over the story rect. Its page is saved as selectedIndex
  // first because createHintCookie reads the entry from there.
  if (!mDidDragged_) {
    if (mScroll_->mClickedHintIndex() >= 0) {
      if (TrovStoryData* s = storyData()) s->selectedIndex = static_cast<uint32_t>(mScroll_->mClickedHintIndex());
      mScroll_->isHintButtonAtPoint(CGPointZero, false);
      createHintCookie();
    } else {
      const int k = mScroll_->isStoryButtonAtPoint(locationPointAtTouch(touch));
      if (k >= 0) runStoryAtIndex(static_cast<unsigned>(k));
    }
  }
  // Reset for the next touch.
  mDidDragged_ = false;
}

void TrovStory::ccTouchCancelled(CCTouch*, CCTouchEvent*) {
  // A lost finger chooses nothing; the scroll settles on its page.
  mScroll_->isHintButtonAtPoint(CGPointZero, false);
  mScroll_->setMIsDragging(false);
  mDidDragged_ = false;
}

void TrovStory::createHintCookie() {
  TrovStoryData* s = storyData();
  TrovGameData* g = gameData();
  TrovStoryEntry* e = s ? entryAt(s->selectedIndex) : nullptr;
  if (!e || !g) return;
  // With enough gold, the price is taken and the panel is hidden. The hint is added after the
  // hiding, so it stays visible. Otherwise touch is blocked under the alert, and restored if the
  // alert cannot be built.
  if (g->gold >= e->hintPrice) {
    g->gold -= e->hintPrice;
    if (sound()) sound()->purchasing();
    hiddenAllObjects(true);
    // Building the cookie decides its outcome (a blank is counted): the save
    // of the gold spent comes after, so it carries both before the cookie
    // can be read.
    TrovStoryHint* hint = TrovStoryHint::node();
    if (dm()) dm()->saveInBackground();
    if (hint) {
      hint->setDelegate(this);
      addChild(hint);
    } else {
      hiddenAllObjects(false);
    }
    return;
  }
  if (sound()) sound()->itemTouched();
  enableTouch(false);
  if (TrovAlertNotEnoughGoldForHint* alert = TrovAlertNotEnoughGoldForHint::alert()) {
    alert->setDelegate(this);
    addChild(alert);
  } else {
    enableTouch(true);
  }
}

void TrovStory::runStoryAtIndex(unsigned k) {
  // selectedIndex is saved before the delegate is called, so the delegate sees the chosen quest.
  if (sound()) sound()->done();
  if (TrovStoryData* s = storyData()) s->selectedIndex = k;
  if (delegate_) delegate_->exStoryFromTrovStory(this);
}

void TrovStory::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  // Only the back button's tag is handled; keep holds the panel alive in case the hub removes it
  // during the call.
  if (!button || button->tag() != kBack) return;
  Ref<TrovStory> keep(this);
  if (delegate_) delegate_->backFromTrovStory(this);
}

void TrovStory::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) {
  Ref<TrovStory> keep(this);
  // Any answer closes the alert and restores touch; only kYes goes on to the store.
  if (alert && alert->parent() == this) removeChild(alert, true);
  enableTouch(true);
  if (index == TrovAlertLayer::kYes && delegate_) delegate_->storeFromTrovStory(this);
}

// Every child is treated as a CCNode. Hiding the panel also blocks its touches, and showing it
// unblocks them.
void TrovStory::hiddenAllObjects(bool hidden) {
  if (children())
    for (Object* o : *children()) static_cast<CCNode*>(o)->setVisible(!hidden);
  enableTouch(!hidden);
}

void TrovStory::enableTouch(bool enable) {
  // mBackBtn_ is never null here, since init fails without it.
  mBackBtn_->enableTouch(enable);
  setMIsTouchBlocked(!enable);
}

// If the cookie opened the hint, the page reveals it and turns its title gold when the stars are
// complete, by the same rule as initWithIndex.
void TrovStory::backFromTrovStoryHintCookie(TrovStoryHint* sender) {
  Ref<TrovStory> keep(this);
  if (sender && sender->parent() == this) removeChild(sender, true);
  hiddenAllObjects(false);
  TrovStoryData* s = storyData();
  const TrovStoryEntry* e = s ? entryAt(s->selectedIndex) : nullptr;
  if (!e || !e->hintOpened) return;
  if (TrovStoryItem* page = mScroll_->item(s->selectedIndex)) {
    page->openHint();
    if (starsComplete(*e)) page->changeTitleColor(kYellow);
  }
}

void TrovStory::storeFromTrovStoryHinCookie(TrovStoryHint*) {
  Ref<TrovStory> keep(this);
  if (delegate_) delegate_->storeFromTrovStory(this);
}

// The book itself draws no debug shapes.
void TrovStory::drawFromTrovDebugDraw(TrovDebugDraw*) {}

}  // namespace cb
