#include "platform/services/PaymentQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/SettingKeys.h"

namespace cb {

namespace {

const char* stateName(PaymentTransactionState s) {
  switch (s) {
    case PaymentTransactionState::Purchasing: return "purchasing";
    case PaymentTransactionState::Purchased: return "purchased";
    case PaymentTransactionState::Failed: return "failed";
    case PaymentTransactionState::Restored: return "restored";
    case PaymentTransactionState::Deferred: return "deferred";
  }
  return "failed";
}

bool stateFromName(const std::string& name, PaymentTransactionState* out) {
  for (auto s : {PaymentTransactionState::Purchasing, PaymentTransactionState::Purchased,
                 PaymentTransactionState::Failed, PaymentTransactionState::Restored, PaymentTransactionState::Deferred})
    if (name == stateName(s)) {
      *out = s;
      return true;
    }
  return false;
}

bool holdsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::string stringFor(Dictionary* d, const char* key) {
  auto* s = d ? dynamic_cast<String*>(d->objectForKey(std::string_view(key))) : nullptr;
  return s ? s->str() : std::string();
}

}  // namespace

PaymentTransaction* PaymentTransaction::transaction(const std::string& identifier, const std::string& productIdentifier,
                                                    PaymentTransactionState state) {
  return createAutoreleased<PaymentTransaction>([&](PaymentTransaction* t) {
    t->identifier_ = identifier;
    t->product_ = productIdentifier;
    t->state_ = state;
    return true;
  });
}

PaymentQueue& PaymentQueue::defaultQueue() {
  static PaymentQueue queue;
  return queue;
}

bool PaymentQueue::canMakePayments() {
  auto s = Settings::current();
  return s ? s->get(settings::kCanMakePayments) : settings::kCanMakePayments.defaultValue;
}

void PaymentQueue::open(const std::string& folder, const std::vector<PaymentProduct>& defaults) {
  folder_ = folder;
  products_ = defaults;
  transactions_.clear();
  restorables_.clear();
  std::string error;
  if (std::filesystem::exists(path(kProductsFile))) {
    auto* list = dynamic_cast<Array*>(PropertyList::readFile(path(kProductsFile), &error));
    std::vector<PaymentProduct> read;
    if (list)
      for (size_t i = 0; i < list->count(); ++i) {
        auto* d = dynamic_cast<Dictionary*>(list->objectAtIndex(i));
        PaymentProduct p{stringFor(d, "identifier"), stringFor(d, "price"), false};
        if (auto* r = d ? dynamic_cast<Number*>(d->objectForKey(std::string_view("restorable"))) : nullptr)
          p.restorable = r->boolValue();
        // payments.plist could not keep a purchase of it.
        if (holdsNul(p.identifier)) {
          std::fprintf(stderr, "cinderbramble: %s: a product whose identifier holds a NUL character is dropped\n",
                       path(kProductsFile).c_str());
          continue;
        }
        if (!p.identifier.empty()) read.push_back(p);
      }
    if (!read.empty()) products_ = read;
    else
      std::fprintf(stderr, "cinderbramble: %s: no products read, the built-in ones are used\n",
                   path(kProductsFile).c_str());
  }
  load();
}

const PaymentProduct* PaymentQueue::product(const std::string& identifier) const {
  for (const PaymentProduct& p : products_)
    if (p.identifier == identifier) return &p;
  return nullptr;
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer) {
  if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
  observers_.push_back(observer);
  // What an earlier launch or an earlier observer left unfinished.
  std::vector<Ref<PaymentTransaction>> pending;
  for (const auto& t : transactions_)
    if (t->transactionState() != PaymentTransactionState::Purchasing) pending.push_back(t);
  if (!pending.empty()) deliverUpdated(pending, observer);
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void PaymentQueue::deliverUpdated(std::vector<Ref<PaymentTransaction>> transactions, PaymentTransactionObserver* only) {
  const uint64_t generation = generation_;
  RunLoop::main().perform([this, transactions = std::move(transactions), only, generation] {
    if (generation != generation_) return;
    // Observers may come and go while they are told.
    std::vector<PaymentTransactionObserver*> targets =
        only ? std::vector<PaymentTransactionObserver*>{only} : observers_;
    std::vector<Ref<PaymentTransaction>> live;
    for (const auto& t : transactions)
      if (!t->isFinished()) live.push_back(t);
    if (live.empty()) return;
    for (PaymentTransactionObserver* o : targets)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
        o->paymentQueueUpdatedTransactions(this, live);
  });
}

std::string PaymentQueue::nextIdentifier() { return "T" + std::to_string(++counter_); }

void PaymentQueue::addPayment(const std::string& productIdentifier) {
  Ref<PaymentTransaction> t(
      PaymentTransaction::transaction(nextIdentifier(), productIdentifier, PaymentTransactionState::Purchasing));
  transactions_.push_back(t);
  save();
  deliverUpdated({t});
  if (!product(productIdentifier)) {
    // A product this store does not sell fails at once.
    t->setTransactionState(PaymentTransactionState::Failed);
    save();
    deliverUpdated({t});
    return;
  }
  if (!decider_) return;
  const uint64_t generation = generation_;
  Decider decider = decider_;
  RunLoop::main().perform([this, t, decider, generation] {
    if (generation != generation_ || t->isFinished()) return;
    decider(t.get(), [this, t, generation](PaymentTransactionState outcome) {
      if (generation != generation_ || t->isFinished()) return;
      if (outcome != PaymentTransactionState::Purchased && outcome != PaymentTransactionState::Deferred)
        outcome = PaymentTransactionState::Failed;
      t->setTransactionState(outcome);
      if (outcome == PaymentTransactionState::Purchased) {
        const PaymentProduct* p = product(t->productIdentifier());
        if (p && p->restorable &&
            std::find(restorables_.begin(), restorables_.end(), p->identifier) == restorables_.end())
          restorables_.push_back(p->identifier);
      }
      save();
      deliverUpdated({t});
    });
  });
}

void PaymentQueue::restoreCompletedTransactions() {
  std::vector<Ref<PaymentTransaction>> restored;
  for (const std::string& id : restorables_) {
    Ref<PaymentTransaction> t(PaymentTransaction::transaction(nextIdentifier(), id, PaymentTransactionState::Restored));
    transactions_.push_back(t);
    restored.push_back(t);
  }
  save();
  if (!restored.empty()) deliverUpdated(restored);
  const uint64_t generation = generation_;
  RunLoop::main().perform([this, generation] {
    if (generation != generation_) return;
    std::vector<PaymentTransactionObserver*> targets = observers_;
    for (PaymentTransactionObserver* o : targets)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
        o->paymentQueueRestoreCompletedTransactionsFinished(this);
  });
}

void PaymentQueue::finishTransaction(PaymentTransaction* transaction) {
  if (!transaction || transaction->isFinished()) return;
  // A purchase still under way cannot be finished.
  if (transaction->transactionState() == PaymentTransactionState::Purchasing) return;
  Ref<PaymentTransaction> t(transaction);
  t->finished_ = true;
  transactions_.erase(std::remove_if(transactions_.begin(), transactions_.end(),
                                     [&](const Ref<PaymentTransaction>& x) { return x.get() == t.get(); }),
                      transactions_.end());
  save();
  const uint64_t generation = generation_;
  RunLoop::main().perform([this, t, generation] {
    if (generation != generation_) return;
    std::vector<PaymentTransactionObserver*> targets = observers_;
    for (PaymentTransactionObserver* o : targets)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
        o->paymentQueueRemovedTransactions(this, {t});
  });
}

PaymentQueue::Decider PaymentQueue::scripted(std::vector<PaymentTransactionState> outcomes) {
  auto left = std::make_shared<std::vector<PaymentTransactionState>>(std::move(outcomes));
  return [left](PaymentTransaction*, Complete complete) {
    PaymentTransactionState s = PaymentTransactionState::Failed;
    if (!left->empty()) {
      s = left->front();
      left->erase(left->begin());
    }
    complete(s);
  };
}

void PaymentQueue::reset() {
  ++generation_;
  folder_.clear();
  products_.clear();
  transactions_.clear();
  restorables_.clear();
  observers_.clear();
  decider_ = nullptr;
  counter_ = 0;
}

namespace {

Dictionary* keptRoot(const PaymentQueue::Kept& kept) {
  Dictionary* root = Dictionary::dictionary();
  Array* pending = Array::array();
  for (const auto& t : kept.transactions) {
    Dictionary* d = Dictionary::dictionary();
    d->setObject(String::string(t.identifier), "identifier");
    d->setObject(String::string(t.product), "product");
    d->setObject(String::string(stateName(t.state)), "state");
    pending->addObject(d);
  }
  Array* restorables = Array::array();
  for (const std::string& id : kept.restorables) restorables->addObject(String::string(id));
  root->setObject(pending, "transactions");
  root->setObject(restorables, "restorable");
  root->setObject(Number::numberWithUnsigned(kept.counter), "counter");
  return root;
}

constexpr uint64_t kMaxCounter = uint64_t{1} << 62;

}  // namespace

bool PaymentQueue::encodeKept(const Kept& kept, std::vector<uint8_t>& out, std::string* error) {
  AutoreleasePool pool;
  return PropertyList::write(keptRoot(kept), PropertyList::Format::XML, out, error);
}

void PaymentQueue::save() {
  if (folder_.empty()) return;
  AutoreleasePool pool;
  Kept kept;
  for (const auto& t : transactions_)
    kept.transactions.push_back({t->transactionIdentifier(), t->productIdentifier(), t->transactionState()});
  kept.restorables = restorables_;
  kept.counter = counter_;
  std::string error;
  std::filesystem::create_directories(folder_);
  if (!PropertyList::writeFile(keptRoot(kept), PropertyList::Format::XML, path(kTransactionsFile), true, &error))
    std::fprintf(stderr, "cinderbramble: cannot keep the payments: %s\n", error.c_str());
}

std::optional<PaymentQueue::Kept> PaymentQueue::readKept(const uint8_t* bytes, size_t length, const std::string& where,
                                                        std::string* error) {
  AutoreleasePool pool;
  auto* root = dynamic_cast<Dictionary*>(PropertyList::read(bytes, length, error));
  if (!root) {
    if (error && error->empty()) *error = "not a dictionary";
    return std::nullopt;
  }
  Kept kept;
  if (auto* n = dynamic_cast<Number*>(root->objectForKey(std::string_view("counter")))) {
    kept.counter = n->unsignedLongLongValue();
    // The file holds signed 64-bit numbers: a counter near their end could
    // not be written back once counted on.
    if (kept.counter > kMaxCounter) {
      std::fprintf(stderr, "cinderbramble: %s: the payment counter %llu is out of range and starts again\n",
                   where.c_str(), static_cast<unsigned long long>(kept.counter));
      kept.counter = 0;
    }
  }
  if (auto* list = dynamic_cast<Array*>(root->objectForKey(std::string_view("transactions"))))
    for (size_t i = 0; i < list->count(); ++i) {
      auto* d = dynamic_cast<Dictionary*>(list->objectAtIndex(i));
      KeptTransaction t{stringFor(d, "identifier"), stringFor(d, "product")};
      if (t.identifier.empty() || t.product.empty() || !stateFromName(stringFor(d, "state"), &t.state)) continue;
      if (holdsNul(t.identifier) || holdsNul(t.product)) {
        std::fprintf(stderr, "cinderbramble: %s: a transaction whose name holds a NUL character is dropped\n",
                     where.c_str());
        continue;
      }
      // A purchase the player never answered is asked again... by nobody:
      // it ends as failed, so it can be finished.
      if (t.state == PaymentTransactionState::Purchasing) t.state = PaymentTransactionState::Failed;
      kept.transactions.push_back(std::move(t));
    }
  if (auto* list = dynamic_cast<Array*>(root->objectForKey(std::string_view("restorable"))))
    for (size_t i = 0; i < list->count(); ++i)
      if (auto* s = dynamic_cast<String*>(list->objectAtIndex(i))) {
        if (holdsNul(s->str())) {
          std::fprintf(stderr, "cinderbramble: %s: a restorable product whose name holds a NUL character is dropped\n",
                       where.c_str());
          continue;
        }
        kept.restorables.push_back(s->str());
      }
  return kept;
}

void PaymentQueue::load() {
  const std::string file = path(kTransactionsFile);
  if (!std::filesystem::exists(file)) return;
  std::string error;
  AutoreleasePool pool;
  Data* bytes = Data::dataWithContentsOfFile(file);
  auto kept = bytes ? readKept(bytes->bytes(), bytes->length(), file, &error) : std::nullopt;
  if (!kept) {
    std::fprintf(stderr, "cinderbramble: %s cannot be read: %s\n", file.c_str(),
                 bytes ? error.c_str() : "it cannot be opened");
    return;
  }
  counter_ = kept->counter;
  for (const auto& t : kept->transactions)
    transactions_.push_back(
        Ref<PaymentTransaction>(PaymentTransaction::transaction(t.identifier, t.product, t.state)));
  restorables_ = kept->restorables;
}

}  // namespace cb
