/*
 * Reads one fuzz input as a banner description, checking that a refusal carries a message and that
 * a refused or disabled description leaves image, scheme and link empty.
 */
#include "tests/fuzz/BannerFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "social/VeskBanner.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int bannerFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  VeskBannerDescription d;
  std::string error;
  const bool ok = readVeskBannerDescription(data, size, d, &error);
  check(ok || !error.empty(), "a refusal without a message");
  if (!ok || !d.isEnabled) {
    check(d.imageURL.empty() && d.scheme.empty() && d.linkURL.empty(), "values read from a disabled description");
  }
  return 0;
}

}  // namespace cb::fuzz
