// The mediation waterfall: the glue between an ad object and its manager,
// the manager that asks one ad network at a time (each within its time-out)
// and sends the no-fill, click and impression pings, and the connectors
// through which adapters report. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "ads/core/ADKObjectPrivate.h"
#include "ads/core/ADKRequest.h"
#include "ads/mediation/ADKMConfig.h"
#include "platform/foundation/Timer.h"

namespace cb {

// Forward declarations let the adapter interface name its connector, and the connector name its
// manager, before either class is defined.
class ADKMAdManager;
class ADKMAdNetworkConnector;

// Error domain of the SDK's own adapters' failures.
inline constexpr const char* kADKMediationErrorDomain = "ad_mediation";

// What an ad network adapter answers (every adapter is an object the
// connector owns).
class ADKMAdNetworkAdapter : public Object {
 public:
  // The adapter receives the connector it will report through and keeps it weakly, so it must not
  // call back once that connector is gone.
  virtual bool initWithADKMAdNetworkConnector(ADKMAdNetworkConnector* connector) = 0;
  // The answer to a banner request comes back through the connector's adapterDidReceiveAdView or
  // adapterDidFailAd, not as a return value.
  virtual void getBannerWithSize(const ADKAdSize& size) = 0;
  // Its answer comes back through adapterDidReceiveInterstitial or adapterDidFailInterstitial on
  // the connector.
  virtual void getInterstitial() = 0;
  virtual void stopBeingDelegate() = 0;
  // The int is passed through unchanged from
  // ADKMAdNetworkConnectorImpl::askAdapterIsBannerAnimationOK.
  virtual bool isBannerAnimationOK(int type) = 0;
  virtual void presentInterstitialFromRootViewController(app::ViewController* controller) = 0;
  // Optional: adapters that can resize their banner say so.
  virtual bool respondsToChangeAdSizeTo() const { return false; }
  // The default ignores the type, so a caller that has not checked respondsToChangeAdSizeTo gets
  // no resize.
  virtual void changeAdSizeTo(const ADKAdType* type) { (void)type; }
};

// What adapters may ask of and report to the SDK; implemented by Objects
// (the adapters hold their connector weakly).
class ADKMAdNetworkConnector {
 public:
  // A virtual destructor lets a connector be destroyed through this interface pointer.
  virtual ~ADKMAdNetworkConnector() = default;
  // std::nullopt means the network has no publisher id configured; adapters must handle that case.
  virtual std::optional<std::string> publisherId() const = 0;
  virtual Dictionary* credentials() const = 0;
  virtual bool testMode() const = 0;
  // The connector answers for its own network; the delegate's networkExtrasFor takes a class name,
  // so each network can get its own extras object.
  virtual Object* networkExtras() const = 0;
  virtual app::ViewController* viewControllerForPresentingModalView() const = 0;
  virtual int userGender() const = 0;
  virtual Date* userBirthday() const = 0;
  // The three float getters cannot signal absence, so adapters should read them only when this
  // returns true.
  virtual bool userHasLocation() const = 0;
  virtual float userLatitude() const = 0;
  virtual float userLongitude() const = 0;
  virtual float userLocationAccuracyInMeters() const = 0;
  // The location description is optional, unlike the three coordinates above.
  virtual std::optional<std::string> userLocationDescription() const = 0;
  virtual Array* userKeywords() const = 0;

