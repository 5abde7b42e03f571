/*
 * Parses the small CSS subset the page uses: colors as #rgb, #rrggbb, rgb() or rgba() and a fixed
 * table of names; lengths as bare numbers or with a px or pt suffix; declaration lists into a
 * name-to-value map; and style sheets into rules of one simple selector each. Each parser returns
 * nullopt rather than a partial value for text it does not accept. The sheet parser drops comments
 * and at-rule blocks, and skips selectors that hold combinators, pseudo-classes or attributes.
 */
#include "platform/ui/web/WebStyle.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cb::ui {

namespace {

// Returns a view into the caller's buffer, so it lives only as long as that buffer; the unsigned
// char cast keeps isspace defined for bytes above 127.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// -1 for a non-hex character lets the caller test and store the digit in one expression.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColor {
  const char* name;
  RGBA8 color;
};

// Searched in order by exact lower-case name; transparent is the only entry with zero alpha.
constexpr NamedColor kNamedColors[] = {
    {"black", {0, 0, 0, 255}},       {"white", {255, 255, 255, 255}},  {"red", {255, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},     {"lime", {0, 255, 0, 255}},       {"blue", {0, 0, 255, 255}},
    {"yellow", {255, 255, 0, 255}},  {"cyan", {0, 255, 255, 255}},     {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}}, {"fuchsia", {255, 0, 255, 255}},  {"gray", {128, 128, 128, 255}},
    {"grey", {128, 128, 128, 255}},  {"silver", {192, 192, 192, 255}}, {"maroon", {128, 0, 0, 255}},
    {"olive", {128, 128, 0, 255}},   {"navy", {0, 0, 128, 255}},       {"purple", {128, 0, 128, 255}},
    {"teal", {0, 128, 128, 255}},    {"orange", {255, 165, 0, 255}},   {"transparent", {0, 0, 0, 0}},
};

// One rgb() component, a number or a percentage, clamped to 0..255 and rounded half up: "50%"
// gives 127.5, then 128; "300" gives 255; "-5" gives 0. strtod must use the whole text, so "12px"
// is rejected.
std::optional<int> channel(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  bool percent = text.back() == '%';
  if (percent) text.remove_suffix(1);
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') return std::nullopt;
  if (percent) v = v * 255.0 / 100.0;
  return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5);
}

}  // namespace

std::optional<RGBA8> parseColor(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (text[0] == '#') {
    text.remove_prefix(1);
    int d[6];
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
      if ((d[i] = hexDigit(text[i])) < 0) return std::nullopt;
    // Multiplying a digit by 17 repeats it, so "#f80" gives 255, 136, 0.
    if (text.size() == 3) return RGBA8{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255};
    return RGBA8{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]), 255};
  }
  std::string l = lower(text);
  // A prefix test, so it also matches "rgba"; the number of comma-separated parts, not the name,
  // decides whether there is an alpha.
  if (l.rfind("rgb", 0) == 0) {
    size_t open = l.find('('), close = l.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view inner = std::string_view(l).substr(open + 1, close - open - 1);
    // An empty part after a trailing comma is kept, so "rgb(1,2,3,)" has four parts and fails on
    // the empty alpha.
    while (true) {
      size_t comma = inner.find(',');
      parts.push_back(inner.substr(0, comma));
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    RGBA8 c{0, 0, 0, 255};
    uint8_t* out[3] = {&c.r, &c.g, &c.b};
    for (int i = 0; i < 3; ++i) {
      auto v = channel(parts[i]);
      if (!v) return std::nullopt;
      *out[i] = static_cast<uint8_t>(*v);
    }
    if (parts.size() == 4) {
      std::string a(trim(parts[3]));
      char* end = nullptr;
      double v = std::strtod(a.c_str(), &end);
      if (end == a.c_str() || *end != '\0') return std::nullopt;
      // Alpha is a 0..1 fraction scaled to a byte: 0.5 gives 128.
      c.a = static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
    }
    return c;
  }
  // The text was lowered first, so "Red" matches red.
  for (const auto& named : kNamedColors)
    if (l == named.name) return named.color;
  return std::nullopt;
}

// The px or pt suffix is only stripped, not converted, and its test is case-sensitive, so "12PX"
// is rejected. The result must lie in 0..100000; `!(v >= 0)` also turns away NaN.
std::optional<float> parseLength(std::string_view text) {
  text = trim(text);
  if (text.size() >= 2 && (text.substr(text.size() - 2) == "px" || text.substr(text.size() - 2) == "pt"))
    text.remove_suffix(2);
  std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !(v >= 0) || v > 100000) return std::nullopt;
  return static_cast<float>(v);
}

// Name and value are split at the first colon, so a value may itself hold colons. Names are
// lowered, but a value keeps its case. A later declaration of the same name overwrites an earlier
// one; "!important" and anything after it are dropped.
void parseDeclarations(std::string_view text, StyleDeclarations& into) {
  while (!text.empty()) {
    size_t semi = text.find(';');
    std::string_view decl = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lower(trim(decl.substr(0, colon)));
    std::string_view value = trim(decl.substr(colon + 1));
    if (size_t bang = value.find("!important"); bang != std::string_view::npos) value = trim(value.substr(0, bang));
    if (!name.empty()) into[name] = std::string(value);
  }
}

void parseStyleSheet(std::string_view text, std::vector<StyleRule>& into) {
  // Comments out first.
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 1;
      continue;
    }
    clean.push_back(text[i]);
  }
  std::string_view rest = clean;
  while (!rest.empty()) {
    size_t open = rest.find('{');
    if (open == std::string_view::npos) break;
    std::string_view selectors = rest.substr(0, open);
    // A rule's body ends at the first '}' after its '{', so braces nested inside a body are not
    // matched.
    size_t close = rest.find('}', open);
    if (close == std::string_view::npos) break;
    std::string_view body = rest.substr(open + 1, close - open - 1);
    rest.remove_prefix(close + 1);
    if (selectors.find('@') != std::string_view::npos) continue;
    StyleDeclarations declarations;
    parseDeclarations(body, declarations);
    while (!selectors.empty()) {
      size_t comma = selectors.find(',');
      std::string sel = lower(trim(selectors.substr(0, comma)));
      selectors = comma == std::string_view::npos ? std::string_view() : selectors.substr(comma + 1);
      // Only tag, #id and .class parts are supported; any selector that holds a space, '>', '+',
      // '~', ':' or '[' is skipped.
      if (sel.empty() || sel.find_first_of(" >+~:[") != std::string::npos) continue;
      StyleRule rule;
      size_t i = 0;
      auto take = [&] {
        size_t start = i;
        while (i < sel.size() && sel[i] != '#' && sel[i] != '.') ++i;
        return sel.substr(start, i - start);
      };
      rule.tag = take();
      // The universal selector is stored as an empty tag.
      if (rule.tag == "*") rule.tag.clear();
      bool valid = true;
      // Later parts of the same kind overwrite earlier ones, so "p.a.b" keeps only class b; an
      // empty name such as "p." invalidates the selector.
      while (i < sel.size()) {
        char kind = sel[i++];
        std::string name = take();
        if (name.empty()) valid = false;
        (kind == '#' ? rule.id : rule.klass) = name;
      }
      if (!valid) continue;
      rule.declarations = declarations;
      into.push_back(std::move(rule));
    }
  }
}

}  // namespace cb::ui
