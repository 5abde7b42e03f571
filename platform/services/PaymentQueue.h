// A local payment queue: there is no store to talk to, so purchases are
// decided here, by a script in tests or by the player in a dialog on the
// desktop, and end as purchased, failed, restored or deferred. Every update
// reaches the observers asynchronously on the main run loop, as a store's
// would. Transactions that were not finished are kept in the library folder
// and delivered again to the observers after the next launch; purchased
// products that can be restored are remembered there too.
//
// The products (identifier, price text, whether they can be restored) come
// from "products.plist" in the library folder when it is there (an array of
// dictionaries with the keys "identifier", "price" and "restorable"); the
// caller's defaults otherwise. A product whose identifier holds a NUL is
// dropped with a line on stderr: payments.plist could not keep its purchase.
//
// A payments.plist that is there but cannot be read (a failing disk) is
// never written over: while it cannot be read, every write is a new try to
// read it, and purchases and restores fail, since they could not be kept
// beside what it holds. One that reads but is damaged is moved aside (as
// payments.plist.bad) and the queue starts anew.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/services/HeldWrite.h"

namespace cb {

enum class PaymentTransactionState : uint8_t { Purchasing, Purchased, Failed, Restored, Deferred };

struct PaymentProduct {
  std::string identifier;
  std::string price;
  bool restorable = false;
};

class PaymentTransaction : public Object {
  CB_OBJECT(PaymentTransaction)
 public:
  static PaymentTransaction* transaction(const std::string& identifier, const std::string& productIdentifier,
                                         PaymentTransactionState state);
  const std::string& transactionIdentifier() const { return identifier_; }
  const std::string& productIdentifier() const { return product_; }
  PaymentTransactionState transactionState() const { return state_; }
  void setTransactionState(PaymentTransactionState s) { state_ = s; }
  bool isFinished() const { return finished_; }

 private:
  friend class PaymentQueue;
  std::string identifier_, product_;
  PaymentTransactionState state_ = PaymentTransactionState::Purchasing;
  bool finished_ = false;
};

class PaymentQueue;

class PaymentTransactionObserver {
 public:
  virtual ~PaymentTransactionObserver() = default;
  virtual void paymentQueueUpdatedTransactions(PaymentQueue* queue,
                                               const std::vector<Ref<PaymentTransaction>>& transactions) = 0;
  virtual void paymentQueueRemovedTransactions(PaymentQueue*, const std::vector<Ref<PaymentTransaction>>&) {}
  virtual void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue*) {}
  virtual void paymentQueueRestoreCompletedTransactionsFailed(PaymentQueue*, const std::string&) {}
};

class PaymentQueue {
 public:
  static constexpr const char* kProductsFile = "products.plist";
  static constexpr const char* kTransactionsFile = "payments.plist";

  // Decides how a purchase ends: call `complete` with Purchased, Failed or
  // Deferred (now or later, on the main thread). A deferred purchase can
  // still be completed later through the same callback.
  using Complete = std::function<void(PaymentTransactionState)>;
  using Decider = std::function<void(PaymentTransaction* transaction, Complete complete)>;

  static PaymentQueue& defaultQueue();
  // The setting payment.can_make_payments.
  static bool canMakePayments();

  // Where the queue keeps its files (the library folder); reads the products
  // and the unfinished transactions kept there. `defaults` are the products
  // when no products file can be read.
  void open(const std::string& folder, const std::vector<PaymentProduct>& defaults);
  bool isOpen() const { return !folder_.empty(); }
  const std::vector<PaymentProduct>& products() const { return products_; }
  const PaymentProduct* product(const std::string& identifier) const;

  // Not retained. Adding an observer delivers the unfinished transactions
  // to it on the next pass of the main loop.
  void addTransactionObserver(PaymentTransactionObserver* observer);
  void removeTransactionObserver(PaymentTransactionObserver* observer);

  void addPayment(const std::string& productIdentifier);
  void restoreCompletedTransactions();
  void finishTransaction(PaymentTransaction* transaction);
  // Finishes them all with one write of payments.plist.
  void finishTransactions(const std::vector<PaymentTransaction*>& transactions);
  // The transactions not finished yet, oldest first.
  const std::vector<Ref<PaymentTransaction>>& transactions() const { return transactions_; }
  // The number the next transaction's name follows.
  uint64_t counter() const { return counter_; }
  // Restorable products bought so far.
  const std::vector<std::string>& purchasedRestorables() const { return restorables_; }

