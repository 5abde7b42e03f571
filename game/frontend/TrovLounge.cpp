/*
 * Builds the lounge screen, where the player picks an ability bead and an ingredient before a run,
 * and writes each choice straight into the saved bead and ingredient records. Taps flow up through
 * delegates: an item reports a completed tap to its window, and the window moves the check mark,
 * updates its labels and reports to the lounge. The lounge then restyles the hovering wings, opens
 * alerts, or forwards back, play and store requests to its own delegate. While an alert is up, all
 * lounge touch is disabled, and removeAlert turns it back on. A per-frame tick keeps the wings
 * bobbing between two heights.
 */
#include "game/frontend/TrovLounge.h"

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCTexture2D.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonDraw.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "platform/foundation/Values.h"

namespace cb {

using namespace frontend;

namespace {

constexpr float kLabelSize = 13;
constexpr const char* kLabelFont = "Helvetica";
// One English guide key per bead index, localized at display time. Its length is fixed at
// kTrovBeadCount, so changeGuideAtIndex can index it after a range check.
const char* const kBeadGuides[kTrovBeadCount] = {"Ability: None.",
                                                 "Ability: It maintains altitude.",
                                                 "Ability: It is a torch, actually.",
                                                 "Ability: The Remote Wings gets shrunk.",
                                                 "Ability: Destruction.",
                                                 "Ability: It slackens speed.",
                                                 "Ability: Next-Generation Stealth.",
                                                 "Ability: Unknown."};

// Creates a left-aligned label in the brown text colour, anchored at its left middle so that `at`
// marks the left edge on the vertical centre. Returns null when the label cannot be made, and
// window init treats that as failure.
CCLabelTTF* brownLabel(const std::string& text, CGSize box, CGPoint at) {
  CCLabelTTF* l = CCLabelTTF::labelWithString(text, kLabelFont, kLabelSize, box, kCCTextAlignmentLeft);
  if (!l) return nullptr;
  l->setColor(kBrown);
  l->setAnchorPoint(CGPointMake(0, 0.5f));
  l->setPosition(at);
  return l;
}

// The type picks the subclass: kBead gives a bead item, and every other value gives an ingredient
// item.
TrovLoungeWindowItem* makeItem(unsigned type, unsigned index) {
  if (type == TrovLoungeWindowItem::kBead)
    return createAutoreleased<TrovLoungeBeadsItem>(
        [&](TrovLoungeBeadsItem* i) { return i->initWithType(type, index); });
  return createAutoreleased<TrovLoungeIngredientsItem>(
      [&](TrovLoungeIngredientsItem* i) { return i->initWithType(type, index); });
}

}  // namespace

// ---- items ------------------------------------------------------------------------

TrovLoungeWindowItem* TrovLoungeWindowItem::itemWithType(unsigned type, unsigned index) {
  return makeItem(type, index);
}

// The tag is set to the index so that windows can find items with getChildByTag and the selection
// handlers can read the index back. The frame name comes from type and index, so bead 3 loads
// "Bead3.png". A second copy of the frame uses ONE, ONE (additive) blending and starts fully
// transparent so it can flash brighter on a tap. A missing New icon does not fail init.
bool TrovLoungeWindowItem::initWithType(unsigned type, unsigned index) {
  if (!TrovSprite::init()) return false;
  enableTouchOnEnter();
  setTag(static_cast<int>(index));
  const std::string frame = std::string(type == kBead ? "Bead" : "Ingredient") + std::to_string(index) + ".png";
  mItem_ = frameSprite(frame, CGPointZero, this);
  mHighlightItem_ = frameSprite(frame, CGPointZero, this);
  if (!mItem_ || !mHighlightItem_) return false;
  mHighlightItem_->setBlendFunc(ccBlendFunc{1, 1});
  mHighlightItem_->setOpacity(0);
  mNewIcon_ = frameSprite("Lng_Icon_New.png", CGPointMake(13, 9), this);
  return true;
}

// The touch rectangle is the icon's box centred on the item, plus a 4-point margin on every side.
// A 40×40 icon gives the rectangle (-24, -24, 48×48).
bool TrovLoungeBeadsItem::initWithType(unsigned type, unsigned index) {
  if (!TrovLoungeWindowItem::initWithType(type, index)) return false;
  const CGSize s = mItem_->contentSize();
  mValidRect_ = CGRectMake(-s.width / 2 - 4, -s.height / 2 - 4, s.width + 8, s.height + 8);
  return true;
}

// The gold marker sits where the New icon is, at (13, 9) if there is none, drawn at 70% scale. The
// touch rectangle reaches 4 points left and 12 right, with no vertical margin, so a 40×40 icon
// gives (-24, -20, 56×40).
bool TrovLoungeIngredientsItem::initWithType(unsigned type, unsigned index) {
  if (!TrovLoungeWindowItem::initWithType(type, index)) return false;
  const CGSize s = mItem_->contentSize();
  mGold_ = frameSprite("GoldTemplate.png", mNewIcon_ ? mNewIcon_->position() : CGPointMake(13, 9), this);
  if (mGold_) mGold_->setScale(0.7f);
  mValidRect_ = CGRectMake(-s.width / 2 - 4, -s.height / 2, s.width + 16, s.height);
  return true;
}

// A disabled icon is dimmed to kDisabledOpacity. The New icon shows only on an enabled item that
// has not been used yet.
void TrovLoungeWindowItem::setEnabled(bool enabled, bool used) {
  mItem_->setOpacity(enabled ? 255 : kDisabledOpacity);
  if (mNewIcon_) mNewIcon_->setVisible(enabled && !used);
}

// Ingredient windows pass didAcquired as `enabled`, so the gold marker shows exactly while the
// ingredient is unbought.
void TrovLoungeIngredientsItem::setEnabled(bool enabled, bool used) {
  TrovLoungeWindowItem::setEnabled(enabled, used);
  if (mGold_) mGold_->setVisible(!enabled);
}

void TrovLoungeWindowItem::setHighlight(bool highlight) {
  runAction(CCScaleTo::actionWithDuration(0.1f, highlight ? 1.2f : 1.0f));
}

bool TrovLoungeWindowItem::inside(CCTouch* touch) {
  return CGRectContainsPoint(mValidRect_, convertTouchToNodeSpace(touch));
}

// The touch is refused while touch is disabled or when it starts outside the valid rectangle.
// Returning true claims it, so the moved and ended events come to this item.
bool TrovLoungeWindowItem::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  if (mIsDisabledTouch_ || !inside(touch)) return false;
  setHighlight(true);
  return true;
}

