// The player's own files that the game writes back: an entry that came in
// with a NUL in its name (which the file's writer refuses) is dropped at
// load, so the next score, achievement or purchase is still kept. The
// payment file's counter and names after a damaged file, its writes that
// fail, a payment file that cannot be read or is damaged, and the names a
// damaged file is kept under.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/GameService.h"
#include "platform/services/PaymentQueue.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

const std::string kNulName("GC_Leader\0Skewer", 16);

// A binary property list: that format carries a NUL inside a string.
void writeBinary(Object* root, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string error;
  ASSERT_TRUE(PropertyList::writeFile(root, PropertyList::Format::Binary, path, true, &error)) << error;
}

Dictionary* readBack(const std::string& path) { return dynamic_cast<Dictionary*>(PropertyList::readFile(path)); }

// The transactions payments.plist in `folder` keeps; -1 when it cannot be read.
int keptTransactions(const std::string& folder) {
  Dictionary* root = readBack(folder + "/" + PaymentQueue::kTransactionsFile);
  auto* kept = root ? root->get<Array>("transactions") : nullptr;
  return kept ? static_cast<int>(kept->count()) : -1;
}

TEST(KeptFilesTest, AGameServiceNameWithANulIsDroppedAndLaterScoresAreKept) {
  AutoreleasePool pool;
  test::TempDir dir("cb-kept");
  const std::string path = dir.file("gameservice.plist");
  {
    Dictionary* scores = Dictionary::dictionary();
    scores->setObject(Number::numberWithInt(7), kNulName);
    scores->setObject(Number::numberWithInt(3), "GC_Leader_Good");
    Dictionary* achievements = Dictionary::dictionary();
    achievements->setObject(Number::numberWithDouble(50), std::string("ACH\0", 4));
    Dictionary* root = Dictionary::dictionary();
    root->setObject(scores, "Scores");
    root->setObject(achievements, "Achievements");
    writeBinary(root, path);
  }
  GameService& service = GameService::shared();
  service.reset();
  service.setStorePath(path);
  service.authenticate(nullptr);
  testing::internal::CaptureStderr();
  service.reportScore("GC_Leader_Next", 12, nullptr);
  service.reportAchievement("ACH_Next", 100, false, nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("NUL"), std::string::npos) << said;
  Dictionary* root = readBack(path);
  ASSERT_NE(root, nullptr) << "the file could not be read back";
  auto* scores = root->get<Dictionary>("Scores");
  auto* achievements = root->get<Dictionary>("Achievements");
  ASSERT_NE(scores, nullptr);
  ASSERT_NE(achievements, nullptr);
  EXPECT_EQ(scores->count(), 2u);
  ASSERT_NE(scores->get<Number>("GC_Leader_Next"), nullptr) << "the new score was not kept";
  ASSERT_NE(scores->get<Number>("GC_Leader_Good"), nullptr);
  EXPECT_EQ(achievements->count(), 1u);
  EXPECT_NE(achievements->get<Number>("ACH_Next"), nullptr) << "the new achievement was not kept";
  service.reset();
}

TEST(KeptFilesTest, APaymentNameWithANulIsDroppedAndLaterPurchasesAreKept) {
  AutoreleasePool pool;
  test::TempDir dir("cb-kept");
  const std::string folder = dir.file("Library");
  {
    Array* pending = Array::array();
    for (const std::string& product : {std::string("IP_CON\0X", 8), std::string("IP_CON_GOLDS_1_99")}) {
      Dictionary* t = Dictionary::dictionary();
      t->setObject(String::string(product == "IP_CON_GOLDS_1_99" ? "T1" : "T2"), "identifier");
      t->setObject(String::string(product), "product");
      t->setObject(String::string("purchased"), "state");
      pending->addObject(t);
    }
    Array* restorable = Array::array();
    restorable->addObject(String::string(std::string("IP_NONCON\0", 10)));
    restorable->addObject(String::string("IP_NONCON_GOLDS_DOUBLER_2_99"));
    Dictionary* root = Dictionary::dictionary();
    root->setObject(pending, "transactions");
    root->setObject(restorable, "restorable");
    root->setObject(Number::numberWithUnsigned(2), "counter");
    writeBinary(root, folder + "/" + PaymentQueue::kTransactionsFile);
  }
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  queue.reset();
  testing::internal::CaptureStderr();
  queue.open(folder, {{"IP_CON_GOLDS_1_99", "$1.99", false}, {"IP_NONCON_GOLDS_DOUBLER_2_99", "$2.99", true}});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("NUL"), std::string::npos) << said;
  ASSERT_EQ(queue.transactions().size(), 1u);
  EXPECT_EQ(queue.transactions()[0]->productIdentifier(), "IP_CON_GOLDS_1_99");
  EXPECT_EQ(queue.purchasedRestorables(), std::vector<std::string>{"IP_NONCON_GOLDS_DOUBLER_2_99"});
  // A new purchase is kept in the file.
  queue.addPayment("IP_CON_GOLDS_1_99");
  EXPECT_EQ(keptTransactions(folder), 2) << "the new purchase was not kept";
  queue.reset();
}

