/*
 * Runs the in-app store: the product table, the payment queue's setup and decider, the scrolling
 * panel of product rows, and the settling of transactions into game data. Queue updates reach
 * LaunchKeeper while no panel is open (gOpenStore is null), and reach the open TrovStore
 * otherwise. Both turn them into Settled records for settle. settle grants each transaction at
 * most once, saves synchronously when goods were granted, and only then finishes the payments.
 * grantedTransactions keeps the identifiers whose goods were granted, so a repeated delivery
 * finishes without a second grant; openPaymentQueue prunes identifiers the queue no longer holds.
 */
#include "game/frontend/TrovStore.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCLayer.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"
#include "platform/services/Folders.h"
#include "platform/services/SettingKeys.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewCompositor.h"

namespace cb {

using namespace frontend;

// Rows in display order. Gold packs (before kDoublerRow) add amount gold, plus bonus on the first
// purchase only. The doubler row sets goldDoubler. Egg rows (paidType 1) spend cost gold for
// amount eggs, and their price is a format filled with cost. Example: row 0 bought first adds
// 60000 + 5000 = 65000 gold, and later purchases add 60000.
const TrovStore::Product TrovStore::kProducts[kRowCount] = {
    {"IP_CON_GOLDS_1_99", "%@ GOLDS PACK", 60000, 5000, "$1.99", 0, 0},
    {"IP_CON_GOLDS_4_99", "%@ GOLDS PACK", 160000, 10000, "$4.99", 0, 0},
    {"IP_CON_GOLDS_9_99", "%@ GOLDS PACK", 340000, 20000, "$9.99", 0, 0},
    {"IP_NONCON_GOLDS_DOUBLER_2_99", "GOLD DOUBLER", 0, 0, "$2.99", 0, 0},
    {"IP_CON_AB_EGGS_1_99", "%@ ABILITY EGGS PACK", 1, 0, "%@\nGOLDS", 1000, 1},
    {"IP_CON_AB_EGGS_9_99", "%@ ABILITY EGGS PACK", 10, 0, "%@\nGOLDS", 10000, 1},
    {"IP_CON_AB_EGGS_99_99", "%@ ABILITY EGGS PACK", 100, 0, "%@\nGOLDS", 90000, 1},
};

namespace {

// Rows from here up to kRowCount are the egg rows; they stay blocked while infinity mode is not
// enabled.
constexpr unsigned kFirstEggRow = 4;
constexpr float kEggIconScale = 0.55f;
constexpr float kSpinnerAlpha = 180.0f / 255.0f;
constexpr float kSpinnerCornerRadius = 10;
// The living panel. It is set in initWithCallingIndex and cleared in the destructor only if it
// still points there; LaunchKeeper stands aside while it is set.
TrovStore* gOpenStore = nullptr;

// The views over the game (the director's view), when there is a window.
ui::WindowView* overlayRoot() {
  app::Window* w = app::Application::shared().keyWindow();
  return w ? w->view() : nullptr;
}

// Loops because more than one view may carry the spinner tag.
void removeSpinners() {
  if (ui::WindowView* root = overlayRoot())
    while (ui::View* s = root->viewWithTag(TrovStore::kSpinnerTag)) s->removeFromSuperview();
}

// Row -1, used for unknown or restored products, is neither a gold pack nor an egg row.
bool isGoldPack(int row) { return row >= 0 && row < static_cast<int>(TrovStore::kDoublerRow); }
bool isEggRow(int row) { return row >= static_cast<int>(kFirstEggRow) && row < static_cast<int>(TrovStore::kRowCount); }

// A platform alert with localized texts, no delegate and a single Done button.
void systemAlert(const char* title, const char* message) {
  app::AlertView::alertWithTitle(trovLocalized(title), trovLocalized(message), nullptr, trovLocalized("Done"))->show();
}

// A grant is kept at once, written off the frame.
void save() {
  if (TrovDataManager* m = dm()) m->saveInBackground();
}

// A payment is finished only once its goods are on disk: this save is made
// in place.
bool keepBeforeFinishing() {
  // False with no data manager or when the save fails; settle then leaves transactions with goods
  // unfinished.
  TrovDataManager* m = dm();
  return m && m->save();
}

void playPurchasing() {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->purchasing();
}

// Grants purchases while no store panel is open.
class LaunchKeeper : public PaymentTransactionObserver {
 public:
  void paymentQueueUpdatedTransactions(PaymentQueue* queue,
                                       const std::vector<Ref<PaymentTransaction>>& transactions) override;
};

// A function-local static, so add and remove see the same observer address.
LaunchKeeper& launchKeeper() {
  static LaunchKeeper keeper;
  return keeper;
}

}  // namespace

// Linear search by identifier; -1 when no row matches.
int TrovStore::rowOfProduct(const std::string& identifier) {
  for (unsigned i = 0; i < kRowCount; ++i)
    if (identifier == kProducts[i].identifier) return static_cast<int>(i);
  return -1;
}

// Only paidType 0 rows are registered with the queue. The third field is true when the identifier
// contains NONCON.
void TrovStore::openPaymentQueue() {
  std::vector<PaymentProduct> products;
  for (const Product& p : kProducts)
    if (p.paidType == 0)
      products.push_back({p.identifier, p.price, std::string(p.identifier).find("NONCON") != std::string::npos});
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  // The handlers and the queue's file share the library folder.
  const std::string folder = Folders::library();
  // As a failed game save is: the queue tries again by itself. Told from
  // the opening on (the file may not read).
  queue.setSaveFailureHandler([folder](const std::string& why) {
    TrovDataManager::tellNotSaved("Your purchases cannot be kept in", folder, why, "The game keeps trying.");
  });
  // Only the part after the last slash is shown. With no slash, rfind gives npos, npos + 1 wraps
  // to 0, and the whole string is used.
  queue.setDamagedFileHandler([folder](const std::string& kept) {
    TrovDataManager::tellNotSaved("Your damaged purchase records are kept aside in", folder,
                                  "kept as " + kept.substr(kept.rfind('/') + 1), "New purchases are kept anew.");
  });
  // The goods of these are granted: a new purchase named alike would be
  // taken for one of them.
  queue.setNamesHeldElsewhere([] {
    TrovGameData* g = gameData();
    // With no game data, no names are reported as held.
    return g ? g->grantedTransactions : std::vector<std::string>{};
  });
  queue.open(folder, products);
  // Granted transactions the queue no longer holds were finished. Not while
  // the file could not be read: it may still hold them.
  TrovGameData* g = gameData();
  if (!g || !queue.isRead()) return;
  std::unordered_set<std::string> held;
  for (const auto& t : queue.transactions()) held.insert(t->transactionIdentifier());
  // Example: with {A, B} granted and only B still queued, A is dropped and B stays.
  std::erase_if(g->grantedTransactions, [&](const std::string& id) { return !held.count(id); });
}

// Adds and removes the same static LaunchKeeper.
void TrovStore::observeAtLaunch() { PaymentQueue::defaultQueue().addTransactionObserver(&launchKeeper()); }
void TrovStore::stopObservingAtLaunch() { PaymentQueue::defaultQueue().removeTransactionObserver(&launchKeeper()); }

// Null while no panel is alive.
TrovStore* TrovStore::openStore() { return gOpenStore; }

namespace {

// The player's answer to one purchase.
class PurchaseDialog : public Object, public app::AlertViewDelegate {
  CB_OBJECT(PurchaseDialog)
 public:
  // The queue's callback. It is moved out on the first answer, so it runs at most once.
  PaymentQueue::Complete complete;
  void alertViewClickedButtonAtIndex(app::AlertView*, int index) override {
    // Keeps the dialog alive through the callback, since the release below may drop its last
    // reference.
    Ref<PurchaseDialog> keep(this);
    PaymentQueue::Complete done = std::move(complete);
    // With the buttons given as Cancel, then Buy and Ask Later: index 1 is Purchased, 2 is
    // Deferred, and 0 or any other index is Failed.
    if (done)
      done(index == 1   ? PaymentTransactionState::Purchased
           : index == 2 ? PaymentTransactionState::Deferred
                        : PaymentTransactionState::Failed);
    release();  // the dialog's own hold
  }
};

}  // namespace

// Reads kPaymentConfirm, or its default when there are no settings. "purchased" and "deferred"
// answer every payment at once with that state, "ask" shows a confirmation dialog per payment, and
// any other value answers Failed at once.
void TrovStore::installPaymentDecider() {
  auto settings = Settings::current();
  const std::string mode =
      settings ? settings->get(settings::kPaymentConfirm) : std::string(settings::kPaymentConfirm.defaultValue);
  PaymentTransactionState fixed = PaymentTransactionState::Failed;
  if (mode == "purchased") fixed = PaymentTransactionState::Purchased;
  else if (mode == "deferred") fixed = PaymentTransactionState::Deferred;
  if (mode != "ask") {
    PaymentQueue::defaultQueue().setDecider(
        [fixed](PaymentTransaction*, PaymentQueue::Complete complete) { complete(fixed); });
    return;
  }
  PaymentQueue::defaultQueue().setDecider([](PaymentTransaction* t, PaymentQueue::Complete complete) {
    // A product the queue does not know leaves the price out of the message.
    const PaymentProduct* p = PaymentQueue::defaultQueue().product(t->productIdentifier());
    // Held until answered.
    PurchaseDialog* dialog = adopt(new PurchaseDialog()).detach();
    // The detached reference is balanced by release() in the answer handler.
    dialog->complete = std::move(complete);
    app::AlertView::alertWithTitle(trovLocalized("Confirm Your In-App Purchase"),
                                   localizedFormat("Buy %@?", t->productIdentifier() + " " + (p ? p->price : "")),
                                   dialog, trovLocalized("Cancel"), {trovLocalized("Buy"), trovLocalized("Ask Later")})
        ->show();
  });
}

void LaunchKeeper::paymentQueueUpdatedTransactions(PaymentQueue*,
                                                   const std::vector<Ref<PaymentTransaction>>& transactions) {
  if (TrovStore::openStore()) return;  // the panel handles them
  // All at once: a file of many costs one save and one write, not many.
  std::vector<TrovStore::Settled> settled;
  // Nothing is granted in this loop; each grant runs inside settle, after its duplicate and
  // finished checks.
  for (const auto& t : transactions) {
    PaymentTransaction* paid = t.get();
    switch (t->transactionState()) {
      case PaymentTransactionState::Purchased:
        settled.push_back({paid, TrovStore::rowOfProduct(t->productIdentifier()), [paid] {
                             // The gold before and after only feed the panel's result alert, so
                             // the keeper discards them.
                             uint32_t before = 0, after = 0;
                             return TrovStore::grantRow(TrovStore::rowOfTransaction(paid), &before, &after) ==
                                    TrovStore::Grant::Done;
                           }});
        break;
      case PaymentTransactionState::Restored:
        // A restore grants goods only for the doubler; other products settle with no goods.
        settled.push_back({paid, -1, [paid] { return TrovStore::restoreGoods(paid); }});
        break;
      // No grant, so settle only finishes it.
      case PaymentTransactionState::Failed: settled.push_back({paid, -1, nullptr}); break;
      // Other states, such as deferred, wait for a later update.
      default: break;
    }
  }
  TrovStore::settle(settled);
}

// ---- rows -----------------------------------------------------------------------------

TrovStoreItem* TrovStoreItem::itemWithIndex(unsigned index, const std::string& identifier,
                                            const std::string& spriteName, const std::string& title,
                                            const std::string& detail, const std::string& price, uint8_t paidType) {
  return createAutoreleased<TrovStoreItem>([&](TrovStoreItem* i) {
    return i->initWithIndex(index, identifier, spriteName, title, detail, price, paidType);
  });
}

// Builds the row on the bar sprite. The thumbnail is at the left, the title and optional detail
// start at x 88, and the buy button sits 16 points from the right edge with the price centred on
// it. The tag is the row index, which the store reads back as the selected row.
bool TrovStoreItem::initWithIndex(unsigned index, const std::string& identifier, const std::string& spriteName,
                                  const std::string& title, const std::string& detail, const std::string& price,
                                  uint8_t paidType) {
  if (!initWithSpriteFrameName("InApp_Bar.png")) return false;
  enableTouchOnEnter();
  setTag(static_cast<int>(index));
  mIdentifier_ = identifier;
  mPaidType_ = paidType;
  const CGSize bar = contentSize();
  mThumnail_ = frameSprite(spriteName, CGPointMake(46, bar.height * 0.5f + 4), this);
  TrovGameData* g = gameData();
  // The detail shows only for a stored row not yet purchased and with non-empty text; indexes past
  // kTrovStoredPurchaseCount never show it.
  const bool showDetail = g && index < kTrovStoredPurchaseCount && !g->purchasedInApp[index] && !detail.empty();
  mTitleLabel_ = shadowLabel(title, CGSizeMake(300, 30), kCCTextAlignmentLeft, 20, kWhite, kShadowSmall);
  mDetailLabel_ = shadowLabel(detail, CGSizeMake(300, 20), kCCTextAlignmentLeft, 13, kYellow, kShadowSmall);
  if (!mTitleLabel_ || !mDetailLabel_) return false;
  mTitleLabel_->setAnchorPoint(CGPointMake(0, 0.5f));
  // With a detail, the title rises 9 points above centre and the detail sits 10 below.
  mTitleLabel_->setPosition(CGPointMake(88, bar.height * 0.5f + (showDetail ? 9 : 0)));
  mDetailLabel_->setAnchorPoint(CGPointMake(0, 0.5f));
  mDetailLabel_->setPosition(CGPointMake(88, bar.height * 0.5f - 10));
  mDetailLabel_->setVisible(showDetail);
  addChild(mTitleLabel_);
  addChild(mDetailLabel_);
  mBuyBtn_ = CCSprite::spriteWithSpriteFrameName("Btn_InApp0.png");
  mBuyBtnHighlight_ = CCSprite::spriteWithSpriteFrameName("Btn_InApp1.png");
  if (!mBuyBtn_ || !mBuyBtnHighlight_) return false;
  const CGSize button = mBuyBtn_->contentSize();
  const CGPoint at = CGPointMake(bar.width - button.width - 16, bar.height * 0.5f + 4);
  for (CCSprite* s : {mBuyBtn_.get(), mBuyBtnHighlight_.get()}) {
    s->setAnchorPoint(CGPointMake(0, 0.5f));
    s->setPosition(at);
    addChild(s);
  }
  mBuyBtnHighlight_->setVisible(false);
  // Queue-paid rows (paidType 0) get a 19-point price raised one point; gold-priced rows get
  // 16-point text.
  mBuyBtnLabel_ = shadowLabel(price, CGSizeMake(80, 50), kCCTextAlignmentCenter, paidType == 0 ? 19 : 16, kWhite,
                              CGPointMake(-1, 1));
  if (!mBuyBtnLabel_) return false;
  mBuyBtnLabel_->setPosition(CGPointMake(at.x + button.width * 0.5f, at.y + (paidType == 0 ? 1 : 0)));
  addChild(mBuyBtnLabel_);
  return true;
}

// Blocks touches, fades the row and hides the whole buy button; the panel uses this for egg rows
// while infinity is not enabled.
void TrovStoreItem::disabled() {
  setMIsTouchBlocked(true);
  setOpacity(kDisabledOpacity);
  if (mThumnail_) mThumnail_->setOpacity(kDisabledOpacity);
  mTitleLabel_->changeOpacity(opacity());
  mDetailLabel_->changeOpacity(opacity());
  mBuyBtn_->setVisible(false);
  mBuyBtnHighlight_->setVisible(false);
  mBuyBtnLabel_->setVisible(false);
}

// Always hides the detail and recentres the title. With true, it also makes the button transparent
// and marks the row, so taps no longer reach the delegate. Gold packs pass false after a purchase
// to drop the bonus line.
void TrovStoreItem::changeStatusToPurchased(bool purchased) {
  if (purchased) {
    mIsPurchased_ = true;
    mBuyBtnLabel_->changeString(trovLocalized("Already\nPurchased"), kYellow);
    mBuyBtnLabel_->changeFontSize(16);
    mBuyBtn_->setOpacity(0);
    mBuyBtnHighlight_->setOpacity(0);
  }
  mDetailLabel_->setVisible(false);
  mTitleLabel_->setPosition(CGPointMake(mTitleLabel_->position().x, contentSize().height * 0.5f));
}

CGRect TrovStoreItem::buttonRect() const {
  const CGPoint p = mBuyBtn_->position();
  // A fixed 144 by 40 tap area from the button's left edge, centred on its y, whatever the
  // sprite's size.
  return CGRectMake(p.x, p.y - mBuyBtn_->contentSize().height * 0.5f, 144, 40);
}

void TrovStoreItem::setHighlight(bool highlight) {
  mBuyBtnHighlight_->setVisible(highlight);
  mBuyBtn_->setVisible(!highlight);
}

bool TrovStoreItem::inside(CCTouch* touch) { return CGRectContainsPoint(buttonRect(), convertTouchToNodeSpace(touch)); }

// Claims the touch only on the buy area of an unblocked row.
bool TrovStoreItem::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  if (mIsTouchBlocked() || !inside(touch)) return false;
  setHighlight(true);
  return true;
}

