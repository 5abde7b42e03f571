/*
 * Connects the ad core to the web layer. Installing registers a forwarder to the shared
 * core-script controller and a factory that builds an ADKPageAdWebView for each ad page;
 * uninstalling undoes both. An ADKPageAdWebView owns an inner ADKWebView. When it is given a
 * delegate, it puts a new ADKBannerPageDelegate, bound to that delegate's ad object, between the
 * inner page and the core, so the page's navigation and load events reach the ad through it.
 */
#include "ads/core/ADKObjectPrivate.h"
#include "ads/web/ADKJavaScriptController.h"

namespace cb {

// The ad object's page

bool ADKPageAdWebView::initWithFrame(CGRect frame) {
  // Creation fails, and so does init, when the inner web view cannot be built.
  page_ = ADKWebView::webViewWithFrame(frame);
  return page_ != nullptr;
}

ADKPageAdWebView::~ADKPageAdWebView() {
  if (pageDelegate_) {
    // The page delegate is detached only while it is still the page's delegate, so a delegate that
    // someone else installed later stays in place.
    if (page_ && page_->delegate() == pageDelegate_.get()) page_->setDelegate(nullptr);
    pageDelegate_->clearObjectPrivate();
  }
  // The inner view may outlive this wrapper, so it drops its reference to the ad object here.
  if (page_) page_->adObject = nullptr;
}

void ADKPageAdWebView::loadHTMLString(const std::string& html, ADKURL* baseURL) {
  page_->loadHTMLString(html, baseURL);
}

void ADKPageAdWebView::setDelegate(ADKAdWebViewDelegate* d) {
  ADKAdWebView::setDelegate(d);
  // A null delegate only detaches the page; pageDelegate_ is kept, but it no longer receives the
  // page's events.
  if (!d) {
    page_->setDelegate(nullptr);
    return;
  }
  // Only a banner delegate carries an ad object; any other delegate gets a page delegate bound to
  // no object.
  auto* banner = dynamic_cast<ADKBannerWebViewDelegate*>(d);
  ADKObjectPrivate* object = banner ? banner->objectPrivate() : nullptr;
  // The old page delegate is cut off from its ad before it is replaced, so it cannot act for the
  // previous ad if something still holds it.
  if (pageDelegate_) pageDelegate_->clearObjectPrivate();
  pageDelegate_ = createAutoreleased<ADKBannerPageDelegate>(
      [&](ADKBannerPageDelegate* p) { return p->initWithObjectPrivate(object, this); });
  page_->adObject = object;
  page_->setDelegate(pageDelegate_.get());
}

// Installation

namespace {
// Forwards to whichever core-script controller is current (a new one after clear()).
class SharedControllerForwarder : public ADKJavaScriptControlling {
 public:
  void executeJavaScriptFileFromURL(const std::string& scriptURL, ADKObjectPrivate* delegate) override {
    ADKJavaScriptController::sharedInstance()->executeJavaScriptFileFromURL(scriptURL, delegate);
  }
  void abandonRequest(ADKObjectPrivate* delegate, bool stalled) override {
    ADKJavaScriptController::sharedInstance()->abandonRequest(delegate, stalled);
  }
};
}  // namespace

void ADKInstallWebLayer() {
  // A function-local static lives until the program exits, so the pointer handed to setShared
  // stays valid after this returns.
  static SharedControllerForwarder forwarder;
  ADKJavaScriptControlling::setShared(&forwarder);
  ADKAdWebView::setFactory([](CGRect frame) -> ADKAdWebView* {
    return createAutoreleased<ADKPageAdWebView>([&](ADKPageAdWebView* v) { return v->initWithFrame(frame); });
  });
}

void ADKUninstallWebLayer() {
  ADKJavaScriptControlling::setShared(nullptr);
  ADKAdWebView::setFactory(nullptr);
  // Routing and the factory are unhooked before the controller is cleared, so nothing reaches it
  // while it is torn down.
  ADKJavaScriptController::clear();
}

}  // namespace cb
