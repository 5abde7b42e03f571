/*
 * Runs a mediation waterfall. ADKMAdManager walks a copied list of network configs in order; for
 * each attempt it builds one connector, arms a time-out timer, and asks the connector's adapter
 * for a banner or an interstitial. Adapters answer through the banner or interstitial connector,
 * which forwards only answers from its own adapter, and the manager then accepts only those from
 * the connector it is waiting on. A delivered ad goes to ADKMToADKGlue, the manager's delegate,
 * which drives the SDK object's state and delegate calls. A failure or time-out moves on to the
 * next network, and when the list runs out the no-fill URLs are pinged and a no-fill error is
 * reported.
 */
#include "ads/mediation/ADKMAdManager.h"

#include "ads/core/ADKClickTracker.h"
#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace cb {

// Ping templates

const char* const ADKMUtilities::kNoFillTemplate =
    "/nofill?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&js=@gw_sdkver@&session_id=@gw_sessid@&seq_num=@gw_seqnum@&aec=@gw_"
    "aec@&adt=@gw_adt@";
// Each template is a path holding @gw_…@ placeholders that mediationUrlFrom fills in.
const char* const ADKMUtilities::kClickTemplate =
    "/clk?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&ad_network_id=@gw_adnetid@&js=@gw_sdkver@&session_id=@gw_sessid@&seq_"
    "num=@gw_seqnum@&nr=@gw_adnetrefresh@";
const char* const ADKMUtilities::kImpressionTemplate =
    "/imp?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&ad_network_id=@gw_adnetid@&js=@gw_sdkver@&session_id=@gw_sessid@&seq_"
    "num=@gw_seqnum@&nr=@gw_adnetrefresh@&adt=@gw_adt@&aec=@gw_aec@";

namespace {
void replaceAll(std::string& text, const std::string& placeholder, const std::optional<std::string>& value) {
  if (!value) return;
  // Each search resumes after the inserted text, so a value that contains the placeholder is not
  // replaced again. std::nullopt leaves the placeholder in the text, while an empty string removes
  // it. For example, "a=@x@&b=@x@" with "1" gives "a=1&b=1".
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value->size()))
    text.replace(at, placeholder.size(), *value);
}

// The default template on the mediation ping host; empty without a host.
std::string defaultPingURL(const char* path) {
  std::string host = Settings::current()->get(settings::kAdsMediationHost);
  // The template path is appended to the host setting's text exactly as it stands.
  return host.empty() ? std::string() : host + path;
}

std::optional<std::string> textOf(const Object* o) {
  // An absent object stays absent, so its placeholder is left in place; otherwise its description
  // becomes the text.
  if (!o) return std::nullopt;
  return o->description();
}
}  // namespace

std::string ADKMUtilities::mediationUrlFrom(const std::string& tmpl, const std::string& adLocationId,
                                            bool adNetworkRefresh, const std::optional<std::string>& allocationId,
                                            const std::optional<std::string>& adNetworkId,
                                            const std::optional<std::string>& qData,
                                            const std::optional<std::string>& exitCodes,
                                            const std::optional<std::string>& durations) {
  std::string text = tmpl;
  ADKSharedStatistics* stats = ADKSharedStatistics::sharedInstance();
  replaceAll(text, "@gw_adlocid@", adLocationId);
  // A missing qdata is replaced by "", so its placeholder is always removed.
  replaceAll(text, "@gw_qdata@", qData ? *qData : std::string());
  replaceAll(text, "@gw_sdkver@", ADKRequest::sdkVersion());
  replaceAll(text, "@gw_sessid@", stats->sessionIdAsString());
  // The sequence number is incremented only for templates that carry its placeholder, so pings
  // without it use no number.
  if (text.find("@gw_seqnum@") != std::string::npos)
    replaceAll(text, "@gw_seqnum@", stats->incrementAndReturnSequenceNumberAsString());
  replaceAll(text, "@gw_devid@", std::string());
  replaceAll(text, "@gw_adnetrefresh@", std::string(adNetworkRefresh ? "1" : "0"));
  // These optional values leave their placeholders in the text when unset.
  replaceAll(text, "@gw_adnetid@", adNetworkId);
  replaceAll(text, "@gw_allocid@", allocationId);
  replaceAll(text, "@gw_aec@", exitCodes);
  replaceAll(text, "@gw_adt@", durations);
  return text;
}

// Connectors

bool ADKMAdNetworkConnectorImpl::initWithConfig(ADKMConfig* config, ADKMAdNetworkConfig* networkConfig) {
  adkmConfig_ = config;
  networkConfig_ = networkConfig;
  // The share-location flag is read from a copy of the credentials and then removed from that
  // copy, so the stored credentials lack the key.
  strippedCredentials_ = stripCredentials(networkConfig ? networkConfig->credentials() : nullptr, &shareLocation_);
  if (const ADKMAdapterClass* c = networkConfig ? networkConfig->adapterClass() : nullptr) {
    if (c->make) {
      // adopt takes the reference that make() returns. A class without make, or a make that
      // returns nullptr, leaves the connector without an adapter, and the adapter calls below then
      // do nothing.
      adapter_ = adopt(c->make());
      if (adapter_) adapter_->initWithADKMAdNetworkConnector(this);
    }
  }
  // Reports true even with no adapter. Such a request then ends only through the manager's
  // time-out.
  return true;
}

