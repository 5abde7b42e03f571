#include "platform/services/PaymentQueue.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <unordered_set>

#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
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

// n of a name "T<n>" as the queue makes them (no leading zero), if within
// the counter's range: only such a name can come again from the counter.
std::optional<uint64_t> counterOfName(const std::string& name) {
  if (name.size() < 2 || name[0] != 'T' || (name[1] == '0' && name.size() > 2)) return std::nullopt;
  uint64_t n = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(name[i] - '0');
    if (n > (PaymentQueue::kMaxCounter - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string nameOfNumber(uint64_t n) {
  std::string name = std::to_string(n);
  name.insert(name.begin(), 'T');
  return name;
}

// Names for new transactions, apart from every name in use: the counter's
// next, counted on; at the counter's end (the file keeps no higher) the
// lowest free number. Names are only ever added while one maker is used,
// so its search goes on from where it stopped: naming many is linear.
class NameMaker {
 public:
  NameMaker(uint64_t& counter, std::unordered_set<std::string> inUse) : counter_(counter), inUse_(std::move(inUse)) {}
  std::string next() {
    for (;;) {
      std::string name = nameOfNumber(counter_ < PaymentQueue::kMaxCounter ? ++counter_ : ++lowest_);
      if (inUse_.insert(name).second) return name;
    }
  }

 private:
  uint64_t& counter_;
  uint64_t lowest_ = 0;
  std::unordered_set<std::string> inUse_;
};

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
  noteSaveResult(true, {});  // what memory holds is what the file says
  unread_ = false;
  std::string error;
  std::error_code unknown;  // a folder that cannot be looked into has no products file to read
  if (std::filesystem::exists(path(kProductsFile), unknown)) {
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
  // Before the queue's first write: what a killed write left beside the file goes.
  removeStaleTemporaries(path(kTransactionsFile));
  if (!load(&unreadWhy_)) {
    unread_ = true;
    noteSaveResult(false, unreadWhy_);
  }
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
  std::vector<Ref<PaymentTransaction>> pending = answered();
  if (!pending.empty()) deliverUpdated(pending, observer);
}

std::vector<Ref<PaymentTransaction>> PaymentQueue::answered() const {
  std::vector<Ref<PaymentTransaction>> answered;
  for (const auto& t : transactions_)
    if (t->transactionState() != PaymentTransactionState::Purchasing) answered.push_back(t);
  return answered;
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

std::vector<std::string> PaymentQueue::namesInUse() const {
  std::vector<std::string> names = heldElsewhere_ ? heldElsewhere_() : std::vector<std::string>{};
  for (const auto& t : transactions_) names.push_back(t->transactionIdentifier());
  return names;
}

void PaymentQueue::addPayment(const std::string& productIdentifier) {
  // Each write tries to read the file again first.
  const bool refused = unread_ && !save();
  const std::vector<std::string> names = namesInUse();
  const std::string name = NameMaker(counter_, {names.begin(), names.end()}).next();
  if (refused) {
    // It could not be kept beside the purchases the file holds.
    std::fprintf(stderr, "cinderbramble: a purchase of %s fails: %s\n", productIdentifier.c_str(), unreadWhy_.c_str());
    deliverUpdated({Ref<PaymentTransaction>(
        PaymentTransaction::transaction(name, productIdentifier, PaymentTransactionState::Failed))});
    return;
  }
  Ref<PaymentTransaction> t(
      PaymentTransaction::transaction(name, productIdentifier, PaymentTransactionState::Purchasing));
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
  // What was bought is in the file: nothing is restored while it cannot be
  // read (each write tries again first).
  const bool refused = unread_ && !save();
  std::vector<Ref<PaymentTransaction>> restored;
  if (!refused) {
    const std::vector<std::string> names = namesInUse();
    NameMaker maker(counter_, {names.begin(), names.end()});
    for (const std::string& id : restorables_) {
      Ref<PaymentTransaction> t(PaymentTransaction::transaction(maker.next(), id, PaymentTransactionState::Restored));
      transactions_.push_back(t);
      restored.push_back(t);
    }
    save();
  }
  if (!restored.empty()) deliverUpdated(restored);
  const uint64_t generation = generation_;
  const std::string why = refused ? unreadWhy_ : std::string();
  RunLoop::main().perform([this, generation, refused, why] {
    if (generation != generation_) return;
    std::vector<PaymentTransactionObserver*> targets = observers_;
    for (PaymentTransactionObserver* o : targets)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) {
        if (refused) o->paymentQueueRestoreCompletedTransactionsFailed(this, why);
        else o->paymentQueueRestoreCompletedTransactionsFinished(this);
      }
  });
}

void PaymentQueue::finishTransaction(PaymentTransaction* transaction) { finishTransactions({transaction}); }

void PaymentQueue::finishTransactions(const std::vector<PaymentTransaction*>& transactions) {
  std::vector<Ref<PaymentTransaction>> finished;
  for (PaymentTransaction* t : transactions) {
    // A purchase still under way cannot be finished.
    if (!t || t->isFinished() || t->transactionState() == PaymentTransactionState::Purchasing) continue;
    t->finished_ = true;
    finished.emplace_back(t);
  }
  if (finished.empty()) return;
  // Those held are finished only here.
  std::erase_if(transactions_, [](const Ref<PaymentTransaction>& t) { return t->isFinished(); });
  save();
  const uint64_t generation = generation_;
  RunLoop::main().perform([this, finished = std::move(finished), generation] {
    if (generation != generation_) return;
    std::vector<PaymentTransactionObserver*> targets = observers_;
    for (PaymentTransactionObserver* o : targets)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
        o->paymentQueueRemovedTransactions(this, finished);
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
  damagedFile_ = nullptr;
  heldElsewhere_ = nullptr;
  write_.reset();
  unread_ = false;
  unreadWhy_.clear();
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

}  // namespace

bool PaymentQueue::encodeKept(const Kept& kept, std::vector<uint8_t>& out, std::string* error) {
  AutoreleasePool pool;
  return PropertyList::write(keptRoot(kept), PropertyList::Format::XML, out, error);
}

bool PaymentQueue::save() {
  if (folder_.empty()) return true;
  if (unread_) {
    // What the file holds may be all that is left of purchases memory lacks.
    if (!load(&unreadWhy_)) {
      noteSaveResult(false, unreadWhy_);
      return false;
    }
    unread_ = false;
    std::fprintf(stderr, "cinderbramble: %s can be read again\n", path(kTransactionsFile).c_str());
    // As if it had been read at the start: what it holds is told.
    std::vector<Ref<PaymentTransaction>> pending = answered();
    if (!pending.empty()) deliverUpdated(pending);
    noteSaveResult(true, {});
    return true;
  }
  Kept kept;
  for (const auto& t : transactions_)
    kept.transactions.push_back({t->transactionIdentifier(), t->productIdentifier(), t->transactionState()});
  kept.restorables = restorables_;
  kept.counter = counter_;
  std::vector<uint8_t> bytes;
  std::string error;
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  const bool saved = encodeKept(kept, bytes, &error) &&
                     writeFileDurably(path(kTransactionsFile), bytes.data(), bytes.size(), {}, &error);
  noteSaveResult(saved, error);
  return saved;
}

void PaymentQueue::noteSaveResult(bool saved, const std::string& why) {
  const uint64_t generation = generation_;
  write_.note(saved, why, [this, generation] {
    if (generation == generation_) save();
  });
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
  const uint64_t highest = std::accumulate(
      kept.transactions.begin(), kept.transactions.end(), kept.counter,
      [](uint64_t most, const KeptTransaction& t) { return std::max(most, counterOfName(t.identifier).value_or(0)); });
  if (highest > kept.counter) {
    std::fprintf(stderr, "cinderbramble: %s: the payment counter is behind its transactions and goes on from %llu\n",
                 where.c_str(), static_cast<unsigned long long>(highest));
    kept.counter = highest;
  }
  std::unordered_set<std::string> inUse, seen;
  for (const KeptTransaction& t : kept.transactions) inUse.insert(t.identifier);
  NameMaker maker(kept.counter, std::move(inUse));
  // Told in one line: a damaged file may repeat one name thousands of times.
  std::string firstRenamed;
  size_t renamedCount = 0;
  for (KeptTransaction& t : kept.transactions) {
    if (seen.insert(t.identifier).second) continue;
    std::string renamed = maker.next();
    if (renamedCount++ == 0) firstRenamed = "a second transaction named " + t.identifier + " is kept as " + renamed;
    seen.insert(renamed);
    t.identifier = std::move(renamed);
  }
  if (renamedCount == 1) std::fprintf(stderr, "cinderbramble: %s: %s\n", where.c_str(), firstRenamed.c_str());
  else if (renamedCount > 1)
    std::fprintf(stderr, "cinderbramble: %s: %s, and %zu more named like an earlier one are kept under new names\n",
                 where.c_str(), firstRenamed.c_str(), renamedCount - 1);
  if (auto* list = dynamic_cast<Array*>(root->objectForKey(std::string_view("restorable"))))
    for (size_t i = 0; i < list->count(); ++i)
      if (auto* s = dynamic_cast<String*>(list->objectAtIndex(i))) {
        if (s->str().empty()) continue;  // restores nothing, and its transaction would not be kept
        if (holdsNul(s->str())) {
          std::fprintf(stderr, "cinderbramble: %s: a restorable product whose name holds a NUL character is dropped\n",
                       where.c_str());
          continue;
        }
        kept.restorables.push_back(s->str());
      }
  return kept;
}

bool PaymentQueue::load(std::string* why) {
  const std::string file = path(kTransactionsFile);
  std::optional<Kept> kept;
  std::string error, aside;
  const KeptRead read = readKeptFileAs(
      file, kMaxReadFileSize,
      [&](const std::vector<uint8_t>& bytes, std::string* damage) {
        kept = readKept(bytes.data(), bytes.size(), file, damage);
        return kept.has_value();
      },
      &error, &aside);
  if (read == KeptRead::Unreadable) {
    *why = error;
    return false;
  }
  // A damaged file was kept aside: the queue starts anew.
  if (!aside.empty() && damagedFile_) damagedFile_(aside);
  if (!kept) return true;
  counter_ = kept->counter;
  for (const auto& t : kept->transactions)
    transactions_.push_back(Ref<PaymentTransaction>(PaymentTransaction::transaction(t.identifier, t.product, t.state)));
  restorables_ = kept->restorables;
  return true;
}

}  // namespace cb
