// libFuzzer target for the TMX parser. Built with -DCB_FUZZ=ON.
#include "tests/fuzz/TMXFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::tmxFuzzOne(data, size); }