void TrovStoreItem::ccTouchMoved(CCTouch* touch, CCTouchEvent*) { setHighlight(inside(touch)); }

void TrovStoreItem::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  // The delegate may drop this row's last reference, so it is held for the setHighlight below.
  Ref<TrovStoreItem> keep(this);
  if (inside(touch)) {
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->done();
    // A purchased row still plays the sound but sends nothing.
    if (!mIsPurchased_ && delegate_) delegate_->clickedBuyButtonFromTrovStoreItem(this);
  }
  setHighlight(false);
}

void TrovStoreItem::ccTouchCancelled(CCTouch*, CCTouchEvent*) { setHighlight(false); }

// ---- the scrolling list ---------------------------------------------------------------

bool TrovStoreScroll::init() {
  if (!TrovLayer::init()) return false;
  mDirection_ = 0;
  setAnchorPoint(CGPointZero);
  mIsDragging_ = false;
  return true;
}

void TrovStoreScroll::onEnter() {
  scheduleUpdate();
  TrovLayer::onEnter();
}

void TrovStoreScroll::onExit() {
  unscheduleAllSelectors();
  TrovLayer::onExit();
}

// Called every frame. While dragging, it only records velocity from the position the touch set.
// Once released, it pulls back when the list is past 0 or kUpperLimit, and otherwise lets the
// velocity decay by kFriction.
void TrovStoreScroll::update(float) {
  const CGPoint p = position();
  float y = p.y;
  if (mIsDragging_) {
    mDirection_ = 0;
    mYvel_ = (y - mLasty_) * TrovScrollSettle::kDragShare;
    mLasty_ = y;
    return;
  }
  // Direction 1 is above kUpperLimit and -1 is below 0. Entering a side zeroes the velocity once,
  // so the pull-back replaces the flick.
  if (y > kUpperLimit && mDirection_ != 1) {
    mYvel_ = 0;
    mDirection_ = 1;
  } else if (y < 0 && mDirection_ != -1) {
    mYvel_ = 0;
    mDirection_ = -1;
  }
  if (mDirection_ == 1) {
    // Each frame the move is the remaining gap divided by kPullBack, so the approach slows near
    // the limit.
    if (mYvel_ <= 0) mYvel_ = (kUpperLimit - y) / TrovScrollSettle::kPullBack;
  } else if (mDirection_ == -1) {
    if (mYvel_ >= 0) mYvel_ = -y / TrovScrollSettle::kPullBack;
  } else {
    mYvel_ *= TrovScrollSettle::kFriction;
  }
  y += mYvel_;
  // Within half a point of the limit the settling ends there.
  const float limit = mDirection_ == 1 ? kUpperLimit : 0;
  if (mDirection_ != 0 && std::fabs(y - limit) <= TrovScrollSettle::kStopGap) {
    y = limit;
    mYvel_ = 0;
    mDirection_ = 0;
  }
  setPosition(CGPointMake(p.x, y));
}

