// A mediation response read into its settings and its ordered ad networks,
// and the registry of the adapter and custom-event classes that a response
// may name: only registered names can ever be made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/ADKRequestError.h"
#include "ads/foundation/ADKAdSize.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

class ADKMAdNetworkAdapter;

// A class a mediation response can name.
struct ADKMAdapterClass {
  std::string name;
  std::function<ADKMAdNetworkAdapter*()> make;  // +1
  std::string adapterVersion;
  // The extras class the adapter reads from requests; empty: it names none.
  std::string networkExtrasClass;
};

struct ADKMCustomEventClass {
  std::string name;
  std::function<Object*()> make;  // +1
  bool isBanner = false;
  bool isInterstitial = false;
};

class ADKMClassRegistry {
 public:
  static void registerAdapter(ADKMAdapterClass adapter);
  static void registerCustomEvent(ADKMCustomEventClass customEvent);
  static void unregister(const std::string& name);
  static std::shared_ptr<const ADKMAdapterClass> adapterNamed(const std::string& name);
  static std::shared_ptr<const ADKMCustomEventClass> customEventNamed(const std::string& name);
  // Any class of that name: an adapter, a custom event or another registered class.
  static bool hasClassNamed(const std::string& name);
};

class ADKMAdNetworkConfig : public Object {
  CB_OBJECT(ADKMAdNetworkConfig)
 public:
  // nullptr on a missing or invalid id (error code 7); a usable entry
  // without an adapter class comes back with error code 8.
  static ADKMAdNetworkConfig* configWithDictionary(const Dictionary* dict, Ref<ADKRequestError>* error);
  bool initWithDictionary(const Dictionary* dict, Ref<ADKRequestError>* error);

  const std::string& nid() const { return nid_; }
  Dictionary* credentials() const { return credentials_.get(); }
  Array* adapterList() const { return adapterList_.get(); }
  const ADKMAdapterClass* adapterClass() const { return adapterClass_.get(); }
  Object* allocationId() const { return allocationId_.get(); }
  Array* impressionURLs() const { return impressionURLs_.get(); }
  std::optional<std::string> pubId() const;
  std::string description() const override;

 private:
  std::string nid_;
  Ref<Dictionary> credentials_;
  Ref<Array> adapterList_;
  std::shared_ptr<const ADKMAdapterClass> adapterClass_;
  Ref<Object> allocationId_;
  Ref<Array> impressionURLs_;
};

class ADKMConfig : public Object {
  CB_OBJECT(ADKMConfig)
 public:
  static constexpr double kDefaultAdNetworkTimeout = 10.0;
  static constexpr int kDefaultBannerAnimationType = 8;
  // At or above this many seconds a banner does not refresh.
  static constexpr long kNoRefreshSeconds = 30000;
  // A waterfall longer than this is the server's mistake: the rest is not read.
  static constexpr size_t kMaxAdNetworks = 100;

  // nullptr with the error set when the response cannot be used.
  static ADKMConfig* configWithAppKey(const std::string& appKey, const Dictionary* dict, Ref<ADKRequestError>* error);
  bool initWithAppKey(const std::string& appKey, const Dictionary* dict, Ref<ADKRequestError>* error);
  bool parseConfig(const Dictionary* dict, Ref<ADKRequestError>* error);
  bool parseSettingsConfig(const Dictionary* settings);

  static ADKAdType* peekAdTypeFromConfig(const Dictionary* dict);
  static ADKAdType* adTypeFromString(const std::string* text);
  // The integer value of a number or a numeric text; false for anything else.
  static bool intVal(long* out, const Object* numberOrString);

  Array* adNetworkConfigs() const { return adNetworkConfigs_.get(); }
  Array* impressionUrls() const { return impressionUrls_.get(); }
  Array* clickUrls() const { return clickUrls_.get(); }
  Array* noFillUrls() const { return noFillUrls_.get(); }
  double refreshInterval() const { return refreshInterval_; }
  int bannerAnimationType() const { return bannerAnimationType_; }
  double adNetworkTimeout() const { return adNetworkTimeout_; }
  Object* qdata() const { return qdata_.get(); }
  void setQdata(Object* q) { qdata_ = q ? adopt(q->copy()) : nullptr; }
  ADKAdType* adType() const { return adType_.get(); }
  const std::string& appKey() const { return appKey_; }
  std::string description() const override;

 private:
  Ref<Array> adNetworkConfigs_;
  Ref<Array> impressionUrls_, clickUrls_, noFillUrls_;
  double refreshInterval_ = 0;
  int bannerAnimationType_ = kDefaultBannerAnimationType;
  double adNetworkTimeout_ = kDefaultAdNetworkTimeout;
  Ref<Object> qdata_;
  Ref<ADKAdType> adType_;
  std::string appKey_;
};

}  // namespace cb