ADKMAdNetworkConnectorImpl::~ADKMAdNetworkConnectorImpl() {
  // The connector is detached first, then the adapter is told to stop sending to it.
  detach();
  if (adapter_) adapter_->stopBeingDelegate();
}

Dictionary* ADKMAdNetworkConnectorImpl::stripCredentials(const Dictionary* credentials, bool* shareLocation) {
  Dictionary* out = credentials ? Dictionary::dictionaryWithDictionary(credentials) : Dictionary::dictionary();
  auto* share = out->get<String>(kShareLocationKey);
  // Only the exact string "1" turns location sharing on; any other value or type leaves it off.
  if (shareLocation) *shareLocation = share && share->str() == "1";
  out->removeObjectForKey(kShareLocationKey);
  return out;
}

void ADKMAdNetworkConnectorImpl::getAdFromAdapterWithType(const ADKAdType* type) {
  if (!type || !adapter_) return;
  // keep holds the adapter through the call, since an adapter that answers at once may lead the
  // manager to detach or drop this connector.
  Ref<ADKMAdNetworkAdapter> keep(adapter_);
  if (type->isInterstitial()) keep->getInterstitial();
  else if (IsADKAdSizeValid(type->adSize())) keep->getBannerWithSize(type->adSize());
  // An invalid size asks nothing: the time-out moves on.
}

void ADKMAdNetworkConnectorImpl::askAdapterToStopBeingDelegate() {
  if (adapter_) adapter_->stopBeingDelegate();
}

bool ADKMAdNetworkConnectorImpl::askAdapterIsBannerAnimationOK(int type) {
  return adapter_ && adapter_->isBannerAnimationOK(type);
}

std::optional<std::string> ADKMAdNetworkConnectorImpl::publisherId() const {
  return networkConfig_ ? networkConfig_->pubId() : std::nullopt;
}

bool ADKMAdNetworkConnectorImpl::testMode() const {
  ADKMDelegate* d = adkmDelegate.get();
  return d && d->adkmTestMode();
}

Object* ADKMAdNetworkConnectorImpl::networkExtras() const {
  const ADKMAdapterClass* c = networkConfig_ ? networkConfig_->adapterClass() : nullptr;
  if (!c || c->networkExtrasClass.empty()) {
    ADKMacros::pubLog("Adapter class " + (c ? c->name : std::string("(null)")) +
                      " does not response to SEL: networkExtrasClass. Unable to retrieve network extras.");
    return nullptr;
  }
  ADKMDelegate* d = adkmDelegate.get();
  return d ? d->networkExtrasFor(c->networkExtrasClass) : nullptr;
}

app::ViewController* ADKMAdNetworkConnectorImpl::viewControllerForPresentingModalView() const {
  ADKMDelegate* d = adkmDelegate.get();
  return d ? d->viewControllerForPresentingModalView() : nullptr;
}
int ADKMAdNetworkConnectorImpl::userGender() const {
  ADKMDelegate* d = adkmDelegate.get();
  return d ? d->userGender() : 0;
}
Date* ADKMAdNetworkConnectorImpl::userBirthday() const {
  ADKMDelegate* d = adkmDelegate.get();
  return d ? d->userBirthday() : nullptr;
}
Array* ADKMAdNetworkConnectorImpl::userKeywords() const {
  ADKMDelegate* d = adkmDelegate.get();
  return d ? d->userKeywords() : nullptr;
}

bool ADKMAdNetworkConnectorImpl::userHasLocation() const {
  ADKMDelegate* d = adkmDelegate.get();
  ADKLocation* l = d ? d->userLocation() : nullptr;
  // Coordinates are passed only when the credentials enabled sharing and the delegate's location
  // is precise.
  return shareLocation_ && l && l->isPreciseLocation();
}
float ADKMAdNetworkConnectorImpl::userLatitude() const {
  // userHasLocation has already checked that both the delegate and its location are non-null,
  // which makes this chained access possible.
  return userHasLocation() ? adkmDelegate.get()->userLocation()->latitude() : 0;
}
float ADKMAdNetworkConnectorImpl::userLongitude() const {
  return userHasLocation() ? adkmDelegate.get()->userLocation()->longitude() : 0;
}
float ADKMAdNetworkConnectorImpl::userLocationAccuracyInMeters() const {
  return userHasLocation() ? adkmDelegate.get()->userLocation()->accuracy() : 0;
}
std::optional<std::string> ADKMAdNetworkConnectorImpl::userLocationDescription() const {
  ADKMDelegate* d = adkmDelegate.get();
  // The description needs sharing but, unlike the coordinates, not a precise location.
  ADKLocation* l = shareLocation_ && d ? d->userLocation() : nullptr;
  if (!l) return std::nullopt;
  return l->description();
}