// The enlarged look tracks whether the finger is still inside the rectangle.
void TrovLoungeWindowItem::ccTouchMoved(CCTouch* touch, CCTouchEvent*) { setHighlight(inside(touch)); }

void TrovLoungeWindowItem::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  // Holds a reference so the item stays alive through the rest of the handler, even if the
  // delegate call ends up removing it.
  Ref<TrovLoungeWindowItem> keep(this);
  setHighlight(false);
  // Releasing outside the rectangle cancels the tap. stopAllActions restarts the flash when an
  // earlier fade is still running, and the delegate is told last.
  if (!inside(touch)) return;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->itemTouched();
  mHighlightItem_->stopAllActions();
  mHighlightItem_->setOpacity(255);
  mHighlightItem_->runAction(CCFadeOut::actionWithDuration(0.2f));
  if (delegate_) delegate_->selectedItemFromTrovLoungeWindowItem(this);
}

// Outlines the touch rectangle in white for debug drawing.
void TrovLoungeWindowItem::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
  debugDraw->drawRectPoly(mValidRect_);
}

// ---- windows ------------------------------------------------------------------------

bool TrovLoungeWindow::init() {
  // Windows are anchored at their top-left corner, so the lounge positions them by that corner.
  if (!initWithSpriteFrameName("Lng_ItemSkin.png")) return false;
  setAnchorPoint(CGPointMake(0, 1));
  mItems_ = CCArray::array();
  // Starts with "Common Bead" and an empty sub label, and each subclass init replaces both.
  mLabel_ = brownLabel(trovLocalized("Common Bead"), CGSizeMake(156, 20), CGPointMake(12, 115));
  mSubLabel_ = brownLabel("", CGSizeMake(300, 20), CGPointMake(110, 115));
  mCheck_ = CCSprite::spriteWithSpriteFrameName("Lng_Check.png");
  if (!mLabel_ || !mSubLabel_ || !mCheck_) return false;
  addChild(mLabel_);
  addChild(mSubLabel_);
  // The check goes at z 1 so it draws above the items that subclasses add later at the default z.
  addChild(mCheck_, 1);
  return true;
}

