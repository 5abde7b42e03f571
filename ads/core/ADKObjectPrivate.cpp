/*
 * Runs one ad slot's load from request to shown ad. loadPrivateRequest asks the shared core script
 * for an ad address, loadAdURL takes its answer, the fetcher brings the HTML or mediation data,
 * and showAd puts the page in the web view, whose delegate marks the load done or failed. A single
 * currentState_ drives the load: each stage checks the state it expects and ignores answers for a
 * load that is over. One wait timer bounds the script's answer and the page's load, and a reload
 * timer refreshes banners. failLoad is the one place that ends a load in progress and tells the
 * delegate manager. Process-wide state holds the script controller, the mediation and web-view
 * factories, and whether launching has finished.
 */
#include "ads/core/ADKObjectPrivate.h"

#include <atomic>
#include <cmath>

#include "ads/core/ADKCachedFile.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/app/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace cb {

namespace {
// Held as a plain pointer; nothing here takes ownership of the controller.
std::atomic<ADKJavaScriptControlling*> gController{nullptr};
std::mutex gGlueMutex;
ADKMediationGlue::Factory gGlueFactory;
std::atomic<bool> gFinishedLaunching{false};
// Token of the launch observer; 0 means that none is registered.
uint64_t gLaunchObserver = 0;

// Uses the keys "w" and "h", unlike positionOf's "width" and "height".
Dictionary* rectDictionary(CGRect r) {
  Dictionary* d = Dictionary::dictionary();
  d->setObject(Number::numberWithFloat(r.origin.x), "x");
  d->setObject(Number::numberWithFloat(r.origin.y), "y");
  d->setObject(Number::numberWithFloat(r.size.width), "w");
  d->setObject(Number::numberWithFloat(r.size.height), "h");
  return d;
}

// Until launching has finished the class listens for its notification.
void observeLaunch() {
  // At most one observer is registered, and none once launching has finished, however many slots
  // call this.
  if (gLaunchObserver || gFinishedLaunching.load()) return;
  gLaunchObserver = NotificationCenter::defaultCenter().addObserver(
      kADKAppDidFinishLaunchingNotification, nullptr, [](Notification*) { ADKObjectPrivate::appDidFinishLaunching(); });
}
}  // namespace

ADKJavaScriptControlling* ADKJavaScriptControlling::shared() { return gController.load(); }
void ADKJavaScriptControlling::setShared(ADKJavaScriptControlling* c) { gController.store(c); }
ADKMediationGlue* ADKMediationGlue::newGlue() {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(gGlueMutex);
    // The factory is copied under the lock and called after it is released, so the factory runs
    // without holding the mutex.
    factory = gGlueFactory;
  }
  return factory ? factory() : nullptr;
}
void ADKMediationGlue::setFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(gGlueMutex);
  gGlueFactory = std::move(factory);
}

// From now on isAppActive treats the background state as inactive.
void ADKObjectPrivate::appDidFinishLaunching() {
  gFinishedLaunching = true;
  if (gLaunchObserver) NotificationCenter::defaultCenter().removeObserverToken(gLaunchObserver);
  gLaunchObserver = 0;
}

// Returns the class to its state before launch: the flag is cleared and the observer is registered
// again.
void ADKObjectPrivate::resetClassState() {
  gFinishedLaunching = false;
  observeLaunch();
}

// Creation and teardown

bool ADKObjectPrivate::initWithFrame(CGRect frame) {
  observeLaunch();
  currentState_ = kADKStateIdle;
  supportedOrientations_ = 1;
  delegateManager_ = adopt(new ADKDelegateManager());
  webView_ = ADKAdWebView::webViewWithFrame(frame);
  // The page stays hidden until webViewDidFinishLoad shows it.
  webView_->setHidden(true);
  // The web-view delegate reads this object back through object_.get() and checks it for null
  // before each use.
  webViewDelegate_ = adopt(new ADKBannerWebViewDelegate());
  webViewDelegate_->initWithObjectPrivate(this);
  webView_->setDelegate(webViewDelegate_.get());
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Resigning active and entering the background share one handler; the two foreground
  // notifications below share another.
  center.addObserver(this, CB_SEL(ADKObjectPrivate, appDidBecomeInactive), kADKAppWillResignActiveNotification,
                     nullptr);
  center.addObserver(this, CB_SEL(ADKObjectPrivate, appDidBecomeInactive), kADKAppDidEnterBackgroundNotification,
                     nullptr);
  center.addObserver(this, CB_SEL(ADKObjectPrivate, appDidBecomeActive), kADKAppDidBecomeActiveNotification, nullptr);
  center.addObserver(this, CB_SEL(ADKObjectPrivate, appDidBecomeActive), kADKAppWillEnterForegroundNotification,
                     nullptr);
  center.addObserver(this, CB_SEL(ADKObjectPrivate, adWillPresentFullScreen), kADKWillPresentFullScreenNotification,
                     nullptr);
  center.addObserver(this, CB_SEL(ADKObjectPrivate, adDidRelinquishFullScreen), kADKDidDismissFullScreenNotification,
                     nullptr);
  setAdType(ADKAdType::interstitialAdType());
  adFetcher_ = adopt(new ADKAdFetcher());
  adFetcher_->initWithDelegate(this);
  slotStats_ = adopt(new ADKSlotStatistics());
  slotStats_->init();
  // The glue is null when no factory is set. A mediation answer then fails in
  // processMediationResponse with an adapter error.
  glue_ = ADKMediationGlue::newGlue();
  if (glue_) glue_->setAdkObject(this);
  return true;
}