// Banner connector

void ADKMAdNetworkConnectorBanner::noteNetworkAnswer() {
  // The first answer only sets the returned flag; every later answer counts as a refresh. For
  // example, the first ad gives refresh false, and the second gives refresh true.
  didNetworkRefresh_ = didNetworkReturn_;
  didNetworkReturn_ = true;
}

void ADKMAdNetworkConnectorBanner::adapterDidReceiveAdView(ADKMAdNetworkAdapter* a, Object* view) {
  if (a != adapter()) return;
  // Both are held because the manager's handling can detach this connector or replace it.
  Ref<ADKMAdNetworkConnectorImpl> keep(this);
  Ref<ADKMAdNetworkAdapter> keepAdapter(a);
  noteNetworkAnswer();
  if (ADKMAdManager* m = adManager.get()) m->adRequestReturnsFromConnectorWithView(this, view);
  // The impression counts only if the previous call made this connector the received one, which
  // reportImpressionFromConnector checks.
  if (ADKMAdManager* m = adManager.get()) m->reportImpressionFromConnector(this, didNetworkRefresh_);
}

void ADKMAdNetworkConnectorBanner::adapterDidFailAd(ADKMAdNetworkAdapter* a, ADKError* error) {
  if (a != adapter()) return;
  Ref<ADKMAdNetworkConnectorImpl> keep(this);
  Ref<ADKMAdNetworkAdapter> keepAdapter(a);
  noteNetworkAnswer();
  if (ADKMAdManager* m = adManager.get()) m->adRequestFailedFromConnector(this, error);
}

void ADKMAdNetworkConnectorBanner::adapterClickDidOccurInBanner(ADKMAdNetworkAdapter* a, Object*) {
  if (a != adapter()) return;
  if (ADKMAdManager* m = adManager.get()) m->reportClickFromConnector(this, didNetworkRefresh_);
}

void ADKMAdNetworkConnectorBanner::adapterWillPresentFullScreenModal(ADKMAdNetworkAdapter*) {
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmWillPresentFullScreenModal();
  // Opening a full-screen modal also counts as a click. The manager pings at most one click per
  // connector until another connector clicks.
  if (ADKMAdManager* m = adManager.get()) m->reportClickFromConnector(this, didNetworkRefresh_);
}

void ADKMAdNetworkConnectorBanner::adapterWillDismissFullScreenModal(ADKMAdNetworkAdapter*) {
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmWillDismissFullScreenModal();
}

void ADKMAdNetworkConnectorBanner::adapterDidDismissFullScreenModal(ADKMAdNetworkAdapter*) {
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmDidDismissFullScreenModal();
}

void ADKMAdNetworkConnectorBanner::adapterWillLeaveApplication(ADKMAdNetworkAdapter*) {
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmWillLeaveApplication();
  // Leaving the application is reported as a click too, passing the connector's current refresh
  // state.
  if (ADKMAdManager* m = adManager.get()) m->reportClickFromConnector(this, didNetworkRefresh_);
}

// Interstitial connector

void ADKMAdNetworkConnectorInterstitial::adapterDidReceiveInterstitial(ADKMAdNetworkAdapter* a, Object* interstitial) {
  if (a != adapter()) return;
  Ref<ADKMAdNetworkConnectorImpl> keep(this);
  Ref<ADKMAdNetworkAdapter> keepAdapter(a);
  // Interstitial connectors track no refresh state. Their impression is reported when the ad is
  // presented, not when it arrives.
  if (ADKMAdManager* m = adManager.get()) m->adRequestReturnsFromConnectorWithInterstitial(this, interstitial);
}

void ADKMAdNetworkConnectorInterstitial::adapterDidFailInterstitial(ADKMAdNetworkAdapter* a, ADKError* error) {
  if (a != adapter()) return;
  Ref<ADKMAdNetworkConnectorImpl> keep(this);
  Ref<ADKMAdNetworkAdapter> keepAdapter(a);
  if (ADKMAdManager* m = adManager.get()) m->adRequestFailedFromConnector(this, error);
}

void ADKMAdNetworkConnectorInterstitial::adapterWillPresentInterstitial(ADKMAdNetworkAdapter*) {
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmWillPresentInterstitial();
  // The impression is reported as not a refresh.
  if (ADKMAdManager* m = adManager.get()) m->reportImpressionFromConnector(this, false);
}

void ADKMAdNetworkConnectorInterstitial::adapterWillDismissInterstitial(ADKMAdNetworkAdapter*) {
  // This flag is set so that the did-dismiss handler can tell whether this notice has already been
  // sent.
  calledWillDismissInterstitial_ = true;
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmWillDismissInterstitial();
}

void ADKMAdNetworkConnectorInterstitial::adapterDidDismissInterstitial(ADKMAdNetworkAdapter* a) {
  // Some networks skip the will-dismiss notice; the application hears both.
  if (!calledWillDismissInterstitial_) adapterWillDismissInterstitial(a);
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmDidDismissInterstitial();
}

