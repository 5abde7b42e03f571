/*
 * Gathers everything an ad request sends and turns it into one parameter dictionary. ADKLocation
 * holds either coordinates or a free-text description, and turns precise coordinates into a scaled
 * dictionary. ADKRequestPrivate holds the publisher's targeting: gender, birthday, keywords,
 * location, the child-directed flag and extras keyed by class name. Its parameters() merges these
 * with device and app facts from ADKIdentifierUtilities, shared statistics, analytics ids, signals
 * and the publisher ID. ADKIdentifierUtilities is a process-wide instance created on first use
 * under a mutex; it caches its costlier facts the first time they are read.
 */
#include "ads/core/ADKRequest.h"

#include <AL/alc.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "ads/core/ADKNetworkChecker.h"
#include "ads/foundation/ADKDevice.h"
#include "ads/foundation/ADKSignals.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Folders.h"
#include "platform/services/Localization.h"

namespace cb {

namespace {
// Equals single-precision machine epsilon (2^-23). It is the lower bound a coordinate must exceed
// to count as precise, and the tolerance used when comparing locations.
constexpr float kFloatEpsilon = 1.1920928955078125e-7f;
}

// ADKLocation

ADKLocation* ADKLocation::locationWithLatitude(float latitude, float longitude, float accuracy) {
  return createAutoreleased<ADKLocation>(
      [&](ADKLocation* l) { return l->initWithLatitude(latitude, longitude, accuracy); });
}

ADKLocation* ADKLocation::locationWithDescription(const std::string& text) {
  return createAutoreleased<ADKLocation>([&](ADKLocation* l) { return l->initWithDescription(text); });
}

// Returns isPreciseLocation(), so a zero or out-of-range coordinate makes init report failure. The
// timestamp is seconds since 1970, taken at creation.
bool ADKLocation::initWithLatitude(float latitude, float longitude, float accuracy) {
  latitude_ = latitude;
  longitude_ = longitude;
  accuracy_ = accuracy;
  timestamp_ = Date::date()->timeIntervalSince1970();
  return isPreciseLocation();
}

// An empty description makes init fail; otherwise the text is kept and the location is never
// treated as precise.
bool ADKLocation::initWithDescription(const std::string& text) {
  if (text.empty()) return false;
  text_ = text;
  timestamp_ = Date::date()->timeIntervalSince1970();
  return true;
}

// A text location is never precise. Each absolute coordinate must lie above epsilon and within its
// range, so (45.5, -122.25) is precise, while a point on the equator or prime meridian (0, 10) or
// a latitude of 91 is not.
bool ADKLocation::isPreciseLocation() const {
  if (text_) return false;
  float lat = std::fabs(latitude_), lon = std::fabs(longitude_);
  return lat <= 90 && lat > kFloatEpsilon && lon <= 180 && lon > kFloatEpsilon;
}

// Built once and cached; an imprecise location gives nullptr, so parameters() leaves "uule" out.
// The time is in microseconds, coordinates in 1e-7 degree integers and the radius is accuracy
// times 1000: latitude 45.5, longitude -122.25, accuracy 10 give 455000000, -1222500000 and 10000.
Dictionary* ADKLocation::dictionaryRepresentation() {
  if (!isPreciseLocation()) return nullptr;
  if (!representation_) {
    representation_ = adopt(new Dictionary());
    representation_->setObject(Number::numberWithDouble(timestamp_ * 1000000.0), "time");
    representation_->setObject(Number::numberWithInt(static_cast<int64_t>(static_cast<double>(latitude_) * 10000000.0)),
                               "lat");
    representation_->setObject(
        Number::numberWithInt(static_cast<int64_t>(static_cast<double>(longitude_) * 10000000.0)), "long");
    representation_->setObject(Number::numberWithFloat(accuracy_ * 1000.0f), "radius");
  }
  return representation_.get();
}

// Text wins over coordinates; precise coordinates print with six decimals, e.g.
// "45.500000,-122.250000"; anything else gives an empty string.
std::string ADKLocation::description() const {
  if (text_) return *text_;
  if (isPreciseLocation()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%f,%f", static_cast<double>(latitude_), static_cast<double>(longitude_));
    return buf;
  }
  return "";
}

// A text location equals only another text location with the same string. Coordinate locations
// compare latitude, longitude and accuracy within epsilon, and the timestamp plays no part.
bool ADKLocation::isEqual(const Object* other) const {
  auto* l = dynamic_cast<const ADKLocation*>(other);
  if (!l) return false;
  if (text_ || l->text_) return text_ && l->text_ && *text_ == *l->text_;
  return std::fabs(latitude_ - l->latitude_) < kFloatEpsilon && std::fabs(longitude_ - l->longitude_) < kFloatEpsilon &&
         std::fabs(accuracy_ - l->accuracy_) < kFloatEpsilon;
}

// Copies every field, including the original timestamp, but not the cached dictionary, which the
// copy rebuilds when first asked. The caller receives the reference that detach() gives up.
Object* ADKLocation::copy() const {
  Ref<ADKLocation> l = adopt(new ADKLocation());
  l->latitude_ = latitude_;
  l->longitude_ = longitude_;
  l->accuracy_ = accuracy_;
  l->text_ = text_;
  l->timestamp_ = timestamp_;
  return l.detach();
}

// Extras

bool ADKCustomEventExtras::init() {
  // Maps each label to its extras dictionary.
  extras_ = adopt(new Dictionary());
  return true;
}

// A null label only logs. A null dictionary removes that label's entry; otherwise the label's
// entry is replaced.
void ADKCustomEventExtras::setExtras(Dictionary* extras, const std::string* label) {
  if (!label) {
    ADKMacros::pubLog("Must specify a label for extras.");
    return;
  }
  if (extras) extras_->setObject(extras, *label);
  else extras_->removeObjectForKey(*label);
}

// ADKRequest

ADKRequestPrivate* ADKRequest::request() { return createAutoreleased<ADKRequestPrivate>(); }

// Built once per process, giving "adk-sdk-i-v6.5.0".
const std::string& ADKRequest::sdkVersion() {
  static const std::string version = [] {
    char buf[32];
    std::snprintf(buf, sizeof buf, "adk-sdk-i-v%d.%d.%d", 6, 5, 0);
    return std::string(buf);
  }();
  return version;
}

namespace {
// call_once makes the test-device hint appear once per process, however many requests are made and
// from whatever threads.
std::once_flag gClassLogOnce;
void logTestDeviceHintOnce() {
  std::call_once(gClassLogOnce, [] {
    // On OS 6 and later the hint embeds this device's identifier from deviceIdentifier(); older
    // systems get a message that test ads are unavailable.
    if (ADKIdentifierUtilities::isOSAtLeastMajor(6, 0, 0))
      ADKMacros::pubLog("To get test ads on this device, call: request.testDevices = [NSArray arrayWithObjects:@\"" +
                        ADKIdentifierUtilities::sharedInstance().deviceIdentifier() + "\", nil];");
    else ADKMacros::pubLog("Test ads are only available on iOS6+.");
  });
}
}  // namespace

// A null childDirectedTreatment means the flag was never set, so parameters() omits the tag rather
// than sending "0".
bool ADKRequestPrivate::init() {
  logTestDeviceHintOnce();
  networkExtrasMap_ = adopt(new Dictionary());
  childDirectedTreatment = nullptr;
  return true;
}

// A null source leaves the defaults from init(). The extras map, the keywords array and the other
// object fields are shared rather than duplicated, so adding a keyword or registering extras
// through one request also shows in the other.
bool ADKRequestPrivate::initWithRequest(const ADKRequestPrivate* other) {
  init();
  if (!other) return true;
  testDevices = other->testDevices;
  testing = other->testing;
  networkExtrasMap_ = other->networkExtrasMap_;  // shared with the source request
  mediationExtras = other->mediationExtras;
  gender = other->gender;
  birthday = other->birthday;
  location = other->location;
  keywords = other->keywords;  // the same array
  childDirectedTreatment = other->childDirectedTreatment;
  return true;
}

Object* ADKRequestPrivate::copy() const {
  Ref<ADKRequestPrivate> r = adopt(new ADKRequestPrivate());
  r->initWithRequest(this);
  return r.detach();
}

// Extras are keyed by their class name, so registering a second object of the same class replaces
// the first.
void ADKRequestPrivate::registerAdNetworkExtras(Object* extras) {
  if (!extras) {
    ADKMacros::pubLog("Must specify extras for registerAdNetworkExtras:.");
    return;
  }
  networkExtrasMap_->setObject(extras, extras->className());
}

Object* ADKRequestPrivate::adNetworkExtrasFor(const std::string& className) const {
  return networkExtrasMap_->objectForKey(className);
}

void ADKRequestPrivate::removeAdNetworkExtrasFor(const std::string& className) {
  networkExtrasMap_->removeObjectForKey(className);
}

// Wraps `params` in a fresh ADKAdKitExtras, which replaces any AdKit extras registered earlier on
// this request.
void ADKRequestPrivate::setAdditionalParameters(Dictionary* params) {
  Ref<ADKAdKitExtras> extras = adopt(new ADKAdKitExtras());
  extras->additionalParameters = params;
  registerAdNetworkExtras(extras);
}

// When both kinds are registered, the PUBExtras parameters win and the AdKit ones are never sent.
Dictionary* ADKRequestPrivate::additionalParameters() const {
  if (auto* pub = dynamic_cast<PUBExtras*>(adNetworkExtrasFor(PUBExtras::kClassName)))
    return pub->additionalParameters.get();
  if (auto* adk = dynamic_cast<ADKAdKitExtras*>(adNetworkExtrasFor(ADKAdKitExtras::kClassName)))
    return adk->additionalParameters.get();
  return nullptr;
}

// timegm reads the fields as UTC, so (3, 7, 1990) becomes 1990-03-07 12:00 UTC, which
// birthdayString() formats back as "19900307".
void ADKRequestPrivate::setBirthdayWithMonth(int month, int day, int year) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;  // midday: the day stays the same in every time zone's formatting
  birthday = Date::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&t)));
}