// ---- the store ------------------------------------------------------------------------

bool TrovStore::isAvaliablePayments() {
  // Shows the unavailable alert itself; callers only test the result.
  if (PaymentQueue::canMakePayments()) return true;
  systemAlert("Sorry", "Currently not available.\nTry again in a few minutes.");
  return false;
}

TrovStore* TrovStore::storeWithCallingIndex(unsigned callingIndex) {
  return createAutoreleased<TrovStore>([&](TrovStore* s) { return s->initWithCallingIndex(callingIndex); });
}

// Clears gOpenStore only when it still points here, so a newer panel keeps its registration.
TrovStore::~TrovStore() {
  if (observing_) PaymentQueue::defaultQueue().removeTransactionObserver(this);
  if (gOpenStore == this) gOpenStore = nullptr;
  delegate_ = nullptr;
}

// Opens the queue on first use, then registers as observer and as gOpenStore before building. A
// build that fails later leaves both set until the destructor undoes them.
bool TrovStore::initWithCallingIndex(unsigned callingIndex) {
  if (!TrovLayer::init()) return false;
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  if (!queue.isOpen()) openPaymentQueue();
  queue.addTransactionObserver(this);
  observing_ = true;
  gOpenStore = this;
  enableTouchOnEnter();
  mCallingIndex_ = callingIndex;
  mSelectedIndex_ = -1;
  const CGSize win = winSize();
  const float W = win.width, H = win.height;
  mScroll_ = TrovStoreScroll::node();
  if (!mScroll_) return false;
  addChild(mScroll_);
  CCNode* list = mScroll_.get();

  TrovShadowLabel* title = shadowLabel("STORE", CGSizeMake(400, 40), kCCTextAlignmentCenter, 32, kWhite, kShadowLarge);
  if (!title) return false;
  title->setPosition(CGPointMake(W * 0.5f, H - 36));
  list->addChild(title);

  TrovGameData* g = gameData();
  // The gold counter sits at the left margin below the title; layoutEggs right-aligns the egg
  // counter on the same line.
  mGoldsIcon_ = frameSprite("GoldTemplate.png", CGPointMake(sideMargin() + 50, title->position().y - 38), list);
  mAbilityEggsIcon_ = frameSprite("InApp_Item4.png", CGPointZero, list);
  mGoldsLabel_ = shadowLabel(money(g ? g->gold : 0), CGSizeMake(W, 24), kCCTextAlignmentLeft, 20, kWhite, kShadowLarge);
  mAbilityEggsLabel_ =
      shadowLabel(money(g ? g->infinity.egg : 0), CGSizeMake(W, 24), kCCTextAlignmentLeft, 20, kWhite, kShadowLarge);
  if (!mGoldsIcon_ || !mAbilityEggsIcon_ || !mGoldsLabel_ || !mAbilityEggsLabel_) return false;
  mGoldsIcon_->setAnchorPoint(CGPointMake(0, 0.5f));
  mGoldsLabel_->setAnchorPoint(CGPointMake(0, 0.5f));
  mGoldsLabel_->setPosition(CGPointMake(mGoldsIcon_->position().x + 26, mGoldsIcon_->position().y - 3));
  list->addChild(mGoldsLabel_);
  mAbilityEggsIcon_->setAnchorPoint(CGPointMake(0, 0.5f));
  mAbilityEggsIcon_->setScale(kEggIconScale);
  mAbilityEggsLabel_->setAnchorPoint(CGPointMake(0, 0.5f));
  list->addChild(mAbilityEggsLabel_);
  layoutEggs();

  mItems_ = CCArray::arrayWithCapacity(kRowCount);
  for (unsigned i = 0; i < kRowCount; ++i) {
    const Product& p = kProducts[i];
    // Rows with an amount fill %@ in the title with money(amount); the doubler's title is only
    // localized.
    const std::string titleText = p.amount ? localizedFormat(p.title, money(p.amount)) : trovLocalized(p.title);
    const std::string detail =
        p.bonus ? localizedFormat("The first purchase benefits: +%@ Golds", money(p.bonus)) : std::string();
    const std::string price = p.paidType == 1 ? localizedFormat(p.price, money(p.cost)) : trovLocalized(p.price);
    TrovStoreItem* item = TrovStoreItem::itemWithIndex(i, p.identifier, "InApp_Item" + std::to_string(i) + ".png",
                                                       titleText, detail, price, p.paidType);
    if (!item) return false;
    // Rows step down 68 points from y 200, and egg rows start 20 lower. Example: row 3 sits at 200
    // - 204 = -4 and row 4 at 180 - 272 = -92, an 88-point gap.
    item->setPosition(CGPointMake(W * 0.5f, (i < kFirstEggRow ? 200.0f : 180.0f) - 68.0f * i));
    item->setDelegate(this);
    list->addChild(item);
    mItems_->addObject(item);
    // Egg rows are disabled when there is no game data or infinity mode is not enabled.
    if (i >= kFirstEggRow && !(g && g->infinity.enabled)) item->disabled();
  }
  // Quit and Restore sit below the rows at y -302, so the list must be scrolled to reach them.
  mQuitBtn_ = roundButton(kQuit, CGPointMake(30, -302), this, list);
  mRestoreBtn_ = roundButton(kRestore, CGPointMake(W - 30, -302), this, list);
  const std::string restore = trovLocalized("Restore");
  if (TrovShadowLabel* l = shadowLabel(restore, CGSizeMake(textWidth(restore, 30) + 10, 30), kCCTextAlignmentRight, 26,
                                       kWhite, kShadowLarge)) {
    l->setAnchorPoint(CGPointMake(1, 0.5f));
    l->setPosition(CGPointMake(W - 30 - 30, -304));
    list->addChild(l);
  }
  // A doubler already held shows as bought from the start.
  if (g && g->goldDoubler) itemAt(kDoublerRow)->changeStatusToPurchased(true);
  return true;
}