TEST(KeptFilesTest, AProductWithANulIsDroppedAndItsPurchaseCannotStopTheFile) {
  AutoreleasePool pool;
  test::TempDir dir("cb-kept");
  const std::string folder = dir.file("Library");
  const std::string nulProduct("IP_CON\0GOLDS", 12);
  {
    Array* products = Array::array();
    for (const std::string& id : {nulProduct, std::string("IP_CON_GOLDS_1_99")}) {
      Dictionary* p = Dictionary::dictionary();
      p->setObject(String::string(id), "identifier");
      p->setObject(String::string("$1.99"), "price");
      products->addObject(p);
    }
    writeBinary(products, folder + "/" + PaymentQueue::kProductsFile);
  }
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  queue.reset();
  testing::internal::CaptureStderr();
  queue.open(folder, {{"IP_BUILT_IN", "$0.99", false}});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("NUL"), std::string::npos) << said;
  ASSERT_EQ(queue.products().size(), 1u);
  EXPECT_EQ(queue.products()[0].identifier, "IP_CON_GOLDS_1_99");
  EXPECT_EQ(queue.product(nulProduct), nullptr);
  // A purchase of it goes nowhere; the next one is kept in the file.
  queue.setDecider(PaymentQueue::scripted({PaymentTransactionState::Purchased}));
  queue.addPayment(nulProduct);
  for (const auto& t : queue.transactions())
    if (t->productIdentifier() == nulProduct) queue.finishTransaction(t.get());
  queue.addPayment("IP_CON_GOLDS_1_99");
  EXPECT_EQ(keptTransactions(folder), 1) << "the purchase was not kept";
  queue.reset();
}

// A payments file as XML: its counter element ("" for none), and purchases
// of one pack under `names`.
std::string paymentsFile(const std::string& counter, const std::vector<std::string>& names,
                         const std::vector<std::string>& restorables = {}) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  if (!counter.empty()) text += "<key>counter</key>" + counter;
  text += "<key>restorable</key><array>";
  for (const std::string& r : restorables) text += "<string>" + r + "</string>";
  text += "</array><key>transactions</key><array>";
  for (const std::string& name : names)
    text += "<dict><key>identifier</key><string>" + name +
            "</string><key>product</key><string>IP_CON_GOLDS_1_99</string>"
            "<key>state</key><string>purchased</string></dict>";
  return text + "</array></dict></plist>\n";
}

std::vector<std::string> namesOf(const PaymentQueue::Kept& kept) {
  std::vector<std::string> names;
  for (const auto& t : kept.transactions) names.push_back(t.identifier);
  return names;
}

// What readKept makes of a payments file's text, and what it says meanwhile.
std::optional<PaymentQueue::Kept> readKeptText(const std::string& file, std::string* said, std::string* error) {
  testing::internal::CaptureStderr();
  auto kept = PaymentQueue::readKept(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "test", error);
  *said = testing::internal::GetCapturedStderr();
  return kept;
}