void ADKRequestPrivate::setLocationWithLatitude(float latitude, float longitude, float accuracy) {
  location = ADKLocation::locationWithLatitude(latitude, longitude, accuracy);
}

void ADKRequestPrivate::setLocationWithDescription(const std::string& text) {
  location = ADKLocation::locationWithDescription(text);
}

// Null or empty keywords are ignored. The array is made lazily, so "kw" is absent until a first
// valid keyword; duplicates are kept.
void ADKRequestPrivate::addKeyword(const std::string* keyword) {
  if (!keyword || keyword->empty()) return;
  if (!keywords) keywords = adopt(new Array());
  keywords->addObject(String::string(*keyword));
}

void ADKRequestPrivate::tagForChildDirectedTreatment(bool value) {
  childDirectedTreatment = Number::numberWithBool(value);
}

// Only 1 and 2 produce a value; any other gender leaves "cust_gender" out.
std::optional<std::string> ADKRequestPrivate::genderString() const {
  if (gender == 1) return "1";
  if (gender == 2) return "2";
  return std::nullopt;
}

// Formats in UTC as YYYYMMDD, matching the UTC midday that setBirthdayWithMonth stores.
std::optional<std::string> ADKRequestPrivate::birthdayString() const {
  if (!birthday) return std::nullopt;
  time_t t = static_cast<time_t>(birthday->timeIntervalSince1970());
  struct tm tm = {};
  gmtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return std::string(buf);
}

