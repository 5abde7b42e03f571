// Opening links outside the game.
//
// canOpenURL answers from a registry of handled schemes: http and https
// always, others only while registered (a configured messenger app
// registers its scheme with a handler). openURL hands http(s) links to the
// desktop's opener ("xdg-open", started with posix_spawn and the link as one
// argument of a vector, never through a shell), passes a registered
// scheme's links to its handler and refuses every other link with a log
// line. In recording mode (tests and headless runs; a setting turns real
// opening off) links are recorded instead of opened.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cb::ui {

class LinkOpener {
 public:
  enum class Mode { Record, Open };
  using Handler = std::function<bool(const std::string& url)>;

  static LinkOpener& shared();

  Mode mode() const { return mode_; }
  void setMode(Mode mode) { mode_ = mode; }

  bool canOpenURL(const std::string& url) const;
  // True when the link was handed on (or recorded).
  bool openURL(const std::string& url);

  // Scheme names are compared without case; http and https cannot be replaced.
  void registerScheme(const std::string& scheme, Handler handler);
  void unregisterScheme(const std::string& scheme);

  // Links recorded (recording mode) or handed to the opener, in order.
  const std::vector<std::string>& openedLinks() const { return opened_; }
  // The last refusal's message (empty when none).
  const std::string& lastRefusal() const { return lastRefusal_; }

  // The opener's program and leading arguments; the link is appended as the
  // last argument. {"xdg-open"} by default (looked up in PATH).
  void setOpenerCommand(std::vector<std::string> argv) { opener_ = std::move(argv); }
  // Waits for every opener started (tests); finished ones are reaped at each openURL anyway.
  void waitForOpeners();

  // Back to the start: recording, no registered schemes, nothing recorded.
  void reset();

  // The scheme of a link, lower case ("" when it has none).
  static std::string schemeOf(const std::string& url);

 private:
  bool spawnOpener(const std::string& url);
  void reapFinished();

  Mode mode_ = Mode::Record;
  std::map<std::string, Handler> schemes_;
  std::vector<std::string> opened_;
  std::string lastRefusal_;
  std::vector<std::string> opener_{"xdg-open"};
  std::vector<pid_t> children_;
};

}  // namespace cb::ui
