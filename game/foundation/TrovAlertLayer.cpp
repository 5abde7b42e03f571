/*
 * Builds the game's modal alerts. The base layer dims the whole window and swallows touches at a
 * high priority. It hangs a scaled board and one or two round buttons on an inner base layer
 * placed near the top centre. Each concrete alert first calls an initWithButtonType overload, then
 * adds labels and sprites to that base layer with addLabel and addSprite, tags itself and ends
 * with showAnimation. Button presses arrive through the round-button delegate and go on, with the
 * button's tag, to the alert's delegate; the purchase alert splits them into store and purchase
 * calls.
 */
#include "game/foundation/TrovAlertLayer.h"

#include <algorithm>
#include <cctype>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovSoundManager.h"
#include "platform/foundation/Values.h"
#include "platform/services/Localization.h"

namespace cb {

namespace {

using look::kFont;
using look::kWhite;
using look::kYellow;
const ccColor3B kRed = {255, 0, 0};
const CGPoint kShadowLarge = {2, -2};
const CGPoint kShadowSmall = {1, -1};
const CGPoint kNoShadow = {0, 0};
constexpr float kBoardY = 176;
constexpr float kButtonsY = -94;
constexpr float kButtonsX = 70;

// Byte-wise upper-casing; passing each byte through unsigned char keeps toupper defined for bytes
// above 127.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// A null String gives an empty string.
std::string str(String* s) { return s ? s->str() : std::string(); }

// A picture on a round button, in place of (or over) its icon.
void decorate(TrovRoundButton* button, const std::string& frame, CGPoint at, float scale = 1.0f) {
  // The picture is added at z 1 only when its frame exists; a missing frame leaves the button
  // unchanged.
  if (!button) return;
  if (CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame)) {
    s->setPosition(at);
    s->setScale(scale);
    button->addChild(s, 1);
  }
}

// Hides the button's last child, taken as its icon. Callers run this before decorate, or the newly
// added picture would be the child hidden.
void hideIcon(TrovRoundButton* button) {
  if (button && button->children() && button->children()->count() > 0)
    static_cast<CCNode*>(button->children()->lastObject())->setVisible(false);
}

}  // namespace

// ---- the base alert ------------------------------------------------------------------

bool TrovAlertLayer::initWithButtonType(int type) {
  CGSize win = CCDirector::sharedDirector()->winSize();
  // A colour layer the size of the window at alpha kDimOpacity, so the screen below shows through
  // darkened.
  if (!initWithColor(ccc4(0, 0, 0, kDimOpacity), win.width, win.height)) return false;
  enableTouchOnEnter();
  setTouchPriority(kTouchPriority);
  mBaseLayer_ = CCLayer::node();
  if (!mBaseLayer_) return false;
  mBaseLayer_->setAnchorPoint(CGPointZero);
  // The board's centre is a few points left of the window's centre and at the fixed height
  // kBoardY, whatever the window's height. A 480-wide window gives (236, 176).
  mBaseLayer_->setPosition(CGPointMake(win.width * 0.5f - 4, kBoardY));
  addChild(mBaseLayer_);
  addSprite("Board.png", CGPointZero, 0.9f);
  mYes_ = TrovRoundButton::buttonWithIndex(kYes);
  if (!mYes_) return false;
  // Type 0 puts No at (-70, -94) and Yes at (70, -94); type 1 puts Yes alone under the board; any
  // other type puts Yes at the board's centre. mNo_ is only set for type 0.
  if (type == 0) {
    mNo_ = TrovRoundButton::buttonWithIndex(kNo);
    if (!mNo_) return false;
    mNo_->setPosition(CGPointMake(-kButtonsX, kButtonsY));
    mYes_->setPosition(CGPointMake(kButtonsX, kButtonsY));
  } else if (type == 1) {
    mYes_->setPosition(CGPointMake(0, kButtonsY));
  } else {
    mYes_->setPosition(CGPointZero);
  }
  // A null mNo_ is skipped. Buttons get priority -131, one below the alert's, so they are asked
  // before the alert's swallow-all ccTouchBegan. z 10 keeps them above the board and the labels
  // added later at the default z.
  for (TrovRoundButton* b : {mNo_.get(), mYes_.get()}) {
    if (!b) continue;
    b->setDelegate(this);
    b->setTouchPriority(kTouchPriority - 1);
    mBaseLayer_->addChild(b, 10);
  }
  return true;
}

