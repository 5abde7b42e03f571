// The store over the local payment queue: scripted purchases of every row,
// the lock and its spinner, restoring, the scroll's settling, and
// transactions granted by what they bought, once, also after a relaunch.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "game/frontend/TrovMainButtons.h"
#include "platform/services/DurableFile.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "tests/game/frontend/FrontendFixture.h"
#include "tests/support/FileEvents.h"

namespace cb::test {
namespace {

using State = PaymentTransactionState;

// Counts the writes that land on a folder's files. A durable write renames
// its finished copy, `<name>.tmp.XXXXXX`, over `<name>`; the kernel folds a
// queued event into an identical one before it, so the moves onto one name
// are counted by the unique temporary names they come from.
class LandedFiles {
 public:
  // A backup's second link, one fixed name for every write.
  static inline const std::string kBackupLink = std::string(kDurableTemporaryInfix) + "link";

  explicit LandedFiles(const std::string& folder) : moved_(folder) {}
  bool ok() const { return moved_.ok(); }
  // How many writes landed on each name since the last call ("(lost count)"
  // when too many came to be counted).
  std::map<std::string, int> take() {
    std::map<std::string, std::set<std::string>> temporaries;
    for (const std::string& name : moved_.take()) {
      const size_t infix = name.rfind(kDurableTemporaryInfix);
      if (infix != std::string::npos && name.compare(infix, std::string::npos, kBackupLink) != 0)
        temporaries[name.substr(0, infix)].insert(name);
    }
    if (moved_.lostSome()) temporaries["(lost count)"].insert("");
    std::map<std::string, int> counts;
    for (const auto& [target, names] : temporaries) counts[target] = static_cast<int>(names.size());
    return counts;
  }

 private:
  test::MovedAwayNames moved_;
};

// A payments file as XML with the counter `counter` and `count`
// transactions: the i-th is named by `name(i)` and bought `product(i)` in
// state `state(i)`.
std::string paymentsFileOf(uint64_t counter, int count, const std::function<std::string(int)>& name,
                           const std::function<std::string(int)>& product,
                           const std::function<const char*(int)>& state) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>counter</key><integer>" +
      std::to_string(counter) + "</integer><key>restorable</key><array/><key>transactions</key><array>";
  for (int i = 0; i < count; ++i)
    text += "<dict><key>identifier</key><string>" + name(i) + "</string><key>product</key><string>" + product(i) +
            "</string><key>state</key><string>" + state(i) + "</string></dict>";
  return text + "</array></dict></plist>\n";
}

class StoreTest : public FrontendTest {
 protected:
  PaymentQueue& queue() { return PaymentQueue::defaultQueue(); }
  // A queue with nothing left from before.
  void freshQueue() {
    queue().reset();
    std::filesystem::remove(Folders::inLibrary(PaymentQueue::kTransactionsFile));
    TrovStore::openPaymentQueue();
  }
  TrovStore* openStore() {
    game()->gameMode = 0;
    TrovMain* h = openHub();
    h->storeFromTrovMainButtons(panel<TrovMainButtons>());
    frames(1);
    return panel<TrovStore>();
  }
  TrovAlertLayer* storeAlert(TrovStore* s) {
    for (Object* o : *s->children())
      if (auto* a = dynamic_cast<TrovAlertLayer*>(o)) return a;
    return nullptr;
  }
  void closeAlert(TrovStore* s) {
    if (TrovAlertLayer* a = storeAlert(s)) s->clickedButtonFromTrovAlertLayer(a, TrovAlertLayer::kYes);
  }
  void buy(TrovStore* s, unsigned row) {
    TrovStoreItem* item = s->itemAt(row);
    const CGRect r = item->buttonRect();
    tap(item->convertToWorldSpace(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r))));
  }
  // A paid purchase of the 60,000 pack that an earlier launch left
  // unfinished, on a save holding `gold`.
  void leaveUnfinishedPurchase(uint32_t gold) {
    game()->gold = gold;
    ASSERT_TRUE(TrovDataManager::dm()->save());
    queue().setDecider(PaymentQueue::scripted({State::Purchased}));
    queue().addPayment("IP_CON_GOLDS_1_99");
    frames(2);
    ASSERT_EQ(queue().transactions().size(), 1u);
  }
  // Writes of `path` fail while a folder has its name (tests may run as
  // root, who writes into a read-only folder).
  static void takeTheName(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/taken");
  }
  // The records on disk once the saves asked for so far are written.
  TrovGameData saved() {
    TrovDataManager::dm()->waitForBackgroundSaves();
    AutoreleasePool pool;
    return *TrovDataManager::managerWithFolder(Folders::library())->gameData();
  }
  // The next launch: the records and the queue read from disk, the queue
  // observed at once.
  void relaunch() {
    TrovStore::stopObservingAtLaunch();
    queue().reset();
    TrovDataManager::discardShared();
    TrovDataManager::prepare();
    TrovStore::openPaymentQueue();
    TrovStore::observeAtLaunch();
    frames(2);
  }
  // A pipe in place of payments.plist: it cannot be read as a file, and a
  // write would replace it. Returns the bytes it replaced.
  std::string makePaymentsUnreadable() {
    const std::string file = Folders::inLibrary(PaymentQueue::kTransactionsFile);
    AutoreleasePool pool;
    Data* bytes = Data::dataWithContentsOfFile(file);
    std::string kept = bytes ? std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()) : "";
    std::filesystem::remove(file);
    EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
    return kept;
  }
  void writePayments(const std::string& text) {
    dir_.write(std::string("Library/") + PaymentQueue::kTransactionsFile, text);
  }
  static bool isPipe(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }
};

