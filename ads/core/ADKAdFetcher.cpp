/*
 * ADKAdFetcher runs one ad fetch at a time: the ad body through a connection that calls back into
 * this class, and optionally an activation overlay through a separate HTTP request. Response
 * headers are turned into delegate settings as they arrive. resourceCompletedLoad waits for both
 * parts when an overlay is expected, then resets and hands over the overlay first and the ad
 * second. fetch_ is a generation number bumped by every fetch and every reset, so a late overlay
 * reply from an earlier generation is dropped.
 */
#include "ads/core/ADKAdFetcher.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/MainThread.h"
#include "platform/services/Http.h"

namespace cb {

int ADKOrientationFromString(const std::string& text) {
  // The codes are 1 to 3; unknown text gives 0, which processHTTPHeaders treats as no orientation.
  if (text == "any") return 1;
  if (text == "portrait") return 2;
  if (text == "landscape") return 3;
  return 0;
}

namespace {
// Reads a number as the platform's text-to-number reading does: leading
// blanks, then a decimal number (sign, digits, fraction, exponent); anything
// else, hexadecimal and "inf" included, reads as 0.
double decimalValue(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return 0;
  size_t j = i;
  // For example, "  2.5s" reads 2.5, "e5" and "-" read 0, and "1e" reads 1, because an exponent
  // with no digits is not consumed.
  if (text[j] == '+' || text[j] == '-') ++j;
  size_t digits = 0;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++digits;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++digits;
  }
  if (digits == 0) return 0;
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
      j = k;
    }
  }
  double v = std::strtod(text.substr(i, j - i).c_str(), nullptr);
  // An overflow such as "1e999" comes back from strtod as infinity and is clamped to the largest
  // finite double of the same sign.
  return std::isfinite(v) ? v : (v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max());
}
}  // namespace

bool ADKAdFetcher::initWithDelegate(ADKAdFetcherDelegate* delegate) {
  // The connection starts with no request and is restarted for each fetch; the +1 result is
  // adopted.
  connection_ = adopt(ADKMNSURLConnectionFactory::sharedFactory()->newConnectionWithRequest(nullptr, nullptr, false));
  delegate_ = delegate;
  return true;
}

ADKAdFetcher::~ADKAdFetcher() {
  if (connection_) {
    // The delegate is detached before stopping, so no callback reaches a fetcher that is being
    // destroyed.
    connection_->setDelegate(nullptr);
    connection_->stop();
  }
}

void ADKAdFetcher::fetchFrom(ADKURL* adURL, ADKURL* overlayURL, ADKRequestPrivate* request) {
  request_ = request;
  didAdLoadComplete_ = false;
  didActivationOverlayComplete_ = false;
  shouldLoadActivationOverlay_ = overlayURL != nullptr;
  // The fetch's generation is captured before starting, because startWithURL can finish
  // synchronously and reset, which bumps fetch_.
  const uint64_t fetch = ++fetch_;
  connection_->startWithURL(adURL, this);
  // An answer from the memory cache may have ended this fetch already.
  if (fetch != fetch_) return;
  if (overlayURL) asyncFetchActivationURL(overlayURL);
}

void ADKAdFetcher::asyncFetchActivationURL(ADKURL* url) {
  // The overlay URL is kept so it can be handed to the delegate as the page's base.
  activationOverlayBaseURL_ = url;
  HttpRequest request;
  request.url = url->absoluteString();
  Ref<ADKAdFetcher> self(this);
  // Capturing the generation lets processActivationOverlayResponse ignore a reply that arrives
  // after a reset or a newer fetch.
  uint64_t fetch = fetch_;
  ADKHttpClient().send(std::move(request), [self, fetch](const HttpResponse& r) {
    long status = r.statusCode;
    // A reply counts as data only when the transport succeeded with a nonzero status; an empty
    // error text becomes "cancelled".
    bool hasData = r.transportOK() && r.statusCode != 0;
    std::vector<uint8_t> data = r.body;
    std::string error = r.error.empty() ? "cancelled" : r.error;
    // Handling moves to the main thread, and the captured self keeps the fetcher alive until it
    // runs.
    MainThread::async([self, fetch, status, hasData, data, error] {
      self->processActivationOverlayResponse(fetch, status, hasData, data, error);
    });
  });
}

