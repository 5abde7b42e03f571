/*
 * Sends the input's first byte as the stream quality and the rest as a watch page through the
 * extractor. The check is that exactly one of a URL or an error comes back. The same page then
 * goes through the script-string unescaper.
 */
#include "tests/fuzz/VideoPageFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "social/SocialError.h"
#include "social/UloVideoExtractor.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int videoPageFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  AutoreleasePool pool;
  // data[0] % 3 keeps the quality in 0 to 2; for example, 7 gives 1.
  UloVideoExtractor* e = UloVideoExtractor::extractorWithURL("http://127.0.0.1/watch", data[0] % 3);
  check(e != nullptr, "no extractor");
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);
  Ref<SocialError> error;
  const std::string url = e->extractVideoURLFromFile(page, &error);
  // Either a stream address or an error, never both or neither.
  check(url.empty() == static_cast<bool>(error), "a result and an error disagree");
  std::string unescaped;
  // The unescaped text is not checked; this call only has to return.
  UloVideoExtractor::unescapeScriptString(page, unescaped);
  return 0;
}

}  // namespace cb::fuzz