TEST_F(StoreTest, ScriptedPurchasesOfEveryRow) {
  struct Step {
    unsigned row;
    State outcome;  // ignored for rows paid with gold
    // What the step leaves, from the records before it.
    uint32_t goldAfter, eggsAfter;
    bool doubler;
    const char* alert;  // "result", "gold", "cancelled" or nullptr
  };
  struct Row {
    const char* name;
    uint32_t gold;
    bool infinity;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"first and second 60000 pack",
       100,
       false,
       {{0, State::Purchased, 100 + 60000 + 5000, 0, false, "result"},
        {0, State::Purchased, 100 + 65000 + 60000, 0, false, "result"}}},
      {"the 160000 and 340000 packs with their bonuses",
       0,
       false,
       {{1, State::Purchased, 170000, 0, false, "result"}, {2, State::Purchased, 170000 + 360000, 0, false, "result"}}},
      {"the doubler", 5, false, {{3, State::Purchased, 5, 0, true, "result"}}},
      {"a cancelled purchase grants nothing", 5, false, {{0, State::Failed, 5, 0, false, "cancelled"}}},
      {"a deferred purchase grants nothing yet", 5, false, {{1, State::Deferred, 5, 0, false, nullptr}}},
      {"100 eggs with exactly 90000 golds", 90000, true, {{6, State::Purchased, 0, 100, false, nullptr}}},
      {"100 eggs one gold short", 89999, true, {{6, State::Purchased, 89999, 0, false, "gold"}}},
      {"1 and 10 eggs",
       12000,
       true,
       {{4, State::Purchased, 11000, 1, false, nullptr}, {5, State::Purchased, 1000, 11, false, nullptr}}},
      {"egg rows take no touches while infinity is off",
       90000,
       false,
       {{6, State::Purchased, 90000, 0, false, nullptr}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovDataManager::dm()->reset();
    game()->gold = row.gold;
    game()->infinity.enabled = row.infinity;
    freshQueue();
    std::vector<State> outcomes;
    for (const Step& s : row.steps) outcomes.push_back(s.outcome);
    queue().setDecider(PaymentQueue::scripted(outcomes));
    app::AlertCenter::shared().clear();
    TrovStore* store = openStore();
    ASSERT_NE(store, nullptr);
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.row);
      buy(store, step.row);
      frames(3);
      EXPECT_EQ(game()->gold, step.goldAfter);
      EXPECT_EQ(game()->infinity.egg, step.eggsAfter);
      EXPECT_EQ(game()->goldDoubler, step.doubler);
      const std::string alert = step.alert ? step.alert : "";
      TrovAlertLayer* a = storeAlert(store);
      EXPECT_EQ(dynamic_cast<TrovAlertInAppResult*>(a) != nullptr, alert == "result");
      EXPECT_EQ(a && a->tag() == TrovStore::kNotEnoughGoldAlert, alert == "gold");
      EXPECT_EQ(alertsTitled("Do not worry :)"), alert == "cancelled" ? 1 : 0);
      if (alert == "result" || (row.infinity && alert.empty())) {
        const TrovGameData disk = saved();
        EXPECT_EQ(disk.gold, game()->gold) << "granted goods are saved at once";
        EXPECT_EQ(disk.infinity.egg, game()->infinity.egg);
        EXPECT_EQ(disk.goldDoubler, game()->goldDoubler);
      }
      // Nothing is left unfinished but a deferred purchase.
      EXPECT_EQ(queue().transactions().size(), step.outcome == State::Deferred ? 1u : 0u);
      EXPECT_EQ(store->spinner(), nullptr);
      closeAlert(store);
      app::AlertCenter::shared().clear();
    }
  }
}

