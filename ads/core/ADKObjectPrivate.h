// The ad slot engine behind every banner (and, later, interstitial): keeps
// the slot's configuration, runs each request through the core-script
// controller and the fetcher, shows the HTML or hands a mediation response
// on, tracks its progress as a state number, refreshes on a one-shot timer
// and reports every outcome through its delegate manager. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ads/core/ADKAdFetcher.h"
#include "ads/core/ADKAdWebView.h"
#include "ads/core/ADKClickTracker.h"
#include "ads/core/ADKDelegateManager.h"
#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKAdSize.h"
#include "ads/foundation/ADKStatistics.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/Timer.h"

namespace cb {

class ADKObjectPrivate;
class Notification;

// The slot's states; other parts test the numbers.
enum ADKSlotState {
  kADKStateIdle = 0,
  kADKStateFailedBeforeFetch = 1,
  kADKStateRequestStarted = 2,
  kADKStateAdURLReceived = 3,
  kADKStateFetching = 4,
  kADKStateRendering = 5,
  kADKStateLoaded = 6,
  kADKStateFailed = 7,
  kADKStateCancelled = 8,
};

// Notifications of full-screen ad views (posted on the default centre).
inline constexpr const char* kADKWillPresentFullScreenNotification = "kAdModalViewControllerWillPresentFullScreen";
inline constexpr const char* kADKDidDismissFullScreenNotification = "kAdModalViewControllerDidDismissFullScreen";

// The ad object's answers from the core script.
class ADKJavaScriptControllerDelegate {
 public:
  virtual ~ADKJavaScriptControllerDelegate() = default;
  virtual std::string jsBuildAdURL() = 0;
  virtual Dictionary* requestParameters() = 0;
  virtual void setRequestId(const std::string& requestId) = 0;
  virtual void loadAdURL(Dictionary* userInfo) = 0;
  virtual void invalidJavaScriptRequest() = 0;
  virtual void failedJavaScriptFile() = 0;
};

// The core-script controller as the ad object uses it: turns a request's
// parameters into the ad URL and answers through the delegate. It keeps
// the ad object alive until it has answered.
class ADKJavaScriptControlling {
 public:
  virtual ~ADKJavaScriptControlling() = default;
  virtual void executeJavaScriptFileFromURL(const std::string& scriptURL, ADKObjectPrivate* delegate) = 0;
  // The ad object gives its request up (cancelled, or no answer in time):
  // the controller forgets it. `stalled`: the script's page never answered,
  // so it is made anew for the next request.
  virtual void abandonRequest(ADKObjectPrivate* delegate, bool stalled) {
    (void)delegate;
    (void)stalled;
  }

  // The process's controller (not owned); nullptr when none is installed.
  static ADKJavaScriptControlling* shared();
  static void setShared(ADKJavaScriptControlling* controller);
};

// What the ad object needs of the banner it serves; implemented by Objects
// (the ad object holds its banner weakly).
class ADKAdViewHost {
 public:
  virtual ~ADKAdViewHost() = default;
  virtual CGRect hostFrame() const = 0;
  virtual CGRect hostBounds() const = 0;
  virtual bool hostIsHidden() const = 0;
  virtual bool hostHasSuperview() const = 0;
  virtual void hostSetAdSize(const ADKAdSize& size, bool reload) = 0;
  // The sizes a server may choose; nullptr when the banner has no such list.
  virtual Array* hostValidAdSizes() const { return nullptr; }
  virtual bool hostIsSwipeable() const { return false; }
  // Takes every subview off but `keep` (nullptr: all), then adds `view` on top.
  virtual void hostShowAdView(ADKAdWebView* webView, bool isWebView) = 0;
  // A mediated network's view (a platform view) in place of every subview.
  virtual void hostShowMediatedView(Object* view) { (void)view; }
  virtual void hostRemoveMediatedView() {}
  virtual ADKViewPlacement hostPlacement() const = 0;
  virtual ADKBannerView* hostAsBannerView() = 0;
};

// Implemented by Objects, like the banner delegates.
class ADKAdSizeDelegate {
 public:
  virtual ~ADKAdSizeDelegate() = default;
  virtual void adViewWillChangeAdSizeTo(ADKBannerView*, const ADKAdSize&) {}
};

// The mediation glue as the ad object uses it: one per ad object, made by
// the factory that the mediation layer installs (none: mediation responses
// fail with code 8).
class ADKMediationGlue : public Object {
 public:
  using Factory = std::function<ADKMediationGlue*()>;  // autoreleased
  static ADKMediationGlue* newGlue();
  static void setFactory(Factory factory);