  // Each report passes the adapter itself, so the connector can tell which adapter is speaking.
  virtual void adapterDidReceiveAdView(ADKMAdNetworkAdapter* adapter, Object* view) = 0;
  virtual void adapterDidFailAd(ADKMAdNetworkAdapter* adapter, ADKError* error) = 0;
  virtual void adapterDidReceiveInterstitial(ADKMAdNetworkAdapter* adapter, Object* interstitial) = 0;
  virtual void adapterDidFailInterstitial(ADKMAdNetworkAdapter* adapter, ADKError* error) = 0;
  virtual void adapterClickDidOccurInBanner(ADKMAdNetworkAdapter* adapter, Object* view) = 0;
  virtual void adapterWillPresentFullScreenModal(ADKMAdNetworkAdapter* adapter) = 0;
  virtual void adapterWillDismissFullScreenModal(ADKMAdNetworkAdapter* adapter) = 0;
  virtual void adapterDidDismissFullScreenModal(ADKMAdNetworkAdapter* adapter) = 0;
  virtual void adapterWillPresentInterstitial(ADKMAdNetworkAdapter* adapter) = 0;
  virtual void adapterWillDismissInterstitial(ADKMAdNetworkAdapter* adapter) = 0;
  virtual void adapterDidDismissInterstitial(ADKMAdNetworkAdapter* adapter) = 0;
  virtual void adapterWillLeaveApplication(ADKMAdNetworkAdapter* adapter) = 0;
};

// The manager's and connectors' view of the ad object; implemented by
// Objects (the connectors hold it weakly).
class ADKMDelegate {
 public:
  // A virtual destructor lets a delegate be destroyed through this interface pointer.
  virtual ~ADKMDelegate() = default;
  virtual app::ViewController* viewControllerForPresentingModalView() = 0;
  virtual void adkmDidReceiveAd(Object* view) = 0;
  virtual void adkmDidReceiveInterstitial(Object* interstitial) = 0;
  virtual void adkmDidFailToReceiveAdWithError(ADKError* error) = 0;
  virtual void adkmWillPresentFullScreenModal() = 0;
  virtual void adkmWillDismissFullScreenModal() = 0;
  virtual void adkmDidDismissFullScreenModal() = 0;
  virtual void adkmWillPresentInterstitial() = 0;
  virtual void adkmWillDismissInterstitial() = 0;
  virtual void adkmDidDismissInterstitial() = 0;
  virtual void adkmWillLeaveApplication() = 0;
  virtual bool adkmTestMode() = 0;
  // Extras are looked up by a class-name string, so one delegate can serve extras to every network
  // in the waterfall.
  virtual Object* networkExtrasFor(const std::string& className) = 0;
  virtual int userGender() = 0;
  virtual Date* userBirthday() = 0;
  // Unlike the connector's separate floats, this returns one pointer, and null can stand for "no
  // location".
  virtual ADKLocation* userLocation() = 0;
  virtual Array* userKeywords() = 0;
  // The timing calls work as a set: start before an adapter is asked, end with an ADKMExitCode
  // value once it settles, and reset between waterfalls. The two parameter methods below then give
  // the strings that pingMediationUrls and mediationUrlFrom take as durations and exitCodes.
  virtual void startTimingAdapter() = 0;
  virtual void resetTimingAdapters() = 0;
  virtual void endTimingAdapterWithExitCode(unsigned code) = 0;
  // std::nullopt leaves the durations placeholder unfilled in mediationUrlFrom.
  virtual std::optional<std::string> adapterDurationsParameter() = 0;
  virtual std::optional<std::string> adapterExitCodesParameter() = 0;
};

// Adapter exit codes for the slot statistics.
enum ADKMExitCode : unsigned {
  // Values are unsigned to match endTimingAdapterWithExitCode(unsigned).
  kADKMExitDelivered = 0,
  kADKMExitNoFill = 1,
  kADKMExitFailed = 2,
  kADKMExitTimedOut = 3,
  kADKMExitNoAdapter = 4,
};

// The class holds only static members and is never instantiated.
class ADKMUtilities {
 public:
  // Fills the "@gw_...@" placeholders; a missing value leaves its placeholder.
  static std::string mediationUrlFrom(const std::string& tmpl, const std::string& adLocationId, bool adNetworkRefresh,
                                      const std::optional<std::string>& allocationId,
                                      const std::optional<std::string>& adNetworkId,
                                      const std::optional<std::string>& qData,
                                      const std::optional<std::string>& exitCodes,
                                      const std::optional<std::string>& durations);
  // There is one template per ping kind; they are declared here and defined out of line.
  static const char* const kNoFillTemplate;
  static const char* const kClickTemplate;
  static const char* const kImpressionTemplate;
};

// This class is reference-counted as an Object and also implements the adapter-facing interface.
// Its report methods do nothing, so the banner and interstitial subclasses each override only the
// reports that belong to their format.
class ADKMAdNetworkConnectorImpl : public Object, public ADKMAdNetworkConnector {
  CB_OBJECT(ADKMAdNetworkConnectorImpl)
 public:
  // This is the credential key whose handling stripCredentials reports through its out-flag.
  static constexpr const char* kShareLocationKey = "gwhirl_share_location";

  // The connector retains both configs, as adkmConfig_ and networkConfig_.
  bool initWithConfig(ADKMConfig* config, ADKMAdNetworkConfig* networkConfig);
  ~ADKMAdNetworkConnectorImpl() override;
  // Being static, it needs no connector. The caller's credentials are taken as const, and the
  // location choice comes back through the out-pointer.
  static Dictionary* stripCredentials(const Dictionary* credentials, bool* shareLocation);