bool ADKObjectPrivate::initWithView(ADKAdViewHost* banner) {
  // A null banner gives a zero frame, and no host is set.
  if (!initWithFrame(banner ? banner->hostBounds() : CGRectZero)) return false;
  adView_ = banner;
  // The host gets the web view at once, while it is still hidden.
  if (banner) banner->hostShowAdView(webView_.get(), true);
  return true;
}

ADKObjectPrivate::~ADKObjectPrivate() {
  // Observers are removed first, so no notification reaches an object that is being torn down.
  NotificationCenter::defaultCenter().removeObserver(this);
  // The load's time-out is left to run out: it holds the object weakly.
  adView_ = nullptr;
  if (glue_) glue_->cancel();
  // The page's report of its stopped load must not reach an object that is going.
  if (webView_) {
    webView_->stopLoading();
    webView_->setDelegate(nullptr);
  }
  if (adFetcher_) {
    adFetcher_->setDelegate(nullptr);
    adFetcher_->reset();
  }
  resetRequestState();
}

// Configuration

void ADKObjectPrivate::setAdUnitID(const std::string& adUnitID) {
  adUnitID_ = adUnitID;
  slotStats_->setIdentifier(adUnitID);
}

void ADKObjectPrivate::setAdType(ADKAdType* type, bool reload) {
  // A null type or an equal type does nothing.
  if (!type || (adType_ && type->isEqual(adType_))) return;
  adType_ = type;
  // With no pending size, a reload hides the current page until the next load shows one.
  if (newAdSize_ == CGSizeZero && reload && webView_) webView_->setHidden(true);
  // While mediating, the glue may take the new type itself; if it refuses, the mediated view is
  // removed and an ordinary reload follows.
  if (isMediating_ && glue_) {
    if (glue_->changeAdTypeTo(type)) return;
    if (ADKAdViewHost* host = adView()) host->hostRemoveMediatedView();
  }
  if (reload) {
    // The load in flight is cancelled first because loadPrivateRequest returns early while
    // isMakingRequest is true.
    if (isMakingRequest()) cancelPendingActions();
    if (privateRequest_) loadPrivateRequest(privateRequest_, false);
  }
}

// Loading

void ADKObjectPrivate::loadRequest(Object* request) { loadPrivateRequest(privateRequestWithRequest(request), false); }

ADKRequestPrivate* ADKObjectPrivate::privateRequestWithRequest(Object* request) {
  // A null request gives a new default request; an object of another class gives null through
  // dynamic_cast.
  if (!request) return ADKRequest::request();
  return dynamic_cast<ADKRequestPrivate*>(request);
}

bool ADKObjectPrivate::isAppActive() {
  // Until launching has finished, even the background state counts as active.
  return !(app::Application::shared().state() == app::ApplicationState::Background && gFinishedLaunching.load());
}

bool ADKObjectPrivate::supportsMinimumRequirementsForRequest(ADKRequestPrivate* request) {
  // On an older OS the load fails with refusal set, so failLoad reports it even from the idle
  // state, where no load is in progress.
  if (ADKRequestPrivate::deviceAtLeastMinimumOSMajorVersion(4, 3)) return true;
  failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorOSVersionTooLow, request), {.refusal = true});
  return false;
}

