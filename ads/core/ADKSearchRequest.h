// Search ads: a search query and its styling turned into an ordinary ad
// request, and the slot engine of search banners, which runs the search
// core script.
#pragma once

#include <optional>
#include <string>

#include "ads/core/ADKObjectPrivate.h"
#include "ads/core/ADKRequest.h"

namespace cb {

// A styling colour as the platform keeps it: a grey level, RGB components,
// or a colour of another colour space (which has no hexadecimal text).
struct ADKColor {
  enum class Space { Grey, RGB, Other };
  Space space = Space::RGB;
  float c[3] = {0, 0, 0};
  static ADKColor grey(float white) { return {Space::Grey, {white, white, white}}; }
  static ADKColor rgb(float r, float g, float b) { return {Space::RGB, {r, g, b}}; }
  static ADKColor other() { return {Space::Other, {0, 0, 0}}; }
};
using ADKOptionalColor = std::optional<ADKColor>;

// The public class: every instance is an ADKSearchRequestPrivate
// (searchRequest()). Its own background setters do nothing.
class ADKSearchRequest : public Object {
  CB_OBJECT(ADKSearchRequest)
 public:
  enum BorderType { kBorderNone = 0, kBorderDashed = 1, kBorderDotted = 2, kBorderSolid = 3 };
  enum CallButtonColor { kCallButtonLight = 0, kCallButtonMedium = 1, kCallButtonDark = 2 };

  static class ADKSearchRequestPrivate* searchRequest();

  virtual void setBackgroundSolid(const ADKOptionalColor&) {}
  virtual void setBackgroundGradientFrom(const ADKOptionalColor&, const ADKOptionalColor&) {}

  // An ad request whose extras are the search parameters.
  ADKRequestPrivate* request() const;
  // "#rrggbb"; nothing for a colour of another colour space.
  static std::optional<std::string> hexStringFromColor(const ADKColor& color);
  static std::string getBorderTypeString(int type);
  static std::string getCallButtonTypeString(int color);

  std::optional<std::string> query;
  const ADKOptionalColor& backgroundColor() const { return backgroundColor_; }
  const ADKOptionalColor& gradientFrom() const { return gradientFrom_; }
  const ADKOptionalColor& gradientTo() const { return gradientTo_; }
  ADKOptionalColor headerColor, descriptionTextColor, anchorTextColor;
  std::optional<std::string> fontFamily;
  int headerTextSize = 0;
  ADKOptionalColor borderColor;
  int borderType = kBorderNone;
  int borderThickness = 0;
  std::optional<std::string> customChannels;
  int callButtonColor = kCallButtonLight;

 protected:
  ADKOptionalColor backgroundColor_, gradientFrom_, gradientTo_;
};

class ADKSearchRequestPrivate : public ADKSearchRequest {
  CB_OBJECT(ADKSearchRequestPrivate)
 public:
  void setBackgroundSolid(const ADKOptionalColor& color) override;
  // Only with both colours; otherwise nothing changes.
  void setBackgroundGradientFrom(const ADKOptionalColor& from, const ADKOptionalColor& to) override;
};

class ADKSearchObjectPrivate : public ADKObjectPrivate {
  CB_OBJECT(ADKSearchObjectPrivate)
 public:
  static constexpr const char* kSearchScriptPath = "/adkit/search/core-v40.js";
  std::string jsBuildAdURL() override;
};

}  // namespace cb