// The result alert takes every touch until it is answered: a second
// purchase, Restore or Quit tapped behind it do nothing; once answered the
// store is the player's again.
TEST_F(StoreTest, TheResultAlertTakesEveryTouchUntilAnswered) {
  game()->gold = 100;
  freshQueue();
  queue().setDecider(PaymentQueue::scripted({State::Purchased, State::Purchased}));
  TrovStore* store = openStore();
  ASSERT_NE(store, nullptr);
  buy(store, 0);
  frames(3);
  ASSERT_NE(dynamic_cast<TrovAlertInAppResult*>(storeAlert(store)), nullptr);
  const uint32_t gold = game()->gold;
  auto centre = [](CCNode* n) {
    const CGSize s = n->contentSize();
    return n->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2));
  };
  buy(store, 1);
  tap(centre(store->mRestoreBtn()));
  tap(centre(store->mQuitBtn()));
  frames(3);
  EXPECT_EQ(game()->gold, gold) << "no second purchase behind the alert";
  // A Quit that went through has closed (and freed) the store.
  ASSERT_EQ(panel<TrovStore>(), store) << "still in the store";
  EXPECT_EQ(store->spinner(), nullptr) << "no restore behind the alert";
  // The alert's own button answers it.
  TrovAlertLayer* alert = storeAlert(store);
  ASSERT_NE(alert, nullptr);
  tap(centre(alert->mYes()));
  frames(2);
  EXPECT_EQ(storeAlert(store), nullptr);
  buy(store, 1);
  frames(3);
  EXPECT_GT(game()->gold, gold) << "the store takes touches again";
}

TEST_F(StoreTest, TheFirstPurchaseBonusTextGoesAfterTheFirstPurchase) {
  queue().setDecider(PaymentQueue::scripted({State::Purchased}));
  TrovStore* store = openStore();
  EXPECT_TRUE(store->itemAt(0)->mDetailLabel()->visible());
  EXPECT_EQ(store->itemAt(0)->mDetailLabel()->string(), "The first purchase benefits: +5,000 Golds");
  EXPECT_EQ(store->itemAt(0)->mTitleLabel()->string(), "60,000 GOLDS PACK");
  buy(store, 0);
  frames(3);
  EXPECT_FALSE(store->itemAt(0)->mDetailLabel()->visible());
  EXPECT_TRUE(game()->purchasedInApp[0]);
  // A new store shows it that way from the start.
  closeAlert(store);
  store = openStore();
  EXPECT_FALSE(store->itemAt(0)->mDetailLabel()->visible());
  EXPECT_TRUE(store->itemAt(1)->mDetailLabel()->visible());
}