void TrovStore::onExit() {
  // A spinner must not outlive the panel.
  removeSpinners();
  TrovLayer::onExit();
}

// Null for a row out of range or before the items exist.
TrovStoreItem* TrovStore::itemAt(unsigned row) const {
  return mItems_ && row < mItems_->count() ? static_cast<TrovStoreItem*>(mItems_->objectAtIndex(row)) : nullptr;
}

// Right-aligns icon and text together, 50 points inside the side margin. The icon's x is that edge
// minus the icon's scaled width and the measured text width, and the label starts 26 points after
// it.
void TrovStore::layoutEggs() {
  const float W = winSize().width;
  const float right = W - sideMargin() - 50;
  const float textW = textWidth(mAbilityEggsLabel_->string(), 20);
  const float x = right - (mAbilityEggsIcon_->contentSize().width * kEggIconScale + textW);
  mAbilityEggsIcon_->setPosition(CGPointMake(x, mGoldsIcon_->position().y));
  mAbilityEggsLabel_->setPosition(CGPointMake(x + 26, mGoldsIcon_->position().y - 3));
}

void TrovStore::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  if (button->tag() == kQuit) {
    Ref<TrovStore> keep(this);  // the hub removes us
    if (delegate_) delegate_->backFromTrovStore(this);
  } else if (button->tag() == kRestore) {
    // The panel stays locked until the restore-finished or restore-failed callback.
    standbyForPurchasing(true);
    restoreCompletedTransactions();
  }
}

