// libFuzzer target for the ad SDK's URL cache's entry reader. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/AdURLCacheFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::adURLCacheFuzzOne(data, size); }
