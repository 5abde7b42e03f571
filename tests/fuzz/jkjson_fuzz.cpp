// libFuzzer target for the JSON decoder and serializer. Built with
// -DCB_FUZZ=ON by scripts/fuzz.sh.
#include "tests/fuzz/JKJsonFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::jkJsonFuzzOne(data, size); }