// Whatever a damaged file says of its counter, the counter read is above
// every name the queue could have made that the file holds, and a second
// transaction of one name gets a new one: the next purchase is never named
// like a held one. What the queue then writes reads back as it holds it.
TEST(KeptFilesTest, ThePaymentCounterReadIsAboveEveryHeldName) {
  const std::string kEnd = std::to_string(PaymentQueue::kMaxCounter);
  struct Row {
    const char* name;
    std::string counter;
    std::vector<std::string> names;
    uint64_t counterRead;
    std::vector<std::string> namesRead;
    const char* next;  // the next purchase's name
  } rows[] = {
      {"kept as written", "<integer>9</integer>", {"T1", "T9"}, 9, {"T1", "T9"}, "T10"},
      {"no counter", "", {"T1", "T2"}, 2, {"T1", "T2"}, "T3"},
      {"a counter that is no number", "<string>7</string>", {"T3"}, 3, {"T3"}, "T4"},
      {"a negative counter", "<integer>-4</integer>", {"T2"}, 2, {"T2"}, "T3"},
      {"a counter out of range", "<integer>9223372036854775808</integer>", {"T1", "T5"}, 5, {"T1", "T5"}, "T6"},
      {"a counter behind its transactions", "<integer>1</integer>", {"T4", "T1"}, 4, {"T4", "T1"}, "T5"},
      {"names the counter never makes",
       "<integer>0</integer>",
       {"T01", "X9", "T", "T4611686018427387905"},
       0,
       {"T01", "X9", "T", "T4611686018427387905"},
       "T1"},
      {"two transactions of one name", "<integer>3</integer>", {"T1", "T1", "T2"}, 4, {"T1", "T4", "T2"}, "T5"},
      {"the counter at its end",
       "<integer>" + kEnd + "</integer>",
       {"T1", "T1", "T2"},
       PaymentQueue::kMaxCounter,
       {"T1", "T3", "T2"},
       "T4"},
  };
  AutoreleasePool pool;
  test::TempDir dir("cb-kept");
  const std::string folder = dir.file("Library");
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = paymentsFile(row.counter, row.names);
    std::string said, error;
    auto kept = readKeptText(file, &said, &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(kept->counter, row.counterRead);
    EXPECT_EQ(namesOf(*kept), row.namesRead);

    dir.write(std::string("Library/") + PaymentQueue::kTransactionsFile, file);
    queue.reset();
    testing::internal::CaptureStderr();
    queue.open(folder, {{"IP_CON_GOLDS_1_99", "$1.99", false}});
    queue.addPayment("IP_CON_GOLDS_1_99");
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(queue.transactions().empty());
    EXPECT_EQ(queue.transactions().back()->transactionIdentifier(), row.next);
    auto* root = readBack(folder + "/" + PaymentQueue::kTransactionsFile);
    auto* counter = root ? root->get<Number>("counter") : nullptr;
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->unsignedLongLongValue(), queue.counter());
    EXPECT_EQ(keptTransactions(folder), static_cast<int>(row.names.size()) + 1);
  }
  queue.reset();
}

// Transactions renamed apart from an earlier one of their name are told in
// one line for the file, however many there are: the first, and how many
// more.
TEST(KeptFilesTest, TransactionsRenamedApartAreToldInOneLine) {
  struct Row {
    const char* name;
    std::string counter;
    std::vector<std::string> names;
    std::vector<std::string> told;  // what the one line says; none when empty
  } rows[] = {
      {"no name twice", "<integer>2</integer>", {"T1", "T2"}, {}},
      {"one name twice", "<integer>1</integer>", {"T1", "T1"}, {"named T1 is kept as T2"}},
      {"two names, each again",
       "<integer>2</integer>",
       {"T2", "T1", "T2", "T1", "T1"},
       {"named T2 is kept as T3", " 2 more"}},
      {"one name 15,000 times",
       "<integer>1</integer>",
       std::vector<std::string>(15000, "T1"),
       {"named T1 is kept as T2", " 14998 more"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string said, error;
    auto kept = readKeptText(paymentsFile(row.counter, row.names), &said, &error);
    ASSERT_TRUE(kept) << error;
    const std::vector<std::string> names = namesOf(*kept);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), row.names.size()) << "a name held twice";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.told.empty() ? 0 : 1) << said;
    for (const std::string& part : row.told) EXPECT_NE(said.find(part), std::string::npos) << said;
  }
}

// A restorable product without a name restores nothing: it is dropped as a
// transaction without a product is, so the file never holds fewer
// transactions than the queue.
TEST(KeptFilesTest, ARestorableWithoutANameIsDropped) {
  AutoreleasePool pool;
  test::TempDir dir("cb-kept");
  const std::string folder = dir.file("Library");
  dir.write(std::string("Library/") + PaymentQueue::kTransactionsFile,
            paymentsFile("<integer>0</integer>", {}, {"", "IP_NONCON_GOLDS_DOUBLER_2_99"}));
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  queue.reset();
  queue.open(folder, {{"IP_NONCON_GOLDS_DOUBLER_2_99", "$2.99", true}});
  EXPECT_EQ(queue.purchasedRestorables(), std::vector<std::string>{"IP_NONCON_GOLDS_DOUBLER_2_99"});
  queue.restoreCompletedTransactions();
  ASSERT_EQ(queue.transactions().size(), 1u);
  EXPECT_EQ(queue.transactions()[0]->productIdentifier(), "IP_NONCON_GOLDS_DOUBLER_2_99");
  EXPECT_EQ(keptTransactions(folder), 1);
  queue.reset();
}

