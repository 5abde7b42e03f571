// libFuzzer target for the web view's page load. Built with -DCB_FUZZ=ON.
#include "tests/fuzz/WebPageFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::webPageFuzzOne(data, size); }