TEST_F(StoreTest, TheSpinnerShowsExactlyWhileAPurchaseIsPending) {
  PaymentQueue::Complete later;
  queue().setDecider([&](PaymentTransaction*, PaymentQueue::Complete complete) { later = std::move(complete); });
  game()->gold = 0;
  TrovStore* store = openStore();
  EXPECT_EQ(store->spinner(), nullptr);
  buy(store, 2);
  ASSERT_NE(store->spinner(), nullptr);
  // A 60 x 60 box in the middle of the screen, over the scene in the
  // window's views, with a large spinner that turns.
  ui::View* box = store->spinner();
  EXPECT_EQ(box->superview(), window_->view());
  EXPECT_EQ(box->frame(), CGRectMake(210, 130, 60, 60));
  ASSERT_EQ(box->subviews().size(), 1u);
  auto* wheel = dynamic_cast<ui::ActivityIndicatorView*>(box->subviews()[0].get());
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->frame(), CGRectMake(11, 11, 37, 37));
  EXPECT_TRUE(wheel->isAnimating());
  EXPECT_FALSE(wheel->isHidden());
  EXPECT_TRUE(store->mIsTouchBlocked());
  EXPECT_TRUE(store->mQuitBtn()->mIsTouchBlocked());
  EXPECT_TRUE(store->itemAt(0)->mIsTouchBlocked());
  frames(30);
  ASSERT_TRUE(later);
  EXPECT_NE(store->spinner(), nullptr) << "still waiting for the answer";
  ASSERT_EQ(queue().transactions().size(), 1u) << "the purchase is pending";
  later(State::Purchased);
  frames(2);
  // The store took the answer: it finished the transaction and took the spinner down.
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_EQ(store->spinner(), nullptr);
  EXPECT_EQ(window_->view()->viewWithTag(TrovStore::kSpinnerTag), nullptr) << "only one spinner ever";
  EXPECT_EQ(game()->gold, 360000u);
  closeAlert(store);
  EXPECT_FALSE(store->mIsTouchBlocked());
  EXPECT_FALSE(store->mQuitBtn()->mIsTouchBlocked());
  // Rows paid with gold never lock.
  game()->infinity.enabled = true;
  store = openStore();
  game()->gold = 5000;
  buy(store, 4);
  EXPECT_EQ(store->spinner(), nullptr);
  EXPECT_EQ(game()->infinity.egg, 1u);
}

TEST_F(StoreTest, WithTheDoublerOwnedItsRowIsSpentFromTheStart) {
  game()->goldDoubler = true;
  queue().setDecider(PaymentQueue::scripted({State::Purchased}));
  TrovStore* store = openStore();
  TrovStoreItem* doubler = store->itemAt(TrovStore::kDoublerRow);
  EXPECT_TRUE(doubler->mIsPurchased());
  EXPECT_EQ(doubler->mBuyBtnLabel()->string(), "Already\nPurchased");
  EXPECT_EQ(doubler->mBuyBtn()->opacity(), 0);
  buy(store, TrovStore::kDoublerRow);
  frames(3);
  EXPECT_EQ(store->spinner(), nullptr);
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_EQ(storeAlert(store), nullptr);
}

TEST_F(StoreTest, RestoreGivesBackTheDoublerOnly) {
  // Bought on an earlier save, then the progress was reset.
  queue().setDecider(PaymentQueue::scripted({State::Purchased, State::Purchased}));
  TrovStore* store = openStore();
  buy(store, TrovStore::kDoublerRow);
  frames(3);
  closeAlert(store);
  buy(store, 0);
  frames(3);
  closeAlert(store);
  TrovDataManager::dm()->reset();
  const uint32_t goldBefore = game()->gold;
  store = openStore();
  EXPECT_FALSE(store->itemAt(TrovStore::kDoublerRow)->mIsPurchased());
  tap(onScreen(store->mRestoreBtn()));
  frames(3);
  EXPECT_TRUE(game()->goldDoubler);
  EXPECT_EQ(game()->gold, goldBefore) << "gold packs are not restored";
  EXPECT_TRUE(store->itemAt(TrovStore::kDoublerRow)->mIsPurchased());
  EXPECT_EQ(store->spinner(), nullptr);
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_TRUE(saved().goldDoubler);
}

TEST_F(StoreTest, RestoreWithNothingToRestoreOnlyLocksAndUnlocks) {
  TrovStore* store = openStore();
  const TrovGameData before = *game();
  store->clickedButtonFromTrovRoundButton(store->mRestoreBtn());
  EXPECT_NE(store->spinner(), nullptr);
  frames(2);
  EXPECT_EQ(store->spinner(), nullptr);
  EXPECT_FALSE(store->mIsTouchBlocked());
  EXPECT_EQ(*game(), before);
}

TEST_F(StoreTest, ATransactionGrantsWhatItBoughtNotTheSelectedRow) {
  queue().setDecider(nullptr);  // nobody answers: the test does
  game()->gold = 0;
  TrovStore* store = openStore();
  // Two purchases reported together while no row is selected.
  queue().addPayment("IP_CON_GOLDS_4_99");
  queue().addPayment("IP_NONCON_GOLDS_DOUBLER_2_99");
  frames(1);
  ASSERT_EQ(store->mSelectedIndex(), -1);
  std::vector<Ref<PaymentTransaction>> both = queue().transactions();
  ASSERT_EQ(both.size(), 2u);
  for (auto& t : both) t->setTransactionState(State::Purchased);
  store->paymentQueueUpdatedTransactions(&queue(), both);
  EXPECT_EQ(game()->gold, 170000u);
  EXPECT_TRUE(game()->goldDoubler);
  EXPECT_TRUE(queue().transactions().empty());
  // The same transactions again grant nothing more.
  store->paymentQueueUpdatedTransactions(&queue(), both);
  EXPECT_EQ(game()->gold, 170000u);
  // A product the store does not sell is finished without goods.
  Ref<PaymentTransaction> odd(PaymentTransaction::transaction("X1", "IP_SOMETHING_ELSE", State::Purchased));
  store->completeTransaction(odd.get());
  EXPECT_EQ(game()->gold, 170000u);
}