void ADKMAdNetworkConnectorInterstitial::adapterWillLeaveApplication(ADKMAdNetworkAdapter*) {
  if (ADKMDelegate* d = adkmDelegate.get()) d->adkmWillLeaveApplication();
}

// Manager

ADKMAdManager::~ADKMAdManager() {
  // The timer is stopped and both connectors are cut off, so neither the timer nor an adapter's
  // late answer reaches this manager.
  invalidateTimer();
  requesting_ = false;
  if (requestingConnector_) requestingConnector_->detach();
  if (receivedConnector_) receivedConnector_->detach();
}

void ADKMAdManager::setDelegate(ADKMDelegate* delegate) {
  delegate_ = delegate;
  // The new delegate is passed on to live connectors too, so their adapter callbacks reach the
  // same object as the manager's own calls.
  if (requestingConnector_) requestingConnector_->adkmDelegate = delegate;
  if (receivedConnector_) receivedConnector_->adkmDelegate = delegate;
}

void ADKMAdManager::invalidateTimer() {
  if (adNetworkTimeoutTimer_) adNetworkTimeoutTimer_->invalidate();
  adNetworkTimeoutTimer_ = nullptr;
}

void ADKMAdManager::mediateForAdType(ADKAdType* type, ADKMConfig* config) {
  adType_ = type;
  config_ = config;
  // While a request is in flight, the new type and config are only stored. Later steps of the
  // running waterfall use them, but still walk the old network list.
  if (requesting_) return;
  // The config's list is copied, so the config can change without shifting the indexes the walk
  // uses.
  prioritizedAdNetCfgs_ = config && config->adNetworkConfigs()
                              ? Ref<Array>(Array::arrayWithArray(config->adNetworkConfigs()))
                              : Ref<Array>(Array::array());
  nextNetworkIndex_ = 0;
  if (ADKMDelegate* d = delegate_.get()) d->resetTimingAdapters();
  makeAdRequest();
}

ADKMAdNetworkConfig* ADKMAdManager::nextNetworkCfgByPriority() {
  while (hasNetworksLeft()) {
    // Configs without an adapter class, or entries of another type, are skipped, and each one is
    // recorded as a no-adapter exit. A config that is returned is not passed over here;
    // requestOneAdNetwork advances past it.
    auto* first = prioritizedAdNetCfgs_->at<ADKMAdNetworkConfig>(nextNetworkIndex_);
    if (first && first->adapterClass()) return first;
    ++nextNetworkIndex_;
    if (ADKMDelegate* d = delegate_.get()) d->endTimingAdapterWithExitCode(kADKMExitNoAdapter);
  }
  return nullptr;
}

bool ADKMAdManager::hasNetworksLeft() const {
  return prioritizedAdNetCfgs_ && nextNetworkIndex_ < prioritizedAdNetCfgs_->count();
}

void ADKMAdManager::makeAdRequest() {
  Ref<ADKMAdManager> keep(this);
  // Requests are made on the main thread. Called off it, the request is queued there and the call
  // returns. With no networks left it runs in place, to report no fill.
  if (hasNetworksLeft() && !MainThread::isMainThread()) {
    performSelectorOnMainThread(this, CB_SEL(ADKMAdManager, makeAdRequest), false);
    return;
  }
  // A network that fails inside its own request asks for the next one from
  // in here: the loop takes that ask, so a run of such failures never nests.
  if (inRequestLoop_) {
    nextRequested_ = true;
    return;
  }
  inRequestLoop_ = true;
  // If one network fails inside getAd, the nested call only sets nextRequested_, and this loop
  // runs again. A list of five networks that all fail at once therefore runs the loop five times
  // at a single stack depth.
  do {
    nextRequested_ = false;
    requestOneAdNetwork();
  } while (nextRequested_);
  inRequestLoop_ = false;
}

void ADKMAdManager::requestOneAdNetwork() {
  if (hasNetworksLeft()) {
    requesting_ = true;
    // Timing starts before adapterless configs are skipped, so a skipped config ends a timing with
    // the no-adapter code.
    if (ADKMDelegate* d = delegate_.get()) d->startTimingAdapter();
    if (ADKMAdNetworkConfig* entry = nextNetworkCfgByPriority()) {
      // The connector kind follows the current ad type; with no type a banner connector is made.
      Ref<ADKMAdNetworkConnectorImpl> connector =
          adType_ && adType_->isInterstitial()
              ? adopt(static_cast<ADKMAdNetworkConnectorImpl*>(new ADKMAdNetworkConnectorInterstitial()))
              : adopt(static_cast<ADKMAdNetworkConnectorImpl*>(new ADKMAdNetworkConnectorBanner()));
      connector->initWithConfig(config_, entry);
      connector->adkmDelegate = delegate_;
      connector->adManager = this;
      requestingConnector_ = connector;
      // The index moves past the chosen config here, so the next attempt starts after it.
      ++nextNetworkIndex_;
      invalidateTimer();
      double timeout = config_ ? config_->adNetworkTimeout() : ADKMConfig::kDefaultAdNetworkTimeout;
      // The timer carries the connector as its user info, so the handler knows which attempt timed
      // out.
      adNetworkTimeoutTimer_ = Timer::scheduledTimerWithTimeInterval(
          timeout, this, CB_SEL(ADKMAdManager, adNetworkTimeoutHandler), connector.get(), false);
      // The adapter is asked last, so an adapter that answers at once finds the connector
      // registered and the timer armed.
      connector->getAdFromAdapterWithType(adType_);
      return;
    }
  }
  // No usable network is left, so the waterfall ends with a no-fill ping and a no-fill error.
  invalidateTimer();
  requesting_ = false;
  reportNoFill();
  if (ADKMDelegate* d = delegate_.get()) d->adkmDidFailToReceiveAdWithError(ADKRequestError::errorWithCode(kADKErrorMediationNoFill));
}

