// Every setting the program knows, with its default. A subsystem that needs a
// setting adds its line here, so the whole file format is in one place.
//
// | key                  | type   | default            | what it is                                        |
// |----------------------|--------|--------------------|---------------------------------------------------|
// | data.file_password   | string | "PlumWickerHatch"  | password of the encrypted data files and the id   |
// | system.version       | string | "7.0"              | the system version reported to the game           |
// | app.short_version    | string | "1.0"              | the application's short version (bundle Info)     |
// | screen.scale         | real   | 1.0                | pixels per point (1 or 2); --scale overrides it   |
// | random.seed          | int    | unset              | seed of the game's random numbers; unset: system  |
#pragma once

#include "platform/services/Settings.h"

namespace cb::settings {

inline constexpr StringSetting kDataFilePassword{"data.file_password", "PlumWickerHatch"};
inline constexpr StringSetting kSystemVersion{"system.version", "7.0"};
inline constexpr StringSetting kShortVersion{"app.short_version", "1.0"};
inline constexpr RealSetting kScreenScale{"screen.scale", 1.0};
// No default: read with Settings::findInt.
inline constexpr const char* kRandomSeed = "random.seed";

}  // namespace cb::settings