  void getAdFromAdapterWithType(const ADKAdType* type);
  // This forwards to adapter_, which the connector owns.
  void askAdapterToStopBeingDelegate();
  bool askAdapterIsBannerAnimationOK(int type);

  // Not retained; each reads null once its object is gone.
  WeakRef<ADKMDelegate> adkmDelegate;
  WeakRef<ADKMAdManager> adManager;
  ADKMConfig* adkmConfig() const { return adkmConfig_.get(); }
  ADKMAdNetworkConfig* networkConfig() const { return networkConfig_.get(); }
  ADKMAdNetworkAdapter* adapter() const { return adapter_.get(); }
  bool didNetworkRefresh() const { return didNetworkRefresh_; }
  bool shareLocation() const { return shareLocation_; }
  // Only the two back-references are cleared. The configs and the adapter stay retained, so the
  // connector stays usable but no longer points at the ad object or the manager.
  void detach() {
    adkmDelegate = nullptr;
    adManager = nullptr;
  }

  // ADKMAdNetworkConnector
  std::optional<std::string> publisherId() const override;
  // Adapters see the stripped copy, never the raw credentials handed to stripCredentials.
  Dictionary* credentials() const override { return strippedCredentials_.get(); }
  bool testMode() const override;
  Object* networkExtras() const override;
  app::ViewController* viewControllerForPresentingModalView() const override;
  int userGender() const override;
  Date* userBirthday() const override;
  bool userHasLocation() const override;
  float userLatitude() const override;
  float userLongitude() const override;
  float userLocationAccuracyInMeters() const override;
  std::optional<std::string> userLocationDescription() const override;
  Array* userKeywords() const override;
  // The base ignores every report.
  void adapterDidReceiveAdView(ADKMAdNetworkAdapter*, Object*) override {}
  void adapterDidFailAd(ADKMAdNetworkAdapter*, ADKError*) override {}
  void adapterDidReceiveInterstitial(ADKMAdNetworkAdapter*, Object*) override {}
  void adapterDidFailInterstitial(ADKMAdNetworkAdapter*, ADKError*) override {}
  void adapterClickDidOccurInBanner(ADKMAdNetworkAdapter*, Object*) override {}
  void adapterWillPresentFullScreenModal(ADKMAdNetworkAdapter*) override {}
  void adapterWillDismissFullScreenModal(ADKMAdNetworkAdapter*) override {}
  void adapterDidDismissFullScreenModal(ADKMAdNetworkAdapter*) override {}
  void adapterWillPresentInterstitial(ADKMAdNetworkAdapter*) override {}
  void adapterWillDismissInterstitial(ADKMAdNetworkAdapter*) override {}
  void adapterDidDismissInterstitial(ADKMAdNetworkAdapter*) override {}
  void adapterWillLeaveApplication(ADKMAdNetworkAdapter*) override {}

 protected:
  // The flag is protected so the subclasses can set it; didNetworkRefresh() exposes it, and it
  // pairs with the isRefresh argument of the manager's click and impression reports.
  bool didNetworkRefresh_ = false;

 private:
  // Retained, like the other Ref fields, for as long as the connector lives.
  Ref<Dictionary> strippedCredentials_;
  bool shareLocation_ = false;
  Ref<ADKMConfig> adkmConfig_;
  Ref<ADKMAdNetworkConfig> networkConfig_;
  // The adapter is owned here, so releasing the connector releases the adapter.
  Ref<ADKMAdNetworkAdapter> adapter_;
};

// This subclass overrides the banner and full-screen reports plus leave-application, and no
// interstitial report.
class ADKMAdNetworkConnectorBanner : public ADKMAdNetworkConnectorImpl {
  CB_OBJECT(ADKMAdNetworkConnectorBanner)
 public:
  void adapterDidReceiveAdView(ADKMAdNetworkAdapter* adapter, Object* view) override;
  void adapterDidFailAd(ADKMAdNetworkAdapter* adapter, ADKError* error) override;
  void adapterClickDidOccurInBanner(ADKMAdNetworkAdapter* adapter, Object* view) override;
  void adapterWillPresentFullScreenModal(ADKMAdNetworkAdapter* adapter) override;
  void adapterWillDismissFullScreenModal(ADKMAdNetworkAdapter* adapter) override;
  void adapterDidDismissFullScreenModal(ADKMAdNetworkAdapter* adapter) override;
  void adapterWillLeaveApplication(ADKMAdNetworkAdapter* adapter) override;
  // This is a read-only view of didNetworkReturn_, which starts false for each new connector.
  bool didNetworkReturn() const { return didNetworkReturn_; }

