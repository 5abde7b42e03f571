/*
 * A banner view that only sizes itself and hands all ad work to an ad object kept in a side table
 * under the view's key. Each factory runs one init path, and every path reaches commonInitializer,
 * which creates the object, stores it in the table and then binds it to the view. Every later
 * accessor looks the object up again through adObject and does nothing, or returns an empty value,
 * when none is found. Size changes flow from setFrame, setBounds and setAdSize into the object's
 * ad type, and the object calls back through the host methods to swap subviews and read placement.
 * The file ends with a wrapper that lets request signals walk a view tree, and a hook that
 * installs the window they walk.
 */
#include "ads/banner/ADKBannerView.h"

#include <memory>

#include "ads/foundation/ADKSignals.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewCompositor.h"

namespace cb {

std::string ADKBannerView::invalidSizeMessage(const ADKAdSize& size) {
  return "Unable to set adSize property with " + NSStringFromADKAdSize(size) +
         ". Please use one of the standard ad sizes or create a custom ad size using ADKAdSizeFromCGSize.";
}

ADKBannerView* ADKBannerView::bannerWithAdSize(const ADKAdSize& size) {
  // The lambda runs the chosen init on the new banner, and its boolean result decides whether a
  // banner is returned at all.
  return createAutoreleased<ADKBannerView>([&](ADKBannerView* b) { return b->initWithAdSize(size); });
}

ADKBannerView* ADKBannerView::bannerWithAdSize(const ADKAdSize& size, CGPoint origin) {
  return createAutoreleased<ADKBannerView>([&](ADKBannerView* b) { return b->initWithAdSize(size, origin); });
}

ADKBannerView* ADKBannerView::bannerWithFrame(const CGRect& frame) {
  return createAutoreleased<ADKBannerView>([&](ADKBannerView* b) { return b->initWithFrame(frame); });
}

bool ADKBannerView::initWithAdSize(const ADKAdSize& size) {
  // The base view starts with a zero frame, so the banner's size comes only from setAdSize below.
  if (!ui::View::initWithFrame(CGRectZero)) return false;
  // An invalid size fails before any ad object exists, so nothing needs undoing.
  if (!IsADKAdSizeValid(size)) {
    ADKMacros::pubLog(invalidSizeMessage(size));
    return false;
  }
  // This must come before setAdSize, which returns at once while adObject finds nothing in the
  // table.
  commonInitializer();
  setAdSize(size);
  return true;
}

bool ADKBannerView::initWithAdSize(const ADKAdSize& size, CGPoint origin) {
  if (!initWithAdSize(size)) return false;
  // The size was already set by the call above; only the origin changes here, through the base
  // setFrame, so the override does not compare sizes again.
  CGRect f = frame();
  f.origin = origin;
  ui::View::setFrame(f);
  return true;
}

bool ADKBannerView::initWithFrame(const CGRect& frame) {
  // Unlike initWithAdSize, there is no validity check here: an unusable frame size is logged by
  // setAdSize and leaves the ad type unset, yet init still succeeds.
  if (!ui::View::initWithFrame(frame)) return false;
  commonInitializer();
  setAdSize(ADKAdSizeFromCGSize(frame.size));
  return true;
}

void ADKBannerView::awakeFromNib() {
  // The object it replaces stops here, load, refresh and all, without a word
  // to the delegate: nothing of it may outlive the banner's hold.
  if (ADKObjectPrivate* replaced = adObject()) replaced->cancelPendingAndFutureActions();
  // This stores a fresh object under the same key, replacing the one cancelled above.
  commonInitializer();
  if (ADKObjectPrivate* o = adObject())
    o->setAdType(ADKAdType::bannerAdTypeForSize(ADKAdSizeFromCGSize(frame().size)), false);
}

// The caller gets the +1 reference and adopts it.
ADKObjectPrivate* ADKBannerView::newAdObject() const { return new ADKObjectPrivate(); }

void ADKBannerView::commonInitializer() {
  // Subclasses can keep their own background; the search banner does.
  if (clearsBackground()) setBackgroundColor(ui::Color::clear());
  Ref<ADKObjectPrivate> o = adopt(newAdObject());
  // Before the object knows the view, the table must hold it: the view's
  // own calls during set-up look it up.
  ADKPrivateUtilities::setPrivateObject(o, this);
  o->initWithView(this);
  setClipsToBounds(true);
}

ADKBannerView::~ADKBannerView() {
  if (ADKObjectPrivate* o = adObject()) o->cancelPendingAndFutureActions();
  NotificationCenter::defaultCenter().removeObserver(this);
  ADKPrivateUtilities::removePrivateObjectForKey(this);
}

ADKObjectPrivate* ADKBannerView::adObject() const {
  // This yields null when the table has no entry for this view or the entry is another kind of
  // object.
  return dynamic_cast<ADKObjectPrivate*>(ADKPrivateUtilities::privateObjectForKey(this));
}

ADKAdSize ADKBannerView::adSize() const {
  ADKObjectPrivate* o = adObject();
  if (!o || !o->adType()) return ADKAdSize{};
  return o->adType()->adSize();
}

void ADKBannerView::setAdSize(const ADKAdSize& size) { setAdSize(size, true); }

void ADKBannerView::setAdSize(const ADKAdSize& size, bool reload) {
  ADKObjectPrivate* o = adObject();
  if (!o) return;
  // An equal size is skipped only when the current type is a banner; an interstitial type is
  // always replaced, even at the same size.
  if (o->adType() && !o->adType()->isInterstitial() && ADKAdSizeEqualToSize(size, adSize())) return;
  if (!IsADKAdSizeValid(size)) {
    ADKMacros::pubLog(invalidSizeMessage(size));
    return;
  }
  CGRect f = frame();
  f.size = CGSizeFromADKAdSize(size);
  ui::View::setFrame(f);  // not our own setFrame: that would come back here
  // The web page is resized to the new bounds so it keeps filling the banner.
  if (o->webView()) o->webView()->setFrame(bounds());
  // The reload flag passes straight through: the public setAdSize reloads, while resize and
  // awakeFromNib do not.
  o->setAdType(ADKAdType::bannerAdTypeForSize(size), reload);
}

void ADKBannerView::setFrame(const CGRect& f) {
  ui::View::setFrame(f);
  // Moving the banner leaves the ad alone; for example, a 320x50 frame over a 320x50 ad only moves
  // it, while a 300x250 frame sets a new ad size.
  if (f.size != CGSizeFromADKAdSize(adSize())) setAdSize(ADKAdSizeFromCGSize(f.size));
}

void ADKBannerView::setBounds(const CGRect& b) {
  ui::View::setBounds(b);
  // No comparison is made here: setAdSize itself returns early for an equal banner size.
  setAdSize(ADKAdSizeFromCGSize(b.size));
}

// Any nonzero alpha becomes fully opaque; for example, 0.3 is set as 1.0.
void ADKBannerView::setAlpha(float alpha) { ui::View::setAlpha(alpha == 0 ? 0.0f : 1.0f); }

void ADKBannerView::setAdUnitID(const std::string& id) {
  if (ADKObjectPrivate* o = adObject()) o->setAdUnitID(id);
}
std::string ADKBannerView::adUnitID() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->adUnitID() : "";
}
void ADKBannerView::setRootViewController(app::ViewController* controller) {
  if (ADKObjectPrivate* o = adObject()) o->rootViewController = controller;
}
app::ViewController* ADKBannerView::rootViewController() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->rootViewController.get() : nullptr;
}
void ADKBannerView::setDelegate(ADKBannerViewDelegate* delegate) {
  if (ADKObjectPrivate* o = adObject()) {
    o->delegateManager()->bannerDelegate = delegate;
    // The banner is also recorded as the manager's adView whenever a delegate is set.
    o->delegateManager()->adView = this;
  }
}
ADKBannerViewDelegate* ADKBannerView::delegate() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->delegateManager()->bannerDelegate.get() : nullptr;
}
bool ADKBannerView::hasAutoRefreshed() const {
  ADKObjectPrivate* o = adObject();
  return o && o->hasAutoRefreshed();
}
ADKAdWebView* ADKBannerView::webView() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->webView() : nullptr;
}
ui::View* ADKBannerView::mediatedAdView() const {
  ADKObjectPrivate* o = adObject();
  // The mediated view is taken to be the last, topmost subview, and only while the object is
  // mediating.
  if (!o || !o->isMediating() || subviews().empty()) return nullptr;
  return subviews().back().get();
}

