// libFuzzer target for the analytics agent's saved-session reader. Built
// with -DCB_FUZZ=ON by scripts/fuzz.sh.
#include "tests/fuzz/SessionFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::sessionFuzzOne(data, size); }
