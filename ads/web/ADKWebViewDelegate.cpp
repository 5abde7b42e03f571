/*
 * Decides every navigation of an SDK web view and reacts to its load events. The base
 * ADKWebViewDelegate refuses notification URLs and handles them by name, hands mail, SMS and
 * foreign schemes to its ADKOpener, and allows only about, http(s) and (when permitted) file
 * loads. The banner, web-app and browser subclasses run their own step around these rules: banner
 * clicks are turned into in-app browser openings, web apps send the page's onshow event once, and
 * the browser keeps navigation counts and refreshes its toolbar. Page timing runs in two phases:
 * the first load start begins "plpl", and the first finish ends it and begins "plpd".
 */
#include "ads/web/ADKWebViewDelegate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ads/core/ADKClickTracker.h"
#include "ads/core/ADKObjectPrivate.h"
#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKSignals.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/web/ADKNotification.h"
#include "ads/web/ADKViewController.h"
#include "platform/ui/LinkOpener.h"

namespace cb {

namespace {
std::string lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
ADKSlotStatistics* slotStatsOf(ADKObjectPrivate* o) { return o ? o->slotStats() : nullptr; }
}  // namespace

void ADKStartPageTimings(ADKObjectPrivate* o) {
  // Starts only if "plpl" does not exist yet, so later page loads do not restart it.
  if (ADKSlotStatistics* s = slotStatsOf(o))
    if (!s->timingNamed("plpl")) s->startTimingNamed("plpl", true);
}

void ADKEndPageTimings(ADKObjectPrivate* o) {
  ADKSlotStatistics* s = slotStatsOf(o);
  // Once "plpd" exists, later finishes change nothing, so only the first finish is measured.
  if (!s || s->timingNamed("plpd")) return;
  s->endTimingNamed("plpl");
  s->startTimingNamed("plpd", true);
}

// Base rules

bool ADKWebViewDelegate::init() {
  opener_ = createAutoreleased<ADKOpener>();
  return true;
}

ADKWebViewDelegate::~ADKWebViewDelegate() {
  if (opener_) {
    // These links are cleared so the opener holds no controller, ad or view after its delegate is
    // gone.
    opener_->viewController = nullptr;
    opener_->adController = nullptr;
    opener_->webView = nullptr;
  }
}

int ADKWebViewDelegate::intForKey(const std::string& key, const Dictionary* dictionary) {
  Object* v = dictionary ? dictionary->objectForKey(key) : nullptr;
  // A missing key or a null dictionary gives -1. A string goes through atoi, so "12" gives 12 and
  // "abc" gives 0; a number is read directly; any other type gives 0.
  if (!v) return -1;
  if (auto* s = dynamic_cast<String*>(v)) return std::atoi(s->UTF8String());
  if (auto* n = dynamic_cast<Number*>(v)) return n->intValue();
  return 0;
}

void ADKWebViewDelegate::processTouchSignals(const Dictionary* p) {
  // Coordinates missing from the page arrive as -1.
  ADKSetTouchSignal(intForKey("tx", p), intForKey("ty", p), intForKey("td", p));
}

void ADKWebViewDelegate::processCanOpenURLs(const std::vector<std::string>& urls, ADKWebView* webView) {
  Dictionary* answer = ADKIdentifierUtilities::sharedInstance().canOpenURLs(urls);
  // The answer goes back to the same page as an "openableURLs" event.
  ADKNotificationCenter::postJSNotification("openableURLs", answer, webView);
}

bool ADKWebViewDelegate::isUserAction(ui::WebView* view, ui::WebNavigationType type) {
  auto* web = dynamic_cast<ADKWebView*>(view);
  // A touch counts only for fresh navigations; going back, going forward and reloading are never
  // user actions.
  return web && web->touched() && type != ui::WebNavigationType::BackForward && type != ui::WebNavigationType::Reload;
}

bool ADKWebViewDelegate::shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                                    ui::WebNavigationType type) {
  AutoreleasePool pool;
  // The handlers below can release this delegate, so it is held until the decision returns.
  Ref<ADKWebViewDelegate> keep(this);
  ADKURL* url = ADKURL::URLWithString(request.url);
  if (!url) return false;
  const std::string scheme = lower(url->scheme());
  // Each request that carries a User-Agent updates the stored agent string.
  if (std::string agent = request.header("User-Agent"); !agent.empty()) ADKNetworkUtilities::setUserAgentString(agent);
  auto* webView = dynamic_cast<ADKWebView*>(view);
  opener_->viewController = viewController;
  if (webView) opener_->webView = webView;
  // The opener is refreshed on every request, so it always acts for the view and controller
  // currently in use.
  opener_->userActed = isUserAction(view, type);

  if (type == ui::WebNavigationType::LinkClicked) {
    // If the page is a.html and the link is a.html#top, the URLs match once the fragments are
    // stripped, and the load is refused.
    if (!url->fragment().empty() && view &&
        ADKNetworkUtilities::urlStringWithoutHashFragment(url->absoluteString()) ==
            ADKNetworkUtilities::urlStringWithoutHashFragment(view->content().currentURL()))
      return false;  // an anchor on the page shown
    if (ADKObjectPrivate* object = opener_->adController.get();
        scheme.rfind("http", 0) == 0 && object && object->isMRAID()) {
      opener_->openBrowserToURL(url, kADKOrientationAny);
      return false;
    }
  }
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string(url->absoluteString()), "u");
  ADKNotificationCenter& center = ADKNotificationCenter::defaultCenter();

  if (ADKNotification::isNotificationURL(url)) {
    ADKNotification* n = ADKNotification::notificationFromURL(url);
    // A notification URL that cannot be parsed is refused and not reported.
    if (!n) return false;
    info->setObject(String::string(n->name()), "a");
    center.postNotificationName(kADKDidReceiveWebActionNotification, view, info);
    const std::string& name = n->name();
    Dictionary* p = n->parameters();
    auto param = [&](const char* key) -> String* { return p ? p->get<String>(key) : nullptr; };
    if (name == "click") {
      if (String* u = param("u"))
        if (ADKURL* target = ADKURL::URLWithString(u->str())) {
          ADKSlotStatistics* stats = slotStatsOf(opener_->adController.get());
          // The statistics may swap the click target for another URL; without statistics, the
          // target itself is tracked.
          ADKURL* ping = stats ? stats->updateStatsAndReturnSpamClickURL(target) : target;
          ADKClickTrackerCollection::sharedInstance()->trackURL(ping);
        }
    } else if (name == "close") {
      if (auto* controller = dynamic_cast<ADKViewController*>(viewController.get())) controller->relinquishScreen();
    } else if (name == "httpTrack") {
      if (String* u = param("u"))
        if (ADKURL* target = ADKURL::URLWithString(u->str()))
          ADKClickTrackerCollection::sharedInstance()->trackURL(target);
    } else if (name == "log") {
      // Page text: no control characters reach the terminal.
      std::fprintf(stderr, "%s\n", param("string") ? ui::withoutControlCharacters(param("string")->str()).c_str() : "(null)");
    } else if (name == "open") {
      opener_->openNotification(n);
    } else if (name == "touch") {
      processTouchSignals(p);
    } else if (name == "vibrate") {
      std::fprintf(stderr, "ads: the page asked for a vibration (this desktop has none)\n");
    } else if (name == "canOpenURLs") {
      processCanOpenURLs(ADKSplitString(param("urls") ? param("urls")->str() : "", ','), webView);
    } else if (name == "appEvent") {
      processAppEvent(p);
    } else if (name == "customClose") {
      if (auto* webApp = dynamic_cast<ADKWebAppViewController*>(viewController.get()))
        webApp->setUseCustomClose(param("custom_close") && param("custom_close")->str() == "1");
    } else {
      // Names not handled here are passed to the notification center.
      center.postNotificationFromURL(url, view, 0);
    }
    // Every notification URL is consumed here; the page never navigates to one.
    return false;
  }

  // A scripted load to a path shorter than two characters is not reported: "/" is skipped, while
  // "/a" is reported.
  if (type != ui::WebNavigationType::Other || url->path().size() >= 2)
    center.postNotificationName(kADKDidReceiveWebActionNotification, view, info);
  if (scheme == "mailto") {
    opener_->openEmailComposer(url);
    return false;
  }
  if (scheme == "sms") {
    opener_->openSmsComposer(url);
    return false;
  }
  // File loads follow allowFileAccess, which the view's owner sets.
  if (scheme == "file") return allowFileAccess;
  if (scheme == "about") return true;
  if (scheme == "http" || scheme == "https") {
    // The stash entry is rewritten only when the URL changes.
    if (webView && !(webView->url() && webView->url()->isEqual(url))) webView->vars()->setURL(url, webView);
    return true;
  }
  // Any other scheme is handed to the opener and never loaded in the view.
  opener_->openApp(url);
  return false;
}

