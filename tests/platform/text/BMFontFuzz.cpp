// Feeds arbitrary bytes to the .fnt reader; any crash or sanitizer report is a find.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/BMFontParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cb::BMFontDescription out;
  std::string error;
  cb::parseBMFontDescription(std::string_view(reinterpret_cast<const char*>(data), size), "fonts/fuzz.fnt", out,
                             &error);
  for (const auto& [id, def] : out.fontDefs) {
    if (def.charID != id) __builtin_trap();
  }
  return 0;
}
