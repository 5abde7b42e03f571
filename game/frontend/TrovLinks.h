// Where the menu's social and review buttons lead: addresses from the
// settings, opened through the view layer's link opener. Web addresses must be http or https; an
// application link (another scheme) is only used when the opener says that
// scheme is registered. Nothing goes through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/LinkOpener.h"

namespace cb {

class TrovLinks {
 public:
  // The view layer's opener (it records instead of opening in tests and
  // headless runs).
  static ui::LinkOpener& opener();

  // "https" or "http" followed by "://" and a host.
  static bool isWebLink(const std::string& url);
  static std::string schemeOf(const std::string& url);
  // Opens a configured web address; false for anything but http(s).
  static bool openWebLink(const std::string& url);

  // The first preferred language as "zh-Hans", "zh-Hant", "en", ... from the
  // setting locale.language, else LANGUAGE, else LANG.
  static std::string preferredLanguage();
  static bool prefersChinese();

  // The messenger application's link scheme is registered.
  static bool canOpenNatterLink();
  // Who sends the messenger invitation (the messenger link builder); empty
  // until one is installed.
  using NatterSender = std::function<bool(const std::string& message, const std::string& url)>;
  static void setNatterSender(NatterSender sender);
  static bool sendNatterLink(const std::string& message, const std::string& url);
};

}  // namespace cb