void ADKMAdManager::adNetworkTimeoutHandler(Object* timer) {
  Ref<ADKMAdManager> keep(this);
  // The connector is held while it is told to stop, detached, and the next network is asked.
  Ref<Object> connectorObject(timer ? static_cast<Timer*>(timer)->userInfo() : nullptr);
  auto* connector = dynamic_cast<ADKMAdNetworkConnectorImpl*>(connectorObject.get());
  if (ADKMDelegate* d = delegate_.get()) d->endTimingAdapterWithExitCode(kADKMExitTimedOut);
  invalidateTimer();
  requesting_ = false;
  if (connector) {
    connector->askAdapterToStopBeingDelegate();
    // A connector that already delivered the ad on show stays attached, so that ad keeps working.
    if (connector != receivedConnector_.get()) connector->detach();
  }
  requestNextAdNetwork();
}

bool ADKMAdManager::shouldProcessResponseFromConnector(ADKMAdNetworkConnectorImpl* connector) {
  // Any answer that reaches here stops the timer and clears requesting_, even one from a connector
  // the manager is no longer waiting on.
  invalidateTimer();
  requesting_ = false;
  return connector && connector == requestingConnector_.get();
}

void ADKMAdManager::takeOverReceivedConnector(ADKMAdNetworkConnectorImpl* connector) {
  if (receivedConnector_) receivedConnector_->detach();
  receivedConnector_ = connector;
}

void ADKMAdManager::adRequestReturnsFromConnectorWithView(ADKMAdNetworkConnectorImpl* connector, Object* view) {
  Ref<ADKMAdManager> keep(this);
  if (!shouldProcessResponseFromConnector(connector)) return;
  if (ADKMDelegate* d = delegate_.get()) d->endTimingAdapterWithExitCode(kADKMExitDelivered);
  // A refresh from the connector already received keeps it. A new connector replaces the
  // previously received one and detaches it.
  if (connector != receivedConnector_.get()) takeOverReceivedConnector(connector);
  if (ADKMDelegate* d = delegate_.get()) d->adkmDidReceiveAd(view);
}

void ADKMAdManager::adRequestReturnsFromConnectorWithInterstitial(ADKMAdNetworkConnectorImpl* connector,
                                                                  Object* interstitial) {
  Ref<ADKMAdManager> keep(this);
  if (!shouldProcessResponseFromConnector(connector)) return;
  // For interstitials, the delivered exit code is recorded only when the connector is not already
  // the received one.
  if (connector != receivedConnector_.get()) {
    if (ADKMDelegate* d = delegate_.get()) d->endTimingAdapterWithExitCode(kADKMExitDelivered);
    takeOverReceivedConnector(connector);
  }
  if (ADKMDelegate* d = delegate_.get()) d->adkmDidReceiveInterstitial(interstitial);
  // The connector stays reachable as receivedConnector_, for presenting and for click and
  // impression reports.
  requestingConnector_ = nullptr;
}

void ADKMAdManager::adRequestFailedFromConnector(ADKMAdNetworkConnectorImpl* connector, ADKError* error) {
  Ref<ADKMAdManager> keep(this);
  Ref<ADKMAdNetworkConnectorImpl> keepConnector(connector);
  if (!shouldProcessResponseFromConnector(connector)) return;
  // The refresh state is read before the connector is detached and released.
  bool refresh = connector->didNetworkRefresh();
  // The failing connector is detached unless it is also the received one, whose ad may still be on
  // show.
  if (requestingConnector_ != receivedConnector_) requestingConnector_->detach();
  requestingConnector_ = nullptr;
  // A failed refresh leaves the network's current ad up.
  if (adType_ && !adType_->isInterstitial() && refresh) return;
  // Only the SDK's own domain together with the no-fill code counts as no fill. Any other error is
  // recorded as a failure.
  bool noFill = error && error->domain() == kADKErrorDomain && error->code() == kADKErrorNoFill;
  if (ADKMDelegate* d = delegate_.get()) d->endTimingAdapterWithExitCode(noFill ? kADKMExitNoFill : kADKMExitFailed);
  requestNextAdNetwork();
}

