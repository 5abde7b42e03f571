// libFuzzer target for the property-list reader and the keyed unarchiver.
// Built with -DCB_FUZZ=ON by scripts/fuzz.sh.
#include "tests/fuzz/PlistFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::plistFuzzOne(data, size);
}