// Looks an item up by its position in mItems_. Returns null before init or for an index past the
// end.
TrovLoungeWindowItem* TrovLoungeWindow::itemAt(unsigned index) const {
  return mItems_ && index < mItems_->count() ? static_cast<TrovLoungeWindowItem*>(mItems_->objectAtIndex(index))
                                             : nullptr;
}

// Looks the item up by tag, not by array position. An unknown index leaves the check where it was.
void TrovLoungeWindow::moveCheckAtIndex(unsigned index) {
  if (CCNode* item = getChildByTag(static_cast<int>(index))) mCheck_->setPosition(item->position());
}

// Dereferences mItems_, so this must only be called after init has succeeded.
void TrovLoungeWindow::enableTouch(bool enable) {
  for (Object* o : *mItems_) static_cast<TrovLoungeWindowItem*>(o)->enableTouch(enable);
}

bool TrovLoungeBeads::init() {
  if (!TrovLoungeWindow::init()) return false;
  TrovBeadData* beads = beadData();
  if (!beads) return false;
  for (unsigned i = 0; i < kTrovBeadCount; ++i) {
    TrovLoungeWindowItem* item = makeItem(TrovLoungeWindowItem::kBead, i);
    if (!item) return false;
    // Lays out five items per row, 73 points apart from x 42, with rows 42 points apart going down
    // from y 76. For example, bead 6 lands at (115, 34).
    item->setPosition(CGPointMake(42 + 73 * (i % 5), 76 - 42 * (i / 5)));
    item->setEnabled(beads->bead[i].acquired, beads->bead[i].didUsed);
    item->setDelegate(this);
    addChild(item);
    mItems_->addObject(item);
  }
  // Signal sprites are stacked at one spot, and changeSignalAtIndex shows only one of them. A
  // frame that fails to load is skipped, so the later signals move down one index.
  mSignals_ = CCArray::arrayWithCapacity(3);
  for (unsigned i = 0; i < 3; ++i)
    if (CCSprite* s = frameSprite("Lng_Signal" + std::to_string(i) + ".png", CGPointMake(360, 116), this))
      mSignals_->addObject(s);
  // An out-of-range saved index is displayed as bead 0 but is not written back.
  const unsigned selected = beads->selectedIndex < kTrovBeadCount ? beads->selectedIndex : 0;
  moveCheckAtIndex(selected);
  changeSignalAtIndex(static_cast<unsigned>(beads->bead[selected].signal));
  changeGuideAtIndex(selected);
  return true;
}

// The item's tag is the bead index. A locked bead only asks the delegate to explain how to get it
// and keeps the current selection. An acquired bead becomes the saved selection, and the check,
// signal and guide follow before the delegate restyles the wings.
void TrovLoungeBeads::selectedItemFromTrovLoungeWindowItem(TrovLoungeWindowItem* item) {
  TrovBeadData* beads = beadData();
  if (!item || !beads) return;
  const unsigned t = static_cast<unsigned>(item->tag());
  if (t >= kTrovBeadCount) return;
  if (!beads->bead[t].acquired) {
    if (delegate_) delegate_->showBeadGuideFromTrovLoungeWindow(this);
    return;
  }
  beads->selectedIndex = t;
  moveCheckAtIndex(t);
  changeSignalAtIndex(static_cast<unsigned>(beads->bead[t].signal));
  changeGuideAtIndex(t);
  if (delegate_) delegate_->changeBeadFromTrovLoungeWindow(this);
}

// Shows the signal whose array position equals index and hides the rest. An index of count or more
// hides all of them.
void TrovLoungeBeads::changeSignalAtIndex(unsigned index) {
  for (unsigned i = 0; i < mSignals_->count(); ++i)
    static_cast<CCNode*>(mSignals_->objectAtIndex(i))->setVisible(i == index);
}

// The name may be null, which gives an empty label. The guide text is empty for an index past the
// table.
void TrovLoungeBeads::changeGuideAtIndex(unsigned index) {
  String* name = TrovDataManager::beadNameAtIndex(index);
  mLabel_->setString(name ? name->str() : std::string());
  mSubLabel_->setString(index < kTrovBeadCount ? trovLocalized(kBeadGuides[index]) : std::string());
}