void ADKWebViewDelegate::webViewDidFinishLoad(ui::WebView* view) {
  Ref<ADKWebViewDelegate> keep(this);
  if (auto* webView = dynamic_cast<ADKWebView*>(view)) {
    // Every finished load tells the page the current orientation; the event fires only when that
    // orientation has changed.
    webView->forceRotateToOrientation(ADKStatusBarOrientation());
    // This must be set before loadedFirstPage and the subclasses' steps, because notifyOfSdkEvent
    // is silent until then.
    webView->setDidReceiveLoadEvent(true);
  }
  // Only the first finished load posts the notification and calls loadedFirstPage.
  if (hasLoadedAtLeastOnce_) return;
  hasLoadedAtLeastOnce_ = true;
  ADKNotificationCenter::defaultCenter().postNotificationName(kADKWebViewDidFinishLoadNotification, view);
  loadedFirstPage(view);
}

void ADKWebViewDelegate::didFailLoadWithError(ui::WebView* view, const ui::WebError&) {
  ADKNotificationCenter::defaultCenter().postNotificationName(kADKWebViewDidFailLoadNotification, view);
}

// The banner's page

bool ADKBannerPageDelegate::initWithObjectPrivate(ADKObjectPrivate* object, ADKAdWebView* page) {
  if (!ADKWebViewDelegate::init()) return false;
  object_ = object;
  page_ = page;
  // The opener acts for this ad when it opens links or apps.
  opener()->adController = object;
  return true;
}