TEST_F(StoreTest, AnUnfinishedPurchaseIsGrantedOnceAtTheNextLaunch) {
  // A purchase completes while nothing observes the queue, then the
  // program ends.
  game()->gold = 0;
  queue().setDecider(PaymentQueue::scripted({State::Purchased}));
  queue().addPayment("IP_CON_GOLDS_1_99");
  frames(2);
  ASSERT_EQ(queue().transactions().size(), 1u);
  EXPECT_EQ(game()->gold, 0u);
  // The next launch: the queue reads its file, the game observes at once.
  queue().reset();
  TrovStore::openPaymentQueue();
  ASSERT_EQ(queue().transactions().size(), 1u);
  EXPECT_EQ(queue().transactions()[0]->transactionState(), State::Purchased);
  TrovStore::observeAtLaunch();
  frames(2);
  EXPECT_EQ(game()->gold, 65000u);
  EXPECT_EQ(saved().gold, 65000u);
  EXPECT_TRUE(queue().transactions().empty());
  // And at the launch after that, nothing is left to grant.
  TrovStore::stopObservingAtLaunch();
  queue().reset();
  TrovStore::openPaymentQueue();
  EXPECT_TRUE(queue().transactions().empty());
  TrovStore::observeAtLaunch();
  TrovStore* store = openStore();
  frames(3);
  EXPECT_EQ(game()->gold, 65000u);
  EXPECT_EQ(storeAlert(store), nullptr);
}

// With saves failing, a paid purchase is granted in memory once, however
// often the queue hands it over; it stays unfinished until a save keeps it,
// and the launch after that only finishes it.
TEST_F(StoreTest, APurchaseWhoseSaveFailsIsGrantedOnceAcrossOpeningsAndARestart) {
  const std::string userFile = TrovDataManager::dm()->userFilePath();
  ASSERT_NO_FATAL_FAILURE(leaveUnfinishedPurchase(6000));
  takeTheName(userFile);
  // 60,000 gold and the first purchase's 5,000.
  constexpr uint32_t kOnce = 6000 + 65000;
  TrovStore::observeAtLaunch();
  frames(2);
  EXPECT_EQ(game()->gold, kOnce);
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    TrovStore* store = openStore();
    ASSERT_NE(store, nullptr);
    frames(3);
    EXPECT_EQ(game()->gold, kOnce);
    EXPECT_EQ(queue().transactions().size(), 1u) << "finished with its goods unsaved";
    closeAlert(store);
  }
  // Writable again: the game saves as it quits, and the next launch has the
  // goods once and finishes the purchase.
  std::filesystem::remove_all(userFile);
  ASSERT_TRUE(TrovDataManager::dm()->save());
  TrovStore::stopObservingAtLaunch();
  director_->replaceScene(CCScene::node());
  frames(1);
  queue().reset();
  TrovDataManager::discardShared();
  TrovDataManager::prepare();
  TrovStore::openPaymentQueue();
  ASSERT_EQ(queue().transactions().size(), 1u);
  TrovStore::observeAtLaunch();
  frames(2);
  EXPECT_EQ(game()->gold, kOnce);
  EXPECT_EQ(saved().gold, kOnce);
  EXPECT_TRUE(queue().transactions().empty());
  TrovStore* store = openStore();
  frames(3);
  EXPECT_EQ(game()->gold, kOnce);
  EXPECT_EQ(storeAlert(store), nullptr);
}

