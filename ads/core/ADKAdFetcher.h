// Loads an ad URL, reads the ad server's "X-Adk-" headers into its delegate
// (the ad object), optionally loads an activation overlay page alongside,
// and delivers both together, or one failure.
#pragma once

#include <optional>
#include <string>

#include "ads/core/ADKRequestError.h"
#include "ads/core/ADKURLConnection.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"

namespace cb {

class ADKRequestPrivate;

class ADKAdFetcherDelegate {
 public:
  virtual ~ADKAdFetcherDelegate() = default;
  virtual void addTrackingURLs(Array* urls) = 0;
  virtual void addManualTrackingURLs(Array* urls) = 0;
  virtual void addClickTrackingURLs(Array* urls) = 0;
  virtual void setRequestedOrientation(int orientation) = 0;
  virtual void setRefreshRate(double seconds) = 0;
  virtual void setIsMediating(bool mediating) = 0;
  virtual bool isMediating() const = 0;
  virtual void setAdDebugDialog(const std::optional<std::string>& text) = 0;
  virtual void setNewAdSize(CGSize size) = 0;
  virtual void handleAdResponse(const std::string& body, ADKURL* baseURL) = 0;
  virtual void handleActivationOverlayResponse(const std::string& body, ADKURL* baseURL) = 0;
  virtual void didFailToReceiveAdWithError(ADKRequestError* error) = 0;
  virtual void didDisableScrollingAndActivationOverlay(bool disable) = 0;
};

class ADKAdFetcher : public Object, public ADKURLConnectionDelegate {
  CB_OBJECT(ADKAdFetcher)
 public:
  // The ranges the server's numbers are held to.
  static constexpr double kMaxInterstitialTimeout = 60;
  static constexpr double kMaxRefreshSeconds = 24 * 3600;
  static constexpr double kMaxAdSidePoints = 4096;

  bool initWithDelegate(ADKAdFetcherDelegate* delegate);
  ~ADKAdFetcher() override;

  void fetchFrom(ADKURL* adURL, ADKURL* overlayURL, ADKRequestPrivate* request);
  void reset();
  static CGSize parseSizeFromResponseHeader(const std::string& value);
  void processHTTPHeaders(const ADKHeaderFields* headers);

  ADKAdFetcherDelegate* delegate() const { return delegate_; }
  void setDelegate(ADKAdFetcherDelegate* d) { delegate_ = d; }
  ADKRequestPrivate* request() const { return request_.get(); }
  bool shouldLoadActivationOverlay() const { return shouldLoadActivationOverlay_; }
  ADKURLConnection* connection() const { return connection_.get(); }

  // ADKURLConnectionDelegate
  ADKError* shouldRedirectToURL(ADKURL* url) override;
  void loadDidReceiveRedirectResponse(ADKURLResponse* response) override;
  bool loadShouldUseCachedResponse(ADKURLResponse* response) override;
  void loadDidReceiveCachedResponse(ADKURLResponse* response) override;
  void loadDidFinish(const std::string& body, ADKURL* baseURL) override;
  void loadDidFail(ADKError* error, int httpStatusCode) override;

 private:
  void asyncFetchActivationURL(ADKURL* url);
  void processActivationOverlayResponse(uint64_t fetch, long status, bool hasData, const std::vector<uint8_t>& data,
                                        const std::string& error);
  void resourceCompletedLoad(ADKRequestError* error);

  Ref<ADKURLConnection> connection_;
  bool shouldLoadActivationOverlay_ = false;
  bool didAdLoadComplete_ = false;
  bool didActivationOverlayComplete_ = false;
  std::string activationOverlayHTML_;
  Ref<ADKURL> activationOverlayBaseURL_;
  std::string adResponse_;
  Ref<ADKURL> adBaseURL_;
  Ref<ADKRequestPrivate> request_;
  ADKAdFetcherDelegate* delegate_ = nullptr;
  uint64_t fetch_ = 0;  // which fetch a late overlay answer belongs to
};

// "any" 1, "portrait" 2, "landscape" 3, else 0.
int ADKOrientationFromString(const std::string& text);

}  // namespace cb