void TrovStore::restoreCompletedTransactions() { PaymentQueue::defaultQueue().restoreCompletedTransactions(); }

void TrovStore::clickedBuyButtonFromTrovStoreItem(TrovStoreItem* item) {
  if (!item) return;
  // The tag is the row's index in kProducts.
  mSelectedIndex_ = item->tag();
  if (item->mPaidType() == 0) {
    standbyForPurchasing(true);
    purchaseWithIdentifier(item->identifier());
  } else {
    // Gold-priced rows skip the queue and are granted at once.
    completeTransaction(nullptr);
  }
}

void TrovStore::purchaseWithIdentifier(const std::string& identifier) {
  PaymentQueue::defaultQueue().addPayment(identifier);
}

// Purchases and restores are gathered and settled in one pass; each failure finishes alone with
// its own alert.
void TrovStore::paymentQueueUpdatedTransactions(PaymentQueue*,
                                                const std::vector<Ref<PaymentTransaction>>& transactions) {
  Ref<TrovStore> keep(this);
  std::vector<Settled> settled;
  bool purchased = false;
  for (const auto& t : transactions) {
    switch (t->transactionState()) {
      case PaymentTransactionState::Purchased:
        settled.push_back(settledPurchase(t.get()));
        purchased = true;
        break;
      case PaymentTransactionState::Failed: failedTransaction(t.get()); break;
      case PaymentTransactionState::Restored: settled.push_back(settledRestore(t.get())); break;
      case PaymentTransactionState::Deferred:
        // Waiting for someone else's approval can take days: the panel must
        // not stay locked (the purchase arrives later like any other).
        standbyForPurchasing(false);
        break;
      default: break;
    }
  }
  settle(settled);
  // Unlocks only when a purchase came in; restores wait for their finished callback.
  if (purchased) standbyForPurchasing(false);
}

