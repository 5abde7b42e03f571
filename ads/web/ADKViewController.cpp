/*
 * Implements the full-screen layers an ad shows over the publisher's screen. ADKViewController
 * presents and dismisses a layer. The first layer, shown from a non-SDK controller, hides the
 * status bar, disables the idle timer and tells the delegate manager, and every layer keeps itself
 * alive through selfRetain_ until relinquishScreen. ADKWebAppViewController holds back loads until
 * viewWillAppear. There it moves in or creates a web view, wires an ADKWebAppWebViewDelegate and
 * adds a close button, and for an expanded ad it leaves a screenshot in the banner's place until
 * collapse. ADKBrowserController pairs a web view with a toolbar, and ADKIntrinsicImages decodes
 * and caches the built-in button images.
 */
#include "ads/web/ADKViewController.h"

#include "ads/core/ADKObjectPrivate.h"
#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKDevice.h"
#include "ads/foundation/ADKStringEncoding.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "ads/web/ADKIntrinsicImageData.h"
#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewAnimator.h"

namespace cb {

namespace {
bool gStatusBarHidden = false;
}  // namespace

bool ADKStatusBar::isHidden() { return gStatusBarHidden; }
void ADKStatusBar::setHidden(bool hidden) { gStatusBarHidden = hidden; }

// ADKViewController

int ADKViewController::orientationFromString(const std::string& text) {
  if (text == "any") return kADKOrientationAny;
  if (text == "portrait") return kADKOrientationCodePortrait;
  if (text == "landscape") return kADKOrientationCodeLandscape;
  // Any other text, including "" or a different letter case, maps to none.
  return kADKOrientationNone;
}

bool ADKViewController::init() {
  supportedOrientations_ = kADKOrientationAny;
  return true;
}

ADKViewController::~ADKViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // Only the layer presented from a publisher controller announced willPresentScreen, so only it
  // reports the dismissal.
  if (wasFirst_ && delegateManager_) delegateManager_->didDismissScreen();
}

void ADKViewController::loadView() {
  ui::View* v = ui::View::viewWithFrame(app::Screen::main().bounds());
  v->setBackgroundColor(ui::Color::black());
  v->setClipsToBounds(true);
  setView(v);
}

ADKDelegateManager* ADKViewController::delegateManager() {
  // Created on first use, so a controller that was never given a manager still hands one out.
  if (!delegateManager_) delegateManager_ = adopt(new ADKDelegateManager());
  return delegateManager_.get();
}

void ADKViewController::setAdController(ADKObjectPrivate* o) { adController_ = o; }

bool ADKViewController::isFirstADKViewController() const {
  // True when the parent is null or a publisher controller. A parent that is itself an SDK
  // controller makes this a nested layer.
  return dynamic_cast<ADKViewController*>(parent()) == nullptr;
}

void ADKViewController::presentFromViewController(app::ViewController* controller) {
  if (!controller) {
    ADKMacros::pubLog(kNoViewControllerMessage);
    return;
  }
  Ref<ADKViewController> keep(this);
  // Input stays off until viewDidAppear turns it back on, which also limits viewDidAppear's setup
  // to once per presentation.
  view()->setUserInteractionEnabled(false);
  // Registers for foreground notices only once, however often the controller is presented.
  if (!observing_) {
    observing_ = true;
    NotificationCenter::defaultCenter().addObserver(this, CB_SEL(ADKViewController, appDidEnterForeground),
                                                    kADKAppWillEnterForegroundNotification, nullptr);
  }
  // The controller owns itself while on screen. relinquishScreen clears this, after which other
  // references decide its lifetime.
  selfRetain_ = this;
  NotificationCenter::defaultCenter().postNotificationName(kADKWillPresentFullScreenNotification, this);
  // Presenting over a publisher controller starts the full-screen session. Presenting over another
  // SDK controller only stacks a layer and leaves the status bar, idle timer and delegate calls to
  // the first layer.
  if (!dynamic_cast<ADKViewController*>(controller)) {
    wasFirst_ = true;
    interactingWithParent_ = true;
    delegateManager()->willPresentScreen();
    hideStatusBar();
    // The publisher's idle-timer setting is saved so relinquishScreen can put it back.
    publisherIdleTimerDisabled_ = app::Application::shared().isIdleTimerDisabled();
    app::Application::shared().setIdleTimerDisabled(true);
    presentSelfFrom(controller);
  } else {
    interactingWithParent_ = false;
    controller->presentViewController(this, true);
  }
}