  virtual void setAdkObject(ADKObjectPrivate* object) = 0;
  // Reads the configuration (an error such as code 7 when it is unusable)
  // and starts mediating `type`; `refreshInterval` gets the configured interval.
  virtual ADKRequestError* requestAd(ADKAdType* type, Dictionary* config, double* refreshInterval) = 0;
  virtual bool changeAdTypeTo(ADKAdType* type) = 0;
  virtual void presentInterstitialFromRootViewController(app::ViewController* controller) = 0;
  virtual void cancel() = 0;
  virtual Object* mediatedInterstitial() const = 0;
};

// How failLoad ends a load.
struct ADKFailOptions {
  bool armRefresh = false;
  // The failure refuses a load that never got going (a system too old, an
  // interstitial already used): it is told in any state but the final cancel.
  bool refusal = false;
};

class ADKObjectPrivate : public Object, public ADKJavaScriptControllerDelegate, public ADKAdFetcherDelegate {
  CB_OBJECT(ADKObjectPrivate)
 public:
  // A load that waits this long (seconds) on the core script's answer, or
  // on its page to finish, never gets it: it ends as a network error.
  static constexpr double kLoadWaitTimeout = 30;
  // A creative may send its page on to another address this many times
  // before the page first finishes; one more ends the load as a network error.
  static constexpr size_t kMaxCreativeNavigations = 5;

  ~ADKObjectPrivate() override;
  bool initWithFrame(CGRect frame);
  bool initWithView(ADKAdViewHost* banner);

  // Configuration.
  void setAdUnitID(const std::string& adUnitID);
  const std::string& adUnitID() const { return adUnitID_; }
  void setAdType(ADKAdType* type) { setAdType(type, true); }
  void setAdType(ADKAdType* type, bool reload);
  ADKAdType* adType() const { return adType_.get(); }
  WeakRef<app::ViewController> rootViewController;
  WeakRef<ADKAdSizeDelegate> adSizeDelegate;
  bool calledLoadAndDisplayRequest = false;
  bool manualImpressionsEnabled = false;

  // Loading.
  void loadRequest(Object* request);
  static ADKRequestPrivate* privateRequestWithRequest(Object* request);
  void loadPrivateRequest(ADKRequestPrivate* request, bool autoRefresh);
  void reloadCurrentRequest();
  void cancelPendingActions();
  void cancelPendingAndFutureActions();

  // ADKJavaScriptControllerDelegate
  std::string jsBuildAdURL() override;
  Dictionary* requestParameters() override;
  void setRequestId(const std::string& requestId) override { requestId_ = requestId; }
  void loadAdURL(Dictionary* userInfo) override;
  void invalidJavaScriptRequest() override;
  void failedJavaScriptFile() override;

  // ADKAdFetcherDelegate
  void addTrackingURLs(Array* urls) override;
  void addManualTrackingURLs(Array* urls) override;
  void addClickTrackingURLs(Array* urls) override;
  void setRequestedOrientation(int orientation) override;
  void setRefreshRate(double seconds) override { reloadSeconds_ = seconds; }
  void setIsMediating(bool mediating) override { isMediating_ = mediating; }
  bool isMediating() const override { return isMediating_; }
  void setAdDebugDialog(const std::optional<std::string>& text) override { adDebugDialog_ = text; }
  void setNewAdSize(CGSize size) override;
  void handleAdResponse(const std::string& body, ADKURL* baseURL) override;
  void handleActivationOverlayResponse(const std::string& body, ADKURL* baseURL) override;
  void didFailToReceiveAdWithError(ADKRequestError* error) override;
  void didDisableScrollingAndActivationOverlay(bool disable) override;

  // Showing.
  void showAd(const std::string& html, ADKURL* baseURL);
  void processMediationResponse(const std::string& json);
  void setViewForAdUsingView(ADKAdWebView* view, bool isWebView);
  void setViewForAdUsingView(Object* mediatedView);
  void presentMediatedInterstitialFromRootViewController(app::ViewController* controller);
  Object* mediatedInterstitial() const { return glue_ ? glue_->mediatedInterstitial() : nullptr; }
  ADKMediationGlue* adMediationGlue() const { return glue_.get(); }
  void loadAdHTMLFromURL(ADKURL* url, ADKURL* overlayURL);

  // The one way a load fails, so that it tells its delegate exactly once:
  // ends what the load still waits on (its time-out, its page), moves to
  // `state`, arms the refresh when asked and tells the delegate. A load that
  // is no longer in progress (a late report) is left alone, and so is
  // everything after the final cancel. True when the delegate was told.
  bool failLoad(int state, ADKRequestError* error, ADKFailOptions options = {});
  // The page has finished: the load no longer waits on it.
  void endLoadWait();
  // The creative's page was sent on (or stopped) before it finished.
  void creativePageMovedOn();