// Any removal from the queue lifts the lock.
void TrovStore::paymentQueueRemovedTransactions(PaymentQueue*, const std::vector<Ref<PaymentTransaction>>&) {
  standbyForPurchasing(false);
}

void TrovStore::paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue*) { standbyForPurchasing(false); }

void TrovStore::paymentQueueRestoreCompletedTransactionsFailed(PaymentQueue*, const std::string&) {
  standbyForPurchasing(false);
}

// Changes game data only, with no save and no view updates. purchasedInApp is set before the gold
// check, so an egg row refused for gold still counts as purchased. Only gold packs write before
// and after. Example: row 5 with 10000 gold leaves 0 gold and adds 10 eggs; row 1 bought first
// turns 2000 gold into 172000.
TrovStore::Grant TrovStore::grantRow(int row, uint32_t* before, uint32_t* after) {
  TrovGameData* g = gameData();
  if (!g || row < 0 || row >= static_cast<int>(kRowCount)) return Grant::Nothing;
  const Product& p = kProducts[row];
  const bool first = !g->purchasedInApp[row];
  g->purchasedInApp[row] = true;
  if (row == static_cast<int>(kDoublerRow)) {
    g->goldDoubler = true;
  } else if (isEggRow(row)) {
    if (g->gold < p.cost) return Grant::NotEnoughGold;
    g->gold -= p.cost;
    g->infinity.egg += p.amount;
  } else {
    *before = g->gold;
    g->gold = *before + p.amount + (first ? p.bonus : 0);
    *after = g->gold;
  }
  return Grant::Done;
}

