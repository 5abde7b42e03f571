// libFuzzer target for the payment queue file. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/PaymentsFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::paymentsFuzzOne(data, size);
}
