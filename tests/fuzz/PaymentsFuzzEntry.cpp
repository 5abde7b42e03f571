#include "tests/fuzz/PaymentsFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/foundation/Object.h"
#include "platform/services/PaymentQueue.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

namespace {
bool same(const PaymentQueue::Kept& a, const PaymentQueue::Kept& b) {
  if (a.counter != b.counter || a.restorables != b.restorables || a.transactions.size() != b.transactions.size())
    return false;
  for (size_t i = 0; i < a.transactions.size(); ++i)
    if (a.transactions[i].identifier != b.transactions[i].identifier ||
        a.transactions[i].product != b.transactions[i].product || a.transactions[i].state != b.transactions[i].state)
      return false;
  return true;
}
}  // namespace

int paymentsFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  std::string error;
  auto kept = PaymentQueue::readKept(data, size, "fuzz input", &error);
  if (!kept) {
    check(!error.empty(), "a refusal without a reason");
    return 0;
  }
  for (const auto& t : kept->transactions)
    check(!t.identifier.empty() && !t.product.empty() && t.state != PaymentTransactionState::Purchasing,
          "a transaction kept without a name or still purchasing");
  // Whatever was kept can be written back, and reads back the same.
  std::vector<uint8_t> bytes;
  check(PaymentQueue::encodeKept(*kept, bytes, &error), "what was read cannot be written back");
  auto again = PaymentQueue::readKept(bytes.data(), bytes.size(), "fuzz input", &error);
  check(again && same(*again, *kept), "payments changed by a write and read");
  return 0;
}

}  // namespace cb::fuzz
