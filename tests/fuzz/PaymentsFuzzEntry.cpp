#include "tests/fuzz/PaymentsFuzzEntry.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/PaymentQueue.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

namespace {

using State = PaymentTransactionState;

bool same(const PaymentQueue::Kept& a, const PaymentQueue::Kept& b) {
  if (a.counter != b.counter || a.restorables != b.restorables || a.transactions.size() != b.transactions.size())
    return false;
  for (size_t i = 0; i < a.transactions.size(); ++i)
    if (a.transactions[i].identifier != b.transactions[i].identifier ||
        a.transactions[i].product != b.transactions[i].product || a.transactions[i].state != b.transactions[i].state)
      return false;
  return true;
}

bool namesApart(const PaymentQueue::Kept& kept) {
  std::set<std::string> names;
  for (const auto& t : kept.transactions)
    if (!names.insert(t.identifier).second) return false;
  return true;
}

std::string& folderMade() {
  static std::string folder;
  return folder;
}

// A folder of this process for the queue's files, removed at exit.
const std::string& queueFolder() {
  std::string& folder = folderMade();
  if (folder.empty()) {
    std::string pattern =
        std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + "/cb-payments-fuzz-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr, "no folder for the queue");
    folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folderMade(), ignored);
    });
  }
  return folder;
}

// What the queue holds, as the file would say it: a purchase still asked
// comes back failed, as at the next launch.
PaymentQueue::Kept inMemory(const PaymentQueue& queue) {
  PaymentQueue::Kept kept;
  for (const auto& t : queue.transactions())
    kept.transactions.push_back({t->transactionIdentifier(), t->productIdentifier(),
                                 t->transactionState() == State::Purchasing ? State::Failed : t->transactionState()});
  kept.restorables = queue.purchasedRestorables();
  kept.counter = queue.counter();
  return kept;
}

void drainMainLoop() {
  for (int pass = 0; pass < 100 && RunLoop::main().pendingTaskCount() > 0; ++pass) RunLoop::main().runOnce(0);
}

const std::vector<PaymentProduct> kProducts = {{"IP_CON_PACK", "$1.99", false}, {"IP_NONCON_DOUBLER", "$2.99", true}};
const char* const kAsked[] = {"IP_CON_PACK", "IP_NONCON_DOUBLER", "IP_NOT_SOLD"};

// A round of every step, for an input that names none.
// Steps are op + 6 × argument: 0 buy (the pack, the doubler, an unsold
// product), 1 decide the oldest purchase asked (purchased, deferred,
// failed), 2 finish a held transaction, 3 restore, 4 relaunch, 5 a pass.
const uint8_t kRound[] = {0, 6, 1, 1, 4, 2, 3, 5, 0, 12, 1 + 6, 2, 4, 0, 1};

// The queue over the file: steps after each of which the file reads back as
// what memory holds, with no name held twice (a new purchase named like a
// held one would be taken for it).
void runSteps(const uint8_t* file, size_t fileSize, std::string_view steps) {
  const std::string folder = queueFolder();
  const std::string path = folder + "/" + PaymentQueue::kTransactionsFile;
  if (!writeFileDurably(path, file, fileSize)) check(false, "the input cannot be put in place");
  PaymentQueue& queue = PaymentQueue::defaultQueue();
  std::deque<PaymentQueue::Complete> asked;  // decisions not made yet, oldest first
  auto open = [&] {
    queue.reset();
    asked.clear();
    queue.open(folder, kProducts);
    queue.setDecider([&](PaymentTransaction*, PaymentQueue::Complete complete) { asked.push_back(complete); });
  };
  auto checkFile = [&](const char* after) {
    std::string error;
    AutoreleasePool pool;
    Data* bytes = Data::dataWithContentsOfFile(path);
    auto onDisk = bytes ? PaymentQueue::readKept(bytes->bytes(), bytes->length(), path, &error) : std::nullopt;
    const PaymentQueue::Kept held = inMemory(queue);
    if (!onDisk || !same(*onDisk, held)) {
      std::fprintf(stderr, "after %s\n", after);
      check(false, "the payment file does not read back as the queue holds it");
    }
    if (!namesApart(held)) {
      std::fprintf(stderr, "after %s\n", after);
      check(false, "two transactions share a name");
    }
  };
  open();
  checkFile("opening");
  for (const char step : steps) {
    const unsigned op = static_cast<uint8_t>(step) % 6, arg = static_cast<uint8_t>(step) / 6;
    const char* name = "";
    switch (op) {
      case 0:
        name = "a purchase";
        queue.addPayment(kAsked[arg % 3]);
        break;
      case 1:
        name = "a decision";
        if (!asked.empty()) {
          PaymentQueue::Complete complete = asked.front();
          asked.pop_front();
          complete(arg % 3 == 0 ? State::Purchased : arg % 3 == 1 ? State::Deferred : State::Failed);
        }
        break;
      case 2:
        name = "a finish";
        if (!queue.transactions().empty()) {
          Ref<PaymentTransaction> t = queue.transactions()[arg % queue.transactions().size()];
          queue.finishTransaction(t.get());
        }
        break;
      case 3:
        name = "a restore";
        queue.restoreCompletedTransactions();
        break;
      case 4:
        name = "a relaunch";
        open();
        break;
      default: name = "a pass of the loop"; break;
    }
    drainMainLoop();
    checkFile(name);
  }
  queue.reset();
  drainMainLoop();
}

}  // namespace

int paymentsFuzzOne(const uint8_t* data, size_t size) {
  // The steps follow the file after this line; without it, one round of each.
  constexpr std::string_view kStepsMark = "\n#steps\n";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t mark = input.rfind(kStepsMark);
  const size_t fileSize = mark == std::string_view::npos ? size : mark;
  const std::string_view steps = mark == std::string_view::npos
                                     ? std::string_view(reinterpret_cast<const char*>(kRound), sizeof kRound)
                                     : input.substr(mark + kStepsMark.size(), 64);

  AutoreleasePool pool;
  std::string error;
  auto kept = PaymentQueue::readKept(data, fileSize, "fuzz input", &error);
  if (!kept) {
    check(!error.empty(), "a refusal without a reason");
    return 0;
  }
  for (const auto& t : kept->transactions)
    check(!t.identifier.empty() && !t.product.empty() && t.state != State::Purchasing,
          "a transaction kept without a name or still purchasing");
  check(namesApart(*kept), "two transactions read under one name");
  // Whatever was kept can be written back, and reads back the same.
  std::vector<uint8_t> bytes;
  check(PaymentQueue::encodeKept(*kept, bytes, &error), "what was read cannot be written back");
  auto again = PaymentQueue::readKept(bytes.data(), bytes.size(), "fuzz input", &error);
  check(again && same(*again, *kept), "payments changed by a write and read");
  runSteps(data, fileSize, steps);
  return 0;
}

}  // namespace cb::fuzz
