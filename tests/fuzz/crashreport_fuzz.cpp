// libFuzzer target for the crash report reader and formatter. Built with
// -DCB_FUZZ=ON by scripts/fuzz.sh.
#include "tests/fuzz/CrashReportFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cb::fuzz::crashReportFuzzOne(data, size);
}