void ADKBannerView::loadRequest(ADKRequestPrivate* request) {
  ADKObjectPrivate* o = adObject();
  if (!o) return;
  // The root controller is held weakly: one never set, or one already released, fails the request
  // through the delegate with an invalid-request error and starts no load.
  if (o->rootViewController.expired()) {
    ADKMacros::pubLog("Must set the rootViewController property of ADKBannerView before calling loadRequest:");
    o->delegateManager()->didFailToReceiveAdWithError(ADKRequestError::errorWithCode(kADKErrorInvalidRequest, request));
    return;
  }
  o->loadRequest(request);
}

void ADKBannerView::hostShowAdView(ADKAdWebView* view, bool isWebView) {
  auto* platform = view ? dynamic_cast<ui::View*>(view->platformView()) : nullptr;
  // The subviews are copied first, because removing views while iterating the live list would
  // change it.
  std::vector<Ref<ui::View>> current = subviews();
  for (const auto& sub : current)
    if (!(isWebView && sub.get() == platform)) sub->removeFromSuperview();
  if (platform) {
    // The page fills the banner (its width and height follow the banner's).
    platform->setFrame(bounds());
    addSubview(platform);
  }
}

void ADKBannerView::hostShowMediatedView(Object* view) {
  // A view that is not a ui::View casts to null, which clears every subview and adds nothing.
  auto* platform = dynamic_cast<ui::View*>(view);
  std::vector<Ref<ui::View>> current = subviews();
  for (const auto& sub : current)
    if (sub.get() != platform) sub->removeFromSuperview();
  // The view is added only when it is not already a child, so it is not re-added in place.
  if (platform && platform->superview() != this) addSubview(platform);
}

