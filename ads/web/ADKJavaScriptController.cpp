/*
 * Turns ad objects' request parameters into ad URLs by running a downloaded core script inside a
 * hidden web view owned by a lazily created shared controller. executeJavaScriptFileFromURL queues
 * the ad object and either serves the cached script at once or revalidates it after moving its
 * expiry an hour ahead. Once script text is there, buildAdURLForPendingDelegates moves each queued
 * object, oldest first, into delegates_ under a fresh numeric request id and sends its parameters
 * to the page. Commands sent before the page first loads are held and replayed in order. The
 * page's answers arrive as notifications that are accepted only from that page, and every failure
 * path answers each waiting object once through failWaitingRequests.
 */
#include "ads/web/ADKJavaScriptController.h"

#include <mutex>

#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "ads/web/ADKNotification.h"
#include "platform/foundation/Clock.h"

namespace cb {

namespace {
// Holds the one owning reference to the shared controller: sharedInstance creates it on first use
// and clear() drops it.
ADKJavaScriptController* gShared = nullptr;

// The page's base: the ad server's origin (the core script's when unset).
ADKURL* adServerBaseURL() {
  // An empty ad host falls back to the static host.
  std::string host = Settings::current()->get(settings::kAdsAdHost);
  if (host.empty()) host = Settings::current()->get(settings::kAdsStaticHost);
  ADKURL* url = ADKURL::URLWithString(host);
  // Text that does not parse, or has no host, gives no base URL, and the page is then loaded with
  // nullptr as its base.
  if (!url || url->host().empty()) return nullptr;
  std::string origin = url->scheme() + "://" + url->host();
  if (url->hasPort()) origin += ":" + std::to_string(url->port());
  return ADKURL::URLWithString(origin);
}
}  // namespace

namespace {
// Anything that is not a Notification, or one without user info, yields an empty dictionary, so
// the handlers can read keys without null checks.
Dictionary* userInfoOf(Object* notification) {
  auto* n = dynamic_cast<Notification*>(notification);
  return n && n->userInfo() ? n->userInfo() : Dictionary::dictionary();
}
Object* senderOf(Object* notification) {
  auto* n = dynamic_cast<Notification*>(notification);
  return n ? n->object() : nullptr;
}
// A missing or non-String value reads as "". `present` lets a caller tell a missing key from an
// empty one.
std::string textOf(Dictionary* info, const char* key, bool* present = nullptr) {
  String* s = info->get<String>(key);
  if (present) *present = s != nullptr;
  return s ? s->str() : "";
}
}  // namespace

ADKJavaScriptController* ADKJavaScriptController::sharedInstance() {
  if (!gShared) {
    Ref<ADKJavaScriptController> c = adopt(new ADKJavaScriptController());
    c->init();
    // adopt took the initial reference, and detach hands it to gShared, so the instance lives
    // until clear().
    gShared = c.detach();
  }
  return gShared;
}

void ADKJavaScriptController::clear() {
  ADKJavaScriptController* old = gShared;
  // gShared is nulled before the release, so it never points at an object whose destructor is
  // running.
  gShared = nullptr;
  if (old) old->release();
}

bool ADKJavaScriptController::init() {
  buildAdWebViewDelegate_ = createAutoreleased<ADKWebViewDelegate>();
  // Registration happens before any page exists, with the still-null page as the object; each
  // handler checks the sender itself.
  registerForJavaScriptNotifications();
  return true;
}

ADKJavaScriptController::~ADKJavaScriptController() {
  unregisterFromJavaScriptNotifications();
  clearCachedFile();
  // Detaching the page and the cached file from this object keeps them from calling back into it
  // while it is destroyed.
  if (buildAdWebView_) buildAdWebView_->setDelegate(nullptr);
  buildAdWebView_ = nullptr;
  buildAdWebViewDelegate_ = nullptr;
  removeAllDelegates();
  pendingJavaScriptCommands_.clear();
  ADKNotificationCenter::defaultCenter().removeObserver(this);
}

// Requests

void ADKJavaScriptController::executeJavaScriptFileFromURL(const std::string& scriptURL, ADKObjectPrivate* delegate) {
  if (!delegate) return;
  // The calls below can answer ad objects synchronously, and those answers may release the
  // controller; this reference keeps it alive until return.
  Ref<ADKJavaScriptController> keep(this);
  // Inserted at the front: pendingDelegates_ is newest first, so back() is the oldest request.
  addPendingDelegate(delegate);
  // A different URL cancels the old download and starts a new cached file, while the same URL
  // reuses the current one.
  if (cachedJavaScriptFileURL() != scriptURL) {
    clearCachedFile();
    buildAdJS_ = ADKCachedFile::cachedFileWithURL(this, ADKURL::URLWithString(scriptURL));
  }
  // One statistics object for the controller's life: each new one would
  // write the user defaults out again when it goes.
  if (!scriptStats_) {
    scriptStats_ = adopt(new ADKStatisticsCore());
    scriptStats_->init();
    scriptStats_->setIdentifier(kStatisticsIdentifier);
  }
  ADKStatisticsCore* stats = scriptStats_.get();
  Date* expiry = stats->dateForKey("expireDate");
  const double now = Date::date()->timeIntervalSinceReferenceDate();
  // No stored expiry counts as fresh, and an expiry equal to now is still fresh.
  const bool fresh = !expiry || expiry->timeIntervalSinceReferenceDate() >= now;
  std::optional<std::string> text = buildAdJS_ ? buildAdJS_->contentAsString() : std::nullopt;
  const bool present = text && !text->empty();
  // A fresh, non-empty script is served at once. Otherwise the expiry is moved to now + 3600
  // before revalidating, so a request made at now + 1800 with text present is served from the
  // cache.
  if (fresh && present) {
    cachedFileDownloadDidEnd(buildAdJS_);
  } else if (buildAdJS_) {
    stats->setDate(Date::dateWithTimeIntervalSinceReferenceDate(now + kReuseSeconds), "expireDate");
    stats->synchronize();
    buildAdJS_->validate();
  } else {
    // No usable script address: nothing can be fetched.
    failedToDownloadJavaScriptWithError(nullptr);
  }
}

std::string ADKJavaScriptController::cachedJavaScriptFileURL() const {
  // Empty when there is no file or no source URL, so the first call with any non-empty URL builds
  // a new cached file.
  return buildAdJS_ && buildAdJS_->sourceURL() ? buildAdJS_->sourceURL()->absoluteString() : "";
}

void ADKJavaScriptController::clearCachedFile() {
  if (!buildAdJS_) return;
  // The delegate is removed first, so cancel cannot report back into this controller.
  buildAdJS_->setDelegate(nullptr);
  buildAdJS_->cancel();
  buildAdJS_ = nullptr;
}

void ADKJavaScriptController::addPendingDelegate(ADKObjectPrivate* delegate) {
  pendingDelegates_.insert(pendingDelegates_.begin(), Ref<ADKObjectPrivate>(delegate));
}

void ADKJavaScriptController::addDelegate(ADKObjectPrivate* delegate) {
  if (!delegate) return;
  // Ids start at 1 and increase per request, as decimal text. The page's answer carries the id
  // back as "request_id", so the id must be set before the parameters are sent.
  std::string id = std::to_string(requestId_);
  delegate->setRequestId(id);
  delegates_[id] = delegate;
  ++requestId_;
}

void ADKJavaScriptController::removeDelegateWithRequestId(const std::string& requestId) { delegates_.erase(requestId); }

void ADKJavaScriptController::removeAllDelegates() {
  // Also stops listening for the script's answers, which the destructor relies on.
  unregisterFromJavaScriptNotifications();
  pendingDelegates_.clear();
  delegates_.clear();
}

// Notifications

void ADKJavaScriptController::registerForJavaScriptNotifications() {
  ADKNotificationCenter& center = ADKNotificationCenter::defaultCenter();
  // The object filter is whatever page exists at the time of the call.
  center.addObserver(this, CB_SEL(ADKJavaScriptController, loadAdURL), "loadAdURL", buildAdWebView_.get());
  center.addObserver(this, CB_SEL(ADKJavaScriptController, invalidRequest), "invalidRequest", buildAdWebView_.get());
  center.addObserver(this, CB_SEL(ADKJavaScriptController, loadSdkConstants), "loadSdkConstants",
                     buildAdWebView_.get());
}

void ADKJavaScriptController::unregisterFromJavaScriptNotifications() {
  ADKNotificationCenter& center = ADKNotificationCenter::defaultCenter();
  for (const char* name : {"loadAdURL", "invalidRequest", "loadSdkConstants"})
    center.removeObserver(this, name, buildAdWebView_.get());
}

void ADKJavaScriptController::registerForWebViewNotifications() {
  // setupBuildAdWebView runs again after each discardPage; the flag keeps a page from being
  // registered twice.
  if (observingWebView_) return;
  observingWebView_ = true;
  ADKNotificationCenter& center = ADKNotificationCenter::defaultCenter();
  center.addObserver(this, CB_SEL(ADKJavaScriptController, webViewDidFinishLoad), kADKWebViewDidFinishLoadNotification,
                     buildAdWebView_.get());
  center.addObserver(this, CB_SEL(ADKJavaScriptController, webViewDidFailLoad), kADKWebViewDidFailLoadNotification,
                     buildAdWebView_.get());
}

void ADKJavaScriptController::unregisterFromWebViewNotifications() {
  // Reset so that the next page's setup registers again.
  observingWebView_ = false;
  ADKNotificationCenter& center = ADKNotificationCenter::defaultCenter();
  // These removals name the current page, so they must run while buildAdWebView_ is still set.
  center.removeObserver(this, kADKWebViewDidFinishLoadNotification, buildAdWebView_.get());
  center.removeObserver(this, kADKWebViewDidFailLoadNotification, buildAdWebView_.get());
}

// The page

void ADKJavaScriptController::setupBuildAdWebView() {
  buildAdWebView_ = ADKWebView::webViewWithFrame(CGRectZero);
  buildAdWebView_->content().setScriptLimits({.secondsPerCall = kScriptSecondsPerCall,
                                              .secondsPerDocumentScript = kScriptSecondsToLoad,
                                              .heapBytes = kScriptHeapBytes,
                                              .pageSecondsInAll = kScriptSecondsInAll});
  // Measured on the main thread's own processor time, so that a busy machine
  // taking the processor away mid-call does not stop a sound script.
  buildAdWebView_->content().setScriptClock(threadCPUSeconds);
  // The page is hidden with a zero frame: it only runs script and is never shown.
  buildAdWebView_->setHidden(true);
  buildAdWebView_->setDelegate(buildAdWebViewDelegate_.get());
  registerForWebViewNotifications();
  // The script is inlined into the page; an unreadable script gives an empty page. The base URL is
  // the ad server's origin from adServerBaseURL.
  std::string script = buildAdJS_ ? buildAdJS_->contentAsString().value_or("") : "";
  buildAdWebView_->loadHTMLString("<html><head><script>" + script + "</script></head><body></body></html>",
                                  adServerBaseURL());
}

void ADKJavaScriptController::runCommandOnWebView(const std::string& command) {
  if (buildAdWebViewDelegate_->hasLoadedAtLeastOnce() && buildAdWebView_) {
    buildAdWebView_->stringByEvaluatingJavaScript(command);
  } else {
    // Queued at the front and replayed from the back, so order is kept: A then B are stored as [B,
    // A], and replay runs A, then B.
    pendingJavaScriptCommands_.insert(pendingJavaScriptCommands_.begin(), command);
  }
}

void ADKJavaScriptController::buildAdURLFromRequestParameters(Dictionary* parameters) {
  std::optional<std::string> text = buildAdJS_ ? buildAdJS_->contentAsString() : std::nullopt;
  // With no script text the request goes down the failure path. A null parameters dictionary only
  // builds the page.
  if (!text || text->empty()) {
    failedToDownloadJavaScriptWithError(nullptr);
    return;
  }
  if (!buildAdWebView_) setupBuildAdWebView();
  if (!parameters) return;
  String* json = ADKMacros::jsonifyDictionary(parameters);
  // A null JSON result sends "ADK_buildAdURL();".
  runCommandOnWebView("ADK_buildAdURL(" + (json ? json->str() : std::string()) + ");");
}

void ADKJavaScriptController::buildAdURLForPendingDelegates() {
  Ref<ADKJavaScriptController> keep(this);
  std::optional<std::string> text = buildAdJS_ ? buildAdJS_->contentAsString() : std::nullopt;
  // This and failedToDownloadJavaScriptWithError call each other only on opposite tests of the
  // same text, so they cannot loop.
  if (!text || text->empty()) {
    // Nothing to run (an empty or unreadable script): the waiting requests
    // are told while they are still in the queue.
    failedToDownloadJavaScriptWithError(nullptr);
    return;
  }
  while (!pendingDelegates_.empty()) {
    Ref<ADKObjectPrivate> oldest = pendingDelegates_.back();
    pendingDelegates_.pop_back();
    // Moved into delegates_ under a new id before its parameters are sent, so the page's answer
    // can be matched.
    addDelegate(oldest);
    // Each request's temporaries are freed before the next one is built.
    AutoreleasePool pool;
    buildAdURLFromRequestParameters(oldest->requestParameters());
  }
}

// A request that cannot be served now is answered once and forgotten: a
// later load of the script must not answer it a second time.
void ADKJavaScriptController::failedToDownloadJavaScriptWithError(ADKError*) {
  Ref<ADKJavaScriptController> keep(this);
  std::optional<std::string> text = buildAdJS_ ? buildAdJS_->contentAsString() : std::nullopt;
  // If the cached file still has text, the waiting requests are served from it instead of failed.
  if (text && !text->empty()) {
    buildAdURLForPendingDelegates();
    return;
  }
  // Only queued requests fail; those already handed to the page keep waiting for its answer.
  failWaitingRequests(/*asked=*/false, /*queued=*/true);
}

void ADKJavaScriptController::cachedFileDownloadDidEnd(ADKCachedFile*) {
  Ref<ADKJavaScriptController> keep(this);
  buildAdURLForPendingDelegates();
  // This goes through runCommandOnWebView, so it is held until the page loads, and it is sent even
  // when no request was served.
  runCommandOnWebView("ADK_getSdkConstants();");
}

void ADKJavaScriptController::cachedFileDownloadDidFail(ADKCachedFile*, ADKError* error) {
  failedToDownloadJavaScriptWithError(error);
}

void ADKJavaScriptController::webViewDidFinishLoad(Object*) {
  Ref<ADKJavaScriptController> keep(this);
  // Failures are still listened for: a later call may overrun the page's limits.
  while (!pendingJavaScriptCommands_.empty()) {
    // back() is the oldest command.
    std::string command = pendingJavaScriptCommands_.back();
    pendingJavaScriptCommands_.pop_back();
    if (buildAdWebView_) buildAdWebView_->stringByEvaluatingJavaScript(command);
  }
}

void ADKJavaScriptController::webViewDidFailLoad(Object* notification) {
  // Failures of any other page are ignored.
  if (!buildAdWebView_ || senderOf(notification) != buildAdWebView_.get()) return;
  Ref<ADKJavaScriptController> keep(this);
  ADKMacros::pubLog("The core script's page failed (a script overran its time or memory, or the page did not load); "
                    "it is made again for the next request.");
  failWaitingRequests(/*asked=*/true, /*queued=*/true);
}

void ADKJavaScriptController::failWaitingRequests(bool asked, bool queued) {
  Ref<ADKJavaScriptController> keep(this);
  // Taken out first: each request hears of the failure once, and what its
  // ad object does on hearing it (a new load) finds the controller ready.
  std::vector<Ref<ADKObjectPrivate>> waiting;
  if (asked) {
    for (auto& [id, d] : delegates_) waiting.push_back(d);
    delegates_.clear();
  }
  if (queued) {
    // Queued requests are collected oldest first, after the asked ones.
    for (auto it = pendingDelegates_.rbegin(); it != pendingDelegates_.rend(); ++it) waiting.push_back(*it);
    pendingDelegates_.clear();
  }
  // The page is dropped before anyone is told, so a new load triggered by a failure builds a fresh
  // page.
  if (asked) discardPage();
  for (auto& d : waiting) d->failedJavaScriptFile();
}

void ADKJavaScriptController::discardPage() {
  unregisterFromWebViewNotifications();
  pendingJavaScriptCommands_.clear();
  if (buildAdWebView_) {
    buildAdWebView_->setDelegate(nullptr);
    buildAdWebView_->stopLoading();
    // Freed after this event: its failure report may still be on the stack.
    autoreleased(buildAdWebView_.detach());
  }
  // A fresh delegate has not loaded yet, so commands for the next page are held until it loads.
  buildAdWebViewDelegate_ = createAutoreleased<ADKWebViewDelegate>();
}

void ADKJavaScriptController::abandonRequest(ADKObjectPrivate* delegate, bool stalled) {
  Ref<ADKJavaScriptController> keep(this);
  // Erasing the container entries may drop the last other reference to the delegate; this one
  // keeps it alive until return.
  Ref<ADKObjectPrivate> keepDelegate(delegate);
  std::erase_if(pendingDelegates_, [&](const Ref<ADKObjectPrivate>& d) { return d.get() == delegate; });
  bool wasAsked = false;
  for (auto it = delegates_.begin(); it != delegates_.end();) {
    if (it->second.get() == delegate) {
      it = delegates_.erase(it);
      wasAsked = true;
    } else {
      ++it;
    }
  }
  // Only a stalled request that the page was already asked about discards the page. A queued or
  // merely cancelled request is just removed.
  if (!stalled || !wasAsked || !buildAdWebView_) return;
  // The page took the request and never answered: it is of no more use, and
  // the others it holds will not be answered either.
  ADKMacros::pubLog("The core script did not answer in time; its page is made again for the next request.");
  // Queued requests stay, to be sent to a new page on the next load.
  failWaitingRequests(/*asked=*/true, /*queued=*/false);
}

// Answers


void ADKJavaScriptController::loadAdURL(Object* notification) {
  // Only the core script's own page answers: an ad's page must not speak for it.
  if (!buildAdWebView_ || senderOf(notification) != buildAdWebView_.get()) return;
  Ref<ADKJavaScriptController> keep(this);
  Dictionary* info = userInfoOf(notification);
  // A missing id reads as "", which is never a key, because keys are decimal numbers starting at
  // 1.
  const std::string requestId = textOf(info, "request_id");
  bool hasCheck = false;
  const std::string check = textOf(info, "check_oid", &hasCheck);
  // A missing check_oid means true; when present, only "1" means true, so "0" gives false.
  shouldCheckOid_ = !hasCheck || check == "1";
  auto it = delegates_.find(requestId);
  if (it == delegates_.end()) return;
  // Holding a reference keeps the object alive if its callback causes its entry to be erased.
  Ref<ADKObjectPrivate> d = it->second;
  d->loadAdURL(info);
  removeDelegateWithRequestId(requestId);
}

void ADKJavaScriptController::invalidRequest(Object* notification) {
  // Only the core script's own page answers: an ad's page must not speak for it.
  if (!buildAdWebView_ || senderOf(notification) != buildAdWebView_.get()) return;
  Ref<ADKJavaScriptController> keep(this);
  Dictionary* info = userInfoOf(notification);
  ADKMacros::pubLog("Invalid Request: " + info->description());
  auto it = delegates_.find(textOf(info, "request_id"));
  if (it == delegates_.end()) return;
  Ref<ADKObjectPrivate> d = it->second;
  // Erased before the object is told, so anything it does on hearing the failure finds no stale
  // entry.
  delegates_.erase(it);
  d->invalidJavaScriptRequest();
}

void ADKJavaScriptController::loadSdkConstants(Object* notification) {
  // Only the core script's own page answers: an ad's page must not speak for it.
  if (!buildAdWebView_ || senderOf(notification) != buildAdWebView_.get()) return;
  Dictionary* info = userInfoOf(notification);
  auto pathOf = [&](const char* key) -> std::optional<std::string> {
    bool present = false;
    std::string v = textOf(info, key, &present);
    // A present but empty value is passed as "", which differs from a missing key, passed as
    // nullptr.
    return present ? std::optional<std::string>(v) : std::nullopt;
  };
  auto banner = pathOf("mraid_banner_path"), interstitial = pathOf("mraid_interstitial_path"),
       expanded = pathOf("mraid_expanded_banner_path");
  ADKMRAIDInterceptor::setBannerImplementationPath(banner ? &*banner : nullptr);
  ADKMRAIDInterceptor::setInterstitialImplementationPath(interstitial ? &*interstitial : nullptr);
  ADKMRAIDInterceptor::setExpandedBannerImplementationPath(expanded ? &*expanded : nullptr);
  // Only the exact text "1" disables redirects; any other value, or none, allows them.
  if (textOf(info, "mraid_disable_redirect") == "1") ADKMRAIDInterceptor::disallow();
  else ADKMRAIDInterceptor::allow();
  ADKUserDefaults* defaults = ADKUserDefaults::standardUserDefaults();
  for (const char* key : {"bad_ad_report_path", "as_domains"}) {
    std::string v = textOf(info, key);
    // Empty values leave the stored defaults untouched.
    if (!v.empty()) defaults->setObject(String::string(v), key);
  }
}

}  // namespace cb