// The payment file's write fails as a purchase left by an earlier launch is
// finished: the player is told, as for a failed save, and the transaction's
// name stays with the goods while the file may still hold it. A game save,
// then the next launch finds the purchase in the old file: it is only
// finished, and the launch after that forgets the name.
TEST_F(StoreTest, APaymentWhoseFinishIsNotWrittenIsOnlyFinishedAtTheNextLaunch) {
  app::AlertCenter& alerts = app::AlertCenter::shared();
  alerts.clear();
  ASSERT_NO_FATAL_FAILURE(leaveUnfinishedPurchase(0));
  const std::string id = queue().transactions()[0]->transactionIdentifier();
  // What a refused write leaves: the file as it was.
  const std::string file = Folders::inLibrary(PaymentQueue::kTransactionsFile);
  AutoreleasePool pool;
  Ref<Data> before(Data::dataWithContentsOfFile(file));
  ASSERT_TRUE(before);
  takeTheName(file);
  TrovStore::observeAtLaunch();
  frames(2);
  EXPECT_EQ(game()->gold, 65000u);
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_FALSE(queue().isSaved());
  ASSERT_EQ(alerts.history().size(), 1u);
  EXPECT_NE(alerts.history()[0].message.find(Folders::library()), std::string::npos) << alerts.history()[0].message;
  EXPECT_EQ(game()->grantedTransactions, std::vector<std::string>{id});
  ASSERT_TRUE(TrovDataManager::dm()->save());
  EXPECT_EQ(saved().grantedTransactions, std::vector<std::string>{id});

  // The next launch, on the file the failed write left.
  std::filesystem::remove_all(file);
  ASSERT_TRUE(before->writeToFile(file, true));
  relaunch();
  EXPECT_EQ(game()->gold, 65000u);
  EXPECT_EQ(saved().gold, 65000u);
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_TRUE(queue().isSaved());
  relaunch();
  EXPECT_TRUE(game()->grantedTransactions.empty());
  EXPECT_EQ(game()->gold, 65000u);
  TrovStore::stopObservingAtLaunch();
  alerts.clear();
}

// The goods of a purchase are granted while its finish cannot be written
// (its name kept with them); at the next launch the payment file cannot be
// read. The name is kept, nothing is written over the file, purchases and
// restores fail, and the player is told. Once the file reads again (the next
// purchase tries it first), the old purchase is only finished and the new
// one, named apart, is granted.
TEST_F(StoreTest, AnUnreadablePaymentFileKeepsItsPurchasesAndIsNeverWrittenOver) {
  app::AlertCenter& alerts = app::AlertCenter::shared();
  ASSERT_NO_FATAL_FAILURE(leaveUnfinishedPurchase(0));
  const std::string id = queue().transactions()[0]->transactionIdentifier();
  game()->gold = 65000;
  game()->purchasedInApp[0] = true;
  game()->grantedTransactions = {id};
  ASSERT_TRUE(TrovDataManager::dm()->save());
  const std::string file = Folders::inLibrary(PaymentQueue::kTransactionsFile);
  const std::string bytes = makePaymentsUnreadable();
  alerts.clear();
  testing::internal::CaptureStderr();
  relaunch();
  EXPECT_FALSE(queue().isRead());
  EXPECT_EQ(game()->grantedTransactions, std::vector<std::string>{id});
  ASSERT_EQ(alerts.history().size(), 1u);
  EXPECT_NE(alerts.history()[0].message.find(Folders::library()), std::string::npos) << alerts.history()[0].message;
  queue().setDecider(PaymentQueue::scripted({State::Purchased}));
  queue().addPayment("IP_CON_GOLDS_1_99");
  queue().restoreCompletedTransactions();
  frames(2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(game()->gold, 65000u);
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_TRUE(isPipe(file)) << "written over";
  EXPECT_EQ(alerts.history().size(), 1u) << "told again";
  ASSERT_TRUE(TrovDataManager::dm()->save());
  relaunch();
  EXPECT_EQ(game()->grantedTransactions, std::vector<std::string>{id});
  EXPECT_TRUE(isPipe(file));

  // The disk reads again.
  std::filesystem::remove(file);
  writePayments(bytes);
  queue().setDecider(PaymentQueue::scripted({State::Purchased}));
  queue().addPayment("IP_CON_GOLDS_1_99");
  frames(3);
  EXPECT_TRUE(queue().isRead());
  EXPECT_EQ(game()->gold, 65000u + 60000u);
  EXPECT_TRUE(queue().transactions().empty());
  EXPECT_EQ(saved().gold, 65000u + 60000u);
  relaunch();
  EXPECT_TRUE(game()->grantedTransactions.empty());
  EXPECT_EQ(game()->gold, 65000u + 60000u);
}

// A payment file of thousands of transactions, as only a damaged one could
// be, settles at launch with each purchase granted once, in one save of the
// records and one write of the payment file, not one of each for every
// transaction.
TEST_F(StoreTest, AFileOfThousandsOfTransactionsSettlesInOneSaveAndOneWrite) {
  const char* const packs[] = {"IP_CON_GOLDS_1_99", "IP_CON_GOLDS_4_99", "IP_CON_GOLDS_9_99"};
  struct Row {
    const char* name;
    std::string file;
    uint32_t gold;  // granted
  } rows[] = {
      {"3,000 transactions, a failed one in four",
       paymentsFileOf(
           3000, 3000, [](int i) { return "T" + std::to_string(i + 1); },
           [&](int i) { return std::string(packs[i % 4 % 3]); },
           [](int i) { return i % 4 == 3 ? "failed" : "purchased"; }),
       750 * (60000 + 160000 + 340000) + 5000 + 10000 + 20000},
      {"one name 2,000 times, the counter at its end",
       paymentsFileOf(
           PaymentQueue::kMaxCounter, 2000, [](int) { return std::string("T1"); },
           [&](int) { return std::string(packs[0]); }, [](int) { return "purchased"; }),
       2000 * 60000 + 5000},
  };
  const std::string folder = Folders::library();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    *game() = TrovGameData();
    game()->didSeenTutorial = true;
    ASSERT_TRUE(TrovDataManager::dm()->save());
    writePayments(row.file);
    LandedFiles landed(folder);
    ASSERT_TRUE(landed.ok());
    testing::internal::CaptureStderr();
    relaunch();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(game()->gold, row.gold);
    EXPECT_EQ(saved().gold, row.gold);
    EXPECT_TRUE(queue().transactions().empty());
    EXPECT_TRUE(game()->grantedTransactions.empty());
    std::map<std::string, int> writes = landed.take();
    EXPECT_EQ(writes[TrovDataManager::kUserFile], 1);
    EXPECT_EQ(writes[PaymentQueue::kTransactionsFile], 1);
    relaunch();
    EXPECT_EQ(game()->gold, row.gold);
  }
}