// A library folder of the test's own, and the payment file's path in it.
struct PaymentFolder {
  test::TempDir dir{"cb-kept"};
  std::string folder = dir.file("Library");
  std::string file = folder + "/" + PaymentQueue::kTransactionsFile;
};

std::string contentsOf(const std::string& path) {
  AutoreleasePool pool;
  Data* bytes = Data::dataWithContentsOfFile(path);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()) : "(unreadable)";
}

// A payments.plist that reads but is no payment file never will: its bytes
// are kept aside under a name of their own (never over one kept before),
// that name is told, and the queue starts anew.
TEST(KeptFilesTest, ADamagedPaymentFileIsKeptAsideAndTheQueueStartsAnew) {
  AutoreleasePool pool;
  PaymentFolder paths;
  const std::string& folder = paths.folder;
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  const std::string damaged[] = {"T1 purchased, in no format at all",
                                 "<plist version=\"1.0\"><array><string>T1</string></array></plist>"};
  std::vector<std::string> kept;
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    paths.dir.write(std::string("Library/") + PaymentQueue::kTransactionsFile, bytes);
    queue.reset();
    queue.setDamagedFileHandler([&](const std::string& name) { kept.push_back(name); });
    testing::internal::CaptureStderr();
    queue.open(folder, {{"IP_CON_GOLDS_1_99", "$1.99", false}});
    queue.addPayment("IP_CON_GOLDS_1_99");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(queue.isRead());
    EXPECT_TRUE(queue.isSaved());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(contentsOf(kept.back()), bytes);
    EXPECT_EQ(keptTransactions(folder), 1) << "the new purchase is not kept";
  }
  EXPECT_EQ(kept, (std::vector<std::string>{paths.file + ".bad", paths.file + ".1.bad"}));
  queue.reset();
}

