/*
 * Runs an interstitial ad: init creates the private ad object over the screen bounds, wraps its
 * web page in a view controller and listens for that page's web actions. An interstitial loads
 * once and presents once; after hasBeenUsed_ is set, any further load or present only reports a
 * usage error. loadAndDisplayRequest adds an ADKInterstitialAppController that covers the window
 * with an image, becomes the SDK delegate and presents, restores or times out the ad. It keeps
 * itself alive until it gives the window back.
 */
#include "ads/web/ADKInterstitial.h"

#include <algorithm>
#include <cmath>

#include "ads/core/ADKClickTracker.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "ads/web/ADKJavaScriptController.h"
#include "ads/web/ADKNotification.h"
#include "platform/app/Screen.h"

namespace cb {

namespace {
// Null when there is no private object, no web view, or the platform view is not an ADKWebView.
ADKWebView* pageOf(ADKObjectPrivate* o) {
  return o && o->webView() ? dynamic_cast<ADKWebView*>(o->webView()->platformView()) : nullptr;
}
}  // namespace

bool ADKInterstitial::init() {
  Ref<ADKObjectPrivate> o = adopt(new ADKObjectPrivate());
  // If the frame setup fails, nothing is attached and init fails.
  if (!o->initWithFrame(app::Screen::main().bounds())) return false;
  o->delegateManager()->interstitial = this;
  ADKPrivateUtilities::setPrivateObject(o, this);
  ADKWebView* page = pageOf(o);
  viewController_ =
      createAutoreleased<ADKWebAppViewController>([&](ADKWebAppViewController* c) { return c->initWithWebView(page); });
  if (auto* adapter = dynamic_cast<ADKPageAdWebView*>(o->webView()))
    if (adapter->pageDelegate()) adapter->pageDelegate()->viewController = viewController_.get();
  // The observer is filtered to this page as sender; without a page no web actions are observed.
  if (page)
    ADKNotificationCenter::defaultCenter().addObserver(this, CB_SEL(ADKInterstitial, webAction),
                                                       kADKDidReceiveWebActionNotification, page);
  return true;
}

ADKInterstitial::~ADKInterstitial() {
  ADKObjectPrivate* o = privateObject();
  request_ = nullptr;
  // The page delegate's plain pointer is cleared before the controller is released next, so the
  // delegate is not left pointing at it.
  if (o)
    if (auto* adapter = dynamic_cast<ADKPageAdWebView*>(o->webView()))
      if (adapter->pageDelegate()) adapter->pageDelegate()->viewController = nullptr;
  viewController_ = nullptr;
  if (o) o->cancelPendingAndFutureActions();
  ADKNotificationCenter::defaultCenter().removeObserver(this);
  NotificationCenter::defaultCenter().removeObserver(this);
  ADKPrivateUtilities::removePrivateObjectForKey(this);
}

ADKObjectPrivate* ADKInterstitial::privateObject() const {
  return dynamic_cast<ADKObjectPrivate*>(ADKPrivateUtilities::privateObjectForKey(this));
}

void ADKInterstitial::setAdUnitID(const std::string& id) {
  if (ADKObjectPrivate* o = privateObject()) o->setAdUnitID(id);
}
std::string ADKInterstitial::adUnitID() const {
  ADKObjectPrivate* o = privateObject();
  return o ? o->adUnitID() : "";
}
void ADKInterstitial::setDelegate(ADKInterstitialDelegate* delegate) {
  if (ADKObjectPrivate* o = privateObject()) {
    o->delegateManager()->interstitialDelegate = delegate;
    o->delegateManager()->interstitial = this;
  }
}
ADKInterstitialDelegate* ADKInterstitial::delegate() const {
  ADKObjectPrivate* o = privateObject();
  return o ? o->delegateManager()->interstitialDelegate.get() : nullptr;
}

bool ADKInterstitial::isReady() const {
  ADKObjectPrivate* o = privateObject();
  return o && o->state() == kADKStateLoaded;
}

void ADKInterstitial::loadRequest(ADKRequestPrivate* request) {
  // The request is stored before the used check, so the usage error can carry it.
  request_ = request;
  if (hasBeenUsed_) {
    sendInterstitialUsageError();
    return;
  }
  if (ADKObjectPrivate* o = privateObject()) o->loadRequest(request);
}

void ADKInterstitial::presentFromRootViewController(app::ViewController* controller) {
  // Delegate calls made while presenting may drop the last outside reference to this interstitial.
  Ref<ADKInterstitial> keep(this);
  if (hasBeenUsed_) {
    sendInterstitialUsageError();
    return;
  }
  ADKObjectPrivate* o = privateObject();
  // Not ready leaves hasBeenUsed_ false, so presenting can be retried later.
  if (!isReady() || !o) {
    ADKMacros::pubLog(kNotReadyMessage);
    return;
  }
  if (!o->isMediating() && viewController_) {
    Ref<ADKObjectPrivate> object(o);
    if (o->webView()) o->webView()->setDelegate(nullptr);
    viewController_->setDelegateManager(o->delegateManager());
    viewController_->setSupportedOrientations(o->supportedOrientations());
    viewController_->setAdController(o);
    // The web view now belongs to the shown controller and is detached from the ad object; pending
    // tracking URLs fire at the moment of showing.
    o->setWebView(nullptr);
    if (Array* urls = o->pendingTrackingURLs()) ADKClickTrackerCollection::sharedInstance()->trackURLs(urls);
    Ref<ADKWebAppViewController> shown = viewController_;
    // Our reference is dropped before presenting, while the local one keeps the controller alive
    // through the call.
    viewController_ = nullptr;
    shown->presentFromViewController(controller);
  } else if (o->isMediating()) {
    o->presentMediatedInterstitialFromRootViewController(controller);
  }
  // Set even when neither branch showed anything, for example when there is no view controller
  // left.
  hasBeenUsed_ = true;
}

void ADKInterstitial::loadAndDisplayRequest(ADKRequestPrivate* request, ui::View* window, ui::Image* initialImage) {
  ADKObjectPrivate* o = privateObject();
  if (!o) return;
  // Set before the used check, so it is recorded even on a rejected call.
  o->calledLoadAndDisplayRequest = true;
  request_ = request;
  if (hasBeenUsed_) {
    sendInterstitialUsageError();
    return;
  }
  // Without a stored value the default of 5 seconds is used. A stored number or text such as "7.5"
  // becomes 7.5 and later 7 whole seconds; any other type counts as 0.
  double timeout = kDefaultTimeout;
  if (Object* stored = ADKUserDefaults::standardUserDefaults()->objectForKey("applicationTimeout")) {
    if (auto* n = dynamic_cast<Number*>(stored)) timeout = n->floatValue();
    else if (auto* s = dynamic_cast<String*>(stored)) timeout = std::strtof(s->UTF8String(), nullptr);
    else timeout = 0;
    // A stored value from anywhere is held to the fetcher's range before it becomes whole seconds.
    if (!std::isfinite(timeout)) timeout = 0;
    timeout = std::min(timeout, ADKAdFetcher::kMaxInterstitialTimeout);
    // A zero, negative or unreadable timeout logs and returns before anything is loaded.
    if (!(timeout > 0)) {
      ADKMacros::pubLog(kZeroTimeoutMessage);
      return;
    }
  }
  ADKInterstitialAppController* controller =
      createAutoreleased<ADKInterstitialAppController>([&](ADKInterstitialAppController* c) {
        return c->initWithWindow(window, initialImage, static_cast<int>(timeout), this);
      });
  // The controller stays alive through its own self-reference, not through this assignment.
  o->delegateManager()->sdkInterstitialDelegate = controller;
  o->loadRequest(request);
}

void ADKInterstitial::cancel() {
  if (ADKObjectPrivate* o = privateObject()) o->cancelPendingAndFutureActions();
}

void ADKInterstitial::sendInterstitialError(ADKRequestError* error) {
  Ref<ADKInterstitial> keep(this);
  Ref<ADKRequestError> keepError(error);
  ADKMacros::pubLog(error ? error->localizedDescription() : "(null)");
  ADKObjectPrivate* o = privateObject();
  if (!o) return;
  o->cancelPendingActions();
  // Pending actions stop before the failure is reported.
  o->failLoad(kADKStateFailed, error, {.refusal = true});
}

void ADKInterstitial::sendInterstitialUsageError() {
  sendInterstitialError(ADKRequestError::errorWithCode(kADKErrorInterstitialAlreadyUsed, request_.get()));
}

// A link or "open" of the shown page stops what is pending. The page's own
// first load is a navigation too: while the ad is still loading it must not
// cancel the load it belongs to.
void ADKInterstitial::webAction(Object* notification) {
  auto* n = dynamic_cast<Notification*>(notification);
  String* a = n && n->userInfo() ? n->userInfo()->get<String>("a") : nullptr;
  ADKObjectPrivate* o = privateObject();
  // Actions arriving before the ad has loaded are ignored, so the page's own first load cannot
  // cancel it.
  if (!o || o->state() != kADKStateLoaded) return;
  if (!a || a->str() == "open") o->cancelPendingActions();
}

// The start-up controller

bool ADKInterstitialAppController::initWithWindow(ui::View* window, ui::Image* image, int timeoutSeconds,
                                                  ADKInterstitial* interstitial) {
  interstitial_ = interstitial;
  // This self-reference keeps the controller alive until restoreWindowAndRelease lets it go.
  selfRetain_ = this;
  window_ = window;
  if (window) {
    storedUserViews_ = window->subviews();
    // The user's views are taken off in order and kept, so they can be put back in the same order.
    for (auto& v : storedUserViews_) v->removeFromSuperview();
  }
  // The status bar's earlier state is remembered so it can be restored.
  hideStatusBar_ = ADKStatusBar::isHidden();
  ADKStatusBar::setHidden(true);
  // One-shot timer; timeout runs once if neither an ad nor a failure stops it first.
  timeout_ = Timer::scheduledTimerWithTimeInterval(timeoutSeconds, this, CB_SEL(ADKInterstitialAppController, timeout),
                                                   nullptr, false);
  CGRect frame = window ? window->frame() : app::Screen::main().bounds();
  // The origin is zeroed so the cover fills the window in the window's own coordinates.
  frame.origin = CGPointZero;
  ui::View* cover = ui::View::viewWithFrame(frame);
  setView(cover);
  if (window) window->addSubview(cover);
  imageView_ = ui::ImageView::imageViewWithImage(image);
  imageView_->setFrame(frame);
  cover->addSubview(imageView_);
  return true;
}

ADKInterstitialAppController::~ADKInterstitialAppController() {
  if (timeout_) timeout_->invalidate();
  if (imageView_) imageView_->removeFromSuperview();
}

void ADKInterstitialAppController::interstitialDidReceiveAd(ADKInterstitial* interstitial) {
  if (timeout_) timeout_->invalidate();
  // Presenting from this controller shows the ad above the covered window.
  if (interstitial) interstitial->presentFromRootViewController(this);
}

void ADKInterstitialAppController::interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError* error) {
  Ref<ADKInterstitialAppController> keep(this);
  if (timeout_) timeout_->invalidate();
  // Only a no-fill failure is recorded as such in the slot statistics.
  if (error && error->code() == kADKErrorNoFill && interstitial_ && interstitial_->privateObject())
    interstitial_->privateObject()->slotStats()->setAppOpenInterstitialNoFill();
  removeSelfAsDelegate();
  restoreWindowAndRelease();
}

