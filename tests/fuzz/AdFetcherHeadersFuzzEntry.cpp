/*
 * Feeds one fuzz input, read as header lines, to the ad fetcher's header processing, with a
 * delegate that aborts on any value outside the range a slot can use. The fetcher is built around
 * a delegate on the stack and processes the headers once. Afterwards the interstitial time-out the
 * fetcher may have stored in the user defaults is checked.
 */
#include "tests/fuzz/AdFetcherHeadersFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ads/core/ADKAdFetcher.h"
#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/HeaderLines.h"

namespace cb::fuzz {

namespace {
// Holds every value the fetcher hands over to the ranges a slot can use.
class CheckingDelegate : public ADKAdFetcherDelegate {
 public:
  void addTrackingURLs(Array* urls) override { checkURLs(urls); }
  void addManualTrackingURLs(Array* urls) override { checkURLs(urls); }
  void addClickTrackingURLs(Array* urls) override { checkURLs(urls); }
  void setRequestedOrientation(int orientation) override {
    check(orientation >= 1 && orientation <= 3, "orientation out of range");
  }
  void setRefreshRate(double seconds) override {
    check(std::isfinite(seconds) && seconds >= 0 && seconds <= ADKAdFetcher::kMaxRefreshSeconds,
          "refresh rate out of range");
  }
  // The flag is only stored, so isMediating reports back what the fetcher set and its own later
  // reads see a consistent value.
  void setIsMediating(bool mediating) override { mediating_ = mediating; }
  bool isMediating() const override { return mediating_; }
  void setAdDebugDialog(const std::optional<std::string>&) override {}
  void setNewAdSize(CGSize size) override {
    auto sane = [](double v) { return std::isfinite(v) && v >= 0 && v <= ADKAdFetcher::kMaxAdSidePoints; };
    check(sane(size.width) && sane(size.height), "ad size out of range");
  }
  void handleAdResponse(const std::string&, ADKURL*) override {}
  void handleActivationOverlayResponse(const std::string&, ADKURL*) override {}
  void didFailToReceiveAdWithError(ADKRequestError* error) override {
    check(error != nullptr && error->code() >= 0 && error->code() <= 10, "failure without a usable error");
  }
  void didDisableScrollingAndActivationOverlay(bool) override {}

 private:
  static void checkURLs(Array* urls) {
    // A null array is accepted; only the entries inside a given array must be non-null.
    if (!urls) return;
    for (size_t i = 0; i < urls->count(); ++i) check(urls->objectAtIndex(i) != nullptr, "an empty tracking entry");
  }
  bool mediating_ = false;
};
}  // namespace

int adFetcherHeadersFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  ADKHeaderFields headers = headerFieldsFromLines(std::string(reinterpret_cast<const char*>(data), size));
  CheckingDelegate delegate;
  ADKAdFetcher* fetcher =
      createAutoreleased<ADKAdFetcher>([&](ADKAdFetcher* f) { return f->initWithDelegate(&delegate); });
  fetcher->processHTTPHeaders(&headers);
  // The interstitial time-out is kept only inside its range.
  if (auto* timeout = dynamic_cast<Number*>(ADKUserDefaults::standardUserDefaults()->objectForKey("applicationTimeout"))) {
    const double seconds = timeout->doubleValue();
    check(seconds > 0 && seconds <= ADKAdFetcher::kMaxInterstitialTimeout, "interstitial time-out out of range");
  }
  // Detaches the local delegate, which ends with this call, so the fetcher holds no pointer to it
  // after return.
  fetcher->setDelegate(nullptr);
  return 0;
}

}  // namespace cb::fuzz
