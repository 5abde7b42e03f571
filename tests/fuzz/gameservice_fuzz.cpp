// libFuzzer target for the game service file. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/GameServiceFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::gameServiceFuzzOne(data, size);
}