// After a Done grant, updates the panel. The doubler marks its row and shows result type 1. Egg
// rows refresh both counters. Gold packs drop the bonus line and show result type 0 with the gold
// before and after.
bool TrovStore::grantWithRow(int row) {
  uint32_t before = 0, after = 0;
  const Grant grant = grantRow(row, &before, &after);
  if (grant == Grant::NotEnoughGold) createNotEnoughtGoldsAlert();
  if (grant != Grant::Done) return false;
  if (row == static_cast<int>(kDoublerRow)) {
    itemAt(kDoublerRow)->changeStatusToPurchased(true);
    createInAppResultWithType(1, 0, 0);
  } else if (isEggRow(row)) {
    updateAbilityEggsString();
    updateGoldsString();
  } else if (isGoldPack(row)) {
    itemAt(static_cast<unsigned>(row))->changeStatusToPurchased(false);
    updateGoldsString();
    createInAppResultWithType(0, before, after);
  }
  playPurchasing();
  return true;
}

// Skips null or finished transactions, grants with no game data, and a transaction listed twice.
// An identifier already in grantedTransactions counts as carrying goods without a second grant. A
// grant that returns false still finishes, but without goods.
void TrovStore::settle(const std::vector<Settled>& transactions) {
  TrovGameData* g = gameData();
  std::unordered_set<std::string> granted;
  if (g) granted.insert(g->grantedTransactions.begin(), g->grantedTransactions.end());
  struct Settling {
    Ref<PaymentTransaction> transaction;  // it may go with its finish
    int row;
    bool withGoods;
  };
  std::vector<Settling> settling;
  std::unordered_set<const PaymentTransaction*> seen;
  bool anyGoods = false;
  for (const Settled& s : transactions) {
    PaymentTransaction* t = s.transaction;
    // Goods cannot be granted without the records.
    if (!t || t->isFinished() || (s.grant && !g) || !seen.insert(t).second) continue;
    const std::string& id = t->transactionIdentifier();
    bool withGoods = s.grant && granted.count(id) > 0;
    if (s.grant && !withGoods && s.grant()) {
      g->grantedTransactions.push_back(id);
      granted.insert(id);
      withGoods = true;
    }
    anyGoods = anyGoods || withGoods;
    settling.push_back({Ref<PaymentTransaction>(t), s.row, withGoods});
  }
  // Payments' goods are on disk before the payments leave the kept queue:
  // a kill in between finds them granted at the next launch. A failed save
  // leaves them unfinished, their goods granted once.
  const bool goodsKept = !anyGoods || keepBeforeFinishing();
  std::vector<PaymentTransaction*> finishing;
  std::unordered_set<std::string> finishedWithGoods;
  // Transactions without goods always finish; those with goods finish only when the save
  // succeeded.
  for (const Settling& s : settling)
    if (goodsKept || !s.withGoods) {
      finishing.push_back(s.transaction.get());
      if (s.withGoods) finishedWithGoods.insert(s.transaction->transactionIdentifier());
    }
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  queue.finishTransactions(finishing);
  // Only rows whose goods were kept are reported; restores carry row -1 and are never reported.
  if (TrovAnalytics* a = TrovAnalytics::anal())
    for (const Settling& s : settling)
      if (s.withGoods && goodsKept && s.row >= 0) a->inAppPurchasedWithID(kProducts[s.row].identifier);
  // The identifiers stay with the goods while the payment file may still
  // hold the payments (its write failed): the next launch then only
  // finishes them, and the queue's opening drops each identifier once the
  // file no longer holds it.
  if (g && !finishedWithGoods.empty() && queue.isSaved())
    std::erase_if(g->grantedTransactions, [&](const std::string& id) { return finishedWithGoods.count(id) > 0; });
}

// Only the doubler is restored. Any other product returns false and settles without goods.
bool TrovStore::restoreGoods(const PaymentTransaction* t) {
  TrovGameData* g = gameData();
  if (!g || !t || t->productIdentifier() != kProducts[kDoublerRow].identifier) return false;
  g->goldDoubler = true;
  return true;
}

// Egg rows (paidType 1) and unknown products give -1, which grantRow refuses.
int TrovStore::rowOfTransaction(const PaymentTransaction* t) {
  const int row = t ? rowOfProduct(t->productIdentifier()) : -1;
  return row >= 0 && kProducts[row].paidType == 0 ? row : -1;
}

TrovStore::Settled TrovStore::settledPurchase(PaymentTransaction* t) {
  // A transaction grants what it bought, whatever row is selected.
  const int row = rowOfTransaction(t);
  // grantWithRow also updates this panel's labels and alerts.
  return {t, row, [this, row] { return grantWithRow(row); }};
}

TrovStore::Settled TrovStore::settledRestore(PaymentTransaction* t) {
  // Sets the doubler again, then marks its row bought and plays the purchase sound.
  return {t, -1, [this, t] {
            if (!restoreGoods(t)) return false;
            itemAt(kDoublerRow)->changeStatusToPurchased(true);
            playPurchasing();
            return true;
          }};
}

void TrovStore::completeTransaction(PaymentTransaction* t) {
  // No queue transaction waits on this grant, so a background save is enough.
  if (!t) {
    // Gold traded for eggs: no payment waits on it.
    if (grantWithRow(mSelectedIndex_)) save();
    return;
  }
  settle({settledPurchase(t)});
}

void TrovStore::restoreTransaction(PaymentTransaction* t) { settle({settledRestore(t)}); }

