/*
 * Tests the ad-size helpers: turning a point size into a named or custom ad size, checking
 * validity, converting back to points for a fixed device, describing sizes and ad types as text,
 * and boxing sizes into value objects. Checks that depend on the device install fixed device facts
 * through Scoped, which clears them again when the scope ends.
 */
#include <gtest/gtest.h>

#include "ads/foundation/ADKAdSize.h"

namespace cb {
namespace {

// The facts object is declared before the guard, so it outlives it. The destructor clears the
// current facts even when a failed ASSERT returns early, so later tests do not see this device.
struct Scoped {
  explicit Scoped(ADKFixedDeviceFacts& f) { ADKDeviceFacts::setCurrent(&f); }
  ~Scoped() { ADKDeviceFacts::setCurrent(nullptr); }
};

TEST(AdSize, FromCGSizeFindsTheNamedSizesAndMakesTheRestCustom) {
  struct Row {
    CGSize in;
    float w, h;
    uint32_t flags;
  };
  // Only the listed sizes 320x50, 300x250 and 728x90 come back with flags 0. An unlisted size such
  // as 320x51 or 0x0 becomes custom with flags 1. The size -1x-1 keeps flags 0 and equals
  // kADKAdSizeInvalid.
  const Row rows[] = {
      {{320, 50}, 320, 50, 0}, {{300, 250}, 300, 250, 0}, {{728, 90}, 728, 90, 0},
      {{320, 51}, 320, 51, 1}, {{0, 0}, 0, 0, 1},         {{-1, -1}, -1, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(stringFromCGSize(r.in));
    ADKAdSize s = ADKAdSizeFromCGSize(r.in);
    EXPECT_EQ(s.size.width, r.w);
    EXPECT_EQ(s.size.height, r.h);
    EXPECT_EQ(s.flags, r.flags);
  }
  EXPECT_TRUE(ADKAdSizeEqualToSize(ADKAdSizeFromCGSize({320, 50}), kADKAdSizeBanner));
  EXPECT_TRUE(ADKAdSizeEqualToSize(ADKAdSizeFromCGSize({-1, -1}), kADKAdSizeInvalid));
}

TEST(AdSize, ValidityAndPointSizes) {
  // The default facts describe a 320 x 568 phone, so smart landscape sizes take the 568 side.
  ADKFixedDeviceFacts phone;  // 320 x 568 phone
  Scoped scope(phone);
  struct Row {
    ADKAdSize size;
    bool valid;
    CGSize points;
  };
  // A size that is not named is invalid with flags 0 and valid with flags 1, where it passes
  // through as is, even when negative. Flags 2 alone give no size, while flags 3 use the screen's
  // 320 width with the given height, 40.
  const Row rows[] = {
      {kADKAdSizeInvalid, false, {0, 0}},
      {{{320, 51}, 0}, false, {0, 0}},
      {{{320, 51}, 1}, true, {320, 51}},
      {{{-7, 3}, 1}, true, {-7, 3}},
      {kADKAdSizeBanner, true, {320, 50}},
      {kADKAdSizeMediumRectangle, true, {300, 250}},
      {kADKAdSizeFullBanner, true, {468, 60}},
      {kADKAdSizeLeaderboard, true, {728, 90}},
      {kADKAdSizeSkyscraper, true, {120, 600}},
      {kADKAdSizeSmartBannerPortrait, true, {320, 50}},
      {kADKAdSizeSmartBannerSkinnyPortrait, true, {320, 50}},
      {kADKAdSizeSmartBannerLandscape, true, {568, 32}},
      {kADKAdSizeSmartBannerSkinnyLandscape, true, {568, 32}},
      // Smart alone, without automatic or custom height: no size.
      {{{0, 0}, 2}, false, {0, 0}},
      // Full width with its own height.
      {{{0, 40}, 3}, true, {320, 40}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(NSStringFromADKAdSize(r.size));
    EXPECT_EQ(IsADKAdSizeValid(r.size), r.valid);
    EXPECT_EQ(CGSizeFromADKAdSize(r.size), r.points);
  }
}

// On a tablet, smart banners are 90 high and skinny ones 66. The width is the screen's side for
// the orientation, 768 or 1024. An idiom of Other gives a zero size.
TEST(AdSize, SmartSizesOnATablet) {
  ADKFixedDeviceFacts tablet;
  tablet.idiomValue = ADKInterfaceIdiom::Tablet;
  tablet.screen = {768, 1024};
  Scoped scope(tablet);
  EXPECT_EQ(CGSizeFromADKAdSize(kADKAdSizeSmartBannerPortrait), CGSizeMake(768, 90));
  EXPECT_EQ(CGSizeFromADKAdSize(kADKAdSizeSmartBannerLandscape), CGSizeMake(1024, 90));
  EXPECT_EQ(CGSizeFromADKAdSize(kADKAdSizeSmartBannerSkinnyPortrait), CGSizeMake(768, 66));
  EXPECT_EQ(CGSizeFromADKAdSize(kADKAdSizeSmartBannerSkinnyLandscape), CGSizeMake(1024, 66));
  tablet.idiomValue = ADKInterfaceIdiom::Other;
  EXPECT_EQ(CGSizeFromADKAdSize(kADKAdSizeSmartBannerPortrait), CGSizeZero);
}

// Named sizes print as their constant names. Flags that match no known form print in hex after the
// size, so flags 0x20 (32) print as "20".
TEST(AdSize, DescriptionTexts) {
  struct Row {
    ADKAdSize size;
    const char* text;
  };
  const Row rows[] = {
      {kADKAdSizeBanner, "kADKAdSizeBanner"},
      {kADKAdSizeSkyscraper, "kADKAdSizeSkyscraper"},
      {kADKAdSizeSmartBannerSkinnyLandscape, "kADKAdSizeSmartBannerSkinnyLandscape"},
      {kADKAdSizeInvalid, "kADKAdSizeInvalid"},
      {{{0, 40}, 3}, "Full width ADKAdSize with height: 40.000000"},
      {{{320, 51}, 1}, "Custom ADKAdSize: {320, 51}"},
      {{{320, 51}, 0}, "ADKAdSize: {320, 51}, 0"},
      {{{5, 6}, 0x20}, "ADKAdSize: {5, 6}, 20"},
  };
  for (const Row& r : rows) EXPECT_EQ(NSStringFromADKAdSize(r.size), r.text);
}

// Interstitial types compare equal and carry the invalid size. Banner types compare equal only
// when their sizes do.
TEST(AdSize, AdTypesCompareAndDescribeThemselves) {
  ADKAdType* a = ADKAdType::interstitialAdType();
  ADKAdType* b = ADKAdType::interstitialAdType();
  EXPECT_TRUE(a->isEqual(b));
  EXPECT_TRUE(ADKAdSizeEqualToSize(a->adSize(), kADKAdSizeInvalid));
  ADKAdType* banner = ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner);
  EXPECT_FALSE(banner->isEqual(ADKAdType::bannerAdTypeForSize(kADKAdSizeSmartBannerPortrait)));
  EXPECT_TRUE(banner->isEqual(ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner)));
  EXPECT_FALSE(banner->isEqual(a));
  EXPECT_EQ(a->description(), "ADKAdType is an interstitial type.");
  EXPECT_EQ(banner->description(), "ADKAdType is banner with size: kADKAdSizeBanner");
}

// A plain CGSize box holding 320x50 does not decode as an ad size despite the same numbers,
// because only the ad-size encoding is accepted. It therefore reads as the invalid size, fails the
// equality and validity checks, and prints as kADKAdSizeInvalid.
TEST(AdSize, BoxedHelpersAcceptOnlyTheSizeEncoding) {
  ADKFixedDeviceFacts phone;
  Scoped scope(phone);
  ADKBoxedValue* banner = ADKBoxedValue::valueWithAdSize(kADKAdSizeBanner);
  ADKBoxedValue* other = ADKBoxedValue::valueWithCGSize({320, 50});
  ADKAdSize out;
  EXPECT_TRUE(ADKMAdSizeUtilities::decodeNSValue(banner, &out));
  EXPECT_FALSE(ADKMAdSizeUtilities::decodeNSValue(other, &out));
  bool equal = false;
  // The boolean result comes back boxed and is read out through getValue, one byte long.
  ASSERT_TRUE(ADKMAdSizeUtilities::ADKAdSize_equalToSize(banner, banner)->getValue(&equal, 1));
  EXPECT_TRUE(equal);
  ASSERT_TRUE(ADKMAdSizeUtilities::ADKAdSize_equalToSize(banner, other)->getValue(&equal, 1));
  EXPECT_FALSE(equal);
  CGSize points;
  ADKBoxedValue* sv = ADKMAdSizeUtilities::CGSizeFromADKAdSize(banner);
  // The points box uses the CGSize encoding of two floats, which is 320 by 50 for the banner.
  EXPECT_EQ(sv->objCType(), "{CGSize=ff}");
  ASSERT_TRUE(sv->getValue(&points, sizeof points));
  EXPECT_EQ(points, CGSizeMake(320, 50));
  bool valid = true;
  ASSERT_TRUE(ADKMAdSizeUtilities::isADKAdSizeValid(other)->getValue(&valid, 1));
  EXPECT_FALSE(valid);  // does not decode: the invalid size
  EXPECT_EQ(ADKMAdSizeUtilities::stringFromADKAdSize(other), "kADKAdSizeInvalid");
  EXPECT_EQ(ADKMAdSizeUtilities::stringFromADKAdSize(banner), "kADKAdSizeBanner");
}

}  // namespace
}  // namespace cb
