/*
 * Parses a URL text in one pass. The whole text is first checked character by character. Then the
 * fragment, the query, the scheme and any authority are cut off in that order, the authority's
 * user info is dropped and its port is split off, and what is left is the path. URLWithString
 * builds the object through parse, and a parse that returns false gives nullptr, as the header
 * states. Equality and hashing go by the original text alone, never by the parsed parts.
 */
#include "ads/foundation/ADKURL.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace cb {

namespace {
// Accepts letters, digits and the listed punctuation. The c != 0 test is needed because strchr
// finds the string's own terminator, which would otherwise let a NUL byte through.
bool isURLChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != 0;
}
bool isHex(unsigned char c) { return std::isxdigit(c) != 0; }
}  // namespace

// Compares character by character after tolower, so "Content-Type" and "content-type" land on the
// same map key. The casts to unsigned char keep bytes above 0x7F from reaching tolower as negative
// values.
bool ADKCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

ADKURL* ADKURL::URLWithString(const std::string& text) {
  return createAutoreleased<ADKURL>([&](ADKURL* u) { return u->parse(text); });
}

bool ADKURL::parse(const std::string& text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!isURLChar(c)) return false;
    // A '%' needs two hex digits after it. "a%2Fb" passes, while "a%2" and "a%zz" fail the whole
    // parse.
    if (c == '%' && !(i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]))) return false;
  }
  text_ = text;
  std::string rest = text;
  // The fragment is cut first, so a '?' after '#' belongs to the fragment. In "p#a?b" the fragment
  // is "a?b" and there is no query.
  size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    fragment_ = rest.substr(hash + 1);
    rest.resize(hash);
  }
  size_t q = rest.find('?');
  if (q != std::string::npos) {
    query_ = rest.substr(q + 1);
    // This flag tells "x?" (an empty query that is present) apart from "x" (no query), since
    // query_ is empty in both.
    hasQuery_ = true;
    rest.resize(q);
  }
  size_t colon = rest.find(':');
  size_t slash = rest.find('/');
  if (colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash) &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    scheme_ = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
  }
  // Only a "//" start carries an authority. It runs up to the next '/', which begins the path;
  // with no such '/' the path is empty.
  if (rest.rfind("//", 0) == 0) {
    size_t end = rest.find('/', 2);
    std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    path_ = end == std::string::npos ? "" : rest.substr(end);
    // User info ends at the last '@' and is dropped, so host() never contains it.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    size_t portColon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    // The port colon must come after any ']'. "[::1]:80" gives port 80, while "[::1]" has no port
    // and keeps its colons in the host.
    if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
      std::string digits = authority.substr(portColon + 1);
      if (!digits.empty()) {
        // Allowing at most five digits keeps stoi within int. "h:123456" and "h:8a" fail the whole
        // parse, while a bare "h:" loses its colon and sets no port.
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            digits.size() > 5)
          return false;
        port_ = std::stoi(digits);
      }
      authority.resize(portColon);
    }
    host_ = authority;
  } else {
    path_ = rest;
  }
  return true;
}

std::string ADKURL::lastPathComponent() const {
  std::string p = path_;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : (p.size() == 1 ? p : p.substr(slash + 1));
}

bool ADKURL::isEqual(const Object* other) const {
  auto* u = dynamic_cast<const ADKURL*>(other);
  return u && u->text_ == text_;
}

}  // namespace cb