void ADKObjectPrivate::loadPrivateRequest(ADKRequestPrivate* request, bool autoRefresh) {
  // These early returns report nothing to the delegate.
  if (currentState_ == kADKStateCancelled || isMakingRequest() || !isAppActive()) return;
  if (!supportsMinimumRequirementsForRequest(request)) return;
  // A failure reported below may lead a delegate to release this slot.
  Ref<ADKObjectPrivate> keep(this);
  hasAutoRefreshed_ = autoRefresh;
  // The caller's request is copied, so later changes to it do not touch this load; a reload passes
  // privateRequest_ itself and keeps it.
  if (request != privateRequest_.get()) {
    privateRequest_ = request ? adopt(static_cast<ADKRequestPrivate*>(request->copy()))
                              : Ref<ADKRequestPrivate>(ADKRequest::request());
  }
  ADKSharedStatistics* shared = ADKSharedStatistics::sharedInstance();
  // "ptime" is started once across all slots, at the first request that finds it not running.
  if (!shared->timingNamed("ptime")) shared->startTimingNamed("ptime", false);
  shared->incrementAdRequestCount();
  changeState(kADKStateRequestStarted);

  Ref<ADKURL> directURL, overlayURL;
  // "_requestUrl" skips the core script and fetches that address directly, and
  // "_activationOverlayUrl" goes with it.
  if (Dictionary* extra = privateRequest_->additionalParameters()) {
    if (auto* o = extra->get<String>("_orientation")) {
      if (o->str() == "p") supportedOrientations_ = 2;
      if (o->str() == "l") supportedOrientations_ = 3;
    }
    if (auto* u = extra->get<ADKURL>("_requestUrl")) {
      ADKMRAIDInterceptor::allow();
      directURL = u;
    }
    if (auto* u = extra->get<ADKURL>("_activationOverlayUrl")) overlayURL = u;
  }
  if (directURL) {
    loadAdHTMLFromURL(directURL, overlayURL);
    return;
  }
  // Without a static host no script is run, and the load fails before any fetch.
  if (Settings::current()->get(settings::kAdsStaticHost).empty()) {
    std::string message = kADKNoAdServerMessage;
    ADKMacros::pubLog("No ad server is configured (setting ads.static_host): no ad is requested.");
    failLoad(kADKStateFailedBeforeFetch, ADKRequestError::errorWithCode(kADKErrorNetworkError, &message));
    return;
  }
  ADKJavaScriptControlling* controller = ADKJavaScriptControlling::shared();
  if (!controller) {
    failedJavaScriptFile();
    return;
  }
  // A script that loops, fails or keeps silent must not hold the slot for good.
  startLoadWait(kADKStateRequestStarted);
  controller->executeJavaScriptFileFromURL(jsBuildAdURL(), this);
}

void ADKObjectPrivate::startLoadWait(int state) {
  // Only one wait timer exists at a time; a new wait invalidates the previous one.
  endLoadWait();
  // The timer does not keep the object.
  WeakRef<ADKObjectPrivate> self = this;
  // The state is captured so that a timer firing after the load has moved on is ignored.
  loadWaitTimer_ = Timer::scheduledTimerWithTimeInterval(kLoadWaitTimeout, false, [self, state](Timer*) {
    if (ADKObjectPrivate* o = self.get()) o->loadWaitTimedOut(state);
  });
}

void ADKObjectPrivate::endLoadWait() {
  if (loadWaitTimer_) loadWaitTimer_->invalidate();
  loadWaitTimer_ = nullptr;
}

void ADKObjectPrivate::loadWaitTimedOut(int state) {
  // The timer has fired, so it is only cleared, not invalidated.
  loadWaitTimer_ = nullptr;
  if (currentState_ != state) return;
  Ref<ADKObjectPrivate> keep(this);
  if (state == kADKStateRequestStarted) {
    ADKMacros::pubLog("The core script did not answer the request in time.");
    // With true, the controller may report the failure right away, which changes the state; the
    // check after this call catches that.
    if (ADKJavaScriptControlling* controller = ADKJavaScriptControlling::shared())
      controller->abandonRequest(this, true);
    if (currentState_ != state) return;  // the controller's failure report ended it
  } else {
    ADKMacros::pubLog("The ad's page did not finish loading in time.");
  }
  failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorNetworkError, privateRequest_.get()),
           {.armRefresh = true});
}

void ADKObjectPrivate::creativePageMovedOn() {
  // Only page moves made while rendering count. The first move beyond kMaxCreativeNavigations
  // fails the load, and later moves find the state changed.
  if (currentState_ != kADKStateRendering || ++creativeNavigations_ <= kMaxCreativeNavigations) return;
  ADKMacros::pubLog("The ad's page kept sending itself to new addresses before it finished.");
  failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorNetworkError, privateRequest_.get()),
           {.armRefresh = true});
}

