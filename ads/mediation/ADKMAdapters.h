// The two adapters that ship with the SDK: its own banner and interstitial
// as one mediated network among others, and custom events that the
// publisher registers and the server names.
#pragma once

#include <optional>
#include <string>

#include "ads/banner/ADKBannerView.h"
#include "ads/mediation/ADKMAdManager.h"
#include "ads/web/ADKInterstitial.h"

namespace cb {

// The user facts a custom event gets, read from the connector when the
// request is made.
class ADKCustomEventRequest : public Object {
  CB_OBJECT(ADKCustomEventRequest)
 public:
  // Copies the connector's user facts, testing flag and label-specific extras into the fields
  // below; a null connector leaves the defaults.
  bool initWithConnector(const ADKMAdNetworkConnector* connector);
  // The connector's value is copied as is; 0 remains when no connector is given.
  int userGender = 0;
  Ref<Date> userBirthday;
  bool userHasLocation = false;
  // Meaningful only when userHasLocation is true; otherwise they stay 0.
  float userLatitude = 0, userLongitude = 0, userLocationAccuracyInMeters = 0;
  // Copied from the connector whether or not coordinates exist.
  std::optional<std::string> userLocationDescription;
  Ref<Array> userKeywords;
  // Filled only when the connector's extras are ADKCustomEventExtras and the credentials carry a
  // label.
  Ref<Dictionary> additionalParameters;
  // Mirrors the connector's test mode.
  bool isTesting = false;
};

class ADKCustomEventBanner;
class ADKCustomEventInterstitial;

// The custom-event delegates are implemented by Objects (the events hold
// them weakly).
class ADKCustomEventBannerDelegate {
 public:
  virtual ~ADKCustomEventBannerDelegate() = default;
  virtual void customEventBannerDidReceiveAd(ADKCustomEventBanner* event, Object* view) = 0;
  virtual void customEventBannerDidFailAd(ADKCustomEventBanner* event, ADKError* error) = 0;
  virtual void customEventBannerClickDidOccurInAd(ADKCustomEventBanner* event, Object* view) = 0;
  virtual void customEventBannerWillPresentModal(ADKCustomEventBanner* event) = 0;
  virtual void customEventBannerWillDismissModal(ADKCustomEventBanner* event) = 0;
  virtual void customEventBannerDidDismissModal(ADKCustomEventBanner* event) = 0;
  virtual void customEventBannerWillLeaveApplication(ADKCustomEventBanner* event) = 0;
  // Custom banners call this to find a view controller for their modals.
  virtual app::ViewController* viewControllerForPresentingModalView() = 0;
};

class ADKCustomEventInterstitialDelegate {
 public:
  virtual ~ADKCustomEventInterstitialDelegate() = default;
  virtual void customEventInterstitialDidReceiveAd(ADKCustomEventInterstitial* event, Object* ad) = 0;
  virtual void customEventInterstitialDidFailAd(ADKCustomEventInterstitial* event, ADKError* error) = 0;
  virtual void customEventInterstitialWillPresent(ADKCustomEventInterstitial* event) = 0;
  virtual void customEventInterstitialWillDismiss(ADKCustomEventInterstitial* event) = 0;
  virtual void customEventInterstitialDidDismiss(ADKCustomEventInterstitial* event) = 0;
  virtual void customEventInterstitialWillLeaveApplication(ADKCustomEventInterstitial* event) = 0;
};

// What the publisher's custom-event classes implement (as Objects).
class ADKCustomEventBanner {
 public:
  virtual ~ADKCustomEventBanner() = default;
  virtual void requestBannerAd(const ADKAdSize& size, Object* parameter, const std::optional<std::string>& label,
                               ADKCustomEventRequest* request) = 0;
  ADKCustomEventBannerDelegate* delegate() const { return delegate_.get(); }
  // Stored weakly; passing nullptr detaches the event from its adapter.
  void setDelegate(ADKCustomEventBannerDelegate* d) { delegate_ = d; }

 private:
  // Weak, so the event does not keep its adapter alive, while the adapter owns the event.
  WeakRef<ADKCustomEventBannerDelegate> delegate_;
};

class ADKCustomEventInterstitial {
 public:
  virtual ~ADKCustomEventInterstitial() = default;
  virtual void requestInterstitialAd(Object* parameter, const std::optional<std::string>& label,
                                     ADKCustomEventRequest* request) = 0;
  // The adapter forwards presentation here only after the event has been stored.
  virtual void presentFromRootViewController(app::ViewController* controller) = 0;
  ADKCustomEventInterstitialDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(ADKCustomEventInterstitialDelegate* d) { delegate_ = d; }

