/*
 * Implements the two mediation adapters and the functions that register them. Each adapter keeps
 * its connector weakly from initWithADKMAdNetworkConnector. On getBannerWithSize or
 * getInterstitial it reads user facts and credentials from the connector, starts a load, and
 * passes each later event from its ad object back to the connector as adapter callbacks, doing
 * nothing once the connector is gone. ADKMAdapterCustomEvents builds a registered custom event
 * from the class_name credential and hands it an ADKCustomEventRequest. ADKMAdapterAdKitAds builds
 * an SDK request in setupRequest and loads its own banner or interstitial. ADKInstallMediation
 * registers both adapters with the class registry, and ADKUninstallMediation removes them.
 */
#include "ads/mediation/ADKMAdapters.h"

#include "ads/foundation/ADKUtilities.h"

namespace cb {

// The request a custom event gets

bool ADKCustomEventRequest::initWithConnector(const ADKMAdNetworkConnector* c) {
  // A null connector leaves every field at its default and still reports success; both callers
  // ignore the returned value anyway.
  if (!c) return true;
  userGender = c->userGender();
  userBirthday = c->userBirthday();
  userHasLocation = c->userHasLocation();
  userLatitude = c->userLatitude();
  userLongitude = c->userLongitude();
  userLocationAccuracyInMeters = c->userLocationAccuracyInMeters();
  userLocationDescription = c->userLocationDescription();
  userKeywords = c->userKeywords();
  // The label is read only when credentials exist and hold a String under "label"; otherwise
  // additionalParameters stays unset.
  auto* label = c->credentials() ? c->credentials()->get<String>("label") : nullptr;
  // Publisher extras add parameters only when they are ADKCustomEventExtras and a label exists,
  // because the parameters are looked up per label; an event with no label gets none.
  if (auto* extras = dynamic_cast<ADKCustomEventExtras*>(c->networkExtras()); extras && label)
    additionalParameters = extras->extrasForLabel(label->str());
  isTesting = c->testMode();
  return true;
}

// Custom events

namespace {
// Returns nullopt for a null dictionary, a missing key or a value that is not a String, so callers
// cannot tell these three cases apart.
std::optional<std::string> credentialText(const Dictionary* credentials, const char* key) {
  auto* s = credentials ? credentials->get<String>(key) : nullptr;
  if (!s) return std::nullopt;
  return s->str();
}
}  // namespace

bool ADKMAdapterCustomEvents::initWithADKMAdNetworkConnector(ADKMAdNetworkConnector* connector) {
  // Held weakly; every later callback re-reads it and silently drops its report once the connector
  // has been freed.
  connector_ = connector;
  return true;
}

void ADKMAdapterCustomEvents::callBackToConnectorWithError(const std::string& message, bool isInterstitial) {
  // The message becomes the localized description of an error with code 1 in the mediation domain;
  // it is built even when the connector is gone, and then simply discarded.
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string(message), kADKLocalizedDescriptionKey);
  ADKError* error = ADKError::errorWithDomain(kADKMediationErrorDomain, 1, info);
  ADKMAdNetworkConnector* connector = connector_.get();
  if (!connector) return;
  // The flag picks the failure callback, so a failed interstitial setup is never reported to the
  // connector as a banner failure.
  if (isInterstitial) connector->adapterDidFailInterstitial(this, error);
  else connector->adapterDidFailAd(this, error);
}

Object* ADKMAdapterCustomEvents::customEventWithCredentials(const Dictionary* credentials, bool isInterstitial) {
  std::optional<std::string> className = credentialText(credentials, "class_name");
  // A missing class name is reported but not logged, unlike the two failures below.
  if (!className) {
    callBackToConnectorWithError(kNoClassNameMessage, isInterstitial);
    return nullptr;
  }
  // Only registered custom events are ever made from a name the server sent.
  auto registered = ADKMClassRegistry::customEventNamed(*className);
  // An unregistered name is logged and reported; for example, class_name "Foo" produces "Cannot
  // find Custom Event class named Foo."
  if (!registered) {
    std::string message = "Cannot find Custom Event class named " + *className + ".";
    ADKMacros::pubLog(message);
    callBackToConnectorWithError(message, isInterstitial);
    return nullptr;
  }
  // Checks the flags recorded by ADKRegisterCustomEvent, so a class registered only as a banner
  // but asked for an interstitial fails here before any instance is made.
  if (isInterstitial ? !registered->isInterstitial : !registered->isBanner) {
    std::string message = "Custom Event class " + *className + " does not conform to the " +
                          (isInterstitial ? "ADKCustomEventInterstitial" : "ADKCustomEventBanner") + " protocol.";
    ADKMacros::pubLog(message);
    callBackToConnectorWithError(message, isInterstitial);
    return nullptr;
  }
  // The new object is handed over owned (+1); both callers adopt it, so it is released if their
  // cast then fails.
  return registered->make();
}