bool ADKObjectPrivate::failLoad(int state, ADKRequestError* error, ADKFailOptions options) {
  if (currentState_ == kADKStateCancelled) return false;
  // The range from RequestStarted to Rendering is a load in progress; refusal alone lets a failure
  // be reported outside it.
  const bool inProgress = currentState_ >= kADKStateRequestStarted && currentState_ <= kADKStateRendering;
  if (!inProgress && !options.refusal) return false;
  Ref<ADKObjectPrivate> keep(this);
  Ref<ADKRequestError> keepError(error);
  endLoadWait();
  // Read before changeState overwrites the state.
  const bool rendering = currentState_ == kADKStateRendering;
  changeState(state);
  // A page that never finished is stopped: it must not go on loading for an ad that is over.
  if (rendering && webView_) webView_->stopLoading();
  if (options.armRefresh) activateReloadTimer();
  // The delegate is told last, after the state and timers are settled, because it may start a new
  // load.
  delegateManager_->didFailToReceiveAdWithError(error);
  return true;
}

void ADKObjectPrivate::reloadCurrentRequest() {
  // Interstitials never refresh themselves, and a banner refreshes only while it is shown in a
  // superview.
  if (!adType_ || adType_->isInterstitial()) return;
  ADKAdViewHost* host = adView();
  if (!host || host->hostIsHidden() || !host->hostHasSuperview()) return;
  loadPrivateRequest(privateRequest_, true);
}

void ADKObjectPrivate::cancelPendingActions() {
  // Drops selectors this object scheduled for later.
  cancelPreviousPerformRequestsWithTarget(this);
  endLoadWait();
  // The script's answer to this load is no longer wanted.
  if (currentState_ == kADKStateRequestStarted)
    if (ADKJavaScriptControlling* controller = ADKJavaScriptControlling::shared())
      controller->abandonRequest(this, false);
  resetReloadTimer();
  adFetcher_->reset();
  if (glue_) glue_->cancel();
  // Idle, unlike cancelled, still lets a new load start.
  changeState(kADKStateIdle);
}

void ADKObjectPrivate::cancelPendingAndFutureActions() {
  cancelPendingActions();
  // Cancelled is final: loadPrivateRequest, failLoad and scheduleReloadTimer all refuse to act in
  // it.
  adView_ = nullptr;
  changeState(kADKStateCancelled);
}

// Core-script side

std::string ADKObjectPrivate::jsBuildAdURL() {
  return ADKNetworkUtilities::coreScriptURLString();
}

Dictionary* ADKObjectPrivate::requestParameters() {
  // Falls back to an empty dictionary when no request has been made.
  Dictionary* p = privateRequest_ ? privateRequest_->parameters() : Dictionary::dictionary();
  if (!adUnitID_.empty()) p->setObject(String::string(adUnitID_), "slotname");
  ADKAdViewHost* host = adView();
  if (adType_ && adType_->isInterstitial()) {
    p->setObject(String::string("interstitial_mb"), "format");
  } else {
    if (host) {
      // "sz" is sent only when the host lists valid sizes and at least one of them decodes.
      std::string sz = multipleAdSizeParameterFromSizes(host->hostValidAdSizes());
      if (host->hostValidAdSizes() && !sz.empty()) p->setObject(String::string(sz), "sz");
    }
    // The frame comes from the host, else from the web view, else zero. The bounds from the web
    // view are its size at origin 0,0.
    CGRect frame = host ? host->hostFrame() : webView_ ? webView_->frame() : CGRectZero;
    CGRect bounds = host       ? host->hostBounds()
                    : webView_ ? CGRectMake(0, 0, webView_->frame().size.width, webView_->frame().size.height)
                               : CGRectZero;
    p->setObject(rectDictionary(frame), "ad_frame");
    p->setObject(rectDictionary(bounds), "ad_bounds");
  }
  if (adType_ && (adType_->adSize().flags & kADKAdSizeFlagSmart)) {
    p->setObject(String::string("full"), "smart_w");
    if (adType_->adSize().flags & kADKAdSizeFlagAutoHeight) p->setObject(String::string("auto"), "smart_h");
  }
  if (!requestId_.empty()) p->setObject(String::string(requestId_), "request_id");
  if (host) {
    CGSize screen = ADKDeviceFacts::current().screenSize();
    CGRect app = CGRectMake(0, 0, screen.width, screen.height);
    // The application frame is the whole screen. "ad_pos" is left out when the host has no
    // superview or window.
    if (Dictionary* pos = ADKViewUtilities::positionOf(host->hostPlacement(), &app)) p->setObject(pos, "ad_pos");
    if (host->hostIsSwipeable()) p->setObject(String::string("1"), "swipeable");
  }
  // Slot statistics overwrite any earlier key of the same name.
  for (const auto& e : *slotStats_->parameters()) p->setObject(e.value.get(), e.key.get());
  // The flag is sent on one request only and then cleared.
  if (calledLoadAndDisplayRequest) {
    p->setObject(String::string("1"), "cladr");
    calledLoadAndDisplayRequest = false;
  }
  if (manualImpressionsEnabled) p->setObject(String::string("1"), "d_imp_hdr");
  return p;
}