void ADKInterstitialAppController::interstitialWillDismissScreen(ADKInterstitial*) {
  Ref<ADKInterstitialAppController> keep(this);
  removeSelfAsDelegate();
  restoreWindowAndRelease();
}

void ADKInterstitialAppController::removeSelfAsDelegate() {
  if (interstitial_ && interstitial_->privateObject()) {
    ADKDelegateManager* m = interstitial_->privateObject()->delegateManager();
    if (m->sdkInterstitialDelegate.refersTo(this)) m->sdkInterstitialDelegate = nullptr;
  }
}

// Gives the window back once, whichever of fail, dismiss and time-out comes
// first: the covering view goes too, and the views come back in their order.
void ADKInterstitialAppController::restoreWindowAndRelease() {
  if (restored_) return;
  restored_ = true;
  ADKStatusBar::setHidden(hideStatusBar_);
  if (imageView_) imageView_->removeFromSuperview();
  if (isViewLoaded()) view()->removeFromSuperview();
  // If the application's window is already gone, the stored views are simply dropped.
  if (Ref<ui::View> window = window_.lock())
    for (auto& v : storedUserViews_) window->addSubview(v);
  storedUserViews_.clear();
  // The reference is autoreleased rather than released at once, so the controller survives the
  // call chain that brought it here.
  if (selfRetain_) autoreleased(selfRetain_.detach());
}

void ADKInterstitialAppController::timeout(Object*) {
  Ref<ADKInterstitialAppController> keep(this);
  if (timeout_) timeout_->invalidate();
  // A local reference keeps the interstitial alive across dismissal, the error and the cancel.
  Ref<ADKInterstitial> interstitial = interstitial_;
  if (interstitial && interstitial->privateObject())
    interstitial->privateObject()->slotStats()->setAppOpenInterstitialTimeOut();
  ADKMacros::pubLog(kTimedOutMessage);
  // The window is given back first, and only then is the timeout error reported and the request
  // cancelled.
  interstitialWillDismissScreen(interstitial);
  if (interstitial) {
    interstitial->sendInterstitialError(
        ADKRequestError::errorWithCode(kADKErrorTimeout, interstitial->privateRequest()));
    interstitial->cancel();
  }
}

}  // namespace cb
