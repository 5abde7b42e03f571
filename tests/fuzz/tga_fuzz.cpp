// libFuzzer target for the TGA reader. Built with -DCB_FUZZ=ON.
#include "tests/fuzz/TGAFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::tgaFuzzOne(data, size); }
