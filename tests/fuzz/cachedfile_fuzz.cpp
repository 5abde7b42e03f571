// libFuzzer target for the ad SDK's cached-file reader. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/AdCachedFileFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::adCachedFileFuzzOne(data, size); }