bool TrovLoungeIngredients::init() {
  if (!TrovLoungeWindow::init()) return false;
  TrovIngredientData* d = ingredientData();
  if (!d) return false;
  for (unsigned i = 0; i < kTrovIngredientCount; ++i) {
    TrovLoungeWindowItem* item = makeItem(TrovLoungeWindowItem::kIngredient, i);
    if (!item) return false;
    // Rows start at y 77 and are 41 points apart here. For example, ingredient 7 lands at (188,
    // 36).
    item->setPosition(CGPointMake(42 + 73 * (i % 5), 77 - 41 * (i / 5)));
    item->setEnabled(d->ingredient[i].didAcquired, d->ingredient[i].didUsed);
    item->setDelegate(this);
    addChild(item);
    mItems_->addObject(item);
  }
  // Same fallback as the bead window: an out-of-range saved index shows item 0 without changing
  // the save.
  const unsigned selected = d->selectedIndex < kTrovIngredientCount ? d->selectedIndex : 0;
  moveCheckAtIndex(selected);
  changeGuideWithName(d->ingredient[selected].name, d->ingredient[selected].addingHeight);
  return true;
}

void TrovLoungeIngredients::changeGuideWithName(const std::string& name, int addingHeight) {
  mLabel_->setString(trovLocalized(name));
  mSubLabel_->setString(localizedFormat("When succeeded, Skewer Length + %dft", std::to_string(addingHeight)));
}

// An unbought ingredient opens the purchase offer for its index instead of being selected. A
// bought one becomes the saved selection.
void TrovLoungeIngredients::selectedItemFromTrovLoungeWindowItem(TrovLoungeWindowItem* item) {
  TrovIngredientData* d = ingredientData();
  if (!item || !d) return;
  const unsigned t = static_cast<unsigned>(item->tag());
  if (t >= kTrovIngredientCount) return;
  if (!d->ingredient[t].didAcquired) {
    if (delegate_) delegate_->purchasingIngredientFromTrovLoungeWindow(this, t);
    return;
  }
  d->selectedIndex = t;
  moveCheckAtIndex(t);
  changeGuideWithName(d->ingredient[t].name, d->ingredient[t].addingHeight);
  if (delegate_) delegate_->changeIngredientFromTrovLoungeWindow(this);
}

// Re-reads the saved selection after a purchase: moves the check, refreshes the guide and
// re-enables that item. Because the purchase clears didUsed, the gold marker hides and the New
// icon shows. itemAt can use the array position because items were added in index order.
void TrovLoungeIngredients::updateSelectedItem() {
  TrovIngredientData* d = ingredientData();
  if (!d || d->selectedIndex >= kTrovIngredientCount) return;
  const unsigned t = d->selectedIndex;
  moveCheckAtIndex(t);
  changeGuideWithName(d->ingredient[t].name, d->ingredient[t].addingHeight);
  if (TrovLoungeWindowItem* item = itemAt(t)) item->setEnabled(d->ingredient[t].didAcquired, d->ingredient[t].didUsed);
}

// ---- the lounge ---------------------------------------------------------------------

TrovLounge::~TrovLounge() { delegate_ = nullptr; }

