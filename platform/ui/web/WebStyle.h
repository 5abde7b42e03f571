// The little of CSS that banner pages lean on: colours, inline `style`
// declarations and simple style sheets (rules for a tag, #id, .class or *).
// Layout beyond block flow is not done.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cb::ui {

struct RGBA8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const RGBA8&) const = default;
};

// "#rgb", "#rrggbb", "rgb(r,g,b)", "rgba(r,g,b,a)", "transparent" and the basic names.
std::optional<RGBA8> parseColor(std::string_view text);
// "12", "12px", "12pt" as a number of points; nullopt for anything else.
std::optional<float> parseLength(std::string_view text);

// Declarations by lower-case property name.
using StyleDeclarations = std::map<std::string, std::string>;
// "a: b; c: d" (later ones win).
void parseDeclarations(std::string_view text, StyleDeclarations& into);

struct StyleRule {
  std::string tag;    // "" for any
  std::string id;     // "" for any
  std::string klass;  // "" for any
  StyleDeclarations declarations;
};

// Rules with simple selectors; anything else (combinators, pseudo classes, at-rules) is skipped.
void parseStyleSheet(std::string_view text, std::vector<StyleRule>& into);

}  // namespace cb::ui
