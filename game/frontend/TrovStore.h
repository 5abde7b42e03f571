// The store panel: three gold packs and the gold doubler paid through the
// payment queue, and three egg packs paid with gold, in a list that scrolls
// by itself. While a payment is pending the panel is locked under a spinner.
// Goods are granted by the product a transaction bought, once: the
// transaction's identifier is saved with them, so a transaction handed over
// again (its save failed, the game was killed before it was finished, or
// the payment file could not be written or read as it was) is only
// finished. Purchases that arrive while no store is open (unfinished ones
// from an earlier launch) are granted the same way, all of a pass at once.
#pragma once

#include <functional>
#include <string>

#include "engine/base/CCArray.h"
#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovMain.h"
#include "platform/services/PaymentQueue.h"

namespace cb {
namespace ui {
class View;
}

class TrovStoreItem;

class TrovStoreItemDelegate {
 public:
  virtual ~TrovStoreItemDelegate() = default;
  virtual void clickedBuyButtonFromTrovStoreItem(TrovStoreItem* item) = 0;
};

// One row of the list; its tag is its index.
class TrovStoreItem : public TrovSprite {
  CB_OBJECT(TrovStoreItem)
 public:
  static constexpr GLubyte kDisabledOpacity = 100;
  static TrovStoreItem* itemWithIndex(unsigned index, const std::string& identifier, const std::string& spriteName,
                                      const std::string& title, const std::string& detail, const std::string& price,
                                      uint8_t paidType);
  ~TrovStoreItem() override { delegate_ = nullptr; }
  bool initWithIndex(unsigned index, const std::string& identifier, const std::string& spriteName,
                     const std::string& title, const std::string& detail, const std::string& price, uint8_t paidType);

  TrovStoreItemDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoreItemDelegate* d) { delegate_ = d; }
  const std::string& identifier() const { return mIdentifier_; }
  void disabled();
  void changeStatusToPurchased(bool purchased);
  CGRect buttonRect() const;
  void setHighlight(bool highlight);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  // A lost finger buys nothing.
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override;

  CCSprite* mThumnail() const { return mThumnail_.get(); }
  TrovShadowLabel* mTitleLabel() const { return mTitleLabel_.get(); }
  TrovShadowLabel* mDetailLabel() const { return mDetailLabel_.get(); }
  CCSprite* mBuyBtn() const { return mBuyBtn_.get(); }
  CCSprite* mBuyBtnHighlight() const { return mBuyBtnHighlight_.get(); }
  TrovShadowLabel* mBuyBtnLabel() const { return mBuyBtnLabel_.get(); }
  uint8_t mPaidType() const { return mPaidType_; }
  bool mIsPurchased() const { return mIsPurchased_; }

 private:
  bool inside(CCTouch* touch);

  TrovStoreItemDelegate* delegate_ = nullptr;  // not retained
  std::string mIdentifier_;
  Ref<CCSprite> mThumnail_, mBuyBtn_, mBuyBtnHighlight_;
  Ref<TrovShadowLabel> mTitleLabel_, mDetailLabel_, mBuyBtnLabel_;
  uint8_t mPaidType_ = 0;
  bool mIsPurchased_ = false;
};

// The list's content; y is its offset, 0 at rest, growing as it is pushed up.
class TrovStoreScroll : public TrovLayer {
  CB_OBJECT(TrovStoreScroll)
 public:
  static constexpr float kUpperLimit = 340;
  static TrovStoreScroll* node() { return createAutoreleased<TrovStoreScroll>(); }
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  bool mIsDragging() const { return mIsDragging_; }
  void setMIsDragging(bool dragging) { mIsDragging_ = dragging; }
  int mDirection() const { return mDirection_; }
  float mYvel() const { return mYvel_; }

 private:
  int mDirection_ = 0;
  float mLasty_ = 0;
  float mYvel_ = 0;
  bool mIsDragging_ = false;
};

