// The device's position. A desktop has no position of its own, so it comes
// only from the settings ("position.latitude" and "position.longitude", with
// their accuracies); without them there is none and every value is zero.
#pragma once

namespace cb {

class Settings;

struct Position {
  double latitude = 0, longitude = 0;
  float horizontalAccuracy = 0, verticalAccuracy = 0;
  bool known = false;

  // Read once from the given settings; both coordinates must be set and
  // within range, or there is no position.
  static Position fromSettings(const Settings& settings);
  static Position current();  // from Settings::current()
};

}  // namespace cb
