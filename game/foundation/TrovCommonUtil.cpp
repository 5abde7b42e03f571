/*
 * Supplies stateless helpers: random picks from the platform random functions, quadratic eases,
 * point geometry, grouped amount and one-decimal percentage texts, screen-width and reachability
 * checks, and fixed-width local date texts. The only cached state is the grouping separator, which
 * is worked out on the first call to monetaryUnitStringWithValue.
 */
#include "game/foundation/TrovCommonUtil.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>

#include "engine/scene/CCDirector.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Values.h"
#include "platform/services/Reachability.h"

namespace cb {

// NaN fails `opacity > 0` and gives 0. Fractions are truncated, e.g. 254.9 gives 254.
uint8_t opacityByte(float opacity) {
  if (!(opacity > 0)) return 0;
  if (opacity >= 255) return 255;
  return static_cast<uint8_t>(opacity);
}

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kNarrowScreenWidth = 480;
constexpr float kStoryZoomWide = -24020.0f;
constexpr float kStoryZoomNarrow = -24460.0f;
}  // namespace

// Reversed bounds are swapped first, so (7, 3) picks from 3..7 like (3, 7) does, a span of 5.
uint32_t TrovCommonUtil::randWithMinValue(uint32_t min, uint32_t max) {
  if (max < min) std::swap(min, max);
  uint32_t span = max - min + 1;  // 0 when the range is all 2^32 values
  return min + (span == 0 ? randomUInt32() : randomUniform(span));
}

bool TrovCommonUtil::randBool() { return randWithMinValue(0, 1) == 1; }

CGPoint TrovCommonUtil::randPositionWithRect(const CGRect& rect) {
  // Picks a whole number below `extent`, e.g. a width of 10.5 is cut to 10 and gives 0..9. Extents
  // under 1 or NaN give 0, and the cap keeps the cast within uint32_t.
  auto below = [](float extent) -> float {
    if (!(extent >= 1)) return 0;
    double e = std::fmin(extent, 4294967295.0);
    return static_cast<float>(randomUniform(static_cast<uint32_t>(e)));
  };
  float x = below(rect.size.width);
  float y = below(rect.size.height);
  return CGPointMake(rect.origin.x + x, rect.origin.y + y);
}

// Each position is swapped with a random position anywhere in the first `count` entries. The
// buffer must hold at least `count` values, and a count of 0 changes nothing.
void TrovCommonUtil::randArrangeWithCount(uint32_t count, uint32_t* buffer) {
  if (!buffer) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t r = randomUniform(count);
    if (r != i) std::swap(buffer[i], buffer[r]);
  }
}

// `start` gets weight t², so t = 0 returns `end`, t = 1 returns `start`, and t = 0.5 gives
// 0.25·start + 0.75·end.
float TrovCommonUtil::easeIn(float t, float start, float end) {
  float u = t * t;
  return u * start + (1 - u) * end;
}

// `start` gets weight (1−t)², so t = 0 returns `start` and t = 1 returns `end`.
float TrovCommonUtil::easeOut(float t, float start, float end) {
  float u = (1 - t) * (1 - t);
  return u * start + (1 - u) * end;
}

// The weight on `start` rises as (2t)² up to t = 0.5 and then falls back, so t = 0.5 returns
// `start`, both ends return `end`, and t = 0.25 gives a weight of 0.25.
float TrovCommonUtil::easeInOut(float t, float start, float end) {
  float d = 2 * t;
  float u = d <= 1 ? d * d : (2 - d) * (2 - d);
  return u * start + (1 - u) * end;
}