bool TrovAlertLayer::ccTouchBegan(CCTouch*, CCTouchEvent*) { return true; }

bool TrovAlertLayer::initWithButtonType(int type, const std::string& title, const std::string& detail) {
  // The title sits 70 points above the board's centre and the detail on the centre.
  if (!initWithButtonType(type)) return false;
  addLabel(title, CGSizeMake(250, 30), kCCTextAlignmentCenter, 24, kWhite, kShadowLarge, CGPointMake(0, 70));
  addLabel(detail, CGSizeMake(320, 200), kCCTextAlignmentCenter, 18, kWhite, kShadowSmall, CGPointZero);
  return true;
}

TrovShadowLabel* TrovAlertLayer::addLabel(const std::string& text, CGSize box, CCTextAlignment alignment, float size,
                                          ccColor3B color, CGPoint shadow, CGPoint at, CGPoint anchor) {
  TrovShadowLabel* l = TrovShadowLabel::labelWithString(text, box, alignment, kFont, size, color, shadow);
  if (!l) return nullptr;
  l->setAnchorPoint(anchor);
  l->setPosition(at);
  // Everything goes on the base layer, so positions are relative to the board's centre and scale
  // along with it in showAnimation.
  mBaseLayer_->addChild(l);
  return l;
}

CCSprite* TrovAlertLayer::addSprite(const std::string& frame, CGPoint at, float scale) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame);
  if (!s) return nullptr;
  s->setPosition(at);
  s->setScale(scale);
  mBaseLayer_->addChild(s);
  return s;
}

void TrovAlertLayer::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  // The extra reference keeps this object alive until the method returns.
  Ref<TrovAlertLayer> keep(this);  // the delegate usually removes the alert
  if (delegate_) delegate_->clickedButtonFromTrovAlertLayer(this, button->tag());
}

void TrovAlertLayer::showAnimation() {
  // Grows from nothing: up to 1.1 in 0.15 s, back to 0.95 in 0.075 s, then 1.0 in 0.15 s. That is
  // 0.375 s in all, eased sine in-out as one whole.
  mBaseLayer_->setScale(0);
  CCFiniteTimeAction* grow = CCSequence::actions({CCScaleTo::actionWithDuration(0.15f, 1.1f),
                                                  CCScaleTo::actionWithDuration(0.075f, 0.95f),
                                                  CCScaleTo::actionWithDuration(0.15f, 1.0f)});
  mBaseLayer_->runAction(CCEaseSineInOut::actionWithAction(static_cast<CCActionInterval*>(grow)));
}

void TrovAlertLayer::drawFromTrovDebugDraw(TrovDebugDraw*) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
}

// ---- the seven alerts ----------------------------------------------------------------