  // False while the last write of payments.plist failed: the file may still
  // hold what memory no longer does (a finished transaction). Such a write
  // is tried again every kRetrySeconds, and by every later change, until one
  // succeeds.
  static constexpr double kRetrySeconds = 5;
  bool isSaved() const { return !write_.held(); }
  // That write tried once more at once (the game quits before the timer
  // would); false, with the reason, while it still fails.
  bool writeHeldNow(std::string* why = nullptr) { return write_.retryNow(why); }
  // Called (on the main thread) when writes of payments.plist start failing,
  // or when it is there but cannot be read, with the reason; once, until a
  // write succeeds again.
  using SaveFailure = HeldWrite::Failure;
  void setSaveFailureHandler(SaveFailure handler) { write_.setFailureHandler(std::move(handler)); }
  // False while payments.plist is there but could not be read: the queue
  // then holds none of what it does.
  bool isRead() const { return !unread_; }
  // Called when a damaged payments.plist was moved aside, with the name it
  // is kept under.
  using DamagedFile = std::function<void(const std::string& kept)>;
  void setDamagedFileHandler(DamagedFile handler) { damagedFile_ = std::move(handler); }
  // Names held outside the queue (goods granted for a transaction whose
  // finish the file may not show yet): no new transaction takes one.
  using HeldNames = std::function<std::vector<std::string>()>;
  void setNamesHeldElsewhere(HeldNames names) { heldElsewhere_ = std::move(names); }

  // nullptr: every purchase waits (headless runs have nobody to ask).
  void setDecider(Decider decider) { decider_ = std::move(decider); }
  // A decider that answers from a list of outcomes in order (then Failed).
  static Decider scripted(std::vector<PaymentTransactionState> outcomes);

  // What payments.plist keeps. Entries the file's writer could not write
  // back (a NUL inside a name) are dropped when read, with a line on stderr:
  // one such entry must not stop every later purchase from being kept; so
  // are entries without a name. The counter read is above every "T<n>" the
  // file holds, whatever the file says of it, and a transaction whose name
  // an earlier one already has gets a new one: a new purchase is never
  // named like one still held (or granted for it).
  struct KeptTransaction {
    std::string identifier, product;
    PaymentTransactionState state = PaymentTransactionState::Failed;
  };
  struct Kept {
    std::vector<KeptTransaction> transactions;
    std::vector<std::string> restorables;
    uint64_t counter = 0;
  };
  // The highest counter the file keeps; beyond it new names take the lowest
  // free number.
  static constexpr uint64_t kMaxCounter = uint64_t{1} << 62;
  // nullopt (with the reason) when the bytes are no property list of the kind.
  static std::optional<Kept> readKept(const uint8_t* bytes, size_t length, const std::string& where,
                                      std::string* error);
  // The file's bytes for `kept`; false with the reason when they cannot be made.
  static bool encodeKept(const Kept& kept, std::vector<uint8_t>& out, std::string* error);

  // Forgets everything in memory (tests; the files stay).
  void reset();

 private:
  void deliverUpdated(std::vector<Ref<PaymentTransaction>> transactions, PaymentTransactionObserver* only = nullptr);
  // False when payments.plist could not be written.
  bool save();
  void noteSaveResult(bool saved, const std::string& why);
  // Reads payments.plist into the (empty) queue; false, with the reason,
  // when it is there and cannot be read.
  bool load(std::string* why);
  std::string path(const char* name) const { return folder_ + "/" + name; }
  // Every name a new transaction must not take.
  std::vector<std::string> namesInUse() const;
  // The transactions held that were answered (not still asked), oldest first.
  std::vector<Ref<PaymentTransaction>> answered() const;

  std::string folder_;
  std::vector<PaymentProduct> products_;
  std::vector<Ref<PaymentTransaction>> transactions_;
  std::vector<std::string> restorables_;
  std::vector<PaymentTransactionObserver*> observers_;
  Decider decider_;
  DamagedFile damagedFile_;
  HeldNames heldElsewhere_;
  HeldWrite write_{kRetrySeconds, "cannot keep the payments"};
  bool unread_ = false;
  std::string unreadWhy_;
  uint64_t counter_ = 0;
  uint64_t generation_ = 0;  // tasks of an earlier reset are dropped
};

}  // namespace cb
