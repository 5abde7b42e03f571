/*
 * Turns a mediation response dictionary into an ADKMConfig that holds banner settings, tracking
 * URL lists and an ordered list of ADKMAdNetworkConfig entries. It also keeps the process-wide
 * registry of adapter and custom-event classes those entries are matched against. configWithAppKey
 * sets defaults and runs parseConfig, which reads "settings" and then builds one network config
 * per dictionary in "ad_networks". Each network config looks its adapter names up in the registry,
 * so classes must be registered before a response is parsed, or their networks come back without
 * an adapter class.
 */
#include "ads/mediation/ADKMConfig.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/Object.h"

namespace cb {

// Registry

namespace {
// One function-local instance, created on first use; the mutex guards both maps, and every
// registry call takes it for the whole map access.
struct Registry {
  std::mutex mutex;
  // Entries are shared_ptr so a class handed out by a lookup stays alive even if it is replaced or
  // unregistered afterwards.
  std::map<std::string, std::shared_ptr<const ADKMAdapterClass>> adapters;
  std::map<std::string, std::shared_ptr<const ADKMCustomEventClass>> customEvents;
};
Registry& registry() {
  static Registry r;
  return r;
}
}  // namespace

// Registering a name that is already present replaces the earlier class; the two maps are
// separate, so one name can be both an adapter and a custom event.
void ADKMClassRegistry::registerAdapter(ADKMAdapterClass adapter) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The name is copied first because the map subscript and the move happen in one statement;
  // reading adapter.name there could see the moved-from value.
  std::string name = adapter.name;
  r.adapters[name] = std::make_shared<const ADKMAdapterClass>(std::move(adapter));
}

void ADKMClassRegistry::registerCustomEvent(ADKMCustomEventClass customEvent) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::string name = customEvent.name;
  r.customEvents[name] = std::make_shared<const ADKMCustomEventClass>(std::move(customEvent));
}

// Removes the name from both maps at once; an unknown name is a no-op.
void ADKMClassRegistry::unregister(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.adapters.erase(name);
  r.customEvents.erase(name);
}

// Returns nullptr for an unregistered name; the returned pointer keeps the class valid after the
// lock is released.
std::shared_ptr<const ADKMAdapterClass> ADKMClassRegistry::adapterNamed(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.adapters.find(name);
  return it == r.adapters.end() ? nullptr : it->second;
}

std::shared_ptr<const ADKMCustomEventClass> ADKMClassRegistry::customEventNamed(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.customEvents.find(name);
  return it == r.customEvents.end() ? nullptr : it->second;
}

// Each lookup locks on its own, so the three checks are not one atomic view of the registry.
bool ADKMClassRegistry::hasClassNamed(const std::string& name) {
  return adapterNamed(name) || customEventNamed(name) || ClassRegistry::contains(name);
}

// Helpers

namespace {

// Collections copied all the way down; leaves by their own copy.
Object* deepCopy(const Object* o) {
  // Arrays and dictionaries are rebuilt element by element; anything else is its own copy()
  // result, or the same object retained when copy() gives nothing. The result is always owned by
  // the caller.
  if (!o) return nullptr;
  if (auto* a = dynamic_cast<const Array*>(o)) {
    auto* out = new Array();
    // deepCopy hands back an owned object; adopt takes that ownership so the temporary's release
    // balances it once the array has added the element.
    for (const auto& e : *a) out->addObject(adopt(deepCopy(e.get())).get());
    return out;
  }
  if (auto* d = dynamic_cast<const Dictionary*>(o)) {
    auto* out = new Dictionary();
    for (const auto& e : *d) out->setObject(adopt(deepCopy(e.value.get())).get(), e.key.get());
    return out;
  }
  if (Object* c = o->copy()) return c;
  return const_cast<Object*>(o)->retain();
}

// Null in gives null out; the static_cast holds because deepCopy returns an Array for an Array and
// a Dictionary for a Dictionary.
template <class T>
Ref<T> deepCopyOf(const T* o) {
  return o ? adopt(static_cast<T*>(deepCopy(o))) : nullptr;
}

ADKRequestError* mediationError(long code, const std::string& message) {
  return ADKRequestError::errorWithCode(code, &message);
}

// Only for error text; a missing adapter list prints as "(null)".
std::string listText(const Array* list) { return list ? list->description() : "(null)"; }

}  // namespace