ADKBannerPageDelegate::~ADKBannerPageDelegate() { clearObjectPrivate(); }

void ADKBannerPageDelegate::clearObjectPrivate() {
  object_ = nullptr;
  if (opener()) opener()->adController = nullptr;
}

bool ADKBannerPageDelegate::isClick(ui::WebView* view, ui::WebNavigationType type) {
  auto* webView = dynamic_cast<ADKWebView*>(view);
  ADKObjectPrivate* object = object_.get();
  // A navigation counts as a click only once the ad has loaded, at least kMinimumClickDelay has
  // passed since that load, the view was touched, and the navigation is not back, forward or
  // reload.
  return object && object->state() == kADKStateLoaded &&
         ADKTiming::counter() - object->timeLastLoaded() >= kMinimumClickDelay &&
         type != ui::WebNavigationType::BackForward && type != ui::WebNavigationType::Reload && webView &&
         webView->touched();
}

void ADKBannerPageDelegate::processAppEvent(const Dictionary* p) {
  ADKWebViewDelegate::processAppEvent(p);
  String* name = p ? p->get<String>("name") : nullptr;
  ADKObjectPrivate* object = object_.get();
  if (!object || !name) return;
  String* info = p->get<String>("info");
  ADKDelegateManager* m = object->delegateManager();
  // App events go to the interstitial's delegate for interstitial ads and to the ad view's
  // delegate otherwise; missing info becomes an empty string.
  if (object->adType() && object->adType()->isInterstitial())
    m->interstitialDidReceiveAppEvent(m->interstitial.get(), name->str(), info ? info->str() : "");
  else m->adViewDidReceiveAppEvent(m->adView.get(), name->str(), info ? info->str() : "");
}

bool ADKBannerPageDelegate::shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                                       ui::WebNavigationType type) {
  Ref<ADKBannerPageDelegate> keep(this);
  Ref<ADKObjectPrivate> object = object_.lock();
  // For banners, the view controller is taken again from the ad on every request, so the opener
  // presents over the current root controller.
  if (object && object->adType() && !object->adType()->isInterstitial()) {
    viewController = object->rootViewController;
    opener()->delegateManager = object->delegateManager();
    opener()->viewController = viewController;
  }
  if (!isClick(view, type)) return ADKWebViewDelegate::shouldStartLoadWithRequest(view, request, type);
  // A click still has to pass the base rules, but the banner never navigates to it: an allowed
  // http(s) target opens in the in-app browser with the ad's orientations and the page's URL as
  // referrer.
  if (ADKWebViewDelegate::shouldStartLoadWithRequest(view, request, type)) {
    AutoreleasePool pool;
    opener()->referringURL = ADKURL::URLWithString(view->content().currentURL());
    ADKURL* target = ADKURL::URLWithString(request.url);
    ADKURL* clicked = target && object ? object->slotStats()->updateStatsAndReturnSpamClickURL(target) : target;
    if (clicked && lower(clicked->scheme()).rfind("http", 0) == 0)
      opener()->openBrowserToURL(clicked, object ? object->supportedOrientations() : kADKOrientationAny);
  }
  return false;
}