// A name of a kept copy whose stat fails (a link that loops or leads
// nowhere) is no free name: a damaged file never replaces it, but goes to
// the next free one.
TEST(KeptFilesTest, ADamagedFileIsNeverMovedOverANameThatDoesNotStat) {
  struct Taken {
    const char* suffix;
    const char* link;  // its target; nullptr for a file
  };
  struct Row {
    const char* name;
    std::vector<Taken> taken;
    const char* keptAs;
  } rows[] = {
      {"a link to itself", {{".bad", "damaged.bad"}}, ".1.bad"},
      {"a link to nothing", {{".bad", "nowhere"}}, ".1.bad"},
      {"a kept copy, then a link to itself", {{".bad", nullptr}, {".1.bad", "damaged.1.bad"}}, ".2.bad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir("cb-kept");
    const std::string file = dir.write("damaged", "not a payment file");
    for (const Taken& t : row.taken) {
      if (t.link) ASSERT_EQ(::symlink(t.link, (file + t.suffix).c_str()), 0);
      else dir.write(std::string("damaged") + t.suffix, "kept before");
    }
    std::string kept;
    ASSERT_TRUE(keepDamagedFile(file, &kept)) << std::strerror(errno);
    EXPECT_EQ(kept, file + row.keptAs);
    EXPECT_EQ(contentsOf(file + row.keptAs), "not a payment file");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    for (const Taken& t : row.taken) {
      SCOPED_TRACE(t.suffix);
      const std::filesystem::path name = file + t.suffix;
      if (!t.link) {
        EXPECT_EQ(contentsOf(name), "kept before");
        continue;
      }
      std::error_code noLink;
      EXPECT_EQ(std::filesystem::read_symlink(name, noLink).string(), t.link) << "replaced";
    }
  }
}

// Records what the queue tells.
struct PaymentRecorder : PaymentTransactionObserver {
  std::vector<std::pair<std::string, PaymentTransactionState>> updated;
  int restoresFailed = 0;
  void paymentQueueUpdatedTransactions(PaymentQueue*,
                                       const std::vector<Ref<PaymentTransaction>>& transactions) override {
    for (const auto& t : transactions) updated.emplace_back(t->transactionIdentifier(), t->transactionState());
  }
  void paymentQueueRestoreCompletedTransactionsFailed(PaymentQueue*, const std::string&) override { ++restoresFailed; }
};

bool isPipe(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A payments.plist that is there but cannot be read (here a pipe in its
// place, which a write would replace) may hold purchases memory lacks: it is
// never written over. Purchases and restores fail meanwhile, the failure is
// told once, and every change and every few seconds read it again. Once it
// reads, what it holds is delivered as at a launch, and the next purchase
// is named after it.
TEST(KeptFilesTest, AnUnreadablePaymentFileIsNeverWrittenOverAndIsReadOnceItCanBe) {
  AutoreleasePool pool;
  test::ScopedManualClock time(100.0);
  PaymentFolder paths;
  const std::string &folder = paths.folder, &file = paths.file;
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  queue.reset();
  const size_t timers = RunLoop::main().timerCount();
  std::vector<std::string> told;
  queue.setSaveFailureHandler([&](const std::string& why) { told.push_back(why); });
  PaymentRecorder recorder;
  testing::internal::CaptureStderr();
  queue.open(folder, {{"IP_CON_GOLDS_1_99", "$1.99", false}, {"IP_NONCON_GOLDS_DOUBLER_2_99", "$2.99", true}});
  queue.addTransactionObserver(&recorder);
  EXPECT_FALSE(queue.isRead());
  EXPECT_FALSE(queue.isSaved());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(file), std::string::npos) << told[0];
  queue.setDecider(PaymentQueue::scripted({PaymentTransactionState::Purchased}));
  queue.addPayment("IP_CON_GOLDS_1_99");
  queue.restoreCompletedTransactions();
  time.clock.advance(PaymentQueue::kRetrySeconds + 0.1);
  RunLoop::main().runOnce(0);
  EXPECT_TRUE(isPipe(file)) << "written over";
  EXPECT_TRUE(queue.transactions().empty());
  ASSERT_EQ(recorder.updated.size(), 1u);
  EXPECT_EQ(recorder.updated[0].second, PaymentTransactionState::Failed);
  EXPECT_EQ(recorder.restoresFailed, 1);
  EXPECT_EQ(told.size(), 1u) << "told again";

  // The disk reads again: the next try finds what the file holds.
  std::filesystem::remove(file);
  paths.dir.write(std::string("Library/") + PaymentQueue::kTransactionsFile,
                  paymentsFile("<integer>7</integer>", {"T7"}, {"IP_NONCON_GOLDS_DOUBLER_2_99"}));
  time.clock.advance(PaymentQueue::kRetrySeconds);
  RunLoop::main().runOnce(0);
  RunLoop::main().runOnce(0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(queue.isRead());
  EXPECT_TRUE(queue.isSaved());
  EXPECT_EQ(RunLoop::main().timerCount(), timers) << "tries go on after the file was read";
  ASSERT_EQ(recorder.updated.size(), 2u);
  EXPECT_EQ(recorder.updated[1], std::make_pair(std::string("T7"), PaymentTransactionState::Purchased));
  EXPECT_EQ(queue.purchasedRestorables(), std::vector<std::string>{"IP_NONCON_GOLDS_DOUBLER_2_99"});
  queue.addPayment("IP_CON_GOLDS_1_99");
  ASSERT_EQ(queue.transactions().size(), 2u);
  EXPECT_EQ(queue.transactions()[1]->transactionIdentifier(), "T8");
  EXPECT_EQ(keptTransactions(folder), 2);
  queue.reset();
}

// A write of payments.plist that fails (here its name is taken by a folder:
// tests may run as root, who writes into a read-only one) is told once, and
// tried again by every change and every few seconds until one succeeds;
// after that a new failure is told again. Until then the queue says the
// file may hold what memory no longer does.
TEST(KeptFilesTest, AFailedPaymentWriteIsToldOnceAndTriedAgainUntilKept) {
  AutoreleasePool pool;
  test::ScopedManualClock time(100.0);
  PaymentFolder paths;
  const std::string &folder = paths.folder, &file = paths.file;
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  queue.reset();
  const size_t timers = RunLoop::main().timerCount();
  queue.open(folder, {{"IP_CON_GOLDS_1_99", "$1.99", false}});
  std::vector<std::string> told;
  queue.setSaveFailureHandler([&](const std::string& why) { told.push_back(why); });
  queue.setDecider(PaymentQueue::scripted({PaymentTransactionState::Purchased}));
  queue.addPayment("IP_CON_GOLDS_1_99");
  RunLoop::main().runOnce(0);
  ASSERT_TRUE(queue.isSaved());
  ASSERT_EQ(keptTransactions(folder), 1);

  auto takeTheName = [&] {
    std::filesystem::remove(file);
    std::filesystem::create_directories(file + "/taken");
  };
  takeTheName();
  testing::internal::CaptureStderr();
  queue.finishTransaction(queue.transactions()[0].get());
  EXPECT_FALSE(queue.isSaved());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(file), std::string::npos) << told[0];
  queue.addPayment("IP_NOT_SOLD");  // another change: tried, refused, not told again
  EXPECT_FALSE(queue.isSaved());
  EXPECT_EQ(told.size(), 1u) << "told again before a write succeeded";
  time.clock.advance(PaymentQueue::kRetrySeconds + 0.1);
  RunLoop::main().runOnce(0);
  EXPECT_FALSE(queue.isSaved());

  // The disk is back: the next try keeps the queue as it is now.
  std::filesystem::remove_all(file);
  time.clock.advance(PaymentQueue::kRetrySeconds);
  RunLoop::main().runOnce(0);
  EXPECT_TRUE(queue.isSaved());
  EXPECT_EQ(keptTransactions(folder), 1);
  EXPECT_EQ(RunLoop::main().timerCount(), timers) << "tries go on after a kept write";

  takeTheName();
  queue.finishTransaction(queue.transactions()[0].get());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(queue.isSaved());
  EXPECT_EQ(told.size(), 2u);
  queue.reset();
  EXPECT_EQ(RunLoop::main().timerCount(), timers);
}

// One name in a folder swept for what killed writes left, and whether the
// sweep removes it.
struct SweptName {
  const char* name;
  bool removed;
};

// Writes every row's name into `dir`, sweeps it and checks what is left.
void expectSwept(const test::TempDir& dir, const std::vector<SweptName>& rows, const std::function<void()>& sweep) {
  for (const SweptName& row : rows) dir.write(row.name, "bytes");
  sweep();
  for (const SweptName& row : rows)
    EXPECT_EQ(!std::filesystem::exists(dir.file(row.name)), row.removed)
        << row.name << (row.removed ? " was left" : " was removed");
}

// A write killed before its rename leaves `<name>.tmp.` and six letters or
// digits, or a backup's second link `<name>.tmp.link`: those go. Names a
// player could have put there, another file's temporaries and the file
// itself stay.
TEST(KeptFilesTest, OnlyTheTemporariesOfAKilledWriteOfTheFileAreRemoved) {
  test::TempDir dir("cb-stale");
  // One as the kernel names them for the writer.
  std::string made = dir.file("payments.plist.tmp.XXXXXX");
  const int fd = ::mkstemp(made.data());
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ::close(fd);
  expectSwept(dir,
              {
                  {"payments.plist.tmp.aZ09Qx", true},
                  {"payments.plist.tmp.000000", true},
                  {"payments.plist.tmp.ablink", true},
                  {"payments.plist.tmp.link", true},
                  {"payments.plist", false},
                  {"payments.plist.tmp.mine", false},
                  {"payments.plist.tmp.ABCDEFG", false},
                  {"payments.plist.tmp.ABCDE", false},
                  {"payments.plist.tmp.", false},
                  {"payments.plist.tmp.ab-c_d", false},
                  {"payments.plist.tmp.aZ09Qx.txt", false},
                  {"payments.plist.tmp.links", false},
                  {"payments.plist.tmpaZ09Qx", false},
                  {"payments.plist.bad", false},
                  {"notes.txt", false},
                  {"gameservice.plist.tmp.aZ09Qx", false},
                  {"my-payments.plist.tmp.aZ09Qx", false},
                  {"payments.plist.bak.tmp.link", false},
              },
              [&] { removeStaleTemporaries(dir.file("payments.plist")); });
  EXPECT_FALSE(std::filesystem::exists(made)) << made << " was left";
}

// A folder whose kept names vary is swept for the temporaries of the names
// its owner accepts, by the same pattern, and nothing else.
TEST(KeptFilesTest, AFolderSweepRemovesOnlyTheTemporariesOfItsOwnersFiles) {
  test::TempDir dir("cb-stale-folder");
  expectSwept(
      dir,
      {
          {"0a1b.item.tmp.Qw3rTy", true},
          {"ff00.item.tmp.link", true},
          {"0a1b.item", false},
          {"0a1b.item.tmp.mine", false},
          {"0a1b.item.tmp.Qw3rTy7", false},
          {"notes.txt.tmp.Qw3rTy", false},
          {"notes.txt.tmp.link", false},
          {"notes.txt", false},
      },
      [&] { removeStaleTemporariesIn(dir.path(), [](std::string_view kept) { return kept.ends_with(".item"); }); });
}

}  // namespace
}  // namespace cb