void ADKMAdapterCustomEvents::getBannerWithSize(const ADKAdSize& size) {
  // Holds the adapter for the whole call, since a connector callback fired during creation or the
  // request could otherwise drop its last reference.
  Ref<ADKMAdapterCustomEvents> keep(this);
  ADKMAdNetworkConnector* connector = connector_.get();
  // With no connector, credentials is null, customEventWithCredentials finds no class name and
  // returns nullptr, and the method stops below.
  Dictionary* credentials = connector ? connector->credentials() : nullptr;
  Ref<Object> made = adopt(customEventWithCredentials(credentials, false));
  auto* event = dynamic_cast<ADKCustomEventBanner*>(made.get());
  // A null result has already been reported; a made object that is not a banner returns here with
  // no report.
  if (!event) return;
  Ref<ADKCustomEventRequest> request = adopt(new ADKCustomEventRequest());
  request->initWithConnector(connector);
  // The delegate is set and the event stored before requestBannerAd, so a result delivered during
  // the request reaches this adapter and the event stays alive while it loads.
  event->setDelegate(this);
  customEventBanner_ = made;
  // credentials cannot be null here, since an event is only made after class_name was read from
  // it; "parameter" is passed through and may be null.
  event->requestBannerAd(size, credentials->objectForKey("parameter"), credentialText(credentials, "label"), request);
}

void ADKMAdapterCustomEvents::getInterstitial() {
  Ref<ADKMAdapterCustomEvents> keep(this);
  ADKMAdNetworkConnector* connector = connector_.get();
  Dictionary* credentials = connector ? connector->credentials() : nullptr;
  // Same flow as getBannerWithSize, with failures routed to adapterDidFailInterstitial.
  Ref<Object> made = adopt(customEventWithCredentials(credentials, true));
  auto* event = dynamic_cast<ADKCustomEventInterstitial*>(made.get());
  if (!event) return;
  Ref<ADKCustomEventRequest> request = adopt(new ADKCustomEventRequest());
  request->initWithConnector(connector);
  event->setDelegate(this);
  customEventInterstitial_ = made;
  // As in the banner path, credentials is non-null here because the event was made from its
  // class_name.
  event->requestInterstitialAd(credentials->objectForKey("parameter"), credentialText(credentials, "label"), request);
}

void ADKMAdapterCustomEvents::stopBeingDelegate() {
  // Clears each event's weak delegate so later events stop reaching the connector; the events
  // themselves stay owned by this adapter.
  if (auto* b = dynamic_cast<ADKCustomEventBanner*>(customEventBanner_.get())) b->setDelegate(nullptr);
  if (auto* i = dynamic_cast<ADKCustomEventInterstitial*>(customEventInterstitial_.get())) i->setDelegate(nullptr);
}

// Does nothing until getInterstitial has stored an interstitial event.
void ADKMAdapterCustomEvents::presentInterstitialFromRootViewController(app::ViewController* controller) {
  if (auto* i = dynamic_cast<ADKCustomEventInterstitial*>(customEventInterstitial_.get()))
    i->presentFromRootViewController(controller);
}

// Custom events ask for this to present modals; it returns nullptr once the connector is gone.
app::ViewController* ADKMAdapterCustomEvents::viewControllerForPresentingModalView() {
  ADKMAdNetworkConnector* connector = connector_.get();
  return connector ? connector->viewControllerForPresentingModalView() : nullptr;
}

// Each relay below maps one custom-event callback onto one connector callback and drops it if the
// connector has been freed.
void ADKMAdapterCustomEvents::customEventBannerDidReceiveAd(ADKCustomEventBanner*, Object* view) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidReceiveAdView(this, view);
}
void ADKMAdapterCustomEvents::customEventBannerDidFailAd(ADKCustomEventBanner*, ADKError* error) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidFailAd(this, error);
}
void ADKMAdapterCustomEvents::customEventBannerClickDidOccurInAd(ADKCustomEventBanner*, Object* view) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterClickDidOccurInBanner(this, view);
}
void ADKMAdapterCustomEvents::customEventBannerWillPresentModal(ADKCustomEventBanner*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillPresentFullScreenModal(this);
}
void ADKMAdapterCustomEvents::customEventBannerWillDismissModal(ADKCustomEventBanner*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillDismissFullScreenModal(this);
}
void ADKMAdapterCustomEvents::customEventBannerDidDismissModal(ADKCustomEventBanner*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidDismissFullScreenModal(this);
}
void ADKMAdapterCustomEvents::customEventBannerWillLeaveApplication(ADKCustomEventBanner*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillLeaveApplication(this);
}
void ADKMAdapterCustomEvents::customEventInterstitialDidReceiveAd(ADKCustomEventInterstitial*, Object* ad) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidReceiveInterstitial(this, ad);
}
void ADKMAdapterCustomEvents::customEventInterstitialDidFailAd(ADKCustomEventInterstitial*, ADKError* error) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidFailInterstitial(this, error);
}
void ADKMAdapterCustomEvents::customEventInterstitialWillPresent(ADKCustomEventInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillPresentInterstitial(this);
}
void ADKMAdapterCustomEvents::customEventInterstitialWillDismiss(ADKCustomEventInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillDismissInterstitial(this);
}
void ADKMAdapterCustomEvents::customEventInterstitialDidDismiss(ADKCustomEventInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidDismissInterstitial(this);
}
// Banner and interstitial leave-application events both map to the same connector callback.
void ADKMAdapterCustomEvents::customEventInterstitialWillLeaveApplication(ADKCustomEventInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillLeaveApplication(this);
}

