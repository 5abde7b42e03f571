// Where the menu's social and review buttons lead: addresses from the
// settings, opened through one link opener (the view layer's on a desktop, a
// recording one in tests). Web addresses must be http or https; an
// application link (another scheme) is only used when the opener says that
// scheme is registered. Nothing goes through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cb {

class TrovLinkOpener {
 public:
  virtual ~TrovLinkOpener() = default;
  virtual bool canOpenURL(const std::string& url) = 0;
  virtual bool openURL(const std::string& url) = 0;
};

// Keeps what it was asked to open; answers yes for http(s) and for the
// schemes it was told about.
class TrovRecordingLinkOpener : public TrovLinkOpener {
 public:
  bool canOpenURL(const std::string& url) override;
  bool openURL(const std::string& url) override;
  void registerScheme(const std::string& scheme) { schemes.push_back(scheme); }

  std::vector<std::string> opened;
  std::vector<std::string> schemes;
  bool echo = false;  // also say it on stderr
};

class TrovLinks {
 public:
  // The opener in use (never null: a recording one until one is set).
  static TrovLinkOpener* opener();
  // Not owned; nullptr goes back to the built-in recording opener.
  static void setOpener(TrovLinkOpener* opener);
  static TrovRecordingLinkOpener* recordingOpener();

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