void ADKMAdManager::reportNoFill() {
  ADKMDelegate* d = delegate_.get();
  if (!d) return;
  // The timing parameters are read before the reset, so the ping carries this waterfall's
  // durations and exit codes.
  auto durations = d->adapterDurationsParameter();
  auto exitCodes = d->adapterExitCodesParameter();
  d->resetTimingAdapters();
  std::optional<std::string> qdata = config_ ? textOf(config_->qdata()) : std::nullopt;
  // A no-fill ping has no network id or allocation, and is never marked as a refresh.
  pingMediationUrls(config_ ? config_->noFillUrls() : nullptr, defaultPingURL(ADKMUtilities::kNoFillTemplate),
                    std::nullopt, std::nullopt, qdata, config_ ? config_->appKey() : std::string(), false, durations,
                    exitCodes);
}

void ADKMAdManager::reportClickFromConnector(ADKMAdNetworkConnectorImpl* connector, bool isRefresh) {
  // Only the connector whose ad is on show can report.
  if (!connector || connector != receivedConnector_.get()) return;
  // Repeated clicks from the same connector are dropped until another connector clicks.
  if (lastConnectorNotifiedForAClick_ == connector) return;
  lastConnectorNotifiedForAClick_ = connector;
  ADKMAdNetworkConfig* network = connector->networkConfig();
  pingMediationUrls(config_ ? config_->clickUrls() : nullptr, defaultPingURL(ADKMUtilities::kClickTemplate),
                    network ? std::optional<std::string>(network->nid()) : std::nullopt,
                    network ? textOf(network->allocationId()) : std::nullopt,
                    config_ ? textOf(config_->qdata()) : std::nullopt, config_ ? config_->appKey() : std::string(),
                    isRefresh, std::nullopt, std::nullopt);
}

void ADKMAdManager::reportImpressionFromConnector(ADKMAdNetworkConnectorImpl* connector, bool isRefresh) {
  if (!connector || connector != receivedConnector_.get()) return;
  std::optional<std::string> durations, exitCodes;
  if (ADKMDelegate* d = delegate_.get()) {
    durations = d->adapterDurationsParameter();
    exitCodes = d->adapterExitCodesParameter();
    d->resetTimingAdapters();
  }
  ADKMAdNetworkConfig* network = connector->networkConfig();
  // The network's own impression URLs take precedence over the config's; with neither, the default
  // template is used.
  Array* urls = network && network->impressionURLs() ? network->impressionURLs()
                : config_                            ? config_->impressionUrls()
                                                     : nullptr;
  pingMediationUrls(urls, defaultPingURL(ADKMUtilities::kImpressionTemplate),
                    network ? std::optional<std::string>(network->nid()) : std::nullopt,
                    network ? textOf(network->allocationId()) : std::nullopt,
                    config_ ? textOf(config_->qdata()) : std::nullopt, config_ ? config_->appKey() : std::string(),
                    isRefresh, durations, exitCodes);
}

void ADKMAdManager::pingMediationUrls(const Array* urls, const std::string& defaultUrl,
                                      const std::optional<std::string>& networkId,
                                      const std::optional<std::string>& allocationId,
                                      const std::optional<std::string>& qData, const std::string& appKey, bool refresh,
                                      const std::optional<std::string>& durations,
                                      const std::optional<std::string>& exitCodes) {
  // The Ref holds the list for the whole loop.
  Ref<Array> list(const_cast<Array*>(urls));
  if (!list) {
    // Without a mediation ping host there is no default address to ping.
    if (defaultUrl.empty()) return;
    // With no URL list, the single default template is pinged.
    list = Array::arrayWithObjects({String::string(defaultUrl)});
  }
  for (const auto& e : *list) {
    auto* tmpl = dynamic_cast<String*>(e.get());
    // Entries that are not strings are skipped.
    if (!tmpl) continue;
    std::string filled =
        ADKMUtilities::mediationUrlFrom(tmpl->str(), appKey, refresh, allocationId, networkId,
                                        qData ? qData : std::optional<std::string>(""), exitCodes, durations);
    // Filled texts that ADKURL rejects, such as ones with a blank, a non-ASCII byte or a stray
    // '%', are dropped without a ping.
    if (ADKURL* url = ADKURL::URLWithString(filled)) ADKClickTrackerCollection::sharedInstance()->trackURL(url);
  }
}

void ADKMAdManager::cancelPendingActions() {
  // This removes queued main-thread makeAdRequest calls as well as the time-out.
  cancelPreviousPerformRequestsWithTarget(this);
  invalidateTimer();
}

void ADKMAdManager::cancel() {
  cancelPendingActions();
  // Both connectors are told to stop and are detached. receivedConnector_ stays set, though
  // detached.
  for (ADKMAdNetworkConnectorImpl* c : {requestingConnector_.get(), receivedConnector_.get()}) {
    if (!c) continue;
    c->askAdapterToStopBeingDelegate();
    c->detach();
  }
  // The network asked last will never answer now: the next request starts afresh.
  requesting_ = false;
  nextRequested_ = false;
  requestingConnector_ = nullptr;
}