void TrovStore::failedTransaction(PaymentTransaction* t) {
  // An already finished failure is skipped, so its alert shows at most once.
  if (!t || t->isFinished()) return;
  PaymentQueue::defaultQueue().finishTransaction(t);
  systemAlert("Do not worry :)", "Purchase has been canceled.");
}

ui::View* TrovStore::spinner() const {
  ui::WindowView* root = overlayRoot();
  return root ? root->viewWithTag(kSpinnerTag) : nullptr;
}

// Locks or unlocks the rows, both round buttons and the panel, and always removes any spinner
// first. Only when locking does it centre a 60-point dark rounded box with a large wheel over the
// window.
void TrovStore::standbyForPurchasing(bool standby) {
  for (Object* o : *mItems_) static_cast<TrovStoreItem*>(o)->setMIsTouchBlocked(standby);
  // Rows that were never for sale stay blocked.
  TrovGameData* g = gameData();
  if (!standby && !(g && g->infinity.enabled))
    for (unsigned i = kFirstEggRow; i < kRowCount; ++i) itemAt(i)->setMIsTouchBlocked(true);
  if (mRestoreBtn_) mRestoreBtn_->setMIsTouchBlocked(standby);
  if (mQuitBtn_) mQuitBtn_->setMIsTouchBlocked(standby);
  setMIsTouchBlocked(standby);
  removeSpinners();
  ui::WindowView* root = overlayRoot();
  if (!standby || !root) return;
  const CGSize win = winSize();
  ui::View* box = ui::View::viewWithFrame(CGRectMake(win.width * 0.5f - 30, win.height * 0.5f - 30, 60, 60));
  ui::ActivityIndicatorView* wheel =
      ui::ActivityIndicatorView::indicatorWithStyle(ui::ActivityIndicatorStyle::WhiteLarge);
  if (!box || !wheel) return;
  box->setBackgroundColor(ui::Color::rgba(0, 0, 0, kSpinnerAlpha));
  box->setCornerRadius(kSpinnerCornerRadius);
  box->setTag(kSpinnerTag);
  wheel->setFrame(CGRectMake(11, 11, 37, 37));
  wheel->startAnimating();
  box->addSubview(wheel);
  root->addContentView(box);
}

// Used around the panel's alerts. Unlike standbyForPurchasing, it goes through the round buttons'
// enableTouch and leaves the spinners alone.
void TrovStore::enableTouch(bool enable) {
  for (Object* o : *mItems_) static_cast<TrovStoreItem*>(o)->setMIsTouchBlocked(!enable);
  TrovGameData* g = gameData();
  if (enable && !(g && g->infinity.enabled))
    for (unsigned i = kFirstEggRow; i < kRowCount; ++i) itemAt(i)->setMIsTouchBlocked(true);
  setMIsTouchBlocked(!enable);
  if (mQuitBtn_) mQuitBtn_->enableTouch(enable);
  if (mRestoreBtn_) mRestoreBtn_->enableTouch(enable);
}

// Touch stays off until the alert's button is pressed; if the alert cannot be made, touch comes
// back at once.
void TrovStore::createNotEnoughtGoldsAlert() {
  enableTouch(false);
  TrovAlertLayer* a = createAutoreleased<TrovAlertLayer>(
      [](TrovAlertLayer* l) { return l->initWithButtonType(1, "NOT ENOUGH GOLDS", "Buy the golds pack."); });
  if (!a) {
    enableTouch(true);
    return;
  }
  a->setTag(kNotEnoughGoldAlert);
  a->setDelegate(this);
  addChild(a, 50);
  a->showAnimation();
}

void TrovStore::createInAppResultWithType(unsigned type, unsigned before, unsigned after) {
  enableTouch(false);
  TrovAlertInAppResult* a = TrovAlertInAppResult::alertWithResultType(type, before, after);
  if (!a) {
    enableTouch(true);
    return;
  }
  a->setDelegate(this);
  addChild(a, 50);
}

// Removes the alert only if it is this panel's child, and re-enables touch either way.
void TrovStore::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int) {
  if (alert && alert->parent() == this) removeChild(alert, true);
  enableTouch(true);
}

void TrovStore::updateGoldsString() {
  if (TrovGameData* g = gameData()) mGoldsLabel_->changeString(money(g->gold));
}

void TrovStore::updateAbilityEggsString() {
  if (TrovGameData* g = gameData()) mAbilityEggsLabel_->changeString(money(g->infinity.egg));
  layoutEggs();
}

// A touch on an unblocked panel starts dragging the list.
bool TrovStore::ccTouchBegan(CCTouch*, CCTouchEvent*) {
  if (mIsTouchBlocked()) return false;
  mScroll_->setMIsDragging(true);
  return true;
}

// The list follows only the touch's vertical movement.
void TrovStore::ccTouchMoved(CCTouch* touch, CCTouchEvent*) {
  const CGPoint moved = movedPointAtTouch(touch);
  const CGPoint p = mScroll_->position();
  mScroll_->setPosition(CGPointMake(p.x, p.y + moved.y));
}

// Releasing hands the list back to update's settling.
void TrovStore::ccTouchEnded(CCTouch*, CCTouchEvent*) { mScroll_->setMIsDragging(false); }

void TrovStore::ccTouchCancelled(CCTouch*, CCTouchEvent*) { mScroll_->setMIsDragging(false); }

}  // namespace cb
