/*
 * Takes absolute URLs apart into scheme, authority (userinfo, host, port), path, query and
 * fragment, resolves references against a base URL, and builds the text back. parse cleans the
 * text, checks the scheme before the first colon and hands the rest to splitHierarchy. resolveURL
 * first tries the reference as an absolute URL; failing that, it splits the reference with no
 * scheme and combines its parts with the base's. Paths are joined with mergePaths and normalised
 * with removeDotSegments, and str and withoutFragment put the parts back together in the order
 * they were split.
 */
#include "platform/ui/web/WebURL.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace cb::ui {

namespace {

// Each byte goes through unsigned char before tolower, because passing a negative char to tolower
// is undefined behaviour.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Pages write URLs with blanks around them and line breaks inside; browsers drop both.
std::string cleaned(std::string_view text) {
  // Bytes up to ' ' (space and control bytes) are trimmed from both ends, while inside the text
  // only line feeds, carriage returns and tabs are dropped. For example, "  a\nb c " becomes "ab
  // c".
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::string out;
  out.reserve(e - b);
  for (size_t i = b; i < e; ++i)
    if (text[i] != '\n' && text[i] != '\r' && text[i] != '\t') out.push_back(text[i]);
  return out;
}

bool validScheme(std::string_view s) {
  // A scheme must start with a letter and may then use letters, digits, '+', '-' and '.'. So "c++"
  // passes, while "" and "1a" fail.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// Splits "rest" (after "scheme:") into authority, path, query and fragment.
void splitHierarchy(std::string_view rest, WebURL& u) {
  // The fragment is cut off first, so a '?' after the '#' stays in it: "p#a?b" gives fragment
  // "a?b" and no query.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    u.hasFragment = true;
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    u.hasQuery = true;
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // There is an authority only when the rest starts with "//"; it runs up to the next '/', and the
  // path keeps that slash.
  if (rest.substr(0, 2) == "//") {
    u.hasAuthority = true;
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // The last '@' is the split point, so "a@b@host" gives userinfo "a@b".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    // A colon counts as the port separator only after the last ']'. So "[::1]" has no port,
    // "[::1]:8080" has port "8080", and "h:" has port "".
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      u.port = std::string(authority.substr(colon + 1));
      authority = authority.substr(0, colon);
    }
    u.host = lower(authority);
  }
  u.path = std::string(rest);
}

// Splits the path on '/', drops "." segments and lets ".." remove the segment before it; ".." at
// the top removes nothing. For example, "/a/b/../c" gives "/a/c".
std::string removeDotSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  const bool absolute = !path.empty() && path[0] == '/';
  if (absolute) i = 1;
  bool trailingSlash = false;
  // The `<=` visits the empty segment after a trailing slash, so "/a/" keeps its slash: the
  // segments are "a" and "".
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    std::string seg = path.substr(i, next - i);
    trailingSlash = false;
    if (seg == ".") {
      trailingSlash = true;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailingSlash = true;
    } else {
      out.push_back(seg);
    }
    i = next + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) result += '/';
    result += out[k];
  }
  // A path ending in "." or ".." keeps a trailing slash: "/a/b/.." gives "/a/".
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result;
}

// The reference replaces the base path's last segment: base "/a/b" with "c" gives "/a/c". A base
// that has a host but no path gives "/c".
std::string mergePaths(const WebURL& base, const std::string& ref) {
  if (base.hasAuthority && base.path.empty()) return "/" + ref;
  size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return ref;
  return base.path.substr(0, slash + 1) + ref;
}

}  // namespace

// Any text whose part before the first colon is a valid scheme is taken as absolute, for example
// "mailto:x". Dot segments are removed only when there is an authority.
std::optional<WebURL> WebURL::parse(std::string_view text) {
  std::string s = cleaned(text);
  size_t colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string_view scheme(s.data(), colon);
  if (!validScheme(scheme)) return std::nullopt;
  WebURL u;
  u.scheme = lower(scheme);
  splitHierarchy(std::string_view(s).substr(colon + 1), u);
  if (u.hasAuthority && !u.path.empty()) u.path = removeDotSegments(u.path);
  return u;
}

// Userinfo and port are written only when they are non-empty, so a URL parsed from "h:" comes back
// without the colon.
std::string WebURL::withoutFragment() const {
  std::string s = scheme + ":";
  if (hasAuthority) {
    s += "//";
    if (!userinfo.empty()) s += userinfo + "@";
    s += host;
    if (!port.empty()) s += ":" + port;
  }
  s += path;
  if (hasQuery) s += "?" + query;
  return s;
}

std::string WebURL::str() const { return hasFragment ? withoutFragment() + "#" + fragment : withoutFragment(); }

std::optional<WebURL> resolveURL(const WebURL* base, std::string_view reference) {
  std::string ref = cleaned(reference);
  // An absolute reference is used as it is, fragment included, and the base is ignored.
  if (auto absolute = WebURL::parse(ref)) return absolute;
  if (!base) return std::nullopt;
  // A reference of its own kind: split it with a stand-in scheme.
  WebURL r;
  splitHierarchy(ref, r);
  WebURL t;
  t.scheme = base->scheme;
  // A reference starting with "//" takes only the base's scheme.
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.userinfo = r.userinfo;
    t.host = r.host;
    t.port = r.port;
    t.path = removeDotSegments(r.path);
    t.hasQuery = r.hasQuery;
    t.query = r.query;
  } else {
    t.hasAuthority = base->hasAuthority;
    t.userinfo = base->userinfo;
    t.host = base->host;
    t.port = base->port;
    if (r.path.empty()) {
      t.path = base->path;
      t.hasQuery = r.hasQuery || base->hasQuery;
      t.query = r.hasQuery ? r.query : base->query;
    } else {
      // With base path "/a/b/d", "../c" merges to "/a/b/../c", which becomes "/a/c".
      t.path = removeDotSegments(r.path[0] == '/' ? r.path : mergePaths(*base, r.path));
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    }
  }
  // The fragment always comes from the reference, so resolving "" gives the base without its
  // fragment.
  t.hasFragment = r.hasFragment;
  t.fragment = r.fragment;
  return t;
}

}  // namespace cb::ui