// Compares each String entry of testDevices against this device's identifier; other entries are
// skipped, and no list means not a test device.
bool ADKRequestPrivate::isATestDevice() const {
  std::string id = ADKIdentifierUtilities::isOSAtLeastMajor(6, 0, 0)
                       ? ADKIdentifierUtilities::sharedInstance().deviceIdentifier()
                       : "";
  if (!testDevices) return false;
  for (const auto& d : *testDevices)
    if (auto* s = dynamic_cast<String*>(d.get()); s && s->str() == id) return true;
  return false;
}

namespace {

// Allocated once and never freed, so the registered function stays reachable for the whole
// process.
ADKAnalyticsInfo::AdKitInfo& analyticsInfoClass() {
  static ADKAnalyticsInfo::AdKitInfo* registered = new ADKAnalyticsInfo::AdKitInfo();
  return *registered;
}

}  // namespace

// Registration replaces any earlier function; isPresent is true only while a non-empty function is
// held, and adKitInfo calls it afresh on each use.
void ADKAnalyticsInfo::registerClass(AdKitInfo adKitInfo) { analyticsInfoClass() = std::move(adKitInfo); }
bool ADKAnalyticsInfo::isPresent() { return static_cast<bool>(analyticsInfoClass()); }
Object* ADKAnalyticsInfo::adKitInfo() { return isPresent() ? analyticsInfoClass()() : nullptr; }