void ADKObjectPrivate::loadAdURL(Dictionary* userInfo) {
  if (currentState_ != kADKStateRequestStarted) return;  // an answer for a load that is over
  // An answer to an earlier request of this slot (cancelled since) is not this load's.
  String* answeredId = userInfo ? userInfo->get<String>("request_id") : nullptr;
  // An answer without a request_id is ignored as well.
  if (!answeredId || answeredId->str() != requestId_) return;
  Ref<ADKObjectPrivate> keep(this);
  endLoadWait();
  changeState(kADKStateAdURLReceived);
  if (userInfo->objectForKey("errors")) {
    failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorInvalidRequest, privateRequest_.get()));
    return;
  }
  ADKSharedStatistics* shared = ADKSharedStatistics::sharedInstance();
  // "offline_empty" counts "oar", "offline_buffer" counts "bas_off" and "oar", "online_buffer"
  // counts "bas_on", and "online_request" resets all three.
  if (auto* scenario = userInfo->get<String>("request_scenario")) {
    const std::string& s = scenario->str();
    if (s == "offline_empty") {
      shared->incrementParameterCount("oar");
    } else if (s == "offline_buffer") {
      shared->incrementParameterCount("bas_off");
      shared->incrementParameterCount("oar");
    } else if (s == "online_buffer") {
      shared->incrementParameterCount("bas_on");
    } else if (s == "online_request") {
      for (const char* c : {"oar", "bas_on", "bas_off"}) shared->resetParameterCount(c);
    }
  }
  ADKURL* overlay = nullptr;
  if (auto* o = userInfo->get<String>("activation_overlay_url")) overlay = ADKURL::URLWithString(o->str());
  // Fetching is set before the fetch, so handleAdResponse and didFailToReceiveAdWithError accept
  // the fetcher's answers.
  changeState(kADKStateFetching);
  ADKURL* url = nullptr;
  if (auto* u = userInfo->get<String>("url")) url = ADKURL::URLWithString(u->str());
  // "prnl" ends when the state becomes Rendering, and "prl" ends in webViewDidFinishLoad.
  slotStats_->startTimingNamed("prl", true);
  slotStats_->startTimingNamed("prnl", true);
  // Without an address the fetch fails as a network error and arms the refresh.
  loadAdHTMLFromURL(url, overlay);
}

void ADKObjectPrivate::invalidJavaScriptRequest() {
  failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorInvalidRequest, privateRequest_.get()));
}

void ADKObjectPrivate::failedJavaScriptFile() {
  failLoad(kADKStateFailedBeforeFetch, ADKRequestError::errorWithCode(kADKErrorNetworkError));
}

void ADKObjectPrivate::resetRequestState() {
  pendingClickURLs_ = nullptr;
  pendingTrackingURLs_ = nullptr;
  pendingManualTrackingURLs_ = nullptr;
  adDebugDialog_.reset();
  isMRAID_ = false;
}

void ADKObjectPrivate::loadAdHTMLFromURL(ADKURL* url, ADKURL* overlayURL) {
  resetRequestState();
  // Swipeable hosts need an activation overlay; without its address the load fails before any
  // fetch.
  if (ADKAdViewHost* host = adView(); !overlayURL && host && host->hostIsSwipeable()) {
    std::string message = "No Activation Overlay URL";
    failLoad(kADKStateFailedBeforeFetch, ADKRequestError::errorWithCode(kADKErrorServerError, &message));
    return;
  }
  // The direct path arrives here in state 2; the fetch itself is state 4.
  changeState(kADKStateFetching);
  adFetcher_->fetchFrom(url, overlayURL, privateRequest_.get());
}

// Fetcher side