void ADKBannerPageDelegate::webViewDidFinishLoad(ui::WebView* view) {
  Ref<ADKBannerPageDelegate> keep(this);
  ADKWebViewDelegate::webViewDidFinishLoad(view);
  Ref<ADKObjectPrivate> object = object_.lock();
  if (ADKAdWebView* page = page_.get(); object && page)
    if (ADKAdWebViewDelegate* render = object->webViewDelegate()) render->webViewDidFinishLoad(page);
}

void ADKBannerPageDelegate::didFailLoadWithError(ui::WebView* view, const ui::WebError& error) {
  Ref<ADKBannerPageDelegate> keep(this);
  ADKWebViewDelegate::didFailLoadWithError(view, error);
  Ref<ADKObjectPrivate> object = object_.lock();
  if (ADKAdWebView* page = page_.get(); object && page)
    if (ADKAdWebViewDelegate* render = object->webViewDelegate()) {
      // Cancellations are reported apart from failures, and only failures carry the error text.
      if (error.code == ui::WebError::Cancelled) render->webViewDidCancelLoad(page);
      else render->webViewDidFailLoad(page, error.description);
    }
}

// Web apps

void ADKWebAppWebViewDelegate::setPendingOnShow(bool pending) {
  pendingOnShow_ = pending;
  // If the page has already loaded, onshow goes out at once; otherwise webViewDidFinishLoad sends
  // it later.
  if (ADKWebView* view = webView.get(); view && view->didReceiveLoadEvent()) postOnShowEvent();
}

void ADKWebAppWebViewDelegate::postOnShowEvent() {
  // calledOnShow_ makes onshow a one-time event for the life of this delegate.
  if (!pendingOnShow_ || calledOnShow_) return;
  if (ADKWebView* view = webView.get()) view->notifyOfSdkEvent("onshow");
  pendingOnShow_ = false;
  calledOnShow_ = true;
}

void ADKWebAppWebViewDelegate::webViewDidStartLoad(ui::WebView* view) {
  ADKStartPageTimings(opener()->adController.get());
  ADKWebViewDelegate::webViewDidStartLoad(view);
}

void ADKWebAppWebViewDelegate::webViewDidFinishLoad(ui::WebView* view) {
  Ref<ADKWebAppWebViewDelegate> keep(this);
  ADKEndPageTimings(opener()->adController.get());
  // The base marks the load event before postOnShowEvent runs; in the other order,
  // notifyOfSdkEvent would drop onshow.
  ADKWebViewDelegate::webViewDidFinishLoad(view);
  postOnShowEvent();
}

// The in-app browser

bool ADKBrowserWebViewDelegate::shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                                           ui::WebNavigationType type) {
  // Only links and form submissions count. Plain http and https are counted apart, and other
  // schemes are not counted.
  if (type == ui::WebNavigationType::LinkClicked || type == ui::WebNavigationType::FormSubmitted)
    if (ADKSlotStatistics* s = slotStatsOf(opener()->adController.get())) {
      const std::string scheme = lower(ui::LinkOpener::schemeOf(request.url));
      if (scheme == "http") s->incrementPageNavigationCount();
      if (scheme == "https") s->incrementSSLPageNavigationCount();
    }
  return ADKWebViewDelegate::shouldStartLoadWithRequest(view, request, type);
}

void ADKBrowserWebViewDelegate::webViewDidStartLoad(ui::WebView* view) {
  ADKStartPageTimings(opener()->adController.get());
  ADKWebViewDelegate::webViewDidStartLoad(view);
  // The toolbar is refreshed on start, finish and failure, so it follows the page's loading state.
  if (ADKBrowserController* browser = browserController.get()) browser->refreshToolbar();
}

void ADKBrowserWebViewDelegate::webViewDidFinishLoad(ui::WebView* view) {
  Ref<ADKBrowserWebViewDelegate> keep(this);
  ADKEndPageTimings(opener()->adController.get());
  ADKWebViewDelegate::webViewDidFinishLoad(view);
  if (ADKBrowserController* browser = browserController.get()) browser->refreshToolbar();
}

void ADKBrowserWebViewDelegate::didFailLoadWithError(ui::WebView* view, const ui::WebError& error) {
  ADKWebViewDelegate::didFailLoadWithError(view, error);
  if (ADKBrowserController* browser = browserController.get()) browser->refreshToolbar();
}

}  // namespace cb