bool TrovAlertAbilityTutorial::init() {
  if (!initWithButtonType(1)) return false;
  setTag(1);
  // Without a data manager the bead is 0. That adds no instruction or effect, and the button asks
  // for "Bead0.png".
  int bead = TrovDataManager::dm() ? static_cast<int>(TrovDataManager::dm()->beadData()->selectedIndex) : 0;
  addLabel(formatWithText(trovLocalized("How to use the %@"), str(TrovDataManager::beadNameAtIndex(bead))),
           CGSizeMake(260, 30), kCCTextAlignmentCenter, 17, kWhite, kShadowSmall, CGPointMake(0, 78));
  struct Effect {
    const char* instruction;
    const char* frame;
    float x, y;
    bool additive;
  };
  // Indexed by the selected bead; entry 0 is a blank that the 1-to-7 check below never reads. x
  // and y place the effect relative to the remote sprite.
  static const Effect kEffects[8] = {
      {nullptr, nullptr, 0, 0, false},
      {"Press the left continuously.", "Straight5.png", 14, 15, true},
      {"Press the left side.", "Wings_FaceFlash.png", 24, 17, false},
      {"Press the left continuously.", "Micro4.png", 15, 13, true},
      {"Press the left side.", "Crush0.png", 14, 13, true},
      {"Press the left continuously.", "Delay6.png", 15, 15, true},
      {"Press the left continuously.", "Ghost9.png", 15, 37, true},
      {"Press the left continuously.", "Dragon5.png", 15, 15, false},
  };
  CCSprite* remote = addSprite("Tuto_RemoteWings.png", CGPointMake(0, 20));
  if (bead >= 1 && bead <= 7) {
    const Effect& e = kEffects[bead];
    addLabel(trovLocalized(e.instruction), CGSizeMake(250, 20), kCCTextAlignmentCenter, 17, kYellow, kShadowSmall,
             CGPointMake(0, 58));
    if (remote)
      if (CCSprite* fx = CCSprite::spriteWithSpriteFrameName(e.frame)) {
        fx->setPosition(CGPointMake(e.x, e.y));
        // Additive blending makes the effect brighten what lies under it.
        if (e.additive) fx->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
        remote->addChild(fx);
      }
  }
  if (TrovTutorialDevice* device = TrovTutorialDevice::node()) {
    device->setTap(true, true, false);
    // Nudges the hand 2 points left and 4 up.
    CGPoint hand = device->mHand()->position();
    device->mHand()->setPosition(CGPointMake(hand.x - 2, hand.y + 4));
    // The device sits 4 left of and 50 below the remote, or below (0, 20) when the remote is
    // missing. With the remote at (0, 20) that gives (-4, -30).
    CGPoint base = remote ? remote->position() : CGPointMake(0, 20);
    device->setPosition(CGPointMake(base.x - 4, base.y - 50));
    mBaseLayer_->addChild(device);
    // Not retained here; the base layer holds the device as a child.
    device_ = device;
  }
  hideIcon(mYes_);
  decorate(mYes_, "Bead" + std::to_string(bead) + ".png", CGPointMake(23, 27));
  showAnimation();
  return true;
}

bool TrovAlertReset::init() {
  if (!initWithButtonType(0, trovLocalized("RESET THE GAME"),
                          trovLocalized("WARNING: Your progress\nwill be DELETED.\nDo You really want to\nreset the game?")))
    return false;
  setTag(2);
  // The yes button shakes for as long as the alert is up.
  CGPoint p = mYes_->position();
  // Each step moves and rotates together over 0.08 s.
  auto shake = [&](CGPoint to, float angle) {
    return CCSpawn::actionOne(CCMoveTo::actionWithDuration(0.08f, to), CCRotateTo::actionWithDuration(0.08f, angle));
  };
  // One cycle lasts 0.24 s: down-right tilted 4 degrees, back upright, then down-left tilted -3
  // degrees. The next cycle starts from that last pose.
  CCFiniteTimeAction* cycle = CCSequence::actions({shake(CGPointMake(p.x + 1, p.y - 1), 4), shake(p, 0),
                                                   shake(CGPointMake(p.x - 1, p.y - 1), -3)});
  mYes_->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(cycle)));
  showAnimation();
  return true;
}

bool TrovAlertInfinity::init() {
  if (!initWithButtonType(1, trovLocalized("CONGRATULATIONS!"),
                          trovLocalized("You've collected all stars,\nnow enjoy Infinity Mode.")))
    return false;
  setTag(3);
  CGSize s = mYes_->contentSize();
  // Centred in the button's content at 0.7 scale.
  decorate(mYes_, "Btn_Infinity.png", CGPointMake(s.width / 2, s.height / 2), 0.7f);
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->hintSuccess();
  showAnimation();
  return true;
}