 private:
  void noteNetworkAnswer();
  bool didNetworkReturn_ = false;
};

// This subclass overrides the interstitial reports plus leave-application, and no banner report.
class ADKMAdNetworkConnectorInterstitial : public ADKMAdNetworkConnectorImpl {
  CB_OBJECT(ADKMAdNetworkConnectorInterstitial)
 public:
  void adapterDidReceiveInterstitial(ADKMAdNetworkAdapter* adapter, Object* interstitial) override;
  void adapterDidFailInterstitial(ADKMAdNetworkAdapter* adapter, ADKError* error) override;
  void adapterWillPresentInterstitial(ADKMAdNetworkAdapter* adapter) override;
  void adapterWillDismissInterstitial(ADKMAdNetworkAdapter* adapter) override;
  void adapterDidDismissInterstitial(ADKMAdNetworkAdapter* adapter) override;
  void adapterWillLeaveApplication(ADKMAdNetworkAdapter* adapter) override;

 private:
  // Starts false for each new connector.
  bool calledWillDismissInterstitial_ = false;
};

// Runs one waterfall at a time over prioritizedAdNetCfgs_. The manager asks one network through a
// connector while adNetworkTimeoutTimer_ runs. It then handles that connector's report or the
// timeout and either moves on to the next network or reports no-fill.
class ADKMAdManager : public Object {
  CB_OBJECT(ADKMAdManager)
 public:
  ~ADKMAdManager() override;

  void mediateForAdType(ADKAdType* type, ADKMConfig* config);
  // This is only a name for makeAdRequest, for callers moving the waterfall forward.
  void requestNextAdNetwork() { makeAdRequest(); }
  void makeAdRequest();
  ADKMAdNetworkConfig* nextNetworkCfgByPriority();
  void cancel();
  void cancelPendingActions();
  bool changeAdTypeTo(ADKAdType* type);
  void presentInterstitialFromRootViewController(app::ViewController* controller);
  // The delegate is stored in delegate_ as a WeakRef, so delegate() returns null once the ad
  // object is gone, and every caller must check for that.
  void setDelegate(ADKMDelegate* delegate);
  ADKMDelegate* delegate() const { return delegate_.get(); }

  // From connectors.
  void adRequestReturnsFromConnectorWithView(ADKMAdNetworkConnectorImpl* connector, Object* view);
  void adRequestReturnsFromConnectorWithInterstitial(ADKMAdNetworkConnectorImpl* connector, Object* interstitial);
  void adRequestFailedFromConnector(ADKMAdNetworkConnectorImpl* connector, ADKError* error);
  void reportClickFromConnector(ADKMAdNetworkConnectorImpl* connector, bool isRefresh);
  void reportImpressionFromConnector(ADKMAdNetworkConnectorImpl* connector, bool isRefresh);

  // Being static, it uses none of the manager's state, so pings can be sent even when no manager
  // is at hand. Its parameters mirror mediationUrlFrom's, plus the array of URLs, a default and
  // the app key.
  static void pingMediationUrls(const Array* urls, const std::string& defaultUrl,
                                const std::optional<std::string>& networkId,
                                const std::optional<std::string>& allocationId, const std::optional<std::string>& qData,
                                const std::string& appKey, bool refresh, const std::optional<std::string>& durations,
                                const std::optional<std::string>& exitCodes);

  bool requesting() const { return requesting_; }
  ADKMConfig* config() const { return config_.get(); }
  ADKAdType* adType() const { return adType_.get(); }
  ADKMAdNetworkConnectorImpl* requestingConnector() const { return requestingConnector_.get(); }
  ADKMAdNetworkConnectorImpl* receivedConnector() const { return receivedConnector_.get(); }
  Timer* adNetworkTimeoutTimer() const { return adNetworkTimeoutTimer_.get(); }

 private:
  // The firing timer is passed in, so the handler can compare it with adNetworkTimeoutTimer_.
  void adNetworkTimeoutHandler(Object* timer);
  bool shouldProcessResponseFromConnector(ADKMAdNetworkConnectorImpl* connector);
  void takeOverReceivedConnector(ADKMAdNetworkConnectorImpl* connector);
  void invalidateTimer();
  void reportNoFill();
  void requestOneAdNetwork();
  bool hasNetworksLeft() const;

