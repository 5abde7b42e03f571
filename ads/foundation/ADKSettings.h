// The ad SDK's settings (the settings file's [ads] table). Every host of the
// ad service is a setting, empty by default: with no core-script host the
// SDK makes no request and reports "no ad server configured".
//
// | key                   | default | what it is                                                   |
// |-----------------------|---------|--------------------------------------------------------------|
// | ads.static_host       | ""      | origin of the core script ("https://host[:port]")            |
// | ads.ad_host           | ""      | origin of the ad server (base URL of the core-script page)  |
// | ads.media_host        | ""      | origin of the rich-media scripts                             |
// | ads.mediation_host    | ""      | origin of the mediation pings                                |
// | ads.report_host       | ""      | origin of the built-in bad-ad report address                 |
// | ads.click_domains     | ""      | comma list of the ad service's click-URL domain suffixes     |
//
// Plain http is refused for every host but loopback ones (the HTTP layer's rule).
// The network checker reads the machine's network interfaces, not a host of the service.
#pragma once

#include "platform/services/Settings.h"

namespace cb::settings {

inline constexpr StringSetting kAdsStaticHost{"ads.static_host", ""};
inline constexpr StringSetting kAdsAdHost{"ads.ad_host", ""};
inline constexpr StringSetting kAdsMediaHost{"ads.media_host", ""};
inline constexpr StringSetting kAdsMediationHost{"ads.mediation_host", ""};
inline constexpr StringSetting kAdsReportHost{"ads.report_host", ""};
inline constexpr StringSetting kAdsClickDomains{"ads.click_domains", ""};

}  // namespace cb::settings