Dictionary* ADKRequestPrivate::analyticsIds() const {
  // Anything but a dictionary (nothing at all, a text, a list) counts as nil.
  if (!ADKAnalyticsInfo::isPresent()) return nullptr;
  return dynamic_cast<Dictionary*>(ADKAnalyticsInfo::adKitInfo());
}

// Sets up signals with the SDK version, then reads the "key=value" text they append. The key is
// the part before the first '=', and the value runs to the second '=' or the end: "k=v1=v2" gives
// {k: v1}. Failure, no '=' or an empty value give an empty dictionary.
Dictionary* ADKRequestPrivate::spamSignals() const {
  Dictionary* out = Dictionary::dictionary();
  ADKSignalsSetUp(sdkVersion());
  String* text = String::string("");
  if (!ADKAppendRequestSignalParameter(text)) return out;
  const std::string& s = text->str();
  size_t eq = s.find('=');
  if (eq == std::string::npos) return out;
  size_t second = s.find('=', eq + 1);
  std::string value = s.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
  if (!value.empty()) out->setObject(String::string(value), s.substr(0, eq));
  return out;
}

// The publisher-provided ID is trimmed of surrounding whitespace before it is sent as "ppid": "
// abc \n" becomes "abc". A missing or all-whitespace ID sends nothing.
void ADKRequestPrivate::addPUBParameters(Dictionary* params) const {
  auto* pub = dynamic_cast<PUBExtras*>(adNetworkExtrasFor(PUBExtras::kClassName));
  if (!pub || !pub->publisherProvidedID) return;
  const std::string& id = *pub->publisherProvidedID;
  size_t a = id.find_first_not_of(" \t\r\n\v\f");
  if (a == std::string::npos) return;
  size_t b = id.find_last_not_of(" \t\r\n\v\f");
  params->setObject(String::string(id.substr(a, b - a + 1)), "ppid");
}

