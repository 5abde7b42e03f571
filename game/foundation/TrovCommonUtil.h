// Small helpers the whole game uses: random numbers from the process stream
// (seedable, so stages repeat), simple eases, geometry, amount and
// percentage texts, screen-width tests, network tests and date texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Geometry.h"

namespace cb {

class Date;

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

  // An opacity of 0 to 255 as the byte the nodes take: truncated, values
  // outside the range (and NaN) brought to its nearer end.
  static uint8_t opacityByte(float opacity);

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