void ADKAdFetcher::processActivationOverlayResponse(uint64_t fetch, long status, bool hasData,
                                                    const std::vector<uint8_t>& data, const std::string& error) {
  if (fetch != fetch_ || !shouldLoadActivationOverlay_) return;  // reset since: this fetch has its outcome
  char message[256];
  long code;
  // There are four outcomes: 200 with a body succeeds; 200 with an empty body is a server error
  // with size 0; another status, such as 404, is a server error naming that status; no response is
  // a network error.
  if (hasData && status == 200) {
    activationOverlayHTML_.assign(data.begin(), data.end());
    if (!activationOverlayHTML_.empty()) {
      didActivationOverlayComplete_ = true;
      resourceCompletedLoad(nullptr);
      return;
    }
    std::snprintf(message, sizeof message,
                  "Unable to convert server response (size %lu) to Activation Overlay HTML from server",
                  static_cast<unsigned long>(data.size()));
    code = kADKErrorServerError;
  } else if (hasData) {
    std::snprintf(message, sizeof message, "Unable to retrieve Activation Overlay from server. Status code: %ld",
                  status);
    code = kADKErrorServerError;
  } else {
    std::snprintf(message, sizeof message, "Unable to retrieve Activation Overlay: %s", error.c_str());
    code = kADKErrorNetworkError;
  }
  std::string text = message;
  didActivationOverlayComplete_ = true;
  resourceCompletedLoad(ADKRequestError::errorWithCode(code, &text));
}

void ADKAdFetcher::resourceCompletedLoad(ADKRequestError* error) {
  // The delegate call may release the fetcher, so it is retained for the rest of this method.
  Ref<ADKAdFetcher> keep(this);
  if (error) {
    Ref<ADKRequestError> keepError(error);
    // Reset runs before the delegate is told, so the fetcher is already idle if the callback
    // starts a new fetch.
    reset();
    if (delegate_) delegate_->didFailToReceiveAdWithError(error);
    return;
  }
  if (shouldLoadActivationOverlay_) {
    // With an overlay expected, the first part to finish only waits; the second one triggers
    // delivery.
    if (!didAdLoadComplete_ || !didActivationOverlayComplete_) return;
    // Copies are taken because reset clears the fields before the delegate is called.
    std::string overlay = activationOverlayHTML_, ad = adResponse_;
    Ref<ADKURL> overlayBase = activationOverlayBaseURL_, adBase = adBaseURL_;
    reset();
    if (delegate_) {
      delegate_->handleActivationOverlayResponse(overlay, overlayBase);
      delegate_->handleAdResponse(ad, adBase);
    }
    return;
  }
  if (!didAdLoadComplete_) return;
  std::string ad = adResponse_;
  Ref<ADKURL> adBase = adBaseURL_;
  reset();
  if (delegate_) delegate_->handleAdResponse(ad, adBase);
}

void ADKAdFetcher::reset() {
  // Bumping the generation invalidates any overlay reply still in flight.
  ++fetch_;
  activationOverlayBaseURL_ = nullptr;
  activationOverlayHTML_.clear();
  adBaseURL_ = nullptr;
  adResponse_.clear();
  shouldLoadActivationOverlay_ = false;
  didAdLoadComplete_ = false;
  didActivationOverlayComplete_ = false;
  connection_->stop();
}

CGSize ADKAdFetcher::parseSizeFromResponseHeader(const std::string& value) {
  std::string text = value;
  for (char& c : text)
    if (c == 'x') c = ',';
  // Every 'x' becomes a comma, so "320x50" parses as "{320,50}", giving a 320 by 50 size.
  CGSize size = CGSizeFromString("{" + text + "}");
  // Sizes a screen can have; anything else is no size.
  auto sane = [](double v) { return std::isfinite(v) && v >= 0 && v <= kMaxAdSidePoints; };
  // A negative, non-finite or too-large side gives a zero size.
  if (!sane(size.width) || !sane(size.height)) return CGSizeZero;
  return size;
}