bool ADKMAdManager::changeAdTypeTo(ADKAdType* type) {
  adType_ = type;
  ADKMAdNetworkAdapter* adapter = receivedConnector_ ? receivedConnector_->adapter() : nullptr;
  // The new type is stored even when no adapter can resize. False tells the caller that the
  // current ad cannot change size.
  if (!adapter || !adapter->respondsToChangeAdSizeTo()) return false;
  adapter->changeAdSizeTo(type);
  return true;
}

void ADKMAdManager::presentInterstitialFromRootViewController(app::ViewController* controller) {
  if (ADKMAdNetworkAdapter* adapter = receivedConnector_ ? receivedConnector_->adapter() : nullptr)
    adapter->presentInterstitialFromRootViewController(controller);
}

// Glue

bool ADKMToADKGlue::init() {
  mediationManager_ = adopt(new ADKMAdManager());
  mediationManager_->setDelegate(this);
  return true;
}

ADKMToADKGlue::~ADKMToADKGlue() {
  if (mediationManager_) {
    // The delegate is cleared first, so no callback from work still pending can reach this glue
    // object as it is destroyed.
    mediationManager_->setDelegate(nullptr);
    mediationManager_->cancelPendingActions();
  }
}

ADKRequestError* ADKMToADKGlue::requestAd(ADKAdType* type, Dictionary* config, double* refreshInterval) {
  Ref<ADKRequestError> error;
  // The config is parsed with the ad unit ID as the app key, or with "" when there is no SDK
  // object.
  ADKMConfig* parsed = ADKMConfig::configWithAppKey(adkObject() ? adkObject()->adUnitID() : "", config, &error);
  // When parsing fails without giving an error, a mediation data error is returned instead.
  if (!parsed) return error ? error.get() : ADKRequestError::errorWithCode(kADKErrorMediationDataError);
  if (refreshInterval) *refreshInterval = parsed->refreshInterval();
  requestAdWithType(type, parsed);
  return nullptr;
}

ADKRequestError* ADKMToADKGlue::checkConfiguredAdType(const ADKAdType* requested, const ADKAdType* server) {
  std::string message;
  bool requestedInterstitial = requested && requested->isInterstitial();
  bool serverInterstitial = server && server->isInterstitial();
  ADKAdSize requestedSize = requested ? requested->adSize() : kADKAdSizeInvalid;
  ADKAdSize serverSize = server ? server->adSize() : kADKAdSizeInvalid;
  // Interstitial on both sides passes at once. A banner size mismatch between two standard sizes
  // is only logged. Asking for an interstitial against a banner config, or the reverse, gives an
  // invalid-ad-size error naming the other side's type.
  if (requestedInterstitial && !serverInterstitial) {
    message = "Unable to request an interstitial when server configuration was for " +
              NSStringFromADKAdSize(serverSize) + ".";
  } else if (!requestedInterstitial && serverInterstitial) {
    message = "Unable to request " + NSStringFromADKAdSize(requestedSize) +
              " when server configuration was for an interstitial.";
  } else if (requestedInterstitial) {
    return nullptr;
  } else if (!IsADKAdSizeValid(requestedSize)) {
    // A banner with an invalid size fails even when the server config is a valid banner.
    message = "Unable to request invalid ad type: " + NSStringFromADKAdSize(requestedSize) + ".";
  } else {
    if (ADKAdSizeIsStandardSize(requestedSize) && ADKAdSizeIsStandardSize(serverSize) &&
        !ADKAdSizeEqualToSize(requestedSize, serverSize))
      ADKMacros::pubLog("Warning (banner size mismatch): Attempting to request " +
                        NSStringFromADKAdSize(requestedSize) + " but server configuration was for " +
                        NSStringFromADKAdSize(serverSize) + ".");
    return nullptr;
  }
  return ADKRequestError::errorWithCode(kADKErrorMediationInvalidAdSize, &message);
}

void ADKMToADKGlue::requestAdWithType(ADKAdType* type, ADKMConfig* config) {
  Ref<ADKMToADKGlue> keep(this);
  adkmConfig_ = config;
  // A cancel (every size change during a load cancels) took the manager's
  // delegate; this request needs it back or its outcome reaches nobody.
  mediationManager_->setDelegate(this);
  if (ADKRequestError* error = checkConfiguredAdType(type, config ? config->adType() : nullptr)) {
    // A type mismatch fails the load through the SDK object and starts no waterfall.
    if (ADKObjectPrivate* o = adkObject()) o->didFailToReceiveAdWithError(error);
    return;
  }
  mediationManager_->mediateForAdType(type, config);
}

bool ADKMToADKGlue::changeAdTypeTo(ADKAdType* type) {
  if (!type || type->isInterstitial()) return false;
  if (ADKObjectPrivate* o = adkObject(); o && o->adType() && o->adType()->isInterstitial()) return false;
  return mediationManager_->changeAdTypeTo(type);
}

void ADKMToADKGlue::presentInterstitialFromRootViewController(app::ViewController* controller) {
  if (ADKObjectPrivate* o = adkObject(); o && o->adType() && o->adType()->isInterstitial())
    mediationManager_->presentInterstitialFromRootViewController(controller);
}