// One ad network

ADKMAdNetworkConfig* ADKMAdNetworkConfig::configWithDictionary(const Dictionary* dict, Ref<ADKRequestError>* error) {
  return createAutoreleased<ADKMAdNetworkConfig>(
      [&](ADKMAdNetworkConfig* c) { return c->initWithDictionary(dict, error); });
}

// A missing or invalid id is the only failure (data error). Everything else is optional, and a
// missing adapter is reported through error while the method still returns true.
bool ADKMAdNetworkConfig::initWithDictionary(const Dictionary* dict, Ref<ADKRequestError>* error) {
  Object* id = dict ? dict->objectForKey("id") : nullptr;
  if (!id) {
    if (error)
      *error = mediationError(kADKErrorMediationDataError,
                              "The AdKit Mediation response was invalid: An ad network config has no network id.");
    return false;
  }
  // Accepted ids are text or a non-boolean number; the number is kept as its description, so 42
  // becomes "42". A boolean, dictionary or array fails.
  auto* number = dynamic_cast<Number*>(id);
  if (auto* s = dynamic_cast<String*>(id)) {
    nid_ = s->str();
  } else if (number && !number->isBool()) {
    nid_ = number->description();
  } else {
    if (error)
      *error =
          mediationError(kADKErrorMediationDataError,
                         "The AdKit Mediation response was invalid: An ad network config has an invalid network id.");
    return false;
  }
  Object* data = dict->objectForKey("data");
  // Credentials are either a deep-copied dictionary or bare text wrapped as {"pubid": text}; any
  // other value leaves credentials null.
  if (auto* d = dynamic_cast<Dictionary*>(data)) {
    credentials_ = deepCopyOf(d);
  } else if (auto* s = dynamic_cast<String*>(data)) {
    credentials_ = adopt(new Dictionary());
    credentials_->setObject(String::string(s->str()), "pubid");
  }
  if (auto* list = dict->get<Array>("adapters")) adapterList_ = deepCopyOf(list);

  // Names are tried in list order, and the first one known to the registry under any kind decides
  // the result; names that are not text or not registered are skipped.
  if (adapterList_)
    for (const auto& e : *adapterList_) {
      auto* name = dynamic_cast<String*>(e.get());
      if (!name || !ADKMClassRegistry::hasClassNamed(name->str())) continue;
      adapterClass_ = ADKMClassRegistry::adapterNamed(name->str());
      // The name is registered, but not as an adapter (for instance only as a custom event), so it
      // is reported as an outdated adapter and the search stops there.
      if (!adapterClass_ && error)
        *error = mediationError(kADKErrorMediationAdapterError,
                                "Ad Network adapter " + listText(adapterList_) +
                                    " implements an old API. Please update to the latest version. Requests to this "
                                    "ad network will not be made until you update.");
      break;
    }
  // Reached when no listed name was known, or there was no list; the earlier outdated-adapter
  // error is not overwritten.
  if (!adapterClass_ && error && !*error)
    *error = mediationError(kADKErrorMediationAdapterError,
                            "Cannot find an ad network adapter with the name(s): " + listText(adapterList_) +
                                ". Remember to link all required ad network adapters and SDKs, and set -ObjC in the "
                                "'Other Linker Flags' setting of your build target.");
  // Kept as given, of any type, and retained rather than copied.
  if (Object* allocation = dict->objectForKey("allocation_id")) allocationId_ = allocation;
  if (auto* imps = dict->get<Array>("imp_urls")) impressionURLs_ = deepCopyOf(imps);
  return true;
}

// Any value type is accepted and turned into text through description, so a number 7 gives "7".
std::optional<std::string> ADKMAdNetworkConfig::pubId() const {
  if (!credentials_) return std::nullopt;
  Object* p = credentials_->objectForKey("pubid");
  if (!p) return std::nullopt;
  return p->description();
}