class TrovStore : public TrovLayer,
                  public TrovRoundButtonDelegate,
                  public TrovStoreItemDelegate,
                  public TrovAlertLayerDelegate,
                  public PaymentTransactionObserver {
  CB_OBJECT(TrovStore)
 public:
  enum Calling : unsigned { kCallingMainButtons = 0, kCallingLounge = 1, kCallingStory = 2 };
  enum Tag : int { kRestore = 11, kQuit = 12, kNotEnoughGoldAlert = 10, kSpinnerTag = 3000 };
  static constexpr unsigned kRowCount = 7;
  static constexpr unsigned kDoublerRow = 3;
  struct Product {
    const char* identifier;
    const char* title;  // a format of the amount, or the title itself
    uint32_t amount;    // golds or eggs; 0 for the doubler
    uint32_t bonus;     // first-purchase golds
    const char* price;  // paid type 0: the price text; 1: a format of the cost
    uint32_t cost;      // golds an egg pack costs
    uint8_t paidType;
  };
  static const Product kProducts[kRowCount];
  // The row selling `identifier`; -1 when no row does.
  static int rowOfProduct(const std::string& identifier);

  // Opens the payment queue in the library folder with the built-in products.
  static void openPaymentQueue();
  // Grants purchases the queue delivers while no store panel is open (at the
  // next launch, for those left unfinished).
  static void observeAtLaunch();
  static void stopObservingAtLaunch();
  // How purchases end on this machine, from the setting payment.confirm:
  // "ask" shows a dialog (buy, cancel, ask later), "purchased", "failed" or
  // "deferred" answer every purchase so.
  static void installPaymentDecider();

  static bool isAvaliablePayments();
  static TrovStore* storeWithCallingIndex(unsigned callingIndex);
  ~TrovStore() override;
  bool initWithCallingIndex(unsigned callingIndex);
  void onExit() override;

  TrovStoreDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoreDelegate* d) { delegate_ = d; }
  unsigned mCallingIndex() const { return mCallingIndex_; }
  int mSelectedIndex() const { return mSelectedIndex_; }

  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void clickedBuyButtonFromTrovStoreItem(TrovStoreItem* item) override;
  void purchaseWithIdentifier(const std::string& identifier);
  void restoreCompletedTransactions();

  void paymentQueueUpdatedTransactions(PaymentQueue* queue,
                                       const std::vector<Ref<PaymentTransaction>>& transactions) override;
  void paymentQueueRemovedTransactions(PaymentQueue* queue,
                                       const std::vector<Ref<PaymentTransaction>>& transactions) override;
  void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue* queue) override;
  void paymentQueueRestoreCompletedTransactionsFailed(PaymentQueue* queue, const std::string& error) override;

  void completeTransaction(PaymentTransaction* transaction);
  void restoreTransaction(PaymentTransaction* transaction);
  void failedTransaction(PaymentTransaction* transaction);
  void standbyForPurchasing(bool standby);
  void enableTouch(bool enable);
  void createNotEnoughtGoldsAlert();
  void createInAppResultWithType(unsigned type, unsigned before, unsigned after);
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;
  void updateGoldsString();
  void updateAbilityEggsString();

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  // A lost finger lets the list settle as a lifted one does.
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override;

  TrovStoreScroll* mScroll() const { return mScroll_.get(); }
  CCSprite* mGoldsIcon() const { return mGoldsIcon_.get(); }
  CCSprite* mAbilityEggsIcon() const { return mAbilityEggsIcon_.get(); }
  TrovShadowLabel* mGoldsLabel() const { return mGoldsLabel_.get(); }
  TrovShadowLabel* mAbilityEggsLabel() const { return mAbilityEggsLabel_.get(); }
  TrovRoundButton* mQuitBtn() const { return mQuitBtn_.get(); }
  TrovRoundButton* mRestoreBtn() const { return mRestoreBtn_.get(); }
  CCArray* mItems() const { return mItems_.get(); }
  TrovStoreItem* itemAt(unsigned row) const;
  // The spinner view over the locked panel, in the window's views (nullptr
  // when none is shown).
  ui::View* spinner() const;
  // The open store panel, if any.
  static TrovStore* openStore();

  // The save-data part of a grant of row `row` (gold before and after a gold
  // pack).
  enum class Grant { Done, NotEnoughGold, Nothing };
  static Grant grantRow(int row, uint32_t* before, uint32_t* after);
  // The row a transaction grants: one sold through the queue, else -1.
  static int rowOfTransaction(const PaymentTransaction* t);
  // A transaction to settle: `grant` adds its goods to the records (false:
  // it brings none; empty: none are asked, as for a failed one); `row` is
  // the purchase reported once its goods are kept (-1: none).
  struct Settled {
    PaymentTransaction* transaction;
    int row;
    std::function<bool()> grant;
  };
  // Settles each once: goods granted unless the records hold them already,
  // one save in place for all of them, then one finish for all. A
  // transaction whose goods could not be saved stays unfinished.
  static void settle(const std::vector<Settled>& transactions);
  static void settlePaid(PaymentTransaction* t, int row, const std::function<bool()>& grant) {
    settle({{t, row, grant}});
  }
  // The save-data part of a restored transaction: the doubler is given back.
  static bool restoreGoods(const PaymentTransaction* t);

 private:
  // Grants row `row` with its effects on the panel; false when nothing was.
  bool grantWithRow(int row);
  Settled settledPurchase(PaymentTransaction* t);
  Settled settledRestore(PaymentTransaction* t);
  void layoutEggs();

  TrovStoreDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovStoreScroll> mScroll_;
  Ref<CCSprite> mGoldsIcon_, mAbilityEggsIcon_;
  Ref<TrovShadowLabel> mGoldsLabel_, mAbilityEggsLabel_;
  Ref<TrovRoundButton> mQuitBtn_, mRestoreBtn_;
  Ref<CCArray> mItems_;
  unsigned mCallingIndex_ = 0;
  int mSelectedIndex_ = -1;
  bool observing_ = false;
};

}  // namespace cb