float TrovCommonUtil::distanceBetweenPoints(const CGPoint& p1, const CGPoint& p2) {
  float dx = p2.x - p1.x, dy = p2.y - p1.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The x difference is taken as p1 − p2. For example, (0,0) to (1,1) gives atan(1 / −1) = −45.
// Equal x values divide to ±infinity, which gives ±90, or NaN when the points are the same.
float TrovCommonUtil::angleBetweenPoints(const CGPoint& p1, const CGPoint& p2) {
  return static_cast<float>(std::atan((p2.y - p1.y) / (p1.x - p2.x)) * 180.0 / kPi);
}

std::string TrovCommonUtil::monetaryUnitStringWithValue(uint32_t value) {
  std::string digits = std::to_string(value);
  // The user's locale decides the separator; locales without grouping (the
  // C locale of servers and tests) get the comma every three digits.
  static const char separator = [] {
    // std::locale("") throws when the environment names a locale the library doesn't know; that
    // case, like no grouping, falls back to a comma.
    try {
      std::locale user("");
      const auto& punct = std::use_facet<std::numpunct<char>>(user);
      if (!punct.grouping().empty() && punct.thousands_sep() != '\0') return punct.thousands_sep();
    } catch (...) {
    }
    return ',';
  }();
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits at and after it, so
    // "1234567" becomes "1,234,567". Only the separator comes from the locale; the groups are
    // always three digits.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// A zero denominator gives an empty text. Otherwise the value is rounded to one decimal by printf
// and a ".0" is dropped: 1/3 gives "33.3%" and 1/2 gives "50%".
std::string TrovCommonUtil::percentageAppendOrThrowUpWithNumerator(float numerator, float denominator) {
  if (denominator == 0) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(numerator) / denominator * 100.0);
  const char* dot = std::strchr(buf, '.');
  if (!dot) return std::string(buf) + "%";  // inf or nan
  std::string whole(buf, static_cast<size_t>(dot - buf));
  char tenth = dot[1];
  if (tenth == '0') return whole + "%";
  return whole + "." + tenth + "%";
}

// Any width other than exactly 480 counts as wide.
bool TrovCommonUtil::isWideScreen() {
  return CCDirector::sharedDirector()->winSize().width != kNarrowScreenWidth;
}

float TrovCommonUtil::zoomXInStory() { return isWideScreen() ? kStoryZoomWide : kStoryZoomNarrow; }

bool TrovCommonUtil::isNetworkReachable() { return Reachability::currentStatus() != Reachability::kNotReachable; }

bool TrovCommonUtil::isWifiNetwork() { return Reachability::currentStatus() == Reachability::kReachableLocal; }

std::string TrovCommonUtil::stringFromDate(const Date* date) {
  if (!date) return "";
  // floor drops fractional seconds, and for times before 1970 it also rounds toward the earlier
  // second.
  time_t t = static_cast<time_t>(std::floor(date->timeIntervalSince1970()));
  tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
  return buf;
}

// The text must be exactly 14 ASCII digits. tm_isdst = -1 lets mktime decide whether daylight
// saving applies.
Date* TrovCommonUtil::dateFromString(const std::string& text) {
  if (text.size() != 14) return nullptr;
  for (char c : text)
    if (c < '0' || c > '9') return nullptr;
  auto field = [&](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
  tm local{};
  local.tm_year = field(0, 4) - 1900;
  local.tm_mon = field(4, 2) - 1;
  local.tm_mday = field(6, 2);
  local.tm_hour = field(8, 2);
  local.tm_min = field(10, 2);
  local.tm_sec = field(12, 2);
  local.tm_isdst = -1;
  // A copy of the fields from before mktime, which rewrites them in place, so out-of-range fields
  // such as month 13 or second 61 show up as changed and are rejected.
  tm check = local;
  time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1)) return nullptr;
  // mktime normalises 31 February into March: such a text is not a date.
  if (local.tm_mday != check.tm_mday || local.tm_mon != check.tm_mon || local.tm_hour != check.tm_hour ||
      local.tm_min != check.tm_min || local.tm_sec != check.tm_sec)
    return nullptr;
  return Date::dateWithTimeIntervalSince1970(static_cast<double>(t));
}

}  // namespace cb
