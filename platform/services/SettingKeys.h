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
// | analytics.server_url | string | ""                 | collection endpoint (https; http only to loopback);|
// |                      |        |                    | empty: the analytics agent sends nothing          |
// | analytics.key        | string | "QZ7T4MLP2WXN8CRB5HVD" | the game's analytics key; empty: no session   |
// | analytics.log_level  | int    | 1                  | agent log level 0..3                              |
// | analytics.request_timeout | real | 20.0             | seconds before an upload is given up              |
// | analytics.continue_seconds | int | 10               | a longer pause starts a new session               |
// | analytics.max_sessions_saved | int | 50             | saved sessions kept before the oldest are dropped |
// | position.latitude, position.longitude | real | unset | the device's position; unset: none (zeros)    |
// | position.horizontal_accuracy, position.vertical_accuracy | real | 0 | accuracies of that position     |
// | screen.brightness    | real   | 1.0                | brightness when no backlight can be read (0..1)  |
// | screen.fullscreen    | bool   | false              | a window starts in desktop full screen (F11 toggles) |
// | banner.project_name  | string | "Cinderbramble"    | project whose promotion banner is shown           |
// | crash_reporting      | bool   | false              | catch crashes, keep a report, hand it to analytics |
// | http.max_response_bytes | int | 16777216           | a larger HTTP response body fails its request     |
// | links.open           | bool   | true               | web links go to the desktop's opener (xdg-open);  |
// |                      |        |                    | false, or headless: they are only recorded        |
// | locale.language      | string | ""                 | preferred language ("zh-Hans", "en"); empty: LANGUAGE/LANG |
// | social.facebook_url  | string | "https://www.facebook.com/cinderbramble" | the maker's page (http/https only) |
// | social.facebook_app_url | string | "fb://profile/cinderbramble" | used when its scheme is registered   |
// | social.twitter_url   | string | "https://twitter.com/cinderbramble" | the maker's page (http/https only)  |
// | social.weibo_url     | string | "https://weibo.com/cinderbramble" | the maker's page (http/https only)    |
// | social.natter_scheme | string | "natterlink"       | the messenger's link scheme; its button shows when registered
// | | app.store_url        | string | "https://apps.cinderbramble.example/app" | the game's store page        | |
// app.review_url       | string | "https://apps.cinderbramble.example/app/review" | review page (system 7+) | |
// app.review_url_legacy | string | "https://apps.cinderbramble.example/review?app=cinderbramble" | older systems | |
// payment.can_make_payments | bool | true             | the local payment queue takes payments            | |
// payment.confirm      | string | "ask"              | purchases: ask (a dialog), or purchased / failed / deferred |
#pragma once

#include "platform/services/Settings.h"

namespace cb::settings {

inline constexpr StringSetting kDataFilePassword{"data.file_password", "PlumWickerHatch"};
inline constexpr StringSetting kSystemVersion{"system.version", "7.0"};
inline constexpr StringSetting kShortVersion{"app.short_version", "1.0"};
inline constexpr RealSetting kScreenScale{"screen.scale", 1.0};
inline constexpr StringSetting kAnalyticsServerURL{"analytics.server_url", ""};
inline constexpr StringSetting kAnalyticsKey{"analytics.key", "QZ7T4MLP2WXN8CRB5HVD"};
inline constexpr IntSetting kAnalyticsLogLevel{"analytics.log_level", 1};
inline constexpr RealSetting kAnalyticsRequestTimeout{"analytics.request_timeout", 20.0};
inline constexpr IntSetting kAnalyticsContinueSeconds{"analytics.continue_seconds", 10};
inline constexpr IntSetting kAnalyticsMaxSessionsSaved{"analytics.max_sessions_saved", 50};
inline constexpr RealSetting kPositionHorizontalAccuracy{"position.horizontal_accuracy", 0.0};
inline constexpr RealSetting kPositionVerticalAccuracy{"position.vertical_accuracy", 0.0};
inline constexpr RealSetting kScreenBrightness{"screen.brightness", 1.0};
inline constexpr BoolSetting kScreenFullscreen{"screen.fullscreen", false};
inline constexpr StringSetting kBannerProjectName{"banner.project_name", "Cinderbramble"};
inline constexpr BoolSetting kCrashReporting{"crash_reporting", false};
inline constexpr IntSetting kHttpMaxResponseBytes{"http.max_response_bytes", 16 * 1024 * 1024};
inline constexpr BoolSetting kOpenLinks{"links.open", true};
inline constexpr StringSetting kPreferredLanguage{"locale.language", ""};
inline constexpr StringSetting kFacebookURL{"social.facebook_url", "https://www.facebook.com/cinderbramble"};
inline constexpr StringSetting kFacebookAppURL{"social.facebook_app_url", "fb://profile/cinderbramble"};
inline constexpr StringSetting kTwitterURL{"social.twitter_url", "https://twitter.com/cinderbramble"};
inline constexpr StringSetting kWeiboURL{"social.weibo_url", "https://weibo.com/cinderbramble"};
inline constexpr StringSetting kNatterScheme{"social.natter_scheme", "natterlink"};
inline constexpr StringSetting kStoreURL{"app.store_url", "https://apps.cinderbramble.example/app"};
inline constexpr StringSetting kReviewURL{"app.review_url", "https://apps.cinderbramble.example/app/review"};
inline constexpr StringSetting kReviewURLLegacy{"app.review_url_legacy",
                                                "https://apps.cinderbramble.example/review?app=cinderbramble"};
inline constexpr BoolSetting kCanMakePayments{"payment.can_make_payments", true};
inline constexpr StringSetting kPaymentConfirm{"payment.confirm", "ask"};
// No default: read with Settings::findReal.
inline constexpr const char* kPositionLatitude = "position.latitude";
inline constexpr const char* kPositionLongitude = "position.longitude";
// No default: read with Settings::findInt.
inline constexpr const char* kRandomSeed = "random.seed";

}  // namespace cb::settings
