/*
 * Forwards ad lifecycle events to the application's delegates, which are held weakly. The six
 * lifecycle events all go through dispatch. Called off the main thread, dispatch reruns itself
 * there and makes the caller wait. On the main thread it calls the banner delegate, then the SDK's
 * interstitial delegate, then the application's. App-event and swipe callbacks go straight to
 * their delegate on the calling thread. Every delegate is read from its weak reference at the
 * moment it is used, so one freed earlier in the same dispatch is skipped.
 */
#include "ads/core/ADKDelegateManager.h"

#include "platform/foundation/MainThread.h"

namespace cb {

void ADKDelegateManager::dispatch(Event event, ADKRequestError* error) {
  if (!MainThread::isMainThread()) {
    // The captured references keep the manager and the error alive until the main-thread call has
    // run.
    Ref<ADKDelegateManager> self(this);
    Ref<ADKRequestError> err(error);
    performOnMainThread([self, err, event] { self->dispatch(event, err.get()); }, true);
    return;
  }
  // A delegate that drops the banner during its callback must not end this dispatch.
  Ref<ADKDelegateManager> keep(this);
  // A callback may release the last other reference to the error while later delegates still
  // receive it.
  Ref<ADKRequestError> keepError(error);
  // If the banner delegate is gone nothing is called. If only the view is gone, the delegate
  // receives null.
  if (ADKBannerViewDelegate* d = bannerDelegate.get()) {
    switch (event) {
      case Event::Receive: d->adViewDidReceiveAd(adView.get()); break;
      case Event::Fail: d->adViewDidFailToReceiveAdWithError(adView.get(), error); break;
      case Event::WillPresent: d->adViewWillPresentScreen(adView.get()); break;
      case Event::WillDismiss: d->adViewWillDismissScreen(adView.get()); break;
      case Event::DidDismiss: d->adViewDidDismissScreen(adView.get()); break;
      case Event::WillLeave: d->adViewWillLeaveApplication(adView.get()); break;
    }
  }
  // Each read at its turn: the first one's callback may free the second.
  for (const WeakRef<ADKInterstitialDelegate>* delegate : {&sdkInterstitialDelegate, &interstitialDelegate}) {
    // A null result means that this delegate is gone or was never set; the loop goes on to the
    // next one.
    ADKInterstitialDelegate* d = delegate->get();
    if (!d) continue;
    switch (event) {
      case Event::Receive: d->interstitialDidReceiveAd(interstitial.get()); break;
      case Event::Fail: d->interstitialDidFailToReceiveAdWithError(interstitial.get(), error); break;
      case Event::WillPresent: d->interstitialWillPresentScreen(interstitial.get()); break;
      case Event::WillDismiss: d->interstitialWillDismissScreen(interstitial.get()); break;
      case Event::DidDismiss: d->interstitialDidDismissScreen(interstitial.get()); break;
      case Event::WillLeave: d->interstitialWillLeaveApplication(interstitial.get()); break;
    }
  }
}

// Each public event maps to one Event; only Fail carries an error, and the others pass null.
void ADKDelegateManager::didReceiveAd() { dispatch(Event::Receive, nullptr); }
void ADKDelegateManager::didFailToReceiveAdWithError(ADKRequestError* error) { dispatch(Event::Fail, error); }
void ADKDelegateManager::willPresentScreen() { dispatch(Event::WillPresent, nullptr); }
void ADKDelegateManager::willDismissScreen() { dispatch(Event::WillDismiss, nullptr); }
void ADKDelegateManager::didDismissScreen() { dispatch(Event::DidDismiss, nullptr); }
void ADKDelegateManager::willLeaveApplication() { dispatch(Event::WillLeave, nullptr); }

void ADKDelegateManager::adViewDidReceiveAppEvent(ADKBannerView* sender, const std::string& name,
                                                  const std::string& info) {
  // No thread hop here, unlike the lifecycle events: the delegate runs on whatever thread called.
  if (ADKAppEventDelegate* d = appEventDelegate.get()) d->adViewDidReceiveAppEvent(sender, name, info);
}

void ADKDelegateManager::interstitialDidReceiveAppEvent(ADKInterstitial* sender, const std::string& name,
                                                        const std::string& info) {
  if (ADKAppEventDelegate* d = appEventDelegate.get()) d->interstitialDidReceiveAppEvent(sender, name, info);
}

void ADKDelegateManager::didActivateAd() {
  if (ADKSwipeableBannerViewDelegate* d = swipeDelegate.get()) d->adViewDidActivateAd(adView.get());
}

void ADKDelegateManager::didDeactivatedAd() {
  if (ADKSwipeableBannerViewDelegate* d = swipeDelegate.get()) d->adViewDidDeactivateAd(adView.get());
}

}  // namespace cb