// The SDK's own ads

bool ADKMAdapterAdKitAds::initWithADKMAdNetworkConnector(ADKMAdNetworkConnector* connector) {
  // Held weakly, as in the custom-event adapter.
  connector_ = connector;
  return true;
}

ADKRequestPrivate* ADKMAdapterAdKitAds::setupRequest() {
  // Returned even without a connector, then carrying no user facts, test devices or extras.
  ADKRequestPrivate* request = ADKRequest::request();
  ADKMAdNetworkConnector* connector = connector_.get();
  if (!connector) return request;
  // In test mode, "Simulator" and this device's identifier are listed as test devices.
  if (connector->testMode())
    request->testDevices = Array::arrayWithObjects(
        {String::string("Simulator"), String::string(ADKIdentifierUtilities::sharedInstance().deviceIdentifier())});
  request->gender = connector->userGender();
  request->birthday = connector->userBirthday();
  // Coordinates take priority; the text description is used only when the connector reports no
  // location.
  if (connector->userHasLocation()) {
    request->setLocationWithLatitude(connector->userLatitude(), connector->userLongitude(),
                                     connector->userLocationAccuracyInMeters());
  } else if (auto text = connector->userLocationDescription()) {
    request->setLocationWithDescription(*text);
  }
  if (Array* keywords = connector->userKeywords()) request->keywords = Array::arrayWithArray(keywords);
  auto* extras = dynamic_cast<ADKAdKitExtras*>(connector->networkExtras());
  // Starts from a new dictionary built from the publisher's extras parameters, or an empty one, so
  // the publisher's own dictionary is not modified.
  Dictionary* parameters = extras && extras->additionalParameters
                               ? Dictionary::dictionaryWithDictionary(extras->additionalParameters)
                               : Dictionary::dictionary();
  // The "adk_hac" credential, when present, is copied in and replaces any value under that key
  // from the publisher's extras.
  if (Object* hac = connector->credentials() ? connector->credentials()->objectForKey("adk_hac") : nullptr)
    parameters->setObject(hac, "adk_hac");
  // Set last, so "gw" is "1" even if the publisher's extras held another value.
  parameters->setObject(String::string("1"), "gw");
  // A fresh extras object carries the merged parameters; the publisher's extras object is not
  // registered on the request.
  auto* mediated = createAutoreleased<ADKAdKitExtras>();
  mediated->additionalParameters = parameters;
  request->registerAdNetworkExtras(mediated);
  return request;
}

void ADKMAdapterAdKitAds::getBannerWithSize(const ADKAdSize& size) {
  // Keeps the adapter alive while connector callbacks may fire during the load.
  Ref<ADKMAdapterAdKitAds> keep(this);
  ADKRequestPrivate* request = setupRequest();
  banner_ = ADKBannerView::bannerWithAdSize(size);
  // A banner that cannot be made is reported as an invalid request, so the connector still learns
  // the outcome.
  if (!banner_) {
    if (ADKMAdNetworkConnector* c = connector_.get())
      c->adapterDidFailAd(this, ADKRequestError::errorWithCode(kADKErrorInvalidRequest));
    return;
  }
  ADKMAdNetworkConnector* connector = connector_.get();
  // A missing publisher id gives an empty ad unit id rather than stopping the load.
  banner_->setAdUnitID(connector ? connector->publisherId().value_or("") : "");
  banner_->setDelegate(this);
  banner_->setRootViewController(connector ? connector->viewControllerForPresentingModalView() : nullptr);
  // Delegate and root view controller are set before the load, so results reach this adapter.
  banner_->loadRequest(request);
}

