/*
 * Opens links outside the program from one shared instance. schemeOf pulls out and lower-cases a
 * link's scheme. canOpenURL accepts http and https, plus any scheme registered with a handler.
 * openURL sends registered schemes to their handler. Web links are either recorded or handed to an
 * opener process started with posix_spawnp. Started children are kept in children_: openURL reaps
 * the finished ones without blocking, and waitForOpeners and reset wait for all of them.
 */
#include "platform/ui/LinkOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace cb::ui {

namespace {

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Control characters in a link would let it spill into the log or the
// opener's view of its arguments; such a link is refused.
bool hasControlCharacters(const std::string& url) {
  return std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

LinkOpener& LinkOpener::shared() {
  static LinkOpener opener;
  return opener;
}

std::string LinkOpener::schemeOf(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  // RFC 3986: a letter, then letters, digits, "+", "-" or ".".
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return lower(url.substr(0, colon));
}

bool LinkOpener::canOpenURL(const std::string& url) const {
  std::string scheme = schemeOf(url);
  if (scheme.empty() || hasControlCharacters(url)) return false;
  return isWebScheme(scheme) || schemes_.count(scheme) > 0;
}

void LinkOpener::registerScheme(const std::string& scheme, Handler handler) {
  std::string s = lower(scheme);
  // An empty name, a web scheme or a null handler is ignored. Registering an existing scheme
  // replaces its handler.
  if (s.empty() || isWebScheme(s) || !handler) return;
  schemes_[s] = std::move(handler);
}

void LinkOpener::unregisterScheme(const std::string& scheme) { schemes_.erase(lower(scheme)); }

bool LinkOpener::openURL(const std::string& url) {
  // Finished openers are reaped first, so children_ does not grow across many calls.
  reapFinished();
  // Cleared here, so lastRefusal reflects only this call.
  lastRefusal_.clear();
  std::string scheme = schemeOf(url);
  if (!canOpenURL(url)) {
    lastRefusal_ = "links: refused to open a link with " +
                   (scheme.empty() ? std::string("no scheme") : "the unhandled scheme \"" + scheme + "\"");
    std::fprintf(stderr, "%s\n", lastRefusal_.c_str());
    return false;
  }
  // A registered scheme goes to its handler whatever the mode, recording included. Its result is
  // returned as is, and nothing is added to opened_.
  if (!isWebScheme(scheme)) {
    Handler handler = schemes_[scheme];
    return handler(url);
  }
  if (mode_ == Mode::Record) {
    opened_.push_back(url);
    return true;
  }
  if (!spawnOpener(url)) return false;
  // A link is recorded only after its opener has started.
  opened_.push_back(url);
  return true;
}

bool LinkOpener::spawnOpener(const std::string& url) {
  if (opener_.empty()) return false;
  // The link is one argument of its own: nothing in it is ever interpreted.
  std::vector<std::string> args = opener_;
  args.push_back(url);
  // The char pointers point into args, which lives until posix_spawnp returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks up argv[0] in PATH and returns an error number instead of setting errno,
  // hence strerror(rc) below.
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    lastRefusal_ = std::string("links: cannot start ") + opener_[0] + ": " + std::strerror(rc);
    std::fprintf(stderr, "%s\n", lastRefusal_.c_str());
    return false;
  }
  children_.push_back(pid);
  return true;
}

void LinkOpener::reapFinished() {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](pid_t pid) {
                                   int status = 0;
                                   // WNOHANG returns 0 while the child runs. A finished child's
                                   // pid, or -1 on error, both drop it from the list.
                                   return waitpid(pid, &status, WNOHANG) != 0;
                                 }),
                  children_.end());
}

void LinkOpener::waitForOpeners() {
  for (pid_t pid : children_) {
    int status = 0;
    // A wait interrupted by a signal is retried. Any other error moves on to the next child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children_.clear();
}

void LinkOpener::reset() {
  // Waiting first means no started child is forgotten when the state is cleared.
  waitForOpeners();
  mode_ = Mode::Record;
  schemes_.clear();
  opened_.clear();
  lastRefusal_.clear();
  opener_ = {"xdg-open"};
}

}  // namespace cb::ui
