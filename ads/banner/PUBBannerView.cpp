/*
 * Accessors for the publisher banner, the publisher interstitial and the search banner. Each
 * setting lives on the ad object or its delegate manager, is looked up on every call, and is
 * silently dropped when there is no object. Valid sizes are the only state kept on the view
 * itself.
 */
#include "ads/banner/PUBBannerView.h"

#include "ads/core/ADKClickTracker.h"

namespace cb {

PUBBannerView* PUBBannerView::pubBannerWithAdSize(const ADKAdSize& size) {
  return createAutoreleased<PUBBannerView>([&](PUBBannerView* b) { return b->initWithAdSize(size); });
}

// The derived destructor runs before the banner's, while the table still holds the object, so both
// delegates are cleared before the object is cancelled and removed.
PUBBannerView::~PUBBannerView() {
  if (ADKObjectPrivate* o = adObject()) {
    o->adSizeDelegate = nullptr;
    o->delegateManager()->appEventDelegate = nullptr;
  }
}

void PUBBannerView::setAdSizeDelegate(ADKAdSizeDelegate* delegate) {
  if (ADKObjectPrivate* o = adObject()) o->adSizeDelegate = delegate;
}
ADKAdSizeDelegate* PUBBannerView::adSizeDelegate() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->adSizeDelegate.get() : nullptr;
}
void PUBBannerView::setAppEventDelegate(ADKAppEventDelegate* delegate) {
  if (ADKObjectPrivate* o = adObject()) o->delegateManager()->appEventDelegate = delegate;
}
ADKAppEventDelegate* PUBBannerView::appEventDelegate() const {
  ADKObjectPrivate* o = adObject();
  return o ? o->delegateManager()->appEventDelegate.get() : nullptr;
}
void PUBBannerView::setEnableManualImpressions(bool enable) {
  if (ADKObjectPrivate* o = adObject()) o->manualImpressionsEnabled = enable;
}
bool PUBBannerView::enableManualImpressions() const {
  ADKObjectPrivate* o = adObject();
  return o && o->manualImpressionsEnabled;
}

// Passing false takes the new size without starting a new request.
void PUBBannerView::resize(const ADKAdSize& size) { setAdSize(size, false); }

void PUBBannerView::recordImpression() {
  ADKObjectPrivate* o = adObject();
  // Pinging happens only when the object has pending manual tracking URLs; otherwise nothing is
  // sent.
  if (Array* urls = o ? o->pendingManualTrackingURLs() : nullptr)
    ADKClickTrackerCollection::sharedInstance()->trackURLs(urls);
}

void PUBInterstitial::setAppEventDelegate(ADKAppEventDelegate* delegate) {
  if (ADKObjectPrivate* o = privateObject()) o->delegateManager()->appEventDelegate = delegate;
}
ADKAppEventDelegate* PUBInterstitial::appEventDelegate() const {
  ADKObjectPrivate* o = privateObject();
  return o ? o->delegateManager()->appEventDelegate.get() : nullptr;
}

ADKSearchBannerView* ADKSearchBannerView::searchBannerWithAdSize(const ADKAdSize& size) {
  // initWithAdSize reaches commonInitializer after construction, so the virtual newAdObject
  // dispatches to this class and creates the search object.
  return createAutoreleased<ADKSearchBannerView>([&](ADKSearchBannerView* b) { return b->initWithAdSize(size); });
}

}  // namespace cb
