/*
 * Checks and opens outside links for the menu. schemeOf extracts a lower-cased URL scheme,
 * isWebLink accepts only http or https addresses with a host and no spaces or control bytes, and
 * openWebLink passes accepted addresses to the shared link opener while logging refused ones to
 * stderr. preferredLanguage reads the language setting, then the LANGUAGE and LANG environment
 * variables, and turns the first entry into a tag, folding Chinese variants into zh-Hans or
 * zh-Hant. The messenger path keeps one installed sender function in file-level state, so
 * sendNatterLink returns false until setNatterSender has been called.
 */
#include "game/frontend/TrovLinks.h"

#include <cstdio>
#include <cstdlib>

#include "platform/services/SettingKeys.h"

namespace cb {

namespace {

// The one installed messenger sender, shared by setNatterSender and sendNatterLink. A
// default-constructed std::function is empty, so sending fails until one is set.
TrovLinks::NatterSender gNatter;

// Lower-cases ASCII only. Bytes outside A to Z, including non-ASCII ones, pass through unchanged.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "zh_CN.UTF-8", "zh-Hans", "en_GB:fr" -> a language tag of the first entry.
std::string languageTag(const std::string& raw) {
  // Each cut keeps the whole string when its separator is absent, because find returns npos and
  // substr(0, npos) takes everything. Example: "zh_CN.UTF-8" becomes "zh_CN" after the '.' cut,
  // then "zh-CN" below, which lower-cases to "zh-cn" and yields "zh-Hans".
  std::string first = raw.substr(0, raw.find(':'));
  first = first.substr(0, first.find('.'));
  first = first.substr(0, first.find('@'));
  for (char& c : first)
    if (c == '_') c = '-';
  const std::string l = lower(first);
  // rfind at position 0 tests for a "zh" prefix. Traditional script is chosen by an explicit
  // "hant" or by a TW, HK or MO region, and any other zh form, plain "zh" included, maps to
  // zh-Hans. Other tags keep their case, so "en_GB:fr" gives "en-GB".
  if (l.rfind("zh", 0) == 0) {
    if (l.find("hant") != std::string::npos || l.find("-tw") != std::string::npos ||
        l.find("-hk") != std::string::npos || l.find("-mo") != std::string::npos)
      return "zh-Hant";
    return "zh-Hans";
  }
  return first;
}

}  // namespace

ui::LinkOpener& TrovLinks::opener() { return ui::LinkOpener::shared(); }

std::string TrovLinks::schemeOf(const std::string& url) {
  size_t colon = url.find(':');
  // An empty result means "no scheme", either because there is no colon or because the colon comes
  // first.
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower(url.substr(0, colon));
}

bool TrovLinks::isWebLink(const std::string& url) {
  const std::string scheme = schemeOf(url);
  if (scheme != "http" && scheme != "https") return false;
  // rest is the index just past the colon, for example 5 for "https". It is at most url.size(), so
  // the compare below never starts out of range.
  const size_t rest = scheme.size() + 1;
  if (url.compare(rest, 2, "//") != 0) return false;
  // A host must follow, and no control characters or spaces anywhere.
  if (url.size() <= rest + 2 || url[rest + 2] == '/') return false;
  // Iterating as unsigned char keeps UTF-8 bytes of 0x80 and above from being read as negative and
  // rejected by the c <= ' ' test.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

bool TrovLinks::openWebLink(const std::string& url) {
  if (!isWebLink(url)) {
    // Empty input is refused silently. Any other refused address is logged so that a bad setting
    // can be traced.
    if (!url.empty()) std::fprintf(stderr, "cinderbramble: not a web address, not opened: %s\n", url.c_str());
    return false;
  }
  return opener().openURL(url);
}

std::string TrovLinks::preferredLanguage() {
  // A non-empty setting takes priority over the environment.
  if (auto s = Settings::current()) {
    std::string configured = s->get(settings::kPreferredLanguage);
    if (!configured.empty()) return languageTag(configured);
  }
  // LANGUAGE is checked before LANG. Empty, "C" and "POSIX" values name no language and are
  // skipped, and "en" is the final fallback.
  for (const char* var : {"LANGUAGE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v && std::string(v) != "C" && std::string(v) != "POSIX") return languageTag(v);
  }
  return "en";
}

bool TrovLinks::prefersChinese() {
  const std::string l = preferredLanguage();
  return l == "zh-Hans" || l == "zh-Hant";
}

bool TrovLinks::canOpenNatterLink() {
  auto s = Settings::current();
  // Without a settings object the key's default value is used. An empty scheme returns false
  // without asking the opener, and otherwise the opener is asked about "<scheme>://".
  std::string scheme = s ? s->get(settings::kNatterScheme) : std::string(settings::kNatterScheme.defaultValue);
  return !scheme.empty() && opener().canOpenURL(scheme + "://");
}

void TrovLinks::setNatterSender(NatterSender sender) { gNatter = std::move(sender); }

bool TrovLinks::sendNatterLink(const std::string& message, const std::string& url) {
  // Returns the installed sender's own result, or false when none is installed.
  return gNatter ? gNatter(message, url) : false;
}

}  // namespace cb
