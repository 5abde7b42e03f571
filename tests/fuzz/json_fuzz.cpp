// libFuzzer target for the ad SDK's JSON codec. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/JsonFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::jsonFuzzOne(data, size); }
