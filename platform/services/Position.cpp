/*
 * Turns the settings into a Position; coordinates without defaults are checked first, and only
 * valid ones bring in the accuracies and set known.
 */
#include "platform/services/Position.h"

#include <cmath>

#include "platform/services/SettingKeys.h"

namespace cb {

Position Position::fromSettings(const Settings& s) {
  Position p;
  auto lat = s.findReal(settings::kPositionLatitude);
  auto lon = s.findReal(settings::kPositionLongitude);
  // NaN, infinity, |lat| over 90 or |lon| over 180 returns all zeros.
  if (!lat || !lon || !std::isfinite(*lat) || !std::isfinite(*lon) || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
    return p;
  p.latitude = *lat;
  p.longitude = *lon;
  p.horizontalAccuracy = static_cast<float>(s.get(settings::kPositionHorizontalAccuracy));
  p.verticalAccuracy = static_cast<float>(s.get(settings::kPositionVerticalAccuracy));
  p.known = true;
  return p;
}

Position Position::current() { return fromSettings(*Settings::current()); }

}  // namespace cb