void ADKViewController::presentSelfFrom(app::ViewController* controller) {
  if (!controller) return;
  controller->presentViewController(this, true);
  // Also calls viewDidAppear after kAppearanceDelay; whichever of the two calls comes first does
  // the work.
  performSelectorAfterDelay(this, CB_SEL(ADKViewController, appearedOnce), kAppearanceDelay);
}

void ADKViewController::appearedOnce() { viewDidAppear(true); }

void ADKViewController::viewDidAppear(bool animated) {
  // The first call after presenting finds input disabled, runs the base handler and enables input.
  // Later calls only set the flag.
  if (!view()->isUserInteractionEnabled()) {
    app::ViewController::viewDidAppear(animated);
    view()->setUserInteractionEnabled(true);
    if (isFirstADKViewController()) interactingWithParent_ = false;
  }
  viewDidAppear_ = true;
}

void ADKViewController::viewDidDisappear(bool animated) {
  app::ViewController::viewDidDisappear(animated);
  if (adController_) {
    // Ends the "plpd" and "pcl" timings on the ad's slot stats each time the view disappears.
    adController_->slotStats()->endTimingNamed("plpd");
    adController_->slotStats()->endTimingNamed("pcl");
  }
  if (wasFirst_) interactingWithParent_ = false;
  viewDidAppear_ = false;
}

void ADKViewController::relinquishScreen() {
  Ref<ADKViewController> keep(this);
  view()->setUserInteractionEnabled(false);
  selfRetain_ = nullptr;
  // Cancels the pending appearedOnce so it cannot fire on a dismissed controller.
  cancelPreviousPerformRequestsWithTarget(this);
  if (wasFirst_) {
    interactingWithParent_ = true;
    delegateManager()->willDismissScreen();
    restoreStatusBar();
    app::Application::shared().setIdleTimerDisabled(publisherIdleTimerDisabled_);
  } else {
    interactingWithParent_ = false;
  }
  if (app::ViewController* p = parent()) p->dismissViewController(true);
  NotificationCenter::defaultCenter().postNotificationName(kADKDidDismissFullScreenNotification, this);
}

bool ADKViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
  // With portrait set, only orientation 1 is accepted, and with landscape set, only 3 and 4. Any
  // other setting, none included, accepts every orientation.
  if (supportedOrientations_ == kADKOrientationCodePortrait) return orientation == 1;
  if (supportedOrientations_ == kADKOrientationCodeLandscape) return orientation == 3 || orientation == 4;
  return true;
}

unsigned ADKViewController::supportedInterfaceOrientations() const {
  if (supportedOrientations_ == kADKOrientationCodePortrait) return 2;
  if (supportedOrientations_ == kADKOrientationCodeLandscape) return 24;
  return 30;
}

void ADKViewController::hideStatusBar() {
  // Remembers whether the bar was already hidden, so restoreStatusBar shows it again only if the
  // ad hid it.
  statusBarWasHidden_ = ADKStatusBar::isHidden();
  if (!statusBarWasHidden_) ADKStatusBar::setHidden(true);
}

void ADKViewController::restoreStatusBar() {
  if (!statusBarWasHidden_) ADKStatusBar::setHidden(false);
}

void ADKViewController::ensureStatusBarHidden() {
  // Hides the bar again without overwriting the saved state. If the publisher had the bar visible
  // (false) and it reappeared while the ad was up, it is hidden now and still shown again on
  // dismissal.
  bool was = statusBarWasHidden_;
  hideStatusBar();
  statusBarWasHidden_ = was;
}

void ADKViewController::appDidEnterForeground(Object*) {
  Ref<ADKViewController> keep(this);
  // On returning to the foreground the layer closes, unless shouldDismissOnAppClose says it should
  // stay.
  if (shouldDismissOnAppClose()) {
    auto* sdkParent = dynamic_cast<ADKViewController*>(parent());
    if (sdkParent && sdkParent->shouldDismissOnAppClose()) {
      // A parent that also closes takes this layer down with it, so only the self-retention is
      // released here.
      releasePresentationRetention();  // the parent's dismissal takes this one too
    } else {
      Ref<ADKViewController> self(this);
      // Dismisses on a later run-loop turn, holding a reference until then.
      RunLoop::current().perform([self] { self->relinquishScreen(); });
    }
  } else {
    ensureStatusBarHidden();
  }
}

