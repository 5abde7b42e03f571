// libFuzzer target for the story stages' files. Built with -DCB_FUZZ=ON by
// scripts/fuzz.sh.
#include "tests/fuzz/StoryLevelFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::storyLevelFuzzOne(data, size);
}
