#include "tests/fuzz/AdURLCacheFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ads/core/ADKURLConnection.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/HeaderLines.h"

namespace cb::fuzz {

int adURLCacheFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  ADKCachedURLResponse::registerArchivableClasses();
  // The whole input as a stored entry: either refused or whole and in range.
  std::string error;
  Object* root = KeyedUnarchiver::unarchiveObjectWithBytes(data, size, &error);
  if (auto* entry = dynamic_cast<ADKCachedURLResponse*>(root)) {
    check(entry->response != nullptr, "an entry without its response");
    check(entry->data.size() <= ADKCachedURLResponse::kMaxArchivedBody, "an entry with an oversized body");
    const int status = entry->response->statusCode();
    check(status >= 100 && status <= 599, "an entry with a status out of range");
    if (entry->expireDate) check(std::isfinite(entry->expireDate->timeIntervalSince1970()), "an unusable expiry");
    // What was read writes back.
    check(KeyedArchiver::archivedDataWithRootObject(entry) != nullptr, "a read entry could not be written");
  }
  // The input as response headers: how long the answer may be kept.
  const ADKHeaderFields headers = headerFieldsFromLines(std::string(reinterpret_cast<const char*>(data), size));
  if (Date* expiry = ADKNetworkUtilities::expirationDateFromHeaders(headers))
    check(!std::isnan(expiry->timeIntervalSince1970()), "an expiry that is not a time");
  for (const auto& [name, value] : headers) ADKNetworkUtilities::dateFromHttpDateString(value);
  return 0;
}

}  // namespace cb::fuzz