// Web apps

ADKWebAppViewControllerPrivate::~ADKWebAppViewControllerPrivate() {
  // Removes a screenshot still sitting in the banner's place when the controller goes away without
  // collapsing.
  if (bannerScreenshot) bannerScreenshot->removeFromSuperview();
}

bool ADKWebAppViewController::initWithWebView(ADKWebView* webView) {
  if (!ADKViewController::init()) return false;
  vars_ = adopt(new ADKWebAppViewControllerPrivate());
  // A given web view belongs to the ad's banner and marks this controller expandable. Otherwise a
  // new view sized to this controller's view is made.
  if (webView) {
    vars_->isExpandable = true;
    vars_->webView = webView;
  } else {
    vars_->webView = ADKWebView::webViewWithFrame(view()->bounds());
  }
  return true;
}

ADKWebAppViewController::~ADKWebAppViewController() {
  // Detaches the delegate's opener from the ad and the web view. The web view's delegate is
  // cleared only if it is still this one, because an expanded banner view may stay alive after the
  // overlay.
  if (ADKWebAppWebViewDelegate* d = vars_ ? vars_->webViewDelegate.get() : nullptr) {
    d->opener()->adController = nullptr;
    d->opener()->delegateManager = nullptr;
    d->webView = nullptr;
    if (vars_->webView && vars_->webView->delegate() == d) vars_->webView->setDelegate(nullptr);
  }
}

void ADKWebAppViewController::setAdController(ADKObjectPrivate* o) {
  ADKViewController::setAdController(o);
  vars_->adController = o;
}

void ADKWebAppViewController::load(ADKURL* url) {
  if (!url) return;
  // Before viewWillAppear has run, the URL is kept and loaded there. A later URL replaces an
  // earlier pending one.
  if (vars_->viewHasAppeared && vars_->webView) {
    ui::WebRequest r;
    r.url = url->absoluteString();
    vars_->webView->loadRequest(r);
  } else {
    vars_->urlToLoad = url;
  }
}

void ADKWebAppViewController::loadHTML(const std::string* html, ADKURL* baseURL) {
  if (!html) return;
  // Same deferral as load. Pending HTML and a pending URL use separate slots, and viewWillAppear
  // loads only the URL if both are set.
  if (vars_->viewHasAppeared && vars_->webView) {
    vars_->webView->loadHTMLString(*html, baseURL);
  } else {
    vars_->htmlToLoad = *html;
    vars_->htmlBaseURLToLoad = baseURL;
  }
}

void ADKWebAppViewController::setAllowFileAccess(bool allow) {
  // The stored value goes to the delegate made in viewWillAppear. The current delegate is updated
  // only if it is an ADKWebViewDelegate.
  vars_->allowFileAccess = allow;
  if (auto* d = dynamic_cast<ADKWebViewDelegate*>(vars_->webView ? vars_->webView->delegate() : nullptr))
    d->allowFileAccess = allow;
}

bool ADKWebAppViewController::allowFileAccess() const {
  // Read from the delegate, so it stays false until a delegate exists, even after
  // setAllowFileAccess(true).
  auto* d = dynamic_cast<ADKWebViewDelegate*>(vars_->webView ? vars_->webView->delegate() : nullptr);
  return d && d->allowFileAccess;
}

void ADKWebAppViewController::setUseCustomClose(bool custom) {
  // The button exists only from viewWillAppear on, and viewWillAppear applies the stored flag
  // itself.
  if (ui::Button* b = vars_->closeButton.get())
    b->setImage(custom ? nullptr : ADKIntrinsicImages::sharedInstance().closeButton(), ui::kControlStateNormal);
  vars_->useCustomClose = custom;
}

bool ADKWebAppViewController::shouldDismissOnAppClose() {
  ADKWebAppWebViewDelegate* d = vars_->webViewDelegate.get();
  // After the opener launched another app, a loaded or expanded web app stays up on return once.
  // The flag is cleared, so the next foreground notice dismisses it.
  if (d && (d->hasLoadedAtLeastOnce() || vars_->isExpandable) && d->opener()->didOpenAnotherApplication) {
    d->opener()->didOpenAnotherApplication = false;
    return false;
  }
  return true;
}

