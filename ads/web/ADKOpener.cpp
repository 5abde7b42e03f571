#include "ads/web/ADKOpener.h"

#include <cstdio>

#include "ads/core/ADKClickTracker.h"
#include "ads/core/ADKObjectPrivate.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKUtilities.h"
#include "ads/web/ADKNotification.h"
#include "ads/web/ADKViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/LinkOpener.h"

namespace cb {

// Desktop stand-ins

namespace {
// Process-wide state behind ADKDesktopServices. All three capabilities start false, so by default
// no mail, text or store page is shown.
struct DesktopState {
  std::vector<ADKComposerRecord> records;
  bool mail = false, text = false, store = false;
};
DesktopState& desktop() {
  // Allocated once and never destroyed, so it stays usable while other statics are torn down at
  // exit.
  static auto* s = new DesktopState();
  return *s;
}
std::string textOf(Dictionary* d, const char* key) {
  // Gives "" when the dictionary is null, the key is missing or the value is not a String, so
  // callers can compare text without null checks.
  String* s = d ? d->get<String>(key) : nullptr;
  return s ? s->str() : "";
}
}  // namespace

// Keeps empty pieces: "a,,b" gives {"a", "", "b"}, "a," gives {"a", ""} and "" gives {""}. The
// last piece runs to the end because npos is passed as the length.
std::vector<std::string> ADKSplitString(const std::string& s, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = s.find(separator, start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

const std::vector<ADKComposerRecord>& ADKDesktopServices::records() { return desktop().records; }
void ADKDesktopServices::record(ADKComposerRecord r) { desktop().records.push_back(std::move(r)); }
bool ADKDesktopServices::canSendMail() { return desktop().mail; }
bool ADKDesktopServices::canSendText() { return desktop().text; }
bool ADKDesktopServices::storeLoadsProducts() { return desktop().store; }
void ADKDesktopServices::setCapabilities(bool mail, bool text, bool store) {
  desktop().mail = mail;
  desktop().text = text;
  desktop().store = store;
}
// Replaces the whole state, which drops recorded requests and turns every capability off again.
void ADKDesktopServices::reset() { desktop() = DesktopState(); }

// The opener

ADKOpener::~ADKOpener() = default;

void ADKOpener::openNotification(ADKNotification* n) {
  if (!n) return;
  Ref<ADKOpener> keep(this);
  Dictionary* p = n->parameters();
  const std::string action = textOf(p, "a");
  // Store actions are handled before the URL check because their URL is only a fallback and may be
  // absent.
  if (action == "in_app_store") {
    std::string u = textOf(p, "u");
    ADKURL* fallback = u.empty() ? nullptr : ADKURL::URLWithString(u);
    if (isInAppStoreSupported()) openInAppStore(textOf(p, "product_id"), fallback);
    else openApp(fallback);
    return;
  }
  String* u = p ? p->get<String>("u") : nullptr;
  ADKURL* url = u ? ADKURL::URLWithString(u->str()) : nullptr;
  String* html = p ? p->get<String>("html") : nullptr;
  // Nothing happens unless there is a URL, a web app given as inline HTML, or an expand, which
  // reuses the ad's own web view.
  if (!url && !(action == "webapp" && html) && action != "expand") return;
  const std::string o = textOf(p, "o");
  // "p" selects portrait and "l" selects landscape. A missing or other value allows any
  // orientation.
  const int orientation = o == "p"   ? kADKOrientationCodePortrait
                          : o == "l" ? kADKOrientationCodeLandscape
                                     : kADKOrientationAny;
  const bool customClose = textOf(p, "custom_close") == "1";
  if (action == "browser" || action == "video") {
    // Video always opens with any orientation; only the browser action honours "o".
    openBrowserToURL(url, action == "browser" ? orientation : kADKOrientationAny);
  } else if (action == "webapp") {
    if (url) openWebApp(url, orientation, customClose);
    else openWebAppWithHTML(html ? &html->str() : nullptr, orientation, customClose);
  } else if (action == "expand") {
    expandToWebAppWithSupportedOrientations(orientation, customClose);
  } else {
    openApp(url);  // "call", "app" and any other action
  }
}

void ADKOpener::openInAppStore(const std::string& productId, ADKURL* fallbackURL) {
  ADKComposerRecord r;
  r.kind = "store";
  r.productId = productId;
  // The request is recorded before the capability check, so a store page that falls back to the
  // URL still appears in records.
  ADKDesktopServices::record(r);
  if (!isInAppStoreSupported()) {
    openApp(fallbackURL);
    return;
  }
  Ref<ADKComposerController> store(createAutoreleased<ADKComposerController>());
  store->record = r;
  Ref<ADKOpener> self(this);
  Ref<ADKURL> fallback(fallbackURL);
  // Read now, so a later setCapabilities call does not change this request.
  const bool loads = ADKDesktopServices::storeLoadsProducts();
  // The product page answers later, as the store's loader would.
  RunLoop::current().perform([self, store, fallback, loads] {
    AutoreleasePool pool;
    if (loads) {
      if (Ref<app::ViewController> presenter = self->viewController.lock()) {
        presenter->presentViewController(store, true);
        self->didOpenInApp();
      }
    } else {
      self->openApp(fallback);
    }
  });
}

void ADKOpener::openBrowserToURL(ADKURL* url, int supportedOrientations) {
  if (!checkStateWithParamter(url)) return;
  Ref<ADKOpener> keep(this);
  Ref<ADKBrowserController> browser = adopt(new ADKBrowserController());
  browser->init();
  browser->setSupportedOrientations(supportedOrientations);
  browser->setAdController(adController.get());
  browser->load(url, referringURL);
  browser->setDelegateManager(delegateManager);
  browser->presentFromViewController(viewController.get());
  // Drops the local reference once presented; presentFromViewController makes the controller
  // retain itself until it relinquishes the screen.
  browser = nullptr;
  didOpenInApp();
}

ADKWebAppViewController* ADKOpener::overlayWithWebView(ADKWebView* webView, int orientations, bool usingCustomClose) {
  // A null webView makes the controller create its own view. A non-null one is marked expandable
  // and moved into the overlay.
  ADKWebAppViewController* c = createAutoreleased<ADKWebAppViewController>(
      [&](ADKWebAppViewController* w) { return w->initWithWebView(webView); });
  c->setSupportedOrientations(orientations);
  c->setDelegateManager(delegateManager);
  c->setAdController(adController.get());
  c->setUseCustomClose(usingCustomClose);
  return c;
}

void ADKOpener::openWebApp(ADKURL* url, int supportedOrientations, bool usingCustomClose) {
  if (!checkStateWithParamter(url)) return;
  Ref<ADKOpener> keep(this);
  ADKWebAppViewController* c = overlayWithWebView(nullptr, supportedOrientations, usingCustomClose);
  c->load(url);
  c->presentFromViewController(viewController.get());
  didOpenInApp();
}

void ADKOpener::openWebAppWithHTML(const std::string* html, int supportedOrientations, bool usingCustomClose) {
  if (!checkStateWithParamter(html)) return;
  Ref<ADKOpener> keep(this);
  ADKWebAppViewController* c = overlayWithWebView(nullptr, supportedOrientations, usingCustomClose);
  c->loadHTML(html, nullptr);
  c->presentFromViewController(viewController.get());
  didOpenInApp();
}

void ADKOpener::expandToWebAppWithSupportedOrientations(int supportedOrientations, bool usingCustomClose) {
  Ref<ADKWebView> view = webView.lock();
  if (!checkStateWithParamter(view)) return;
  // A presenter that is an SDK controller means the ad already fills the screen, so a second
  // expand does nothing.
  if (dynamic_cast<ADKViewController*>(viewController.get())) return;  // already full screen
  Ref<ADKOpener> keep(this);
  ADKWebAppViewController* c = overlayWithWebView(view, supportedOrientations, usingCustomClose);
  c->presentFromViewController(viewController.get());
  didOpenInApp();
}

void ADKOpener::openApp(ADKURL* url) {
  if (!url) return;
  // Leaving the application needs a user touch. Without one, only a log line is written and
  // nothing is reported.
  if (!userActed) {
    ADKMacros::pubLog("Not opening " + url->absoluteString() + ": the ad asked without a touch of the user.");
    return;
  }
  Ref<ADKOpener> keep(this);
  didOpenExternalApp();
  if (delegateManager) delegateManager->willLeaveApplication();
  // Lets ADKWebAppViewController::shouldDismissOnAppClose keep the web app up once when the user
  // comes back.
  didOpenAnotherApplication = true;
  if (ADKObjectPrivate* object = adController.get()) object->slotStats()->setClickBackgroundedApp();
  // The link opener keeps to its allow-list (http(s) and registered schemes) and never uses a shell.
  std::string target = url->absoluteString();
  // Only the string is captured, so the open runs on a later run-loop turn even if url has been
  // released.
  RunLoop::current().perform([target] { ui::LinkOpener::shared().openURL(target); });
}

void ADKOpener::openEmailComposer(ADKURL* url) {
  if (!checkStateWithParamter(url)) return;
  Ref<ADKOpener> keep(this);
  const std::string& text = url->absoluteString();
  std::string rest = text.size() > 7 ? text.substr(7) : "";
  std::string recipient = rest;
  Dictionary* query = nullptr;
  if (size_t q = rest.find('?'); q != std::string::npos) {
    recipient = rest.substr(0, q);
    std::string queryText = rest.substr(q + 1);
    query = ADKNetworkUtilities::dictionaryFromQueryString(&queryText, true);
  }
  ADKComposerRecord r;
  r.kind = "mail";
  r.to = {recipient};
  if (String* cc = query ? query->get<String>("cc") : nullptr) r.cc = ADKSplitString(cc->str(), ',');
  if (String* bcc = query ? query->get<String>("bcc") : nullptr) r.bcc = ADKSplitString(bcc->str(), ',');
  r.subject = textOf(query, "subject");
  r.body = textOf(query, "body");
  ADKDesktopServices::record(r);
  if (ADKDesktopServices::canSendMail()) {
    ADKComposerController* composer = createAutoreleased<ADKComposerController>();
    composer->record = r;
    presentComposerController(composer);
  }
  // Click pings and the leave notice go out whether or not a composer could be shown.
  didOpenExternalApp();
}

void ADKOpener::openSmsComposer(ADKURL* url) {
  if (!checkStateWithParamter(url)) return;
  Ref<ADKOpener> keep(this);
  const std::string& text = url->absoluteString();
  // Skips four characters, the length of "sms:". "sms:1,2?body=x" gives recipients {"1", "2"} and
  // body "x".
  std::string rest = text.size() > 4 ? text.substr(4) : "";
  std::string recipients = rest;
  Dictionary* query = nullptr;
  if (size_t q = rest.find('?'); q != std::string::npos) {
    recipients = rest.substr(0, q);
    std::string queryText = rest.substr(q + 1);
    query = ADKNetworkUtilities::dictionaryFromQueryString(&queryText, true);
  }
  ADKComposerRecord r;
  r.kind = "sms";
  r.to = ADKSplitString(recipients, ',');
  r.body = textOf(query, "body");
  ADKDesktopServices::record(r);
  // When texts cannot be sent, the request stays recorded but nothing is presented or reported.
  if (!ADKDesktopServices::canSendText()) return;
  ADKComposerController* composer = createAutoreleased<ADKComposerController>();
  composer->record = r;
  presentComposerController(composer);
  didOpenExternalApp();
}

void ADKOpener::presentComposerController(app::ViewController* composer) {
  Ref<app::ViewController> presenter = viewController.lock();
  if (!composer || !presenter) return;
  // An SDK presenter whose view has not yet appeared cannot present. The call is repeated after
  // 0.25 s until it can, and the closure holds both opener and composer meanwhile.
  if (auto* sdk = dynamic_cast<ADKViewController*>(presenter.get()); sdk && !sdk->viewHasAppearedNow()) {
    Ref<ADKOpener> self(this);
    Ref<app::ViewController> c(composer);
    Timer::scheduledTimerWithTimeInterval(0.25, false, [self, c](Timer*) { self->presentComposerController(c); });
    return;
  }
  // The bar's hidden flag is read before presenting and set again afterwards, so a composer over a
  // full-screen ad leaves the bar hidden.
  const bool hidden = ADKStatusBar::isHidden();
  presenter->presentViewController(composer, true);
  if (hidden) ADKStatusBar::setHidden(true);
}

void ADKOpener::composerDidFinish() {
  if (Ref<app::ViewController> presenter = viewController.lock()) presenter->dismissViewController(true);
}

void ADKOpener::didOpen() {
  // Sends the ad's pending click URLs through the shared tracker; nothing is sent once the ad
  // object is gone.
  if (ADKObjectPrivate* object = adController.get())
    if (Array* urls = object->pendingClickURLs()) ADKClickTrackerCollection::sharedInstance()->trackURLs(urls);
}

void ADKOpener::didOpenInApp() {
  didOpen();
  if (ADKOpenerDelegate* d = delegate.get()) d->didOpenInApplication();
}

void ADKOpener::didOpenExternalApp() {
  didOpen();
  if (ADKOpenerDelegate* d = delegate.get()) d->didLeaveApplication();
}

}  // namespace cb
