// The social features' settings (the settings file's [banner] and [guide]
// tables). Every remote address is empty by default: with none configured
// nothing is fetched and the feature stays quiet.
//
// | key                 | default           | what it is                                                  |
// |---------------------|-------------------|-------------------------------------------------------------|
// | banner.server_url   | ""                | base address of the promotion-banner server ("Banners/...") |
// | guide.video_site    | ""                | base address of the video site; guide values are pages there |
// | guide.player_url    | ""                | the regional site's embeddable player ("<url>/embed/<id>")  |
// | guide.ad_unit_id    | "a14c2b9e07d35f1" | the guide's banner ad unit                                  |
//
// Plain http is refused for every address but loopback ones (the HTTP rule).
#pragma once

#include "platform/services/Settings.h"

namespace cb::settings {

inline constexpr StringSetting kBannerServerURL{"banner.server_url", ""};
inline constexpr StringSetting kGuideVideoSite{"guide.video_site", ""};
inline constexpr StringSetting kGuidePlayerURL{"guide.player_url", ""};
inline constexpr StringSetting kGuideAdUnitID{"guide.ad_unit_id", "a14c2b9e07d35f1"};

// The value of a string setting, or its default without a settings file.
std::string socialSetting(const StringSetting& key);

}  // namespace cb::settings
