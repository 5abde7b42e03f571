// Small helpers the whole game uses: random numbers from the process stream
// (seedable, so stages repeat), simple eases, geometry, amount and
// percentage texts, screen-width tests, network tests and date texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Geometry.h"

namespace cb {

class Date;

// An opacity computed as a float on the 0..255 scale, as a byte: fractions cut
// off as before, values outside the scale held at its ends, NaN as 0.
uint8_t opacityByte(float opacity);

class TrovCommonUtil {
 public:
  // min … max, both included.
  static uint32_t randWithMinValue(uint32_t min, uint32_t max);
  static bool randBool();
  static CGPoint randPositionWithRect(const CGRect& rect);
  static void randArrangeWithCount(uint32_t count, uint32_t* buffer);

  static float easeIn(float t, float start, float end);
  static float easeOut(float t, float start, float end);
  static float easeInOut(float t, float start, float end);

  static float distanceBetweenPoints(const CGPoint& p1, const CGPoint& p2);
  // Degrees in -90 … 90.
  static float angleBetweenPoints(const CGPoint& p1, const CGPoint& p2);

  // The number with the locale's grouping separators ("1,234,567").
  static std::string monetaryUnitStringWithValue(uint32_t value);
  static std::string percentageAppendOrThrowUpWithNumerator(float numerator, float denominator);

  static bool isWideScreen();
  static float zoomXInStory();

  static bool isNetworkReachable();
  // Reachable and not over a cellular link; false without a network.
  static bool isWifiNetwork();

  // "yyyyMMddHHmmss" in local time, of the date given.
  static std::string stringFromDate(const Date* date);
  // nullptr unless the text is exactly a valid "yyyyMMddHHmmss".
  static Date* dateFromString(const std::string& text);
};

}  // namespace cb