void ADKBannerView::hostRemoveMediatedView() {
  ADKObjectPrivate* o = adObject();
  // This takes down everything except the ad's current web page, if there is one.
  auto* page = o && o->webView() ? dynamic_cast<ui::View*>(o->webView()->platformView()) : nullptr;
  std::vector<Ref<ui::View>> current = subviews();
  for (const auto& sub : current)
    if (sub.get() != page) sub->removeFromSuperview();
}

ADKViewPlacement ADKBannerView::hostPlacement() const {
  ADKViewPlacement p;
  p.hasSuperview = superview() != nullptr;
  const ui::View* root = this;
  while (root->superview()) root = root->superview();
  p.hasWindow = dynamic_cast<const ui::WindowView*>(root) != nullptr;
  p.hidden = isHidden();
  p.frame = frame();
  // Without a superview, frameInScreen keeps its default; otherwise the origin is converted into
  // window coordinates, with nullptr as the target.
  if (superview()) {
    CGPoint origin = superview()->convertPointToView(frame().origin, nullptr);
    p.frameInScreen = CGRectMake(origin.x, origin.y, frame().size.width, frame().size.height);
  }
  return p;
}

// Request-signal view tree

std::string ADKViewClassHierarchy(const ui::View* view) {
  // A null view yields an empty string. For example, "Label" gives "Label:View:Object", while
  // "View" itself gives "View:Object".
  if (!view) return "";
  std::string name = view->className();
  if (name != "View") name += ":View";
  return name + ":Object";
}

namespace {

// A ui::View seen through the signal's eyes.
class UIViewSignal : public ADKSignalView {
 public:
  // The wrapper keeps a raw pointer and never owns the view, so the view must outlive it.
  explicit UIViewSignal(const ui::View* v) : view_(v) {}
  std::string classHierarchy() const override { return ADKViewClassHierarchy(view_); }
  CGRect frameInWindow() const override {
    CGRect f = view_->frame();
    // Only the origin is converted, through the superview into window coordinates; the size stays
    // as the frame has it.
    if (view_->superview()) f.origin = view_->superview()->convertPointToView(f.origin, nullptr);
    return f;
  }
  bool isHidden() const override { return view_->isHidden(); }
  std::vector<const ADKSignalView*> subviews() const override {
    // Children are rebuilt on each call, so pointers from an earlier call on the same node die at
    // the next one.
    children_.clear();
    std::vector<const ADKSignalView*> out;
    for (const auto& s : view_->subviews()) children_.push_back(std::make_unique<UIViewSignal>(s.get()));
    for (const auto& c : children_) out.push_back(c.get());
    return out;
  }

 private:
  const ui::View* view_;
  mutable std::vector<std::unique_ptr<UIViewSignal>> children_;
};

}  // namespace

void ADKUseKeyWindowView(ui::View* window) {
  // A null window removes the provider, so signals walk no views.
  if (!window) {
    ADKSetKeyWindowProvider(nullptr);
    return;
  }
  // The holder keeps the last wrapper alive between calls until the next call replaces it, and
  // keep retains the window for as long as the provider exists.
  auto holder = std::make_shared<std::unique_ptr<UIViewSignal>>();
  Ref<ui::View> keep(window);
  ADKSetKeyWindowProvider([holder, keep]() -> const ADKSignalView* {
    *holder = std::make_unique<UIViewSignal>(keep.get());
    return holder->get();
  });
}

}  // namespace cb