// setObject overwrites, so the order decides conflicts. Device and app facts come first, then the
// request's own fields, shared statistics, analytics ids, signals and finally "ppid". A later
// source therefore replaces any earlier entry with the same key.
Dictionary* ADKRequestPrivate::parameters() const {
  Dictionary* p = Dictionary::dictionary();
  for (const auto& e : *ADKIdentifierUtilities::sharedInstance().parameters()) p->setObject(e.value.get(), e.key.get());
  p->setObject(String::string(sdkVersion()), "js");
  if (auto net = ADKNetworkChecker::sharedChecker()->networkTypeString()) p->setObject(String::string(*net), "net");
  if (testing) p->setObject(String::string("1"), "testing");
  if (isATestDevice()) p->setObject(String::string("on"), "adtest");
  if (Dictionary* extras = additionalParameters()) p->setObject(extras, "extras");
  if (mediationExtras) p->setObject(mediationExtras, "mediation_extras");
  if (auto g = genderString()) p->setObject(String::string(*g), "cust_gender");
  if (auto b = birthdayString()) p->setObject(String::string(*b), "cust_age");
  if (keywords) p->setObject(keywords, "kw");
  if (childDirectedTreatment)
    p->setObject(String::string(childDirectedTreatment->boolValue() ? "1" : "0"), "tag_for_child_directed_treatment");
  if (location)
    if (Dictionary* uule = location->dictionaryRepresentation()) p->setObject(uule, "uule");
  for (const auto& e : *ADKSharedStatistics::sharedInstance()->parameters()) p->setObject(e.value.get(), e.key.get());
  if (Dictionary* ids = analyticsIds()) p->setObject(ids, "analytics_join_id");
  for (const auto& e : *spamSignals()) p->setObject(e.value.get(), e.key.get());
  addPUBParameters(p);
  return p;
}

// The header carries the object's address; only fields that are set follow, one per line.
std::string ADKRequestPrivate::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "ADKRequest<%p>: ", static_cast<const void*>(this));
  std::string out = head;
  if (gender == 1) out += "\ngender:Male";
  if (gender == 2) out += "\ngender:Female";
  if (birthday) out += "\nbirthday:" + birthday->description();
  if (location) out += "\nlocation:" + location->description();
  if (keywords) out += "\nkeywords:" + keywords->description();
  if (Dictionary* a = additionalParameters()) out += "\nadditionalParameters:" + a->description();
  return out;
}

bool ADKRequestPrivate::deviceAtLeastMinimumOSMajorVersion(int major, int minor) {
  int a = 0, b = 0;
  ADKIdentifierUtilities::getOSMajor(&a, &b, nullptr);
  return a > major || (a == major && b >= minor);
}

// Any other string, including an empty one, maps to 0.
int ADKRequestPrivate::requestTypeFromString(const std::string& text) {
  if (text == "adkit") return 2;
  if (text == "xfp") return 3;
  if (text == "adsense") return 1;
  return 0;
}

// ADKIdentifierUtilities

namespace {
// The mutex guards only creating and resetting the shared instance; the two hooks below are
// assigned without it.
std::mutex gUtilitiesMutex;
std::unique_ptr<ADKIdentifierUtilities> gUtilities;
std::function<bool(const std::string&)> gOpenerCheck;
std::function<std::optional<std::string>()> gAudioRouteSource;
}  // namespace

// The interface idiom is read once, at construction.
ADKIdentifierUtilities::ADKIdentifierUtilities() {
  isPhoneIdiom_ = ADKDeviceFacts::current().idiom() == ADKInterfaceIdiom::Phone;
}

// Made on first call. The reference stays valid until resetSharedInstance destroys the instance;
// the next call then builds a new one with empty caches.
ADKIdentifierUtilities& ADKIdentifierUtilities::sharedInstance() {
  std::lock_guard<std::mutex> lock(gUtilitiesMutex);
  if (!gUtilities) gUtilities.reset(new ADKIdentifierUtilities());
  return *gUtilities;
}

void ADKIdentifierUtilities::resetSharedInstance() {
  std::lock_guard<std::mutex> lock(gUtilitiesMutex);
  gUtilities.reset();
}

void ADKIdentifierUtilities::setURLOpenerCheck(std::function<bool(const std::string&)> check) {
  gOpenerCheck = std::move(check);
}

void ADKIdentifierUtilities::setAudioRouteSource(std::function<std::optional<std::string>()> source) {
  gAudioRouteSource = std::move(source);
}

std::string ADKIdentifierUtilities::osVersion() const { return ADKDeviceFacts::current().systemVersion(); }

void ADKIdentifierUtilities::getOSMajor(int* major, int* minor, int* bugFix) {
  ADKGestureIdUtil::getOSMajor(major, minor, bugFix);
}