namespace {
// An ad pings at most this many addresses of each kind; the rest of an
// overlong list is dropped, never the ad.
constexpr size_t kMaxPingURLs = 50;

// The list is created at the first non-null input. The cap counts entries from earlier calls too:
// 30 addresses and then 30 more keep 50 and drop 10.
void appendURLs(Ref<Array>& slot, Array* urls) {
  if (!urls) return;
  if (!slot) slot = adopt(new Array());
  bool dropped = false;
  for (const auto& u : *urls) {
    if (slot->count() >= kMaxPingURLs) {
      dropped = true;
      break;
    }
    slot->addObject(u.get());
  }
  if (dropped)
    ADKMacros::pubLog("The ad lists more than " + std::to_string(kMaxPingURLs) +
                      " tracking addresses of one kind; only the first " + std::to_string(kMaxPingURLs) +
                      " are pinged.");
}
}  // namespace

void ADKObjectPrivate::addTrackingURLs(Array* urls) { appendURLs(pendingTrackingURLs_, urls); }
void ADKObjectPrivate::addManualTrackingURLs(Array* urls) { appendURLs(pendingManualTrackingURLs_, urls); }
void ADKObjectPrivate::addClickTrackingURLs(Array* urls) { appendURLs(pendingClickURLs_, urls); }

Array* ADKObjectPrivate::pendingTrackingURLs() const {
  return pendingTrackingURLs_ ? Array::arrayWithArray(pendingTrackingURLs_) : nullptr;
}
Array* ADKObjectPrivate::pendingClickURLs() const {
  return pendingClickURLs_ ? Array::arrayWithArray(pendingClickURLs_) : nullptr;
}
Array* ADKObjectPrivate::pendingManualTrackingURLs() const {
  return pendingManualTrackingURLs_ ? Array::arrayWithArray(pendingManualTrackingURLs_) : nullptr;
}

void ADKObjectPrivate::setRequestedOrientation(int orientation) {
  // 0 leaves the current orientation unchanged.
  if (orientation != 0) supportedOrientations_ = orientation;
}

void ADKObjectPrivate::setNewAdSize(CGSize size) {
  // Interstitials never take a new size.
  newAdSize_ = adType_ && adType_->isInterstitial() ? CGSizeZero : size;
}

// The fetcher's answer is used only while this load is fetching; while mediating, the body is read
// as mediation data rather than HTML.
void ADKObjectPrivate::handleAdResponse(const std::string& body, ADKURL* baseURL) {
  if (currentState_ != kADKStateFetching) return;
  if (isMediating_) processMediationResponse(body);
  else showAd(body, baseURL);
}

void ADKObjectPrivate::handleActivationOverlayResponse(const std::string& body, ADKURL*) {
  // The overlay HTML is stored whatever the state.
  activationOverlayHTML_ = String::string(body);
}

void ADKObjectPrivate::didFailToReceiveAdWithError(ADKRequestError* error) {
  if (currentState_ != kADKStateFetching) return;
  failLoad(kADKStateFailed, error, {.armRefresh = true});
}

void ADKObjectPrivate::didDisableScrollingAndActivationOverlay(bool disable) {
  if (webView_) webView_->setScrollEnabled(!disable);
  ADKAdViewHost* host = adView();
  // The overlay shows only on swipeable hosts and only when not disabled.
  shouldShowActivationOverlay_ = !disable && host && host->hostIsSwipeable();
}

// Showing

void ADKObjectPrivate::showAd(const std::string& html, ADKURL* baseURL) {
  // Whitespace is trimmed from both ends: "  <p>x</p>\n" becomes "<p>x</p>". A body of only
  // whitespace becomes empty and fails as no fill.
  size_t a = html.find_first_not_of(" \t\r\n\v\f");
  std::string text = a == std::string::npos ? "" : html.substr(a, html.find_last_not_of(" \t\r\n\v\f") - a + 1);
  // The refresh is armed before either branch, so an empty answer is also retried.
  activateReloadTimer();
  if (!text.empty()) {
    webView_->setAdDebugDialog(adDebugDialog_);
    changeState(kADKStateRendering);
    // What the creative may do before its page finishes is bounded in time and in moves.
    creativeNavigations_ = 0;
    // Each new page starts with no moves counted and its own wait.
    startLoadWait(kADKStateRendering);
    webView_->loadHTMLString(text, baseURL);
    setViewForAdUsingView(webView_, true);
  } else {
    failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorNoFill, privateRequest_.get()));
  }
}