void ADKWebAppViewController::viewWillAppear(bool animated) {
  ADKViewController::viewWillAppear(animated);
  // Setup runs on the first appearance only; later appearances just call the base.
  if (vars_->viewHasAppeared) return;
  vars_->viewHasAppeared = true;
  ADKWebView* web = vars_->webView.get();
  if (!web) return;
  Ref<ADKWebView> keep(web);
  if (vars_->isExpandable) {
    web->saveState();
    // The screenshot goes in at the web view's index in its old superview, so the banner's place
    // keeps its look while the view moves full screen.
    if (ui::View* holder = web->superview()) {
      ui::Image* still = ADKIntrinsicImages::screenshotOfView(web);
      vars_->bannerScreenshot = ui::ImageView::imageViewWithImage(still);
      vars_->bannerScreenshot->setFrame(web->frame());
      size_t index = 0;
      // If the web view is not found, index ends at the subview count and the screenshot goes on
      // top.
      for (; index < holder->subviews().size(); ++index)
        if (holder->subviews()[index].get() == web) break;
      holder->insertSubviewAtIndex(vars_->bannerScreenshot, index);
    }
    web->removeFromSuperview();
    // After its state is saved, the view is reset and told it is expanding before it moves in.
    web->reset();
    web->notifyOfSdkEvent("expanding");
  }
  web->setFrame(view()->bounds());
  web->setHidden(false);
  view()->addSubview(web);
  Ref<ADKWebAppWebViewDelegate> d(createAutoreleased<ADKWebAppWebViewDelegate>());
  d->webAppPrivate = vars_.get();
  d->webView = web;
  d->viewController = this;
  d->opener()->adController = adController();
  // Prefers the ad object's delegate manager and falls back to this controller's own.
  d->opener()->delegateManager = adController() ? adController()->delegateManager() : delegateManager();
  d->allowFileAccess = vars_->allowFileAccess;
  vars_->webViewDelegate = d;
  web->setDelegate(d.get());
  // Pending work is copied and cleared before loading. viewHasAppeared is now true, so load and
  // loadHTML take the direct path.
  if (vars_->urlToLoad) {
    Ref<ADKURL> url = vars_->urlToLoad;
    vars_->urlToLoad = nullptr;
    load(url);
  } else if (vars_->htmlToLoad) {
    std::string html = *vars_->htmlToLoad;
    Ref<ADKURL> base = vars_->htmlBaseURLToLoad;
    vars_->htmlToLoad.reset();
    vars_->htmlBaseURLToLoad = nullptr;
    loadHTML(&html, base);
  }
  const bool mraid = adController() && adController()->isMRAID();
  const float w = view()->bounds().size.width;
  // MRAID ads get the close button in the top right corner, others in the top left.
  ui::Button* close =
      ui::Button::buttonWithFrame(mraid ? CGRectMake(w - kMRAIDCloseSize, 0, kMRAIDCloseSize, kMRAIDCloseSize)
                                        : CGRectMake(0, 0, kCloseSize, kCloseSize));
  close->setImage(ADKIntrinsicImages::sharedInstance().closeButton(), ui::kControlStateNormal);
  close->addTarget(this, CB_SEL(ADKWebAppViewController, closeTapped), ui::kControlEventTouchUpInside);
  vars_->closeButton = close;
  view()->addSubview(close);
  // Custom close keeps the tappable button but shows no image on it.
  if (vars_->useCustomClose) close->setImage(nullptr, ui::kControlStateNormal);
}

void ADKWebAppViewController::viewDidAppear(bool animated) {
  ADKViewController::viewDidAppear(animated);
  if (vars_->webView) vars_->webView->forceRotateToOrientation(ADKStatusBarOrientation());
  if (vars_->webViewDelegate) vars_->webViewDelegate->setPendingOnShow(true);
}

void ADKWebAppViewController::relinquishScreen() {
  Ref<ADKWebAppViewController> keep(this);
  // Tells the page it is hiding before the base dismisses the layer.
  if (vars_->webView) vars_->webView->notifyOfSdkEvent("onhide");
  if (vars_->isExpandable) {
    // isCollapsing makes viewDidDisappear send "collapsed" once the overlay is gone. restoreState
    // returns the view to the state saved when expanding.
    vars_->isCollapsing = true;
    if (vars_->webView) vars_->webView->restoreState();
    if (vars_->bannerScreenshot) vars_->bannerScreenshot->removeFromSuperview();
    vars_->bannerScreenshot = nullptr;
  }
  ADKViewController::relinquishScreen();
}

