/*
 * A transparent overlay web view lies on top of the swipeable banner. Its delegate intercepts the
 * overlay page's notification URLs, passes activation changes to the ad object's delegate manager,
 * and moves the overlay on the next main run-loop turn. The overlay is also made the opener's
 * delegate, so leave-app and open-in-app events reach its page as script messages. Each time an ad
 * is shown, the banner puts the overlay back on top and loads the overlay HTML held by the ad
 * object.
 */
#include "ads/banner/PUBSwipeableBannerView.h"

#include <cstdlib>

#include "ads/web/ADKJavaScriptController.h"
#include "ads/web/ADKNotification.h"
#include "platform/foundation/RunLoop.h"

namespace cb {

ADKActivationView* ADKActivationView::activationViewWithFrame(const CGRect& frame) {
  return createAutoreleased<ADKActivationView>([&](ADKActivationView* v) { return v->initWithFrame(frame); });
}

bool ADKActivationView::initWithFrame(const CGRect& frame) {
  if (!ui::WebView::initWithFrame(frame)) return false;
  setBackgroundColor(ui::Color::clear());
  setClipsToBounds(true);
  return true;
}

// The page learns of the event through its own message function.
void ADKActivationView::didLeaveApplication() { stringByEvaluatingJavaScript("ADK_ReceiveMessage('onleaveapp');"); }

void ADKActivationView::didOpenInApplication() { stringByEvaluatingJavaScript("ADK_ReceiveMessage('onopeninapp');"); }

bool ADKActivationViewDelegate::shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                                           ui::WebNavigationType) {
  // The pool frees the objects created while parsing this URL when the method returns.
  AutoreleasePool pool;
  ADKURL* url = ADKURL::URLWithString(request.url);
  // Ordinary URLs load; notification URLs never load, because every path below returns false.
  if (!ADKNotification::isNotificationURL(url)) return true;
  ADKNotification* n = ADKNotification::notificationFromURL(url);
  auto* overlay = dynamic_cast<ADKActivationView*>(view);
  // Any other notification, or a view that is not the overlay, is swallowed with no effect.
  if (!n || n->name() != "setNativeActivationOverlay" || !overlay) return false;
  if (String* a = n->parameter("a"))
    if (ADKObjectPrivate* o = adController.get()) {
      // Only "1" and "0" act; any other value of a is ignored, while the frame parameters are
      // still applied.
      if (a->str() == "1") o->delegateManager()->didActivateAd();
      if (a->str() == "0") o->delegateManager()->didDeactivatedAd();
    }
  String* x = n->parameter("x");
  String* y = n->parameter("y");
  String* w = n->parameter("w");
  String* h = n->parameter("h");
  CGRect frame;
  // With no coordinates, the overlay fills its superview, or keeps its own frame without one;
  // otherwise each given value replaces one field, so x="10" and w="abc" set origin.x to 10 and
  // width to 0 and keep the rest.
  if (!x && !y && !w && !h) {
    frame = overlay->superview() ? overlay->superview()->bounds() : overlay->frame();
  } else {
    // Values that are not numbers count as 0.
    frame = overlay->frame();
    if (x) frame.origin.x = static_cast<float>(std::atoi(x->UTF8String()));
    if (y) frame.origin.y = static_cast<float>(std::atoi(y->UTF8String()));
    if (w) frame.size.width = static_cast<float>(std::atoi(w->UTF8String()));
    if (h) frame.size.height = static_cast<float>(std::atoi(h->UTF8String()));
  }
  activationView = overlay;
  // The frame change runs after this callback has returned, not during it.
  setActivationOverlayFrameOnNextRunLoop(frame);
  return false;
}

void ADKActivationViewDelegate::setActivationOverlayFrameOnNextRunLoop(const CGRect& frame) {
  // The block holds the delegate and the overlay strongly until it runs; an overlay already gone
  // when locked is simply not moved.
  Ref<ADKActivationViewDelegate> self(this);
  Ref<ADKActivationView> overlay = activationView.lock();
  RunLoop::main().perform([self, overlay, frame] {
    if (overlay) overlay->setFrame(frame);
  });
}

PUBSwipeableBannerView* PUBSwipeableBannerView::swipeableBannerWithAdSize(const ADKAdSize& size) {
  return createAutoreleased<PUBSwipeableBannerView>([&](PUBSwipeableBannerView* b) {
    // The overlay is laid only after a successful init, so a failed banner has none.
    if (!b->initWithAdSize(size)) return false;
    b->layActivationOverlay();
    return true;
  });
}

void PUBSwipeableBannerView::layActivationOverlay() {
  ADKObjectPrivate* o = adObject();
  // The overlay covers the bounds as they are now, and the banner holds the strong references; the
  // delegate keeps only weak ones to the object and the overlay.
  activationView_ = ADKActivationView::activationViewWithFrame(bounds());
  activationDelegate_ = createAutoreleased<ADKActivationViewDelegate>();
  activationDelegate_->adController = o;
  activationDelegate_->activationView = activationView_;
  activationView_->setDelegate(activationDelegate_.get());
  addSubview(activationView_);
  // Without an ad object, the overlay is still added but never enabled or wired to an opener.
  if (!o) return;
  o->setShouldShowActivationOverlay(true);
  if (auto* page = dynamic_cast<ADKPageAdWebView*>(o->webView()))
    if (page->pageDelegate()) page->pageDelegate()->opener()->delegate = activationView_.get();
}

void PUBSwipeableBannerView::setSwipeDelegate(ADKSwipeableBannerViewDelegate* delegate) {
  if (ADKObjectPrivate* o = adObject()) {
    o->delegateManager()->swipeDelegate = delegate;
    o->delegateManager()->adView = this;
  }
}

ADKSwipeableBannerViewDelegate* PUBSwipeableBannerView::swipeDelegate() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->delegateManager()->swipeDelegate.get() : nullptr;
}

void PUBSwipeableBannerView::hostShowAdView(ADKAdWebView* view, bool isWebView) {
  PUBBannerView::hostShowAdView(view, isWebView);
  if (!activationView_) return;
  ADKObjectPrivate* o = adObject();
  // The overlay stays on top; its page arrives with the ad.
  addSubview(activationView_);
  if (o && o->shouldShowActivationOverlay() && o->activationOverlayHTML())
    activationView_->loadHTMLString(o->activationOverlayHTML()->str(), "");
}

}  // namespace cb