  bool requesting_ = false;
  bool inRequestLoop_ = false, nextRequested_ = false;
  // The index starts at 0, and hasNetworksLeft can be judged against the array's size.
  size_t nextNetworkIndex_ = 0;  // the waterfall's place in prioritizedAdNetCfgs_
  // Because it is not retained, the pointer may outlive its connector. It is fit only for
  // comparing identity and must never be dereferenced.
  ADKMAdNetworkConnectorImpl* lastConnectorNotifiedForAClick_ = nullptr;  // not retained
  Ref<Timer> adNetworkTimeoutTimer_;
  WeakRef<ADKMDelegate> delegate_;
  Ref<ADKMConfig> config_;
  Ref<ADKAdType> adType_;
  Ref<Array> prioritizedAdNetCfgs_;
  // Both connectors are retained, so each keeps its adapter alive through adapter_.
  Ref<ADKMAdNetworkConnectorImpl> requestingConnector_, receivedConnector_;
};

// The glue sits between the two layers. It serves the ad object as ADKMediationGlue and serves the
// manager and connectors as ADKMDelegate. It owns the manager, while the manager and connectors
// reach it only weakly.
class ADKMToADKGlue : public ADKMediationGlue, public ADKMDelegate {
  CB_OBJECT(ADKMToADKGlue)
 public:
  bool init() override;
  ~ADKMToADKGlue() override;

  // The ad object is held weakly, so adkObject() and request() return null once it is gone.
  void setAdkObject(ADKObjectPrivate* object) override { adkObject_ = object; }
  ADKObjectPrivate* adkObject() const { return adkObject_.get(); }
  // The server config arrives here as a raw Dictionary, whereas requestAdWithType takes an
  // already-built ADKMConfig.
  ADKRequestError* requestAd(ADKAdType* type, Dictionary* config, double* refreshInterval) override;
  void requestAdWithType(ADKAdType* type, ADKMConfig* config);
  // nullptr when the configured type allows the request; else the code-10 error.
  static ADKRequestError* checkConfiguredAdType(const ADKAdType* requested, const ADKAdType* server);
  bool changeAdTypeTo(ADKAdType* type) override;
  void presentInterstitialFromRootViewController(app::ViewController* controller) override;
  void cancel() override;
  Object* mediatedInterstitial() const override { return mediatedInterstitial_.get(); }
  ADKMAdManager* mediationManager() const { return mediationManager_.get(); }
  ADKMConfig* adkmConfig() const { return adkmConfig_.get(); }

  // ADKMDelegate
  app::ViewController* viewControllerForPresentingModalView() override;
  void adkmDidReceiveAd(Object* view) override;
  void adkmDidReceiveInterstitial(Object* interstitial) override;
  void adkmDidFailToReceiveAdWithError(ADKError* error) override;
  void adkmWillPresentFullScreenModal() override;
  void adkmWillDismissFullScreenModal() override;
  void adkmDidDismissFullScreenModal() override;
  // The interstitial present and dismiss callbacks collapse onto the full-screen-modal ones, so
  // both formats share a single code path.
  void adkmWillPresentInterstitial() override { adkmWillPresentFullScreenModal(); }
  void adkmWillDismissInterstitial() override { adkmWillDismissFullScreenModal(); }
  void adkmDidDismissInterstitial() override { adkmDidDismissFullScreenModal(); }
  void adkmWillLeaveApplication() override;
  bool adkmTestMode() override;
  Object* networkExtrasFor(const std::string& className) override;
  int userGender() override;
  Date* userBirthday() override;
  ADKLocation* userLocation() override;
  Array* userKeywords() override;
  void startTimingAdapter() override;
  void resetTimingAdapters() override;
  void endTimingAdapterWithExitCode(unsigned code) override;
  std::optional<std::string> adapterDurationsParameter() override;
  std::optional<std::string> adapterExitCodesParameter() override;

 private:
  // Returns null when the ad object is gone, so callers must check before using the request.
  ADKRequestPrivate* request() const {
    ADKObjectPrivate* o = adkObject_.get();
    return o ? o->request() : nullptr;
  }
  WeakRef<ADKObjectPrivate> adkObject_;
  Ref<ADKMConfig> adkmConfig_;
  // Retained. The manager holds the glue only as a weak delegate, so releasing the glue releases
  // the whole waterfall.
  Ref<ADKMAdManager> mediationManager_;
  WeakRef<Object> mediatedInterstitial_;  // the network's: not retained
};

// Makes every new ad object mediate through an ADKMToADKGlue and registers
// the SDK's own adapters.
void ADKInstallMediation();
// This is the counterpart of ADKInstallMediation.
void ADKUninstallMediation();

}  // namespace cb