void ADKObjectPrivate::processMediationResponse(const std::string& json) {
  changeState(kADKStateFetching);
  Dictionary* config = ADKMacros::readJsonIntoDictionary(String::string(json));
  ADKAdType* type = adType_;
  // A banner with a pending new size asks mediation for an ad of that size.
  if (type && !type->isInterstitial() && newAdSize_ != CGSizeZero)
    type = ADKAdType::bannerAdTypeForSize(ADKAdSizeFromCGSize(newAdSize_));
  if (!config) {
    failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorMediationDataError));
    return;
  }
  if (!glue_) {
    failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorMediationAdapterError));
    return;
  }
  Ref<ADKObjectPrivate> keep(this);
  double refresh = 0;
  // A non-null error is the failure; on success, refresh holds the glue's refresh interval.
  if (ADKRequestError* error = glue_->requestAd(type, config, &refresh)) {
    failLoad(kADKStateFailed, error);
    return;
  }
  // An interval of 0 or less sets no timer (see scheduleReloadTimer).
  if (adType_ && !adType_->isInterstitial()) scheduleReloadTimer(refresh);
}

void ADKObjectPrivate::presentMediatedInterstitialFromRootViewController(app::ViewController* controller) {
  if (isMediating_ && adType_ && adType_->isInterstitial() && glue_)
    glue_->presentInterstitialFromRootViewController(controller);
}

void ADKObjectPrivate::setViewForAdUsingView(ADKAdWebView* view, bool isWebView) {
  ADKAdViewHost* host = adView();
  if (!host) return;
  host->hostShowAdView(view, isWebView);
  applyNewAdSize(host, isWebView ? view : nullptr);
}

void ADKObjectPrivate::setViewForAdUsingView(Object* mediatedView) {
  ADKAdViewHost* host = adView();
  if (!host) return;
  host->hostShowMediatedView(mediatedView);
  applyNewAdSize(host, nullptr);
}

void ADKObjectPrivate::applyNewAdSize(ADKAdViewHost* host, ADKAdWebView* webView) {
  // A pending size is applied only if the host lists it as valid, and it is cleared either way.
  if (newAdSize_ == CGSizeZero) return;
  ADKAdSize candidate = ADKAdSizeFromCGSize(newAdSize_);
  Array* valid = host->hostValidAdSizes();
  if (valid && validateAdResponseWithAdSize(candidate, valid)) {
    // The size delegate is warned only when the new size differs from the current type's size.
    if (ADKAdSizeDelegate* d = adSizeDelegate.get();
        adType_ && CGSizeFromADKAdSize(adType_->adSize()) != newAdSize_ && d)
      d->adViewWillChangeAdSizeTo(host->hostAsBannerView(), candidate);
    host->hostSetAdSize(candidate, false);
    if (webView) webView->setFrame(host->hostBounds());
  }
  newAdSize_ = CGSizeZero;
}

// State

void ADKObjectPrivate::changeState(int state) {
  // Setting the same state again does nothing, so the Loaded side effects run once per load.
  if (state == currentState_) return;
  currentState_ = state;
  if (state == kADKStateLoaded) {
    if (webView_) webView_->setTouched(false);
    timeLastLoaded_ = ADKTiming::counter();
  }
  if (state == kADKStateRendering) slotStats_->endTimingNamed("prnl");
}

bool ADKObjectPrivate::isMakingRequest() const {
  return (currentState_ >= kADKStateRequestStarted && currentState_ <= kADKStateRendering) ||
         currentState_ > kADKStateFailed;
}

// Refresh timer

void ADKObjectPrivate::resetReloadTimer() {
  if (reloadTimer_) reloadTimer_->invalidate();
  reloadTimer_ = nullptr;
}

void ADKObjectPrivate::scheduleReloadTimer(double seconds) {
  resetReloadTimer();
  // If seconds is 0 or less, or the slot is cancelled, no timer is made. For example, -5 stores 0,
  // and 30 while cancelled stores 30 with no timer.
  if (seconds > 0 && currentState_ != kADKStateCancelled) {
    reloadTimer_ = Timer::scheduledTimerWithTimeInterval(seconds, this, CB_SEL(ADKObjectPrivate, reloadCurrentRequest),
                                                         nullptr, false);
    reloadSeconds_ = seconds;
  } else {
    reloadSeconds_ = seconds > 0 ? seconds : 0;
  }
}

// Sizes

std::string ADKObjectPrivate::multipleAdSizeParameterFromSizes(const Array* sizes) {
  // Each decodable size adds "WxH|", and the pipes at the ends are stripped: 320x50 and 300x250
  // give "320x50|300x250". No decodable size gives "".
  std::string out;
  if (sizes)
    for (const auto& o : *sizes) {
      ADKAdSize s;
      if (!ADKMAdSizeUtilities::decodeNSValue(dynamic_cast<ADKBoxedValue*>(o.get()), &s)) continue;
      CGSize p = CGSizeFromADKAdSize(s);
      out += std::to_string(static_cast<int>(p.width)) + "x" + std::to_string(static_cast<int>(p.height)) + "|";
    }
  size_t a = out.find_first_not_of('|');
  if (a == std::string::npos) return "";
  return out.substr(a, out.find_last_not_of('|') - a + 1);
}