 private:
  WeakRef<ADKCustomEventInterstitialDelegate> delegate_;
};

// Registers a custom-event class under its name; what it implements is
// known from its type, so a name is checked before anything is made.
template <class T>
void ADKRegisterCustomEvent(const std::string& name) {
  // The flags come from the type at compile time; a T that derives from both bases is registered
  // as both a banner and an interstitial.
  ADKMClassRegistry::registerCustomEvent({name, []() -> Object* { return new T(); },
                                          std::is_base_of_v<ADKCustomEventBanner, T>,
                                          std::is_base_of_v<ADKCustomEventInterstitial, T>});
}

class ADKMAdapterCustomEvents : public ADKMAdNetworkAdapter,
                                public ADKCustomEventBannerDelegate,
                                public ADKCustomEventInterstitialDelegate {
  CB_OBJECT(ADKMAdapterCustomEvents)
 public:
  // Reported to the connector when the credentials have no class_name String.
  static constexpr const char* kNoClassNameMessage = "No class name for the Custom Event.";

  bool initWithADKMAdNetworkConnector(ADKMAdNetworkConnector* connector) override;
  void getBannerWithSize(const ADKAdSize& size) override;
  void getInterstitial() override;
  void stopBeingDelegate() override;
  // Accepts every animation value.
  bool isBannerAnimationOK(int) override { return true; }
  void presentInterstitialFromRootViewController(app::ViewController* controller) override;
  // The custom event named by the credentials (+1), or nullptr after a failure report.
  Object* customEventWithCredentials(const Dictionary* credentials, bool isInterstitial);
  void callBackToConnectorWithError(const std::string& message, bool isInterstitial);
  // Null until a request has made and stored an event of that kind.
  Object* customEventBanner() const { return customEventBanner_.get(); }
  Object* customEventInterstitial() const { return customEventInterstitial_.get(); }

  void customEventBannerDidReceiveAd(ADKCustomEventBanner*, Object* view) override;
  void customEventBannerDidFailAd(ADKCustomEventBanner*, ADKError* error) override;
  void customEventBannerClickDidOccurInAd(ADKCustomEventBanner*, Object* view) override;
  void customEventBannerWillPresentModal(ADKCustomEventBanner*) override;
  void customEventBannerWillDismissModal(ADKCustomEventBanner*) override;
  void customEventBannerDidDismissModal(ADKCustomEventBanner*) override;
  void customEventBannerWillLeaveApplication(ADKCustomEventBanner*) override;
  app::ViewController* viewControllerForPresentingModalView() override;
  void customEventInterstitialDidReceiveAd(ADKCustomEventInterstitial*, Object* ad) override;
  void customEventInterstitialDidFailAd(ADKCustomEventInterstitial*, ADKError* error) override;
  void customEventInterstitialWillPresent(ADKCustomEventInterstitial*) override;
  void customEventInterstitialWillDismiss(ADKCustomEventInterstitial*) override;
  void customEventInterstitialDidDismiss(ADKCustomEventInterstitial*) override;
  void customEventInterstitialWillLeaveApplication(ADKCustomEventInterstitial*) override;

 private:
  // Weak, so the adapter does not keep its connector alive.
  WeakRef<ADKMAdNetworkConnector> connector_;
  // These own the made events; they are kept as Object because the registry makes Objects, and
  // each use casts them back.
  Ref<Object> customEventBanner_, customEventInterstitial_;
};

class ADKMAdapterAdKitAds : public ADKMAdNetworkAdapter, public ADKBannerViewDelegate, public ADKInterstitialDelegate {
  CB_OBJECT(ADKMAdapterAdKitAds)
 public:
  bool initWithADKMAdNetworkConnector(ADKMAdNetworkConnector* connector) override;
  void getBannerWithSize(const ADKAdSize& size) override;
  void getInterstitial() override;
  void stopBeingDelegate() override;
  bool isBannerAnimationOK(int) override { return true; }
  void presentInterstitialFromRootViewController(app::ViewController* controller) override;
  // Advertises that changeAdSizeTo resizes the current banner.
  bool respondsToChangeAdSizeTo() const override { return true; }
  void changeAdSizeTo(const ADKAdType* type) override;
  // Builds the request used by each load, merging user facts, test devices and extras.
  ADKRequestPrivate* setupRequest();
  ADKBannerView* banner() const { return banner_.get(); }
  ADKInterstitial* interstitial() const { return interstitial_.get(); }

  void adViewDidReceiveAd(ADKBannerView* view) override;
  void adViewDidFailToReceiveAdWithError(ADKBannerView*, ADKRequestError* error) override;
  void adViewWillPresentScreen(ADKBannerView* view) override;
  void adViewWillDismissScreen(ADKBannerView*) override;
  void adViewDidDismissScreen(ADKBannerView*) override;
  void adViewWillLeaveApplication(ADKBannerView* view) override;
  void interstitialDidReceiveAd(ADKInterstitial* ad) override;
  void interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError* error) override;
  void interstitialWillPresentScreen(ADKInterstitial*) override;
  void interstitialWillDismissScreen(ADKInterstitial*) override;
  void interstitialDidDismissScreen(ADKInterstitial*) override;
  void interstitialWillLeaveApplication(ADKInterstitial*) override;

 private:
  // Weak; callbacks re-read it and stop once it is freed.
  WeakRef<ADKMAdNetworkConnector> connector_;
  // Owns the loaded banner and interstitial until the adapter is destroyed or the next load
  // replaces them.
  Ref<ADKBannerView> banner_;
  Ref<ADKInterstitial> interstitial_;
};

}  // namespace cb