void ADKWebAppViewController::viewDidDisappear(bool animated) {
  ADKViewController::viewDidDisappear(animated);
  if (vars_->isCollapsing && vars_->webView) vars_->webView->notifyOfSdkEvent("collapsed");
}

void ADKWebAppViewController::willRotateToInterfaceOrientation(int) {
  // Only MRAID ads move the close button. It fades out during rotation and reappears in
  // didRotateFromInterfaceOrientation.
  if (!(adController() && adController()->isMRAID()) || !vars_->closeButton) return;
  Ref<ui::Button> b = vars_->closeButton;
  ui::ViewAnimator::shared().animate(0.2, 0, ui::AnimationCurve::EaseInOut, [b] { b->setAlpha(0); });
}

void ADKWebAppViewController::didRotateFromInterfaceOrientation(int orientation) {
  if (adController() && adController()->isMRAID() && vars_->closeButton && vars_->webView) {
    Ref<ui::Button> b = vars_->closeButton;
    CGRect f = b->frame();
    // Keeps the button against the web view's right edge in the new orientation.
    f.origin.x = vars_->webView->frame().size.width - kMRAIDCloseSize;
    b->setFrame(f);
    ui::ViewAnimator::shared().animate(0.2, 0, ui::AnimationCurve::EaseInOut, [b] { b->setAlpha(1); });
  }
  // The web view hears of every rotation, MRAID or not.
  if (vars_->webView) vars_->webView->didRotateToOrientation(orientation);
}

// Images

ADKIntrinsicImages& ADKIntrinsicImages::sharedInstance() {
  // Never destroyed; the decoded images stay cached on it for the life of the process.
  static auto* images = new ADKIntrinsicImages();
  return *images;
}

std::string ADKIntrinsicImages::chooseImage(const std::string& oneX, const std::string& twoX) const {
  // Only a density of exactly 1 picks the first text. Any other density, 3 included, picks the
  // second.
  return ADKIdentifierUtilities::sharedInstance().screenDensity() == 1.0f ? oneX : twoX;
}

ui::Image* ADKIntrinsicImages::createImageFromEncoding(const std::string& base64) const {
  auto bytes = ADK_GTMStringEncoding::rfc4648Base64StringEncoding()->decode(base64);
  if (!bytes) return nullptr;
  float density = ADKIdentifierUtilities::sharedInstance().screenDensity();
  // A density that is zero, negative or NaN falls back to 1.
  if (!(density > 0)) density = 1;
  return ui::Image::imageWithData(bytes->data(), bytes->size(), density);
}

ui::Image* ADKIntrinsicImages::browserBackButton() {
  // Cached after the first success. A failed decode leaves the cache null, so the next call
  // decodes again.
  if (!back_) back_ = createImageFromEncoding(chooseImage(detail::kBack27, detail::kBack54));
  return back_.get();
}

ui::Image* ADKIntrinsicImages::browserForwardButton() {
  if (!forward_) forward_ = createImageFromEncoding(chooseImage(detail::kForward27, detail::kForward54));
  return forward_.get();
}

ui::Image* ADKIntrinsicImages::closeButton() {
  if (!close_) close_ = createImageFromEncoding(chooseImage(detail::kClose25, detail::kClose50));
  return close_.get();
}

ui::Image* ADKIntrinsicImages::screenshotOfView(ui::View* view) {
  // A null view gives an empty 0 by 0 image.
  if (!view) return ui::Image::imageWithPixels({}, 0, 0);
  const float scale = app::Screen::main().scale();
  if (auto* web = dynamic_cast<ui::WebView*>(view)) {
    ui::WebBitmap b = web->content().snapshot(scale);
    return ui::Image::imageWithPixels(std::move(b.pixels), b.width, b.height, scale);
  }
  const int w = static_cast<int>(view->bounds().size.width * scale);
  const int h = static_cast<int>(view->bounds().size.height * scale);
  // Other views give a zero-filled bitmap at screen scale with four bytes per pixel: 320 by 50 at
  // scale 2 gives 640 by 100 pixels, 256000 bytes.
  return ui::Image::imageWithPixels(std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0), w, h, scale);
}