void ADKAdFetcher::processHTTPHeaders(const ADKHeaderFields* headers) {
  if (!headers || !delegate_) return;
  auto find = [&](const char* name) -> const std::string* {
    auto it = headers->find(name);
    return it == headers->end() ? nullptr : &it->second;
  };
  auto urls = [&](const char* name) {
    const std::string* v = find(name);
    // A missing or empty header passes nullptr to the add method.
    return v && !v->empty() ? ADKNetworkUtilities::createArrayOfURLsfromHeader(v) : nullptr;
  };
  delegate_->addTrackingURLs(urls("X-Adk-Tracking-Urls"));
  delegate_->addManualTrackingURLs(urls("X-Adk-Manual-Tracking-Urls"));
  delegate_->addClickTrackingURLs(urls("X-Adk-Click-Tracking-Urls"));
  if (const std::string* o = find("X-Adk-Orientation"))
    if (int orientation = ADKOrientationFromString(*o)) delegate_->setRequestedOrientation(orientation);
  if (const std::string* t = find("X-Adk-Interstitial-Timeout"); t && !t->empty()) {
    // A server's number is held to a sane range; garbage leaves the default.
    const double seconds = decimalValue(*t);
    // For example, "5" stores 5 seconds, "abc" or "0" removes the stored value, and a huge number
    // is stored capped at kMaxInterstitialTimeout.
    if (seconds > 0)
      ADKUserDefaults::standardUserDefaults()->setObject(
          Number::numberWithFloat(static_cast<float>(std::min(seconds, kMaxInterstitialTimeout))), "applicationTimeout");
    else
      ADKUserDefaults::standardUserDefaults()->removeObjectForKey("applicationTimeout");
  }
  if (const std::string* r = find("X-Adk-Refresh-Rate"); r && !r->empty()) {
    const double seconds = decimalValue(*r);
    // "0" sets a zero rate, "-3" is ignored, and a large value is capped at kMaxRefreshSeconds.
    if (seconds >= 0) delegate_->setRefreshRate(std::min(seconds, kMaxRefreshSeconds));
  }
  const std::string* mediation = find("X-Adk-Mediation");
  if (mediation && *mediation == "true") {
    const std::string* type = find("Content-Type");
    // A content type such as "application/json; charset=utf-8" passes the prefix test; anything
    // else fails the fetch as a server error and skips the remaining headers.
    if (type && type->rfind("application/json", 0) == 0) {
      delegate_->setIsMediating(true);
    } else {
      Ref<ADKRequestError> error(ADKRequestError::errorWithCode(kADKErrorServerError, request_.get()));
      reset();
      delegate_->didFailToReceiveAdWithError(error);
      return;
    }
  } else {
    delegate_->setIsMediating(false);
  }
  const std::string* dialog = find("X-Adk-Debug-Dialog");
  // A missing header passes nullopt to the delegate.
  delegate_->setAdDebugDialog(dialog ? std::optional<std::string>(*dialog) : std::nullopt);
  if (const std::string* size = find("X-Adk-Ad-Size")) delegate_->setNewAdSize(parseSizeFromResponseHeader(*size));
  if (const std::string* d = find("X-Adk-Disable-Activation-And-Scroll")) {
    // Only "1" disables; it also stops waiting for the overlay, so the ad alone completes the
    // fetch. Any other value, or no header, reports false.
    if (*d == "1") {
      delegate_->didDisableScrollingAndActivationOverlay(true);
      shouldLoadActivationOverlay_ = false;
    } else {
      delegate_->didDisableScrollingAndActivationOverlay(false);
    }
  } else {
    delegate_->didDisableScrollingAndActivationOverlay(false);
  }
}

// Redirects are never refused.
ADKError* ADKAdFetcher::shouldRedirectToURL(ADKURL*) { return nullptr; }

void ADKAdFetcher::loadDidReceiveRedirectResponse(ADKURLResponse* response) {
  processHTTPHeaders(&response->allHeaderFields());
}

bool ADKAdFetcher::loadShouldUseCachedResponse(ADKURLResponse* response) {
  processHTTPHeaders(&response->allHeaderFields());
  // The cached response is used only when the delegate reports mediating, a flag the headers just
  // processed may have set.
  return delegate_ && delegate_->isMediating();
}

void ADKAdFetcher::loadDidReceiveCachedResponse(ADKURLResponse* response) {
  processHTTPHeaders(&response->allHeaderFields());
}

void ADKAdFetcher::loadDidFinish(const std::string& body, ADKURL* baseURL) {
  adResponse_ = body;
  adBaseURL_ = baseURL;
  didAdLoadComplete_ = true;
  resourceCompletedLoad(nullptr);
}

void ADKAdFetcher::loadDidFail(ADKError*, int httpStatusCode) {
  ADKRequestError* error;
  // A 400 is an invalid request and is logged for the publisher; above 400 is a server error
  // carrying the status, such as 503; anything below 400, 0 included, is a network error.
  if (httpStatusCode == 400) {
    ADKMacros::pubLog("Server rejected ad parameters.  Typically this is because the ad unit ID is incorrect.");
    error = ADKRequestError::errorWithCode(kADKErrorInvalidRequest, request_.get());
  } else {
    error = ADKRequestError::errorWithCode(httpStatusCode > 400 ? kADKErrorServerError : kADKErrorNetworkError,
                                           request_.get(), httpStatusCode);
  }
  // The error path resets the fetch whatever the overlay's state.
  didAdLoadComplete_ = true;
  resourceCompletedLoad(error);
}

}  // namespace cb