  // State.
  void changeState(int state);
  int state() const { return currentState_; }
  bool isMakingRequest() const;
  static bool isAppActive();
  bool supportsMinimumRequirementsForRequest(ADKRequestPrivate* request);

  // Refresh timer.
  void resetReloadTimer();
  void scheduleReloadTimer(double seconds);
  void activateReloadTimer() { scheduleReloadTimer(reloadSeconds_); }
  void deactivateReloadTimer() { resetReloadTimer(); }
  double reloadSeconds() const { return reloadSeconds_; }
  Timer* reloadTimer() const { return reloadTimer_.get(); }

  // Sizes.
  static std::string multipleAdSizeParameterFromSizes(const Array* sizes);
  static bool validateAdResponseWithAdSize(const ADKAdSize& size, const Array* validSizes);

  // Read by the other parts and tests.
  ADKDelegateManager* delegateManager() const { return delegateManager_.get(); }
  ADKRequestPrivate* request() const { return privateRequest_.get(); }
  ADKAdWebView* webView() const { return webView_.get(); }
  // The interstitial hands its page to the full-screen controller.
  void setWebView(ADKAdWebView* view) { webView_ = view; }
  ADKBannerWebViewDelegate* webViewDelegate() const { return webViewDelegate_.get(); }
  ADKAdFetcher* adFetcher() const { return adFetcher_.get(); }
  ADKSlotStatistics* slotStats() const { return slotStats_.get(); }
  ADKAdViewHost* adView() const { return adView_.get(); }
  const std::string& requestId() const { return requestId_; }
  Array* pendingTrackingURLs() const;
  Array* pendingClickURLs() const;
  Array* pendingManualTrackingURLs() const;
  CGSize newAdSize() const { return newAdSize_; }
  bool hasAutoRefreshed() const { return hasAutoRefreshed_; }
  int supportedOrientations() const { return supportedOrientations_; }
  bool isMRAID() const { return isMRAID_; }
  void setIsMRAID(bool v) { isMRAID_ = v; }
  const std::optional<std::string>& adDebugDialog() const { return adDebugDialog_; }
  double timeLastLoaded() const { return timeLastLoaded_; }
  bool shouldShowActivationOverlay() const { return shouldShowActivationOverlay_; }
  void setShouldShowActivationOverlay(bool show) { shouldShowActivationOverlay_ = show; }
  String* activationOverlayHTML() const { return activationOverlayHTML_.get(); }

  // Class-wide: the application has finished launching.
  static void appDidFinishLaunching();
  static void resetClassState();

 private:
  void resetRequestState();
  void appDidBecomeInactive(Object*) { deactivateReloadTimer(); }
  void appDidBecomeActive(Object*) { activateReloadTimer(); }
  void adWillPresentFullScreen(Object*) { deactivateReloadTimer(); }
  void adDidRelinquishFullScreen(Object*) { activateReloadTimer(); }
  void applyNewAdSize(ADKAdViewHost* host, ADKAdWebView* webView);
  // Gives the load kLoadWaitTimeout to leave `state` (the core script's
  // answer, or the page).
  void startLoadWait(int state);
  void loadWaitTimedOut(int state);

  Ref<ADKBannerWebViewDelegate> webViewDelegate_;
  Ref<ADKAdFetcher> adFetcher_;
  double reloadSeconds_ = 0;
  Ref<Timer> reloadTimer_;
  Ref<Timer> loadWaitTimer_;        // runs while the load waits on the core script or its page
  size_t creativeNavigations_ = 0;  // the page's moves before it first finished
  std::string requestId_;
  Ref<Array> pendingClickURLs_;
  Ref<Array> pendingTrackingURLs_;
  Ref<Array> pendingManualTrackingURLs_;
  Ref<ADKRequestPrivate> privateRequest_;
  int currentState_ = kADKStateIdle;
  CGSize newAdSize_;
  bool shouldShowActivationOverlay_ = false;
  std::string adUnitID_;
  Ref<ADKDelegateManager> delegateManager_;
  Ref<ADKAdType> adType_;
  Ref<ADKAdWebView> webView_;
  WeakRef<ADKAdViewHost> adView_;
  double timeLastLoaded_ = 0;
  bool hasAutoRefreshed_ = false;
  int supportedOrientations_ = 1;
  bool isMediating_ = false;
  bool isMRAID_ = false;
  std::optional<std::string> adDebugDialog_;
  Ref<ADKSlotStatistics> slotStats_;
  Ref<String> activationOverlayHTML_;
  Ref<ADKMediationGlue> glue_;
};

}  // namespace cb
