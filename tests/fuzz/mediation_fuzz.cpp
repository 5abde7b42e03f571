// libFuzzer target for the ad SDK's mediation configuration reader. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/AdMediationConfigFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::adMediationConfigFuzzOne(data, size); }
