// An ad request: what the application knows about the user and wants from
// the ad server, plus the device and application facts the SDK adds. Its
// product is the query dictionary that the core script turns into the ad URL.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Values.h"

namespace cb {

// The analytics library an application may link beside the SDK, found by
// its name: when one is present, what its adKitInfo answers (a dictionary)
// joins every ad request.
class ADKAnalyticsInfo {
 public:
  static constexpr const char* kClassName = "ADKAnalyticsInfo";
  using AdKitInfo = std::function<Object*()>;
  // Makes the class present; an empty function takes it away.
  static void registerClass(AdKitInfo adKitInfo);
  static bool isPresent();
  // The answer of the linked class; nullptr when there is none.
  static Object* adKitInfo();
};

class ADKLocation : public Object {
  CB_OBJECT(ADKLocation)
 public:
  // nullptr when the coordinates are not precise.
  static ADKLocation* locationWithLatitude(float latitude, float longitude, float accuracy);
  // nullptr for an empty text.
  static ADKLocation* locationWithDescription(const std::string& text);
  bool initWithLatitude(float latitude, float longitude, float accuracy);
  bool initWithDescription(const std::string& text);

  bool isPreciseLocation() const;
  float latitude() const { return latitude_; }
  float longitude() const { return longitude_; }
  float accuracy() const { return accuracy_; }
  double timestamp() const { return timestamp_; }  // seconds since 1970
  // "time", "lat", "long", "radius"; nullptr for a location that is not precise.
  Dictionary* dictionaryRepresentation();

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  [[nodiscard]] Object* copy() const override;

 private:
  float latitude_ = 0, longitude_ = 0, accuracy_ = 0;
  std::optional<std::string> text_;
  double timestamp_ = 0;
  Ref<Dictionary> representation_;
};

class ADKAdKitExtras : public Object {
  CB_OBJECT(ADKAdKitExtras)
 public:
  Ref<Dictionary> additionalParameters;
};

class PUBExtras : public ADKAdKitExtras {
  CB_OBJECT(PUBExtras)
 public:
  std::optional<std::string> publisherProvidedID;
};

class ADKCustomEventExtras : public Object {
  CB_OBJECT(ADKCustomEventExtras)
 public:
  bool init() override;
  void setExtras(Dictionary* extras, const std::string* label);
  Dictionary* extrasForLabel(const std::string& label) const { return extras_->get<Dictionary>(label); }
  void removeAllExtras() { extras_->removeAllObjects(); }
  Dictionary* allExtras() const { return extras_.get(); }

 private:
  Ref<Dictionary> extras_;
};

// The public request. Every request object is a ADKRequestPrivate: make
// them with request().
class ADKRequest : public Object {
  CB_OBJECT(ADKRequest)
 public:
  static class ADKRequestPrivate* request();
  // "adk-sdk-i-v6.5.0".
  static const std::string& sdkVersion();
};

class ADKRequestPrivate : public ADKRequest {
  CB_OBJECT(ADKRequestPrivate)
 public:
  bool init() override;
  bool initWithRequest(const ADKRequestPrivate* other);
  [[nodiscard]] Object* copy() const override;

  // Plain properties.
  Ref<Array> testDevices;
  bool testing = false;
  int gender = 0;  // 0 unknown, 1 male, 2 female
  Ref<Date> birthday;
  Ref<Array> keywords;
  Ref<ADKLocation> location;
  Ref<Dictionary> mediationExtras;
  Ref<Number> childDirectedTreatment;

  Dictionary* networkExtrasMap() const { return networkExtrasMap_.get(); }
  void registerAdNetworkExtras(Object* extras);
  Object* adNetworkExtrasFor(const std::string& className) const;
  void removeAdNetworkExtrasFor(const std::string& className);
  void setAdditionalParameters(Dictionary* params);
  Dictionary* additionalParameters() const;

  void setBirthdayWithMonth(int month, int day, int year);
  void setLocationWithLatitude(float latitude, float longitude, float accuracy);
  void setLocationWithDescription(const std::string& text);
  void addKeyword(const std::string* keyword);
  void tagForChildDirectedTreatment(bool value);

  std::optional<std::string> genderString() const;
  std::optional<std::string> birthdayString() const;
  bool isATestDevice() const;
  Dictionary* analyticsIds() const;
  Dictionary* spamSignals() const;
  void addPUBParameters(Dictionary* params) const;
  // The query dictionary.
  Dictionary* parameters() const;
  std::string description() const override;

  static bool deviceAtLeastMinimumOSMajorVersion(int major, int minor);
  static int requestTypeFromString(const std::string& text);

 private:
  Ref<Dictionary> networkExtrasMap_;
};

// The device and application facts of every request.
class ADKIdentifierUtilities {
 public:
  static ADKIdentifierUtilities& sharedInstance();
  // Back to a fresh instance (tests).
  static void resetSharedInstance();

  Dictionary* parameters();
  std::string osVersion() const;
  static void getOSMajor(int* major, int* minor, int* bugFix);
  static bool isOSAtLeastMajor(int major, int minor, int bug);
  std::string deviceIdentifier();
  bool deviceOptedOut() const;
  std::string deviceModel() const;
  std::string deviceSubmodel();
  std::optional<std::string> locale();
  int audioRoute() const;
  bool isOrientationLandscape() const;
  float screenDensity() const;
  CGSize screenSize() const;
  Dictionary* iTunesMetadata();
  static Dictionary* readITunesMetadataFileAt(const std::string& path);
  std::optional<std::string> baseSdkVersion();
  Dictionary* canOpenURLs(const std::vector<std::string>& urls) const;
  bool isPhoneIdiom() const { return isPhoneIdiom_; }

  // Whether an application for an address is installed; the platform has
  // none of the phone's reading applications, so nothing by default.
  static void setURLOpenerCheck(std::function<bool(const std::string&)> check);
  // The audio output's name; the default asks OpenAL for its default device.
  static void setAudioRouteSource(std::function<std::optional<std::string>()> source);

 private:
  ADKIdentifierUtilities();
  bool isPhoneIdiom_ = true;
  Ref<Dictionary> iTunesMetadata_;
  std::optional<std::optional<std::string>> baseSdkVersion_;
  std::string deviceSubmodel_;
  std::optional<std::optional<std::string>> locale_;
  std::string deviceIdentifier_;
  bool deviceIdentifierCached_ = false;
};

}  // namespace cb
