// libFuzzer target for the saved-game loader. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/SaveDataFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::saveDataFuzzOne(data, size);
}