void ADKMToADKGlue::cancel() {
  // The delegate is cleared before the cancel, so nothing from the stopped connectors reaches the
  // SDK object; requestAdWithType sets it back.
  mediationManager_->setDelegate(nullptr);
  mediationManager_->cancel();
}

app::ViewController* ADKMToADKGlue::viewControllerForPresentingModalView() {
  ADKObjectPrivate* o = adkObject();
  return o ? o->rootViewController.get() : nullptr;
}

void ADKMToADKGlue::adkmDidReceiveAd(Object* view) {
  // The SDK object is locked into a strong Ref, so it stays alive through the state change and the
  // delegate call.
  Ref<ADKObjectPrivate> o = adkObject_.lock();
  if (!o) return;
  o->setViewForAdUsingView(view);
  o->changeState(kADKStateLoaded);
  o->delegateManager()->didReceiveAd();
}

void ADKMToADKGlue::adkmDidReceiveInterstitial(Object* interstitial) {
  // The interstitial is stored before the SDK object is checked, so it is kept even when that
  // object is gone.
  mediatedInterstitial_ = interstitial;
  Ref<ADKObjectPrivate> o = adkObject_.lock();
  if (!o) return;
  o->changeState(kADKStateLoaded);
  o->delegateManager()->didReceiveAd();
}

void ADKMToADKGlue::adkmDidFailToReceiveAdWithError(ADKError* error) {
  Ref<ADKObjectPrivate> o = adkObject_.lock();
  if (!o) return;
  // An error that is not already a request error is rewrapped with its code and localized
  // description; a null error stays null.
  Ref<ADKRequestError> requestError(dynamic_cast<ADKRequestError*>(error));
  if (!requestError && error) {
    std::string message = error->localizedDescription();
    requestError = ADKRequestError::errorWithCode(error->code(), &message);
  }
  o->failLoad(kADKStateFailed, requestError);
}

void ADKMToADKGlue::adkmWillPresentFullScreenModal() {
  // The notification is posted before the delegate hears of the modal.
  NotificationCenter::defaultCenter().postNotificationName(kADKWillPresentFullScreenNotification, nullptr);
  if (ADKObjectPrivate* o = adkObject()) o->delegateManager()->willPresentScreen();
}

void ADKMToADKGlue::adkmWillDismissFullScreenModal() {
  if (ADKObjectPrivate* o = adkObject()) o->delegateManager()->willDismissScreen();
}

void ADKMToADKGlue::adkmDidDismissFullScreenModal() {
  NotificationCenter::defaultCenter().postNotificationName(kADKDidDismissFullScreenNotification, nullptr);
  if (ADKObjectPrivate* o = adkObject()) o->delegateManager()->didDismissScreen();
}

void ADKMToADKGlue::adkmWillLeaveApplication() {
  Ref<ADKObjectPrivate> o = adkObject_.lock();
  if (!o) return;
  o->delegateManager()->willLeaveApplication();
  // The click is also recorded in the slot statistics as having sent the app to the background.
  o->slotStats()->setClickBackgroundedApp();
}

// Each request() value is checked before use; without a request these report defaults such as
// false, 0 or nullptr.
bool ADKMToADKGlue::adkmTestMode() { return request() && request()->isATestDevice(); }
Object* ADKMToADKGlue::networkExtrasFor(const std::string& className) {
  return request() ? request()->adNetworkExtrasFor(className) : nullptr;
}
int ADKMToADKGlue::userGender() { return request() ? request()->gender : 0; }
Date* ADKMToADKGlue::userBirthday() { return request() ? request()->birthday.get() : nullptr; }
ADKLocation* ADKMToADKGlue::userLocation() { return request() ? request()->location.get() : nullptr; }
Array* ADKMToADKGlue::userKeywords() { return request() ? request()->keywords.get() : nullptr; }

void ADKMToADKGlue::startTimingAdapter() {
  // Adapter timing is kept in the SDK object's slot statistics. Without that object the timing
  // call does nothing and the parameters are absent.
  if (ADKObjectPrivate* o = adkObject()) o->slotStats()->startTimingAdapter();
}
void ADKMToADKGlue::resetTimingAdapters() {
  if (ADKObjectPrivate* o = adkObject()) o->slotStats()->resetTimingAdapters();
}
void ADKMToADKGlue::endTimingAdapterWithExitCode(unsigned code) {
  if (ADKObjectPrivate* o = adkObject()) o->slotStats()->endTimingAdapterWithExitCode(code);
}
std::optional<std::string> ADKMToADKGlue::adapterDurationsParameter() {
  ADKObjectPrivate* o = adkObject();
  return o ? o->slotStats()->adapterDurationsParameter() : std::nullopt;
}
std::optional<std::string> ADKMToADKGlue::adapterExitCodesParameter() {
  ADKObjectPrivate* o = adkObject();
  return o ? o->slotStats()->adapterExitCodesParameter() : std::nullopt;
}

}  // namespace cb
