// URLs as pages write them: absolute URLs taken apart, and references
// (relative links, script and image sources) resolved against a base.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cb::ui {

struct WebURL {
  std::string scheme;  // lower case
  bool hasAuthority = false;
  std::string userinfo;
  std::string host;  // lower case
  std::string port;  // as written, "" when absent
  std::string path;
  bool hasQuery = false;
  std::string query;
  bool hasFragment = false;
  std::string fragment;

  // An absolute URL ("scheme:..."), or nullopt. Blanks around it are dropped.
  static std::optional<WebURL> parse(std::string_view text);

  std::string str() const;
  std::string withoutFragment() const;
  bool isHTTP() const { return scheme == "http" || scheme == "https"; }
};

// `reference` resolved against `base` (nullptr: it must be absolute);
// nullopt when that gives no absolute URL.
std::optional<WebURL> resolveURL(const WebURL* base, std::string_view reference);

}  // namespace cb::ui
