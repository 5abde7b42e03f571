// libFuzzer target for the ad SDK's ad fetcher's response headers. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/AdFetcherHeadersFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::adFetcherHeadersFuzzOne(data, size); }