bool ADKIdentifierUtilities::isOSAtLeastMajor(int major, int minor, int bug) {
  return ADKGestureIdUtil::isOSAtLeastMajor(major, minor, bug);
}

// Caches the MD5 of the advertising identifier. Below OS 6 an empty result is cached. An empty
// advertising identifier returns empty without caching, so a later call tries again.
std::string ADKIdentifierUtilities::deviceIdentifier() {
  if (deviceIdentifierCached_) return deviceIdentifier_;
  if (!isOSAtLeastMajor(6, 0, 0)) {
    deviceIdentifierCached_ = true;
    deviceIdentifier_.clear();
    return deviceIdentifier_;
  }
  std::string ad = ADKAdvertisingIdentifier();
  if (ad.empty()) return "";
  deviceIdentifier_ = ADKNumberUtilities::md5OfString(ad);
  deviceIdentifierCached_ = true;
  return deviceIdentifier_;
}

// Systems below OS 6 are never reported as opted out.
bool ADKIdentifierUtilities::deviceOptedOut() const {
  return isOSAtLeastMajor(6, 0, 0) ? !ADKAdvertisingTrackingEnabled() : false;
}

std::string ADKIdentifierUtilities::deviceModel() const { return ADKDeviceFacts::current().model(); }

// Cached once non-empty; an empty model is asked for again on the next call.
std::string ADKIdentifierUtilities::deviceSubmodel() {
  if (deviceSubmodel_.empty()) deviceSubmodel_ = DeviceInfo::current().model();
  return deviceSubmodel_;
}

// The outer optional marks whether a lookup has happened, and the inner one holds the result.
// "en-US" becomes "en-us". An empty language is cached as absent, so "hl" is then left out without
// asking again.
std::optional<std::string> ADKIdentifierUtilities::locale() {
  if (!locale_) {
    std::string lang = DeviceInfo::current().preferredLanguage();
    for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    locale_ = lang.empty() ? std::nullopt : std::optional<std::string>(lang);
  }
  return *locale_;
}

// An installed source takes precedence over the OpenAL default device name. No name gives 1, an
// empty name 3, "Headphone" or "Headset" 2, "Speaker" 1, and any other name 5; the code is sent as
// "u_audio".
int ADKIdentifierUtilities::audioRoute() const {
  std::optional<std::string> name;
  if (gAudioRouteSource) {
    name = gAudioRouteSource();
  } else if (const ALCchar* device = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)) {
    name = std::string(device);
  }
  if (!name) return 1;
  if (name->empty()) return 3;
  if (*name == "Headphone" || *name == "Headset") return 2;
  if (*name == "Speaker") return 1;
  return 5;
}

bool ADKIdentifierUtilities::isOrientationLandscape() const {
  return ADKDeviceFacts::current().isOrientationLandscape();
}

// A zero or negative scale falls back to 1.
float ADKIdentifierUtilities::screenDensity() const {
  float s = ADKDeviceFacts::current().screenScale();
  return s > 0 ? s : 1.0f;
}

CGSize ADKIdentifierUtilities::screenSize() const { return ADKDeviceFacts::current().screenSize(); }

// An unreadable file, or one whose root is not a dictionary, yields an empty dictionary.
Dictionary* ADKIdentifierUtilities::readITunesMetadataFileAt(const std::string& path) {
  if (auto* d = dynamic_cast<Dictionary*>(PropertyList::readFile(path))) return d;
  return Dictionary::dictionary();
}

// Looks in the parent of the documents folder: "/a/app/Documents" gives
// "/a/app/iTunesMetadata.plist". The result is cached even when empty, so the file is read at most
// once.
Dictionary* ADKIdentifierUtilities::iTunesMetadata() {
  if (!iTunesMetadata_) {
    std::string docs = Folders::documents();
    Dictionary* d = Dictionary::dictionary();
    if (!docs.empty()) {
      std::filesystem::path p = std::filesystem::path(docs) / ".." / "iTunesMetadata.plist";
      d = readITunesMetadataFileAt(p.lexically_normal().string());
    }
    iTunesMetadata_ = d;
  }
  return iTunesMetadata_.get();
}