bool TrovAlertDefeatingBoss::init() {
  if (!initWithButtonType(1)) return false;
  setTag(4);
  // Resets the story selection to the first story as soon as the alert is built, before the player
  // answers.
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->storyData()->selectedIndex = 0;
  addLabel(trovLocalized("CONGRATULATIONS!"), CGSizeMake(320, 30), kCCTextAlignmentCenter, 24, kWhite, kShadowLarge,
           CGPointMake(2, 70));
  // Anchored at its top centre, so the text hangs down from y 46 however many lines it wraps to.
  addLabel(trovLocalized("More entertaining and brilliant\n80 extended stories have been\nadded to the Story Mode."),
           CGSizeMake(400, 80), kCCTextAlignmentCenter, 18, kWhite, kNoShadow, CGPointMake(2, 46),
           CGPointMake(0.5f, 1));
  // Anchored at its top-left corner, starting at x -120.
  addLabel(trovLocalized("Only unsealed beads are used\nin the extended stories."), CGSizeMake(400, 40),
           kCCTextAlignmentLeft, 16, kYellow, kNoShadow, CGPointMake(-120, -24), CGPointMake(0, 1));
  CGSize s = mYes_->contentSize();
  decorate(mYes_, "LockBody.png", CGPointMake(s.width / 2 - 1, s.height / 2 + 1));
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->hintSuccess();
  showAnimation();
  return true;
}

namespace {

// The cost block shared by the purchase and the hint alerts; returns the gold label.
TrovShadowLabel* addCostBlock(TrovAlertLayer* a, const std::string& title, unsigned cost, unsigned gold,
                              bool goldRed, const std::string& message, float messageSize) {
  // Left-hand captions are anchored at x -118 and right-aligned values end at x 104, with a coin
  // at x 118. The cost row sits near y 36 and the gold row near y 10.
  a->addLabel(title, CGSizeMake(250, 30), kCCTextAlignmentCenter, 24, kWhite, kShadowLarge, CGPointMake(0, 70));
  a->addLabel(trovLocalized("COST :\nMY GOLD :"), CGSizeMake(150, 60), kCCTextAlignmentLeft, 18, kWhite, kShadowSmall,
              CGPointMake(-118, 25), CGPointMake(0, 0.5f));
  a->addSprite("GoldTemplate.png", CGPointMake(118, 37));
  // Appended rather than "-" + text: GCC 12 at -O2 warns -Wrestrict on the
  // insertion at the front that operator+ does (a false positive).
  std::string costText = "-";
  costText += TrovCommonUtil::monetaryUnitStringWithValue(cost);
  a->addLabel(costText, CGSizeMake(100, 20), kCCTextAlignmentRight, 18, kWhite, kShadowSmall, CGPointMake(104, 36),
              CGPointMake(1, 0.5f));
  a->addSprite("GoldTemplate.png", CGPointMake(118, 11));
  // Returned so the caller can keep a handle on the gold amount.
  TrovShadowLabel* g = a->addLabel(TrovCommonUtil::monetaryUnitStringWithValue(gold), CGSizeMake(200, 20),
                                   kCCTextAlignmentRight, 18, goldRed ? kRed : kWhite, kShadowSmall,
                                   CGPointMake(104, 10), CGPointMake(1, 0.5f));
  a->addLabel(message, CGSizeMake(260, 60), kCCTextAlignmentLeft, messageSize, kWhite, kShadowSmall,
              CGPointMake(-118, -34), CGPointMake(0, 0.5f));
  return g;
}

}  // namespace

TrovAlertPurchasingIngredients* TrovAlertPurchasingIngredients::alertWithIndex(unsigned index) {
  return createAutoreleased<TrovAlertPurchasingIngredients>(
      [&](TrovAlertPurchasingIngredients* a) { return a->initWithIndex(index); });
}