std::string ADKMAdNetworkConfig::description() const {
  std::string data;
  if (auto p = pubId()) {
    data = *p;
  } else {
    // Without a pubid, each credential prints as "key:value " inside braces, e.g. {a:1 }.
    data = "{";
    if (credentials_)
      for (const auto& e : *credentials_) data += e.key->description() + ":" + e.value->description() + " ";
    data += "}";
  }
  return "nid:" + nid_ + " adapter:" + (adapterClass_ ? adapterClass_->name : "(null)") + " data:" + data;
}

// The whole configuration

ADKMConfig* ADKMConfig::configWithAppKey(const std::string& appKey, const Dictionary* dict,
                                         Ref<ADKRequestError>* error) {
  return createAutoreleased<ADKMConfig>([&](ADKMConfig* c) { return c->initWithAppKey(appKey, dict, error); });
}

// These assignments restore the defaults before parsing, so they hold even for fields the response
// leaves out.
bool ADKMConfig::initWithAppKey(const std::string& appKey, const Dictionary* dict, Ref<ADKRequestError>* error) {
  adNetworkConfigs_ = adopt(new Array());
  refreshInterval_ = 0;
  bannerAnimationType_ = kDefaultBannerAnimationType;
  adNetworkTimeout_ = kDefaultAdNetworkTimeout;
  appKey_ = appKey;
  return parseConfig(dict, error);
}

// Text goes through strtol base 10: "12abc" gives 12 and "abc" gives 0, both reported as success.
// A number is truncated to long.
bool ADKMConfig::intVal(long* out, const Object* numberOrString) {
  if (auto* n = dynamic_cast<const Number*>(numberOrString)) {
    *out = static_cast<long>(n->longLongValue());
    return true;
  }
  if (auto* s = dynamic_cast<const String*>(numberOrString)) {
    *out = std::strtol(s->UTF8String(), nullptr, 10);
    return true;
  }
  return false;
}

// The table is searched in order and matches must be exact, so "Banner" is not found.
ADKAdType* ADKMConfig::adTypeFromString(const std::string* text) {
  static const std::pair<const char*, const ADKAdSize*> kTypes[] = {
      {"banner", &kADKAdSizeBanner},         {"mrec", &kADKAdSizeMediumRectangle},
      {"fullbanner", &kADKAdSizeFullBanner}, {"leaderboard", &kADKAdSizeLeaderboard},
      {"skyscraper", &kADKAdSizeSkyscraper},
  };
  if (text) {
    if (*text == "interstitial") return ADKAdType::interstitialAdType();
    for (const auto& [name, size] : kTypes)
      if (*text == name) return ADKAdType::bannerAdTypeForSize(*size);
  }
  // Unknown, absent or null text gives a banner type whose size is -1 by -1.
  return ADKAdType::bannerAdTypeForSize(ADKAdSize{CGSizeMake(-1, -1), 0});
}

ADKAdType* ADKMConfig::peekAdTypeFromConfig(const Dictionary* dict) {
  // A value that is no text counts as absent.
  auto* s = dict ? dict->get<String>("ad_type") : nullptr;
  return adTypeFromString(s ? &s->str() : nullptr);
}

bool ADKMConfig::parseSettingsConfig(const Dictionary* settings) {
  long v = 0;
  // Values of 30000 seconds and above turn refresh off (0); lower values are kept as given, e.g.
  // 45 stays 45.
  if (intVal(&v, settings->objectForKey("refresh"))) refreshInterval_ = v >= kNoRefreshSeconds ? 0 : v;
  // Milliseconds become seconds: 2500 gives 2.5.
  if (intVal(&v, settings->objectForKey("ad_network_timeout_millis"))) adNetworkTimeout_ = v / 1000.0;
  // Only 0 through 8 are taken; anything else keeps the current value, by default 8.
  if (intVal(&v, settings->objectForKey("ad_transition_anim")) && v >= 0 && v <= 8)
    bannerAnimationType_ = static_cast<int>(v);
  // Each list is held through its own copy() result rather than the response's array; a missing or
  // non-array value leaves the field unchanged.
  if (auto* a = settings->get<Array>("imp_urls")) impressionUrls_ = adopt(static_cast<Array*>(a->copy()));
  if (auto* a = settings->get<Array>("click_urls")) clickUrls_ = adopt(static_cast<Array*>(a->copy()));
  if (auto* a = settings->get<Array>("nofill_urls")) noFillUrls_ = adopt(static_cast<Array*>(a->copy()));
  return true;
}

