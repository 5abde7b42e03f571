// The player's own files that the game writes back: an entry that came in
// with a NUL in its name (which the file's writer refuses) is dropped at
// load, so the next score, achievement or purchase is still kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "platform/services/GameService.h"
#include "platform/services/PaymentQueue.h"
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

}  // namespace
}  // namespace cb
