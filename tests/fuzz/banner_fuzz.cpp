// libFuzzer target for the promotion banner's description reader. Built
// with -DCB_FUZZ=ON by scripts/fuzz.sh.
#include "tests/fuzz/BannerFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::bannerFuzzOne(data, size); }