bool ADKMConfig::parseConfig(const Dictionary* dict, Ref<ADKRequestError>* error) {
  // The ad type is set before the null check, so even a failed parse leaves the fallback banner
  // type.
  adType_ = peekAdTypeFromConfig(dict);
  if (!dict) {
    if (error) *error = ADKRequestError::errorWithCode(kADKErrorMediationDataError);
    return false;
  }
  // Settings that are not a dictionary are ignored rather than treated as an error.
  if (auto* settings = dict->get<Dictionary>("settings")) parseSettingsConfig(settings);
  if (Object* q = dict->objectForKey("qdata")) setQdata(q);
  auto* networks = dict->get<Array>("ad_networks");
  if (!networks) {
    if (error) *error = ADKRequestError::errorWithCode(kADKErrorMediationDataError);
    return false;
  }
  // Networks without an adapter are told in one line, however many there are.
  std::string firstAdapterError;
  // Counts network entries that came back with the adapter-error code; only the first such message
  // is kept.
  size_t withoutAdapter = 0;
  auto logAdapterErrors = [&] {
    if (withoutAdapter == 0) return;
    // With three such networks the log reads as the first message followed by " (3 ad networks
    // have no adapter.)".
    ADKMacros::pubLog(withoutAdapter == 1 ? firstAdapterError
                                          : firstAdapterError + " (" + std::to_string(withoutAdapter) +
                                                " ad networks have no adapter.)");
  };
  for (const auto& e : *networks) {
    auto* entry = dynamic_cast<Dictionary*>(e.get());
    if (!entry) continue;
    // The cap counts configs actually added; entries that are not dictionaries are skipped before
    // this check and do not count.
    if (adNetworkConfigs_->count() >= kMaxAdNetworks) {
      ADKMacros::pubLog("The mediation response lists more than " + std::to_string(kMaxAdNetworks) +
                        " ad networks; only the first " + std::to_string(kMaxAdNetworks) + " are tried.");
      break;
    }
    Ref<ADKRequestError> entryError;
    ADKMAdNetworkConfig* network = ADKMAdNetworkConfig::configWithDictionary(entry, &entryError);
    // A config without an adapter class is still kept in the list; only its error is counted.
    if (network) adNetworkConfigs_->addObject(network);
    if (!entryError) continue;
    // Only adapter errors are tolerated; any other error, such as a bad id, first logs the adapter
    // errors collected so far and then fails the whole parse with that error.
    if (entryError->code() == kADKErrorMediationAdapterError) {
      // The post-increment makes the first adapter error the one whose text is remembered.
      if (withoutAdapter++ == 0) firstAdapterError = entryError->localizedDescription();
      continue;
    }
    logAdapterErrors();
    if (error) *error = entryError;
    return false;
  }
  logAdapterErrors();
  return true;
}

std::string ADKMConfig::description() const {
  char numbers[96];
  // refresh is a double, hence %lf; the buffer leaves room for the longest values either field can
  // print.
  std::snprintf(numbers, sizeof numbers, " refresh:%lf transition:%d", refreshInterval_, bannerAnimationType_);
  std::string adTypeString = adType_ ? adType_->description() : "(null)";
  std::string own =
      "qdata:" + (qdata_ ? qdata_->description() : std::string("(null)")) + " adTypeString:" + adTypeString + numbers;
  return Object::description() + ":\n" + own + " ad_networks:" + adNetworkConfigs_->description();
}

}  // namespace cb