// The in-app browser

namespace {
// Maps toolbar items to readable labels for toolbarLabels. The map is process-wide and never
// destroyed, so each browser erases its items in its destructor before their addresses can be
// reused.
std::map<const ui::BarButtonItem*, std::string>& labels() {
  static auto* m = new std::map<const ui::BarButtonItem*, std::string>();
  return *m;
}
}  // namespace

bool ADKBrowserController::init() {
  if (!ADKViewController::init()) return false;
  view()->setBackgroundColor(ui::Color::white());
  return true;
}

ADKBrowserController::~ADKBrowserController() {
  for (auto* item : {backButton_.get(), forwardButton_.get(), reloadButton_.get(), safariButton_.get(),
                     doneButton_.get(), spinnerContainingButton_.get()})
    labels().erase(item);
}

void ADKBrowserController::load(ADKURL* url, ADKURL* referringURL) {
  if (!url) return;
  // Until viewWillAppear builds the web view, the URL and referrer are kept and loaded there.
  if (!webView_) {
    urlToLoad_ = url;
    referringURLToLoad_ = referringURL;
    return;
  }
  ui::WebRequest r;
  r.url = url->absoluteString();
  // Only the referring page's host: the page it came from stays private.
  if (referringURL) r.setHeader("Referer", referringURL->host());
  webView_->loadRequest(r);
}

void ADKBrowserController::back(Object*) {
  if (webView_ && webView_->canGoBack()) webView_->goBack();
}
void ADKBrowserController::forward(Object*) {
  if (webView_ && webView_->canGoForward()) webView_->goForward();
}
void ADKBrowserController::reload(Object*) {
  if (webView_) webView_->reload();
}
void ADKBrowserController::stop(Object*) {
  if (webView_) webView_->stopLoading();
}

void ADKBrowserController::openInSafari(Object*) {
  if (!webView_) return;
  // A temporary opener with no presenter is enough, since openApp needs none. It starts with
  // userActed true.
  Ref<ADKOpener> opener(createAutoreleased<ADKOpener>());
  opener->delegateManager = delegateManager();
  opener->openApp(ADKURL::URLWithString(webView_->content().currentURL()));
  if (adController()) adController()->slotStats()->setBreakOutToSafari();
}

ui::BarButtonItem* ADKBrowserController::buttonWithImage(ui::Image* image, const std::string& name, int width,
                                                         bool enabled, SelObject action) {
  // Items with an image get an empty title; refreshToolbar later puts the image on the item's
  // button.
  ui::BarButtonItem* item = ui::BarButtonItem::itemWithTitle(image ? "" : name, this, action);
  item->setWidth(static_cast<float>(width));
  item->setEnabled(enabled);
  labels()[item] = name;
  return item;
}

void ADKBrowserController::createToolbarButtons() {
  ADKIntrinsicImages& images = ADKIntrinsicImages::sharedInstance();
  flexibleSpaceButton_ = ui::BarButtonItem::flexibleSpace();
  backButton_ =
      buttonWithImage(images.browserBackButton(), "Back", kButtonWidth, false, CB_SEL(ADKBrowserController, back));
  forwardButton_ = buttonWithImage(images.browserForwardButton(), "Forward", kButtonWidth, false,
                                   CB_SEL(ADKBrowserController, forward));
  spinner_ = ui::ActivityIndicatorView::indicatorWithStyle(ui::ActivityIndicatorStyle::White);
  spinner_->setFrame(CGRectMake(0, 0, 20, 20));
  spinnerContainingButton_ = ui::BarButtonItem::itemWithTitle("", nullptr, SelObject());
  spinnerContainingButton_->setWidth(20);
  labels()[spinnerContainingButton_.get()] = "Spinner";
  reloadButton_ = ui::BarButtonItem::itemWithTitle("Reload", this, CB_SEL(ADKBrowserController, reload));
  // A titled item here, as wide as its title.
  labels()[reloadButton_.get()] = "Reload";
  safariButton_ = ui::BarButtonItem::itemWithTitle("Open", this, CB_SEL(ADKBrowserController, openInSafari));
  // Stays disabled until refreshToolbar sees that loading has finished.
  safariButton_->setEnabled(false);
  labels()[safariButton_.get()] = "View in Safari";
  doneButton_ = ui::BarButtonItem::itemWithTitle("Done", this, CB_SEL(ADKBrowserController, done));
  labels()[doneButton_.get()] = "Done";
}