bool ADKObjectPrivate::validateAdResponseWithAdSize(const ADKAdSize& size, const Array* validSizes) {
  // A null list matches nothing.
  if (!validSizes) return false;
  for (const auto& o : *validSizes) {
    ADKAdSize s;
    if (ADKMAdSizeUtilities::decodeNSValue(dynamic_cast<ADKBoxedValue*>(o.get()), &s) && ADKAdSizeEqualToSize(s, size))
      return true;
  }
  return false;
}

// The page and its delegate

namespace {
std::mutex gFactoryMutex;
ADKAdWebView::Factory gFactory;
}  // namespace

ADKAdWebView* ADKAdWebView::webViewWithFrame(CGRect frame) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    factory = gFactory;
  }
  // A factory that returns null also falls through to the plain view.
  if (factory)
    if (ADKAdWebView* v = factory(frame)) return v;
  // Nothing can draw a page: the view fails every load rather than claim an ad it cannot show.
  ADKPlainAdWebView* v = createAutoreleased<ADKPlainAdWebView>();
  v->setFrame(frame);
  v->failsLoads_ = true;
  return v;
}

ADKAdWebView* ADKAdWebView::standInWithFrame(CGRect frame) {
  ADKPlainAdWebView* v = createAutoreleased<ADKPlainAdWebView>();
  v->setFrame(frame);
  return v;
}

void ADKAdWebView::setFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gFactory = std::move(factory);
}

void ADKPlainAdWebView::loadHTMLString(const std::string& html, ADKURL* baseURL) {
  html_ = html;
  baseURL_ = baseURL;
  // Each load bumps the generation, so a queued report from an earlier load sees a mismatch and is
  // dropped.
  uint64_t generation = ++generation_;
  Ref<ADKPlainAdWebView> self(this);
  if (failsLoads_) ADKMacros::pubLog(kNoWebLayerMessage);
  // The report comes on a later run-loop turn, never from inside loadHTMLString.
  RunLoop::current().perform([self, generation] {
    ADKAdWebViewDelegate* delegate = self->delegate();
    if (generation != self->generation_ || !delegate) return;
    if (self->failsLoads_) delegate->webViewDidFailLoad(self.get(), kNoWebLayerMessage);
    else delegate->webViewDidFinishLoad(self.get());
  });
}

bool ADKBannerWebViewDelegate::initWithObjectPrivate(ADKObjectPrivate* object) {
  object_ = object;
  return true;
}

void ADKBannerWebViewDelegate::webViewDidFinishLoad(ADKAdWebView* view) {
  ADKObjectPrivate* o = object_.get();
  // Only a page being rendered for the current load counts; a finish in any other state is
  // ignored.
  if (!o || o->state() != kADKStateRendering) return;
  Ref<ADKObjectPrivate> keep(o);
  o->endLoadWait();
  o->changeState(kADKStateLoaded);
  if (view) view->setHidden(false);
  // Tracking pings are fired here for banners only, once their page has finished.
  if (o->adType() && !o->adType()->isInterstitial())
    if (Array* urls = o->pendingTrackingURLs()) ADKClickTrackerCollection::sharedInstance()->trackURLs(urls);
  o->slotStats()->endTimingNamed("prl");
  o->slotStats()->startTimingNamed("ppcl", true);
  // The delegate is told last, after the state, timings and pings are settled.
  o->delegateManager()->didReceiveAd();
}

// Relies on every state before Loaded comparing lower, so a failure while loading ends the load
// and a failure after it is ignored.
void ADKBannerWebViewDelegate::webViewDidFailLoad(ADKAdWebView*, const std::string&) {
  // Once shown, a later load inside the ad is no failure of it.
  if (ADKObjectPrivate* o = object_.get(); o && o->state() < kADKStateLoaded)
    o->failLoad(kADKStateFailed, ADKRequestError::errorWithCode(kADKErrorNetworkError));
}

void ADKBannerWebViewDelegate::webViewDidCancelLoad(ADKAdWebView*) {
  // A cancelled load of the page counts as one move of the creative.
  if (ADKObjectPrivate* o = object_.get()) o->creativePageMovedOn();
}

}  // namespace cb
