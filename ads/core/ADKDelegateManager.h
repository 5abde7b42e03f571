// The delegate protocols of banners and interstitials, and the per-slot
// manager that hands every ad event to the application's delegates on the
// main thread.
#pragma once

#include <string>

#include "ads/core/ADKRequestError.h"
#include "platform/foundation/Object.h"

namespace cb {

class ADKBannerView;
class ADKInterstitial;

// Every method is optional: the defaults do nothing. The delegates are
// implemented by Objects (the application's controllers): the SDK holds them
// weakly.
class ADKBannerViewDelegate {
 public:
  virtual ~ADKBannerViewDelegate() = default;
  virtual void adViewDidReceiveAd(ADKBannerView*) {}
  virtual void adViewDidFailToReceiveAdWithError(ADKBannerView*, ADKRequestError*) {}
  virtual void adViewWillPresentScreen(ADKBannerView*) {}
  virtual void adViewWillDismissScreen(ADKBannerView*) {}
  virtual void adViewDidDismissScreen(ADKBannerView*) {}
  virtual void adViewWillLeaveApplication(ADKBannerView*) {}
};

class ADKInterstitialDelegate {
 public:
  virtual ~ADKInterstitialDelegate() = default;
  virtual void interstitialDidReceiveAd(ADKInterstitial*) {}
  virtual void interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError*) {}
  virtual void interstitialWillPresentScreen(ADKInterstitial*) {}
  virtual void interstitialWillDismissScreen(ADKInterstitial*) {}
  virtual void interstitialDidDismissScreen(ADKInterstitial*) {}
  virtual void interstitialWillLeaveApplication(ADKInterstitial*) {}
};

class ADKAppEventDelegate {
 public:
  virtual ~ADKAppEventDelegate() = default;
  virtual void adViewDidReceiveAppEvent(ADKBannerView*, const std::string& /*name*/, const std::string& /*info*/) {}
  virtual void interstitialDidReceiveAppEvent(ADKInterstitial*, const std::string&, const std::string&) {}
};

class ADKSwipeableBannerViewDelegate {
 public:
  virtual ~ADKSwipeableBannerViewDelegate() = default;
  virtual void adViewDidActivateAd(ADKBannerView*) {}
  virtual void adViewDidDeactivateAd(ADKBannerView*) {}
};

class ADKDelegateManager : public Object {
  CB_OBJECT(ADKDelegateManager)
 public:
  // None of these is retained; each reads null once its object is gone.
  WeakRef<ADKBannerViewDelegate> bannerDelegate;
  WeakRef<ADKBannerView> adView;
  WeakRef<ADKInterstitialDelegate> interstitialDelegate;
  WeakRef<ADKInterstitial> interstitial;
  WeakRef<ADKInterstitialDelegate> sdkInterstitialDelegate;
  WeakRef<ADKAppEventDelegate> appEventDelegate;
  WeakRef<ADKSwipeableBannerViewDelegate> swipeDelegate;

  // On the main thread; from another thread the caller waits until done.
  void didReceiveAd();
  void didFailToReceiveAdWithError(ADKRequestError* error);
  void willPresentScreen();
  void willDismissScreen();
  void didDismissScreen();
  void willLeaveApplication();

  // On the calling thread.
  void adViewDidReceiveAppEvent(ADKBannerView* sender, const std::string& name, const std::string& info);
  void interstitialDidReceiveAppEvent(ADKInterstitial* sender, const std::string& name, const std::string& info);
  void didActivateAd();
  void didDeactivatedAd();

 private:
  enum class Event { Receive, Fail, WillPresent, WillDismiss, DidDismiss, WillLeave };
  void dispatch(Event event, ADKRequestError* error);
};

}  // namespace cb
