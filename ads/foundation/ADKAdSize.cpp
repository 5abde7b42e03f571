/*
 * Defines the named ad sizes and the functions that compare, classify and describe them, and turn
 * them into point sizes for a device. A size is a CGSize plus flag bits: the standard sizes carry
 * no flags, the smart banners have a zero size and flags only, and custom sizes carry
 * kADKAdSizeFlagCustom. ADKAdType wraps either a banner size or the interstitial case.
 * ADKBoxedValue and ADKMAdSizeUtilities pass sizes as byte boxes tagged with a type, and a box
 * that fails to decode counts as the invalid size.
 */
#include "ads/foundation/ADKAdSize.h"

#include <cstdio>

namespace cb {

// {-1, -1} with no flags; also the size every interstitial ADKAdType holds.
const ADKAdSize kADKAdSizeInvalid{{-1, -1}, 0};
const ADKAdSize kADKAdSizeBanner{{320, 50}, 0};
const ADKAdSize kADKAdSizeMediumRectangle{{300, 250}, 0};
const ADKAdSize kADKAdSizeFullBanner{{468, 60}, 0};
const ADKAdSize kADKAdSizeLeaderboard{{728, 90}, 0};
const ADKAdSize kADKAdSizeSkyscraper{{120, 600}, 0};
// The smart banners have zero dimensions and differ only in their flags.
const ADKAdSize kADKAdSizeSmartBannerPortrait{{0, 0}, 18};
const ADKAdSize kADKAdSizeSmartBannerLandscape{{0, 0}, 26};
const ADKAdSize kADKAdSizeSmartBannerSkinnyPortrait{{0, 0}, 22};
const ADKAdSize kADKAdSizeSmartBannerSkinnyLandscape{{0, 0}, 30};

namespace {

// The first six stored constants: the invalid size and the standard ones.
const ADKAdSize* const kFirstSix[] = {&kADKAdSizeInvalid,    &kADKAdSizeBanner,      &kADKAdSizeMediumRectangle,
                                      &kADKAdSizeFullBanner, &kADKAdSizeLeaderboard, &kADKAdSizeSkyscraper};

// Pairs a constant with the name NSStringFromADKAdSize returns for it.
struct NamedSize {
  const ADKAdSize* size;
  const char* name;
};
// In the order the description text compares them.
const NamedSize kDescriptionOrder[] = {
    {&kADKAdSizeBanner, "kADKAdSizeBanner"},
    {&kADKAdSizeMediumRectangle, "kADKAdSizeMediumRectangle"},
    {&kADKAdSizeFullBanner, "kADKAdSizeFullBanner"},
    {&kADKAdSizeLeaderboard, "kADKAdSizeLeaderboard"},
    {&kADKAdSizeSkyscraper, "kADKAdSizeSkyscraper"},
    {&kADKAdSizeSmartBannerSkinnyPortrait, "kADKAdSizeSmartBannerSkinnyPortrait"},
    {&kADKAdSizeSmartBannerSkinnyLandscape, "kADKAdSizeSmartBannerSkinnyLandscape"},
    {&kADKAdSizeSmartBannerPortrait, "kADKAdSizeSmartBannerPortrait"},
    {&kADKAdSizeSmartBannerLandscape, "kADKAdSizeSmartBannerLandscape"},
    {&kADKAdSizeInvalid, "kADKAdSizeInvalid"},
};

}  // namespace

ADKAdSize ADKAdSizeFromCGSize(CGSize size) {
  // Only an exact match with the invalid or a standard size returns that constant. Anything else,
  // such as 320x100, becomes a custom size with those dimensions.
  for (const ADKAdSize* c : kFirstSix)
    if (c->size.width == size.width && c->size.height == size.height) return *c;
  return ADKAdSize{size, kADKAdSizeFlagCustom};
}

bool ADKAdSizeEqualToSize(const ADKAdSize& a, const ADKAdSize& b) {
  // All three fields must match, so a custom 320x50 is not equal to kADKAdSizeBanner.
  return a.size.width == b.size.width && a.size.height == b.size.height && a.flags == b.flags;
}

CGSize ADKSmartBannerSize(const ADKAdSize& /*size*/, uint32_t flags, ADKInterfaceIdiom idiom, float screenWidth,
                          float screenHeight) {
  // The size argument is unused; without the smart flag the result is zero.
  if (!(flags & kADKAdSizeFlagSmart)) return CGSizeZero;
  // Landscape takes its width from the screen height.
  float width = (flags & kADKAdSizeFlagLandscape) ? screenHeight : screenWidth;
  switch (idiom) {
    // On a phone a 375 point wide portrait screen gives 375x50, and landscape gives a height of
    // 32; on a tablet the height is 66 when skinny, else 90. Any other idiom gives zero.
    case ADKInterfaceIdiom::Phone: return CGSizeMake(width, (flags & kADKAdSizeFlagLandscape) ? 32 : 50);
    case ADKInterfaceIdiom::Tablet: return CGSizeMake(width, (flags & kADKAdSizeFlagSkinny) ? 66 : 90);
    default: return CGSizeZero;
  }
}

CGSize CGSizeFromADKAdSize(const ADKAdSize& size, const ADKDeviceFacts& device) {
  if (ADKAdSizeIsStandardSize(size)) return size.size;
  if (size.flags & kADKAdSizeFlagSmart) {
    CGSize screen = device.screenSize();
    CGSize s = ADKSmartBannerSize(size, size.flags, device.idiom(), screen.width, screen.height);
    // With auto height the computed smart size is used; with the custom flag, the smart width and
    // the stored height; any other smart flags give zero.
    if (size.flags & kADKAdSizeFlagAutoHeight) return s;
    if (size.flags & kADKAdSizeFlagCustom) return CGSizeMake(s.width, size.size.height);
    return CGSizeZero;
  }
  // Non-smart custom sizes keep their stored dimensions; anything else, the invalid size included,
  // gives zero.
  if (size.flags & kADKAdSizeFlagCustom) return size.size;
  return CGSizeZero;
}

CGSize CGSizeFromADKAdSize(const ADKAdSize& size) { return CGSizeFromADKAdSize(size, ADKDeviceFacts::current()); }

bool ADKAdSizeIsSmart(const ADKAdSize& size) { return (size.flags & kADKAdSizeFlagSmart) != 0; }
bool ADKAdSizeIsAutoHeight(const ADKAdSize& size) { return (size.flags & kADKAdSizeFlagAutoHeight) != 0; }

bool ADKAdSizeIsStandardSize(const ADKAdSize& size) {
  // Starts at 1 so that the invalid size does not count as standard.
  for (size_t i = 1; i < std::size(kFirstSix); ++i)
    if (ADKAdSizeEqualToSize(size, *kFirstSix[i])) return true;
  return false;
}

bool ADKAdSizeIsNamedSize(const ADKAdSize& size) {
  if (ADKAdSizeIsStandardSize(size)) return true;
  // Beyond the standard sizes, only a zero size with exactly one of the four smart flag values is
  // named.
  if (size.size.width != 0 || size.size.height != 0) return false;
  return size.flags == 22 || size.flags == 30 || size.flags == 18 || size.flags == 26;
}

bool IsADKAdSizeValid(const ADKAdSize& size) {
  // Any size with the custom flag is valid, whatever its dimensions.
  if (size.flags & kADKAdSizeFlagCustom) return true;
  return ADKAdSizeIsNamedSize(size);
}

std::string NSStringFromADKAdSize(const ADKAdSize& size) {
  // Named constants are matched first, in kDescriptionOrder.
  for (const NamedSize& n : kDescriptionOrder)
    if (ADKAdSizeEqualToSize(size, *n.size)) return n.name;
  char buf[128];
  if (size.flags & kADKAdSizeFlagSmart) {
    std::snprintf(buf, sizeof buf, "Full width ADKAdSize with height: %f", static_cast<double>(size.size.height));
    return buf;
  }
  if (size.flags & kADKAdSizeFlagCustom) return "Custom ADKAdSize: " + stringFromCGSize(size.size);
  // Neither named, smart nor custom: a 10x10 size with no flags gets the size text followed by ",
  // 0".
  std::snprintf(buf, sizeof buf, ", %x", size.flags);
  return "ADKAdSize: " + stringFromCGSize(size.size) + buf;
}

// ADKAdType

ADKAdType* ADKAdType::bannerAdTypeForSize(const ADKAdSize& size) {
  return createAutoreleased<ADKAdType>([&](ADKAdType* t) { return t->initWithSize(size); });
}

ADKAdType* ADKAdType::interstitialAdType() {
  return createAutoreleased<ADKAdType>([](ADKAdType* t) { return t->initForInterstitial(); });
}

bool ADKAdType::initWithSize(const ADKAdSize& size) {
  interstitial_ = false;
  adSize_ = size;
  return true;
}

bool ADKAdType::initForInterstitial() {
  interstitial_ = true;
  // An interstitial holds the invalid size.
  adSize_ = kADKAdSizeInvalid;
  return true;
}

bool ADKAdType::isEqual(const Object* other) const {
  auto* t = dynamic_cast<const ADKAdType*>(other);
  if (!t) return false;
  // Two interstitials are equal whatever their sizes; otherwise the sizes are compared.
  if (interstitial_ && t->interstitial_) return true;
  return ADKAdSizeEqualToSize(adSize_, t->adSize_);
}

std::string ADKAdType::description() const {
  if (interstitial_) return std::string(className()) + " is an interstitial type.";
  return std::string(className()) + " is banner with size: " + NSStringFromADKAdSize(adSize_);
}

// ADKBoxedValue

ADKBoxedValue* ADKBoxedValue::valueWithBytes(const void* bytes, size_t length, const std::string& objCType) {
  return createAutoreleased<ADKBoxedValue>([&](ADKBoxedValue* v) {
    v->type_ = objCType;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Copies the bytes, so the box does not depend on the caller's buffer.
    v->bytes_.assign(p, p + length);
    return true;
  });
}

ADKBoxedValue* ADKBoxedValue::valueWithAdSize(const ADKAdSize& size) {
  return valueWithBytes(&size, sizeof size, kAdSizeEncoding);
}
ADKBoxedValue* ADKBoxedValue::valueWithCGSize(const CGSize& size) {
  return valueWithBytes(&size, sizeof size, kCGSizeEncoding);
}
ADKBoxedValue* ADKBoxedValue::valueWithBool(bool v) {
  // A bool is boxed as one signed char.
  signed char c = v ? 1 : 0;
  return valueWithBytes(&c, 1, kBoolEncoding);
}

bool ADKBoxedValue::getValue(void* out, size_t length) const {
  // The length must match exactly; on a mismatch out is left untouched.
  if (length != bytes_.size()) return false;
  std::memcpy(out, bytes_.data(), length);
  return true;
}

bool ADKBoxedValue::isEqual(const Object* other) const {
  auto* v = dynamic_cast<const ADKBoxedValue*>(other);
  // Equal only with the same type tag and identical bytes.
  return v && v->type_ == type_ && v->bytes_ == bytes_;
}

std::string ADKBoxedValue::description() const { return "<value " + type_ + ">"; }

// ADKMAdSizeUtilities

bool ADKMAdSizeUtilities::decodeNSValue(const ADKBoxedValue* value, ADKAdSize* out) {
  // Needs the ad-size type tag and a byte length equal to sizeof(ADKAdSize); out is written only
  // on success.
  if (!value || value->objCType() != ADKBoxedValue::kAdSizeEncoding) return false;
  ADKAdSize s;
  if (!value->getValue(&s, sizeof s)) return false;
  if (out) *out = s;
  return true;
}

ADKBoxedValue* ADKMAdSizeUtilities::ADKAdSize_equalToSize(const ADKBoxedValue* a, const ADKBoxedValue* b) {
  ADKAdSize x, y;
  // False when either box fails to decode.
  bool equal = decodeNSValue(a, &x) && decodeNSValue(b, &y) && ADKAdSizeEqualToSize(x, y);
  return ADKBoxedValue::valueWithBool(equal);
}

namespace {
ADKAdSize decodedOrInvalid(const ADKBoxedValue* value) {
  ADKAdSize s = kADKAdSizeInvalid;
  // A box that is null or of another type counts as the invalid size.
  if (!ADKMAdSizeUtilities::decodeNSValue(value, &s)) s = kADKAdSizeInvalid;
  return s;
}
}  // namespace

ADKBoxedValue* ADKMAdSizeUtilities::CGSizeFromADKAdSize(const ADKBoxedValue* value) {
  // An undecodable box therefore yields a zero CGSize, since the invalid size maps to zero.
  return ADKBoxedValue::valueWithCGSize(cb::CGSizeFromADKAdSize(decodedOrInvalid(value)));
}

ADKBoxedValue* ADKMAdSizeUtilities::isADKAdSizeValid(const ADKBoxedValue* value) {
  // An undecodable box gives false, since the invalid size is neither named nor custom.
  return ADKBoxedValue::valueWithBool(IsADKAdSizeValid(decodedOrInvalid(value)));
}

std::string ADKMAdSizeUtilities::stringFromADKAdSize(const ADKBoxedValue* value) {
  return NSStringFromADKAdSize(decodedOrInvalid(value));
}

}  // namespace cb
