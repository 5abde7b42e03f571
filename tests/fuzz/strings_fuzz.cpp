// libFuzzer target for the string table. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/StringsFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return cb::fuzz::stringsFuzzOne(data, size); }