// Removes every occurrence of the platform name from the SDK name, so "iphoneos7.0" with platform
// "iphoneos" gives "7.0". A missing key caches absence, and "ios_base_sdk" is then omitted.
std::optional<std::string> ADKIdentifierUtilities::baseSdkVersion() {
  if (!baseSdkVersion_) {
    auto* name = dynamic_cast<String*>(BundleInfo::objectForInfoDictionaryKey("DTSDKName"));
    auto* platform = dynamic_cast<String*>(BundleInfo::objectForInfoDictionaryKey("DTPlatformName"));
    if (name && platform) {
      std::string v = name->str();
      const std::string& p = platform->str();
      if (!p.empty())
        for (size_t at; (at = v.find(p)) != std::string::npos;) v.erase(at, p.size());
      baseSdkVersion_ = std::optional<std::string>(v);
    } else {
      baseSdkVersion_ = std::optional<std::string>();
    }
  }
  return *baseSdkVersion_;
}

// Each URL maps to a boolean, which is false for every URL when no opener check is installed.
Dictionary* ADKIdentifierUtilities::canOpenURLs(const std::vector<std::string>& urls) const {
  Dictionary* out = Dictionary::dictionary();
  for (const auto& u : urls) out->setObject(Number::numberWithBool(gOpenerCheck && gOpenerCheck(u)), u);
  return out;
}

// "ios_ipadc" marks an iPad model running with the phone idiom. "app_name" is
// "<version>.iphone.<identifier>", e.g. "2.1.iphone.x.y", or begins with "iphone." when there is
// no bundle version.
Dictionary* ADKIdentifierUtilities::parameters() {
  Dictionary* p = Dictionary::dictionary();
  std::string model = deviceModel();
  if (model == "iPad" && isPhoneIdiom_) p->setObject(String::string("1"), "ios_ipadc");
  p->setObject(iTunesMetadata(), "ios_metadata");
  if (auto v = baseSdkVersion()) p->setObject(String::string(*v), "ios_base_sdk");
  std::string appName;
  if (auto* version = dynamic_cast<String*>(BundleInfo::objectForInfoDictionaryKey("CFBundleVersion")))
    appName = version->str() + ".";
  auto* identifier = dynamic_cast<String*>(BundleInfo::objectForInfoDictionaryKey("CFBundleIdentifier"));
  appName += "iphone." + (identifier ? identifier->str() : std::string());
  p->setObject(String::string(appName), "app_name");
  if (!model.empty()) p->setObject(String::string(model), "platform");
  if (std::string sub = deviceSubmodel(); !sub.empty()) p->setObject(String::string(sub), "submodel");
  if (auto l = locale()) p->setObject(String::string(*l), "hl");
  p->setObject(String::string(std::to_string(audioRoute())), "u_audio");
  p->setObject(String::string(isOrientationLandscape() ? "l" : "p"), "u_so");
  p->setObject(String::string(ADKNumberUtilities::stringWithFloat(screenDensity())), "u_sd");
  CGSize s = screenSize();
  p->setObject(String::string(ADKNumberUtilities::stringWithFloat(s.width)), "u_w");
  p->setObject(String::string(ADKNumberUtilities::stringWithFloat(s.height)), "u_h");
  // canOpenURLs always returns both keys, so the lookups below find a value. "cap_bs" adds 1 for
  // the first scheme and 2 for the second (both give 3), and is omitted when neither can be
  // opened.
  Dictionary* open = canOpenURLs({"itms-books://", "kindle://home"});
  int capabilities = 0;
  if (open->get<Number>("itms-books://")->boolValue()) capabilities += 1;
  if (open->get<Number>("kindle://home")->boolValue()) capabilities += 2;
  if (capabilities) p->setObject(Number::numberWithInt(capabilities), "cap_bs");
  return p;
}

}  // namespace cb