bool TrovLounge::init() {
  if (!TrovLayer::init()) return false;
  const float W = winSize().width;
  mBeadWindow_ = TrovLoungeBeads::node();
  mIngredientWindow_ = TrovLoungeIngredients::node();
  if (!mBeadWindow_ || !mIngredientWindow_) return false;
  // Both windows share a left edge 236 points left of screen centre. Since they anchor at the
  // top-left, the bead window's top is at y 316 and the ingredient window's top is at y 186.
  mBeadWindow_->setPosition(CGPointMake(W * 0.5f - 236, 316));
  mIngredientWindow_->setPosition(CGPointMake(W * 0.5f - 236, 186));
  for (TrovLoungeWindow* w :
       {static_cast<TrovLoungeWindow*>(mBeadWindow_.get()), static_cast<TrovLoungeWindow*>(mIngredientWindow_.get())}) {
    w->setDelegate(this);
    addChild(w);
  }
  const CGPoint bead = mBeadWindow_->position();
  // The gold skin sits 386 points right of the bead window's corner. The balance label exists only
  // when the skin loads, and updateGoldLabel tolerates its absence.
  if (CCSprite* skin = frameSprite("Lng_GoldSkin.png", CGPointMake(bead.x + 386, bead.y), this)) {
    skin->setAnchorPoint(CGPointMake(0, 1));
    mGoldLabel_ = CCLabelTTF::labelWithString("", "Helvetica", 14, CGSizeMake(100, 20), kCCTextAlignmentRight);
    if (mGoldLabel_) {
      mGoldLabel_->setColor(kBrown);
      mGoldLabel_->setAnchorPoint(CGPointMake(1, 0.5f));
      mGoldLabel_->setPosition(CGPointMake(skin->position().x + 60, skin->position().y - 15));
      addChild(mGoldLabel_);
      updateGoldLabel();
    }
  }
  // The button tags are compared in clickedButtonFromTrovRoundButton.
  mBackBtn_ = roundButton(kBack, CGPointMake(30, 28), this, this);
  mPlayBtn_ = roundButton(kPlay, CGPointMake(W - 30, 28), this, this);

  TrovGameData* g = gameData();
  // Endless mode shows the record height, and every other mode shows the instruction line.
  guideText_ = g && g->gameMode == kTrovGameModeInfinity
                   ? localizedFormat("Highest Record : %@m", money(g->infinity.recordHigh))
                   : trovLocalized("Choose an ability bead & ingredient.");
  // Any failure while drawing the guide image or building its texture leaves guide_ null, and init
  // still succeeds.
  if (Image* image = TrovCommonDraw::guideImageWithText(guideText_)) {
    Ref<CCTexture2D> texture = adopt(new CCTexture2D());
    if (texture->initWithCGImage(image, kCCResolutioniPhone)) {
      guide_ = CCSprite::spriteWithTexture(texture.get());
      if (guide_) {
        guide_->setScaleX(0.9f);
        guide_->setPosition(CGPointMake(W * 0.5f, 28));
        addChild(guide_);
      }
    }
  }

  // The wings are dressed from the saved choices, with each out-of-range index falling back to 0,
  // so they match what the windows display. Without data, looks keeps its defaults.
  TrovWingsLooks looks;
  if (TrovBeadData* b = beadData()) {
    looks.bead = b->selectedIndex < kTrovBeadCount ? b->selectedIndex : 0;
    looks.beadSignal = static_cast<unsigned>(b->bead[looks.bead].signal);
  }
  if (TrovIngredientData* d = ingredientData())
    looks.ingredient = d->selectedIndex < kTrovIngredientCount ? d->selectedIndex : 0;
  mWings_ = TrovWings::wingsForGame(false, looks);
  if (mWings_) {
    mWings_->reset();
    mWings_->setPosition(CGPointMake(W * 0.5f + 192, 150));
    addChild(mWings_);
  }
  return true;
}

void TrovLounge::onEnter() {
  // The tick is scheduled on entry and every selector is unscheduled on exit, so it runs only
  // while the lounge is on stage.
  schedule(CB_SEL(TrovLounge, tick));
  TrovLayer::onEnter();
}

void TrovLounge::onExit() {
  unscheduleAllSelectors();
  TrovLayer::onExit();
}

// Uses hysteresis: flying switches off once the wings rise above kHoverHigh and on once they sink
// below kHoverLow, and is left alone in between.
void TrovLounge::tick(float dt) {
  if (!mWings_) return;
  mWings_->step(dt);
  const float y = mWings_->position().y;
  if (y > kHoverHigh && mWings_->mIsFlying()) mWings_->setFlying(false);
  else if (y < kHoverLow && !mWings_->mIsFlying()) mWings_->setFlying(true);
}

void TrovLounge::enableTouch(bool enable) {
  // The windows are always present after a successful init, while either button may be null.
  mBeadWindow_->enableTouch(enable);
  mIngredientWindow_->enableTouch(enable);
  if (mBackBtn_) mBackBtn_->enableTouch(enable);
  if (mPlayBtn_) mPlayBtn_->enableTouch(enable);
}

void TrovLounge::updateGoldLabel() {
  TrovGameData* g = gameData();
  if (mGoldLabel_ && g) mGoldLabel_->setString(money(g->gold));
}

// Does nothing without a delegate. The tag decides between play and back.
void TrovLounge::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button || !delegate_) return;
  Ref<TrovLounge> keep(this);  // the hub removes us
  if (button->tag() == kPlay) delegate_->playFromTrovLounge(this);
  else if (button->tag() == kBack) delegate_->backFromTrovLounge(this);
}

