// libFuzzer target for the video-page extractor. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/VideoPageFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::videoPageFuzzOne(data, size);
}