void ADKMAdapterAdKitAds::getInterstitial() {
  Ref<ADKMAdapterAdKitAds> keep(this);
  ADKRequestPrivate* request = setupRequest();
  interstitial_ = createAutoreleased<ADKInterstitial>();
  // Unlike the banner path, a failure to create the interstitial returns without reporting
  // anything.
  if (!interstitial_) return;
  ADKMAdNetworkConnector* connector = connector_.get();
  interstitial_->setAdUnitID(connector ? connector->publisherId().value_or("") : "");
  interstitial_->setDelegate(this);
  interstitial_->loadRequest(request);
}

void ADKMAdapterAdKitAds::stopBeingDelegate() {
  // Detaches from whichever ad objects exist, so their later events no longer reach the connector.
  if (banner_) banner_->setDelegate(nullptr);
  if (interstitial_) interstitial_->setDelegate(nullptr);
}

void ADKMAdapterAdKitAds::presentInterstitialFromRootViewController(app::ViewController* controller) {
  // Does nothing until getInterstitial has created an interstitial.
  if (interstitial_) interstitial_->presentFromRootViewController(controller);
}

void ADKMAdapterAdKitAds::changeAdSizeTo(const ADKAdType* type) {
  // Applies only when a banner exists and a type is given; respondsToChangeAdSizeTo advertises
  // this ability.
  if (banner_ && type) banner_->setAdSize(type->adSize());
}

void ADKMAdapterAdKitAds::adViewDidReceiveAd(ADKBannerView* view) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidReceiveAdView(this, view);
}
void ADKMAdapterAdKitAds::adViewDidFailToReceiveAdWithError(ADKBannerView*, ADKRequestError* error) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidFailAd(this, error);
}
void ADKMAdapterAdKitAds::adViewWillPresentScreen(ADKBannerView* view) {
  // Presenting a screen from the banner counts as a click, reported before the modal; the
  // connector is re-read because the first callback may have freed it.
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterClickDidOccurInBanner(this, view);
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillPresentFullScreenModal(this);
}
void ADKMAdapterAdKitAds::adViewWillDismissScreen(ADKBannerView*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillDismissFullScreenModal(this);
}
void ADKMAdapterAdKitAds::adViewDidDismissScreen(ADKBannerView*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidDismissFullScreenModal(this);
}
void ADKMAdapterAdKitAds::adViewWillLeaveApplication(ADKBannerView* view) {
  // Leaving the application from the banner is likewise reported as a click first, and the
  // connector is re-read before the second callback.
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterClickDidOccurInBanner(this, view);
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillLeaveApplication(this);
}
void ADKMAdapterAdKitAds::interstitialDidReceiveAd(ADKInterstitial* ad) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidReceiveInterstitial(this, ad);
}
void ADKMAdapterAdKitAds::interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError* error) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidFailInterstitial(this, error);
}
void ADKMAdapterAdKitAds::interstitialWillPresentScreen(ADKInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillPresentInterstitial(this);
}
void ADKMAdapterAdKitAds::interstitialWillDismissScreen(ADKInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillDismissInterstitial(this);
}
void ADKMAdapterAdKitAds::interstitialDidDismissScreen(ADKInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterDidDismissInterstitial(this);
}
void ADKMAdapterAdKitAds::interstitialWillLeaveApplication(ADKInterstitial*) {
  if (ADKMAdNetworkConnector* c = connector_.get()) c->adapterWillLeaveApplication(this);
}

// Installation

void ADKInstallMediation() {
  // Each adapter registration pairs a class name with a factory, the SDK version and the class
  // name of its extras type.
  ADKMClassRegistry::registerAdapter({ADKMAdapterAdKitAds::kClassName,
                                      []() -> ADKMAdNetworkAdapter* { return new ADKMAdapterAdKitAds(); },
                                      ADKRequest::sdkVersion(), ADKAdKitExtras::kClassName});
  ADKMClassRegistry::registerAdapter({ADKMAdapterCustomEvents::kClassName,
                                      []() -> ADKMAdNetworkAdapter* { return new ADKMAdapterCustomEvents(); },
                                      ADKRequest::sdkVersion(), ADKCustomEventExtras::kClassName});
  // The glue factory makes an ADKMToADKGlue object on demand.
  ADKMediationGlue::setFactory([]() -> ADKMediationGlue* { return createAutoreleased<ADKMToADKGlue>(); });
}

void ADKUninstallMediation() {
  // Clears the glue factory first, then removes both adapters.
  ADKMediationGlue::setFactory(nullptr);
  ADKMClassRegistry::unregister(ADKMAdapterAdKitAds::kClassName);
  ADKMClassRegistry::unregister(ADKMAdapterCustomEvents::kClassName);
}

}  // namespace cb