void ADKBrowserController::refreshToolbar() {
  if (!toolbar_ || !webView_) return;
  backButton_->setEnabled(webView_->canGoBack());
  forwardButton_->setEnabled(webView_->canGoForward());
  const bool loading = webView_->isLoading();
  // The middle slot shows the spinner while loading and the reload button otherwise.
  ui::BarButtonItem* middle = loading ? spinnerContainingButton_.get() : reloadButton_.get();
  if (loading) spinner_->startAnimating();
  else spinner_->stopAnimating();
  safariButton_->setEnabled(!loading);
  // Flexible spaces carry no label, so once loading is done toolbarLabels reads Back, "", Forward,
  // "", Reload, "", View in Safari, "", Done.
  std::vector<ui::BarButtonItem*> items = {backButton_,    flexibleSpaceButton_,
                                           forwardButton_, ui::BarButtonItem::flexibleSpace(),
                                           middle,         ui::BarButtonItem::flexibleSpace(),
                                           safariButton_,  ui::BarButtonItem::flexibleSpace(),
                                           doneButton_};
  toolbar_->setItems(items);
  ADKIntrinsicImages& images = ADKIntrinsicImages::sharedInstance();
  if (ui::Button* b = backButton_->button()) b->setImage(images.browserBackButton(), ui::kControlStateNormal);
  if (ui::Button* b = forwardButton_->button()) b->setImage(images.browserForwardButton(), ui::kControlStateNormal);
  // The spinner stands where its item's button sits.
  spinner_->removeFromSuperview();
  if (ui::Button* b = spinnerContainingButton_->button(); b && loading) {
    CGRect f = b->frame();
    spinner_->setCenter(CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2));
    toolbar_->addSubview(spinner_);
  }
}

std::vector<std::string> ADKBrowserController::toolbarLabels() const {
  std::vector<std::string> out;
  if (!toolbar_) return out;
  for (const auto& item : toolbar_->items()) {
    auto it = labels().find(item.get());
    out.push_back(it == labels().end() ? "" : it->second);
  }
  return out;
}

void ADKBrowserController::viewWillAppear(bool animated) {
  ADKViewController::viewWillAppear(animated);
  // Everything is built once; a later appearance keeps the existing web view and toolbar.
  if (webView_) return;
  const bool tablet = ADKDeviceFacts::current().idiom() != ADKInterfaceIdiom::Phone;
  const bool landscape = ADKIdentifierUtilities::sharedInstance().isOrientationLandscape();
  // Phones in landscape use the shorter toolbar height.
  const float bar = !tablet && landscape ? kPhoneLandscapeToolbarHeight : kToolbarHeight;
  const CGRect b = view()->bounds();
  // The web view ends one point below the top of the bar's space, and the toolbar starts at that
  // same line. With a height of 480 and a bar of 44, the view spans 0 to 437 and the toolbar 437
  // to 481.
  webView_ = ADKWebView::webViewWithFrame(CGRectMake(0, 0, b.size.width, b.size.height - bar + 1));
  webView_->setShowDebug(false);
  view()->addSubview(webView_);
  webViewDelegate_ = createAutoreleased<ADKBrowserWebViewDelegate>();
  webViewDelegate_->browserController = this;
  webViewDelegate_->viewController = this;
  webViewDelegate_->opener()->adController = adController();
  webViewDelegate_->opener()->delegateManager = delegateManager();
  webView_->setDelegate(webViewDelegate_.get());
  if (urlToLoad_) {
    Ref<ADKURL> url = urlToLoad_, referrer = referringURLToLoad_;
    urlToLoad_ = nullptr;
    referringURLToLoad_ = nullptr;
    load(url, referrer);
  }
  toolbar_ = ui::Toolbar::toolbarWithFrame(CGRectMake(0, b.size.height - bar + 1, b.size.width, bar));
  toolbar_->setBackgroundColor(ui::Color::black());
  view()->addSubview(toolbar_);
  createToolbarButtons();
  refreshToolbar();
}

void ADKBrowserController::didRotateFromInterfaceOrientation(int orientation) {
  if (webView_) webView_->didRotateToOrientation(orientation);
}

}  // namespace cb
