/*
 * Turns search-ad styling options into an ordinary ad request. request() writes the query,
 * colours, font, border and call-button settings as string parameters. It then attaches them as
 * the additional parameters of a new ADKRequestPrivate, so they travel with the normal query. The
 * background setters keep the solid colour and the gradient from being set together.
 */
#include "ads/core/ADKSearchRequest.h"

#include <cstdio>

#include "ads/foundation/ADKSettings.h"

namespace cb {

ADKSearchRequestPrivate* ADKSearchRequest::searchRequest() { return createAutoreleased<ADKSearchRequestPrivate>(); }

std::optional<std::string> ADKSearchRequest::hexStringFromColor(const ADKColor& color) {
  if (color.space == ADKColor::Space::Other) return std::nullopt;
  auto byte = [](float v) { return static_cast<unsigned>(static_cast<int>(v * 255.0f)) & 0xffu; };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(color.c[0]), byte(color.c[1]), byte(color.c[2]));
  return std::string(buf);
}

std::string ADKSearchRequest::getBorderTypeString(int type) {
  switch (type) {
    case kBorderNone: return "none";
    case kBorderDashed: return "dashed";
    case kBorderDotted: return "dotted";
    case kBorderSolid: return "solid";
    // An unknown type gives an empty text, which request() treats as "leave btype out".
    default: return "";
  }
}

std::string ADKSearchRequest::getCallButtonTypeString(int color) {
  switch (color) {
    case kCallButtonLight: return "light";
    case kCallButtonMedium: return "medium";
    case kCallButtonDark: return "dark";
    default: return "";
  }
}

ADKRequestPrivate* ADKSearchRequest::request() const {
  Dictionary* d = Dictionary::dictionary();
  auto text = [d](const char* key, const std::optional<std::string>& value) {
    if (value) d->setObject(String::string(*value), key);
  };
  // A colour without a hexadecimal text leaves its key out.
  auto colour = [&](const char* key, const ADKOptionalColor& c) {
    if (c) text(key, hexStringFromColor(*c));
  };
  auto nonEmpty = [&](const char* key, const std::string& value) {
    if (!value.empty()) text(key, value);
  };
  text("q", query);
  colour("bgcolor", backgroundColor_);
  colour("gradientfrom", gradientFrom_);
  colour("gradientto", gradientTo_);
  colour("hcolor", headerColor);
  colour("dcolor", descriptionTextColor);
  colour("acolor", anchorTextColor);
  text("font", fontFamily);
  // headersize and bthick are always sent, because to_string never gives an empty text. Unset
  // optional texts leave their keys out.
  text("headersize", std::to_string(headerTextSize));
  colour("bcolor", borderColor);
  nonEmpty("btype", getBorderTypeString(borderType));
  text("bthick", std::to_string(borderThickness));
  text("channel", customChannels);
  nonEmpty("callbuttoncolor", getCallButtonTypeString(callButtonColor));
  ADKRequestPrivate* r = ADKRequest::request();
  r->setAdditionalParameters(d);
  return r;
}

void ADKSearchRequestPrivate::setBackgroundSolid(const ADKOptionalColor& color) {
  backgroundColor_ = color;
  gradientFrom_.reset();
  gradientTo_.reset();
}

// If either end is missing, nothing happens and the earlier background stays as it was.
void ADKSearchRequestPrivate::setBackgroundGradientFrom(const ADKOptionalColor& from, const ADKOptionalColor& to) {
  if (!from || !to) return;
  backgroundColor_.reset();
  gradientFrom_ = from;
  gradientTo_ = to;
}

std::string ADKSearchObjectPrivate::jsBuildAdURL() {
  // The script address is the configured static host followed by kSearchScriptPath.
  return Settings::current()->get(settings::kAdsStaticHost) + kSearchScriptPath;
}

}  // namespace cb