// At the counter's end a new purchase takes the lowest free name: never one
// whose goods are granted while the payment file cannot show its finish.
TEST_F(StoreTest, AtTheCountersEndAGrantedNameIsNotTakenAgain) {
  writePayments(paymentsFileOf(
      PaymentQueue::kMaxCounter, 0, [](int) { return std::string(); }, [](int) { return std::string(); },
      [](int) { return ""; }));
  game()->gold = 0;
  ASSERT_TRUE(TrovDataManager::dm()->save());
  relaunch();
  takeTheName(Folders::inLibrary(PaymentQueue::kTransactionsFile));
  testing::internal::CaptureStderr();
  queue().setDecider(PaymentQueue::scripted({State::Purchased, State::Purchased}));
  queue().addPayment("IP_CON_GOLDS_1_99");
  frames(2);
  ASSERT_EQ(game()->grantedTransactions.size(), 1u);
  EXPECT_EQ(game()->gold, 65000u);
  queue().addPayment("IP_CON_GOLDS_1_99");
  frames(2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(game()->gold, 125000u);
  EXPECT_EQ(game()->grantedTransactions.size(), 2u);
  app::AlertCenter::shared().clear();
}

TEST_F(StoreTest, TheScrollSettlesBackBySixths) {
  TrovStore* store = openStore();
  TrovStoreScroll* scroll = store->mScroll();
  // Released beyond the upper limit: pulled back a sixth of the gap a frame.
  scroll->setPosition(CGPointMake(0, 400));
  const float expected[] = {390, 390 - 50.0f / 6, 0};
  frames(1);
  EXPECT_FLOAT_EQ(scroll->position().y, expected[0]);
  frames(1);
  EXPECT_FLOAT_EQ(scroll->position().y, expected[1]);
  int n = 0;
  while (scroll->mDirection() != 0 && n < 200) {
    frames(1);
    ++n;
  }
  EXPECT_LT(n, 60) << "the settling ends";
  EXPECT_EQ(scroll->position().y, 340.0f);
  EXPECT_EQ(scroll->mYvel(), 0);
  // Below the rest position: pulled up the same way, ending at 0.
  scroll->setPosition(CGPointMake(0, -60));
  frames(1);
  EXPECT_FLOAT_EQ(scroll->position().y, -50);
  for (n = 0; scroll->mDirection() != 0 && n < 200; ++n) frames(1);
  EXPECT_LT(n, 60);
  EXPECT_EQ(scroll->position().y, 0);
}

TEST_F(StoreTest, AFlickGlidesAndLosesFourPercentAFrame) {
  TrovStore* store = openStore();
  TrovStoreScroll* scroll = store->mScroll();
  const CGPoint at = {240, 100};
  TouchScript s;
  s.down(0, 1, at).move(1, 1, {240, 110}).move(2, 1, {240, 130}).up(3, 1, {240, 130});
  s.play(director_->view(), 4, [&] { frames(1); });
  // The last dragged frame moved 20 points: 10 a frame, then × 0.96.
  const float y0 = scroll->position().y;
  frames(1);
  const float v1 = scroll->position().y - y0;
  frames(1);
  const float v2 = scroll->position().y - y0 - v1;
  EXPECT_NEAR(v2 / v1, 0.96f, 1e-4);
  EXPECT_GT(v1, 0);
}

// The window losing the focus cancels the finger: the list glides and
// settles as after a lift, and the row under the finger buys nothing.
TEST_F(StoreTest, ACancelledDragSettlesAsALiftedOne) {
  TrovStore* store = openStore();
  TrovStoreScroll* scroll = store->mScroll();
  const unsigned before = game()->gold;
  // Dragged far below the rest position, then the finger is lost.
  TouchScript s;
  s.down(0, 1, {240, 100}).move(1, 1, {240, 60}).move(2, 1, {240, 20}).cancel(3, 1, {240, 20});
  s.play(director_->view(), 4, [&] { frames(1); });
  EXPECT_FALSE(scroll->mIsDragging());
  int n = 0;
  while ((scroll->mDirection() != 0 || scroll->position().y != 0) && n < 200) {
    frames(1);
    ++n;
  }
  EXPECT_LT(n, 120) << "it settles at its rest position";
  EXPECT_EQ(scroll->position().y, 0);
  EXPECT_EQ(game()->gold, before);
}

TEST_F(StoreTest, ThePaymentsFileKeepsOnlyUnfinishedTransactions) {
  queue().setDecider(PaymentQueue::scripted({State::Deferred}));
  queue().addPayment("IP_CON_GOLDS_9_99");
  frames(2);
  queue().reset();
  PaymentQueue& q = queue();
  q.open(Folders::library(), {{"IP_CON_GOLDS_9_99", "$9.99", false}});
  ASSERT_EQ(q.transactions().size(), 1u);
  EXPECT_EQ(q.transactions()[0]->transactionState(), State::Deferred);
  EXPECT_EQ(q.transactions()[0]->productIdentifier(), "IP_CON_GOLDS_9_99");
}

TEST_F(StoreTest, WiderWindowsKeepTheBalancesAtTheirMargins) {
  attachView(568, 320);
  director_->setProjection(kCCDirectorProjection2D);
  game()->infinity.enabled = true;
  game()->gold = 20000;
  game()->infinity.egg = 7;
  TrovStore* store = openStore();
  const float margin = (568 - 480) * 0.5f;
  EXPECT_EQ(store->mGoldsIcon()->position().x, margin + 50);
  // The label's own box is wider than its text; the text ends at the margin.
  const float textEnd = [&] {
    CCLabelTTF* l = CCLabelTTF::labelWithString(store->mAbilityEggsLabel()->string(), "Nougat", 20);
    return store->mAbilityEggsIcon()->position().x + store->mAbilityEggsIcon()->contentSize().width * 0.55f +
           l->contentSize().width;
  }();
  EXPECT_NEAR(textEnd, 568 - margin - 50, 0.01);
  buy(store, 5);
  EXPECT_EQ(game()->infinity.egg, 17u);
  const float after = [&] {
    CCLabelTTF* l = CCLabelTTF::labelWithString(store->mAbilityEggsLabel()->string(), "Nougat", 20);
    return store->mAbilityEggsIcon()->position().x + store->mAbilityEggsIcon()->contentSize().width * 0.55f +
           l->contentSize().width;
  }();
  EXPECT_NEAR(after, 568 - margin - 50, 0.01);
}

}  // namespace
}  // namespace cb::test