void TrovLounge::changeBeadFromTrovLoungeWindow(TrovLoungeWindow*) {
  TrovBeadData* b = beadData();
  // Passes the saved bead and its signal on so the wings match the new selection.
  if (mWings_ && b && b->selectedIndex < kTrovBeadCount)
    mWings_->changeBeadFromLounge(b->selectedIndex, static_cast<unsigned>(b->bead[b->selectedIndex].signal));
}

void TrovLounge::changeIngredientFromTrovLoungeWindow(TrovLoungeWindow*) {
  TrovIngredientData* d = ingredientData();
  // Passes the saved ingredient index on to the wings.
  if (mWings_ && d) mWings_->changeIngredientFromLounge(d->selectedIndex);
}

void TrovLounge::showBeadGuideFromTrovLoungeWindow(TrovLoungeWindow*) {
  // Touch is disabled before the alert exists and re-enabled if it cannot be built, so a failure
  // never leaves the lounge frozen. The alert's button comes back through
  // clickedButtonFromTrovAlertLayer.
  enableTouch(false);
  TrovAlertLayer* a = createAutoreleased<TrovAlertLayer>([](TrovAlertLayer* l) {
    return l->initWithButtonType(1, "ABILITY BEAD", "You can get this\nAbility Bead by solving\na certain story.");
  });
  if (!a) {
    enableTouch(true);
    return;
  }
  a->setDelegate(this);
  addChild(a);
  a->showAnimation();
}

void TrovLounge::purchasingIngredientFromTrovLoungeWindow(TrovLoungeWindow*, unsigned index) {
  // The answer comes back through purchaseIngredientFromTrovAlertLayer or
  // moveStoreFromTrovAlertLayer, and both end in removeAlert.
  enableTouch(false);
  TrovAlertPurchasingIngredients* a = TrovAlertPurchasingIngredients::alertWithIndex(index);
  if (!a) {
    enableTouch(true);
    return;
  }
  a->setDelegate(this);
  addChild(a);
}

void TrovLounge::removeAlert(TrovAlertLayer* alert) {
  // The alert is removed only if this lounge is still its parent, and touch is re-enabled either
  // way.
  if (alert && alert->parent() == this) removeChild(alert, true);
  enableTouch(true);
}

void TrovLounge::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int) { removeAlert(alert); }

void TrovLounge::purchaseIngredientFromTrovAlertLayer(TrovAlertLayer* alert, int index) {
  // Keeps the alert alive while its target index is read and it is removed.
  Ref<TrovAlertLayer> keep(alert);
  auto* purchase = dynamic_cast<TrovAlertPurchasingIngredients*>(alert);
  TrovGameData* g = gameData();
  TrovIngredientData* d = ingredientData();
  // An alert that is not a purchase alert gives kTrovIngredientCount, which fails the range check,
  // so only the alert closes.
  const unsigned t = purchase ? purchase->mTargetIndex() : kTrovIngredientCount;
  if (index == TrovAlertLayer::kYes && g && d && t < kTrovIngredientCount) {
    TrovIngredientEntry& e = d->ingredient[t];
    // The alert only offers what the gold covers; an unsigned balance must
    // still never wrap.
    const uint32_t price = static_cast<uint32_t>(std::max(0, e.price));
    if (g->gold >= price) {
      // The saved data is updated before updateSelectedItem, which reads it back to refresh the
      // window.
      d->selectedIndex = t;
      g->gold -= price;
      e.didAcquired = true;
      e.didUsed = false;
      mIngredientWindow_->updateSelectedItem();
      if (mWings_) mWings_->changeIngredientFromLounge(t);
      updateGoldLabel();
      if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->purchasing();
      if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_All_Ingredients();
    }
  }
  removeAlert(alert);
}

void TrovLounge::moveStoreFromTrovAlertLayer(TrovAlertLayer* alert, int index) {
  // Keeps the lounge alive because the delegate may remove it. The alert is removed before the
  // store is requested.
  Ref<TrovLounge> keep(this);
  removeAlert(alert);
  if (index == TrovAlertLayer::kYes && delegate_) delegate_->storeFromTrovLounge(this);
}

}  // namespace cb