bool TrovAlertPurchasingIngredients::initWithIndex(unsigned index) {
  TrovDataManager* dm = TrovDataManager::dm();
  // Fails before building anything when there is no data manager or the index is out of range.
  if (!dm || index >= kTrovIngredientCount || !initWithButtonType(0)) return false;
  setTag(8);
  mTargetIndex_ = index;
  hideIcon(mYes_);
  const TrovIngredientEntry& ing = dm->ingredientData()->ingredient[index];
  // A negative price is clamped to 0; a price of -5 costs 0, so any gold affords it.
  unsigned cost = static_cast<unsigned>(std::max(ing.price, 0));
  unsigned gold = dm->gameData()->gold;
  // Enough gold shows the purchase; otherwise the store offer. With 100 gold and a cost of 150,
  // the title reads NOT ENOUGH GOLDS, the gold shows red and the yes button gets the store icon.
  if (gold >= cost) {
    gold_ = addCostBlock(this, upper(trovLocalized(ing.name)), cost, gold, false,
                         formatWithNumber(trovLocalized("When succeeded,\nThe length of the skewer gets\n%dft longer"),
                                          ing.addingHeight),
                         15);
    decorate(mYes_, "Ingredient" + std::to_string(index) + ".png", CGPointMake(23, 28), 0.8f);
  } else {
    // Decides which delegate call a press makes.
    mIsConfireTypeStore_ = true;
    gold_ = addCostBlock(this, trovLocalized("NOT ENOUGH GOLDS"), cost, gold, true,
                         trovLocalized("Do you want more golds?"), 17);
    decorate(mYes_, "Btn_Icon_Store.png", CGPointMake(23, 24));
  }
  showAnimation();
  return true;
}

void TrovAlertPurchasingIngredients::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  Ref<TrovAlertLayer> keep(this);
  if (!delegate_) return;
  // Without a delegate a press does nothing.
  if (mIsConfireTypeStore_) delegate_->moveStoreFromTrovAlertLayer(this, button->tag());
  else delegate_->purchaseIngredientFromTrovAlertLayer(this, button->tag());
}

bool TrovAlertNotEnoughGoldForHint::init() {
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm || !initWithButtonType(0)) return false;
  setTag(9);
  hideIcon(mYes_);
  TrovStoryData* s = dm->storyData();
  // A selection outside the stories shows a cost of 0.
  unsigned cost = s->selectedIndex < kTrovStoryCount ? s->story[s->selectedIndex].hintPrice : 0;
  // The gold is shown red without comparing it to the cost.
  addCostBlock(this, trovLocalized("NOT ENOUGH GOLDS"), cost, dm->gameData()->gold, true,
               trovLocalized("Do you want more golds?"), 17);
  decorate(mYes_, "Btn_Icon_Store.png", CGPointMake(23, 24));
  showAnimation();
  return true;
}

TrovAlertInAppResult* TrovAlertInAppResult::alertWithResultType(unsigned type, unsigned before, unsigned after) {
  return createAutoreleased<TrovAlertInAppResult>(
      [&](TrovAlertInAppResult* a) { return a->initWithResultType(type, before, after); });
}

bool TrovAlertInAppResult::initWithResultType(unsigned type, unsigned before, unsigned after) {
  if (!initWithButtonType(1)) return false;
  setTag(11);
  addLabel(trovLocalized("Thank You"), CGSizeMake(250, 30), kCCTextAlignmentCenter, 24, kWhite, kShadowLarge,
           CGPointMake(0, 70));
  // Type 0 shows gold before and after the purchase (the new total in yellow), type 1 an item
  // picture, and any other type only the title.
  if (type == 0) {
    addLabel(trovLocalized("Before :\nAfter :"), CGSizeMake(150, 60), kCCTextAlignmentLeft, 18, kWhite, kShadowSmall,
             CGPointMake(-118, 5), CGPointMake(0, 0.5f));
    addSprite("GoldTemplate.png", CGPointMake(118, 17));
    addLabel(TrovCommonUtil::monetaryUnitStringWithValue(before), CGSizeMake(100, 20), kCCTextAlignmentRight, 18,
             kWhite, kShadowSmall, CGPointMake(104, 16), CGPointMake(1, 0.5f));
    addSprite("GoldTemplate.png", CGPointMake(118, -8));
    addLabel(TrovCommonUtil::monetaryUnitStringWithValue(after), CGSizeMake(200, 20), kCCTextAlignmentRight, 18,
             kYellow, kShadowSmall, CGPointMake(104, -9), CGPointMake(1, 0.5f));
  } else if (type == 1) {
    addSprite("InApp_Item3.png", CGPointZero);
  }
  showAnimation();
  return true;
}

}  // namespace cb
