// Ad sizes: the size record with its flags, the named sizes, smart sizes
// that follow the screen, validity and description texts, the ad type an ad
// object keeps, and boxed values for mediation adapters.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ads/foundation/ADKDevice.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

// A size in points with a bitmask of the kADKAdSizeFlag values below. flags defaults to 0, so a
// size built from a CGSize alone carries no flags.
struct ADKAdSize {
  CGSize size;
  uint32_t flags = 0;
};

// Each flag is a separate bit, so a size can carry several at once: kADKAdSizeFlagSmart |
// kADKAdSizeFlagLandscape is 2 | 8 = 10.
enum : uint32_t {
  kADKAdSizeFlagCustom = 1,
  kADKAdSizeFlagSmart = 2,
  kADKAdSizeFlagSkinny = 4,
  kADKAdSizeFlagLandscape = 8,
  kADKAdSizeFlagAutoHeight = 16,
};

extern const ADKAdSize kADKAdSizeInvalid;
extern const ADKAdSize kADKAdSizeBanner;
extern const ADKAdSize kADKAdSizeMediumRectangle;
extern const ADKAdSize kADKAdSizeFullBanner;
extern const ADKAdSize kADKAdSizeLeaderboard;
extern const ADKAdSize kADKAdSizeSkyscraper;
extern const ADKAdSize kADKAdSizeSmartBannerPortrait;
extern const ADKAdSize kADKAdSizeSmartBannerLandscape;
extern const ADKAdSize kADKAdSizeSmartBannerSkinnyPortrait;
extern const ADKAdSize kADKAdSizeSmartBannerSkinnyLandscape;

ADKAdSize ADKAdSizeFromCGSize(CGSize size);
bool ADKAdSizeEqualToSize(const ADKAdSize& a, const ADKAdSize& b);
// The point size on the current device (ADKDeviceFacts::current()).
CGSize CGSizeFromADKAdSize(const ADKAdSize& size);
// Takes the device facts as an argument, so an ADKFixedDeviceFacts can stand in for the current
// device.
CGSize CGSizeFromADKAdSize(const ADKAdSize& size, const ADKDeviceFacts& device);
// Takes the idiom and the screen's dimensions as plain values rather than as a facts object.
CGSize ADKSmartBannerSize(const ADKAdSize& size, uint32_t flags, ADKInterfaceIdiom idiom, float screenWidth,
                          float screenHeight);
bool ADKAdSizeIsSmart(const ADKAdSize& size);
bool ADKAdSizeIsAutoHeight(const ADKAdSize& size);
bool ADKAdSizeIsStandardSize(const ADKAdSize& size);
bool ADKAdSizeIsNamedSize(const ADKAdSize& size);
bool IsADKAdSizeValid(const ADKAdSize& size);
std::string NSStringFromADKAdSize(const ADKAdSize& size);

// The kind of ad an ad object requests: a banner with its ADKAdSize, or an interstitial. The
// static factories return instances that have already run the matching init.
class ADKAdType : public Object {
  CB_OBJECT(ADKAdType)
 public:
  static ADKAdType* bannerAdTypeForSize(const ADKAdSize& size);
  static ADKAdType* interstitialAdType();
  bool initWithSize(const ADKAdSize& size);
  bool initForInterstitial();

  bool isInterstitial() const { return interstitial_; }
  const ADKAdSize& adSize() const { return adSize_; }
  // Replaces only the size and leaves isInterstitial as it was.
  void setAdSize(const ADKAdSize& size) { adSize_ = size; }

  bool isEqual(const Object* other) const override;
  std::string description() const override;

 private:
  bool interstitial_ = false;
  ADKAdSize adSize_;
};

// A plain value boxed with its type encoding, for the adapters' untyped calls.
class ADKBoxedValue : public Object {
  CB_OBJECT(ADKBoxedValue)
 public:
  // These are the encodings the typed factories store in type_. objCType returns the stored
  // encoding, so a reader can check it before calling getValue.
  static constexpr const char* kAdSizeEncoding = "{ADKAdSize={CGSize=ff}I}";
  static constexpr const char* kCGSizeEncoding = "{CGSize=ff}";
  static constexpr const char* kBoolEncoding = "c";

  // Copies length bytes and records objCType; the typed factories below each fix the encoding for
  // their own type.
  static ADKBoxedValue* valueWithBytes(const void* bytes, size_t length, const std::string& objCType);
  static ADKBoxedValue* valueWithAdSize(const ADKAdSize& size);
  static ADKBoxedValue* valueWithCGSize(const CGSize& size);
  static ADKBoxedValue* valueWithBool(bool v);

  const std::string& objCType() const { return type_; }
  // Copies the bytes out when the length matches.
  bool getValue(void* out, size_t length) const;

  bool isEqual(const Object* other) const override;
  std::string description() const override;

 private:
  std::string type_;
  // The raw bytes, copied when the value is boxed; getValue copies them out only when the
  // requested length equals their count.
  std::vector<uint8_t> bytes_;
};

// Boxed-value forms of the ADKAdSize functions: they take and return ADKBoxedValue objects, so
// adapters can call them without the struct type.
class ADKMAdSizeUtilities {
 public:
  static bool decodeNSValue(const ADKBoxedValue* value, ADKAdSize* out);
  static ADKBoxedValue* ADKAdSize_equalToSize(const ADKBoxedValue* a, const ADKBoxedValue* b);
  static ADKBoxedValue* CGSizeFromADKAdSize(const ADKBoxedValue* value);
  static ADKBoxedValue* isADKAdSizeValid(const ADKBoxedValue* value);
  static std::string stringFromADKAdSize(const ADKBoxedValue* value);
};

}  // namespace cb
