// Block flow of a page into a list of things to draw, and drawing that list
// into a picture. What banner pages hold: background colours, pictures
// (with width and height), text in lines, and links as tap regions. Style
// comes from `bgcolor`-like attributes, simple style sheets and `style`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/web/WebImage.h"
#include "platform/ui/web/WebStyle.h"

namespace cb::ui {

class WebDocument;

struct WebDrawItem {
  enum class Kind { Fill, Image, Text };
  Kind kind = Kind::Fill;
  CGRect rect = CGRectZero;  // page points
  RGBA8 color;
  std::shared_ptr<const WebBitmap> image;
  std::string text;
  float fontSize = 16;
  bool bold = false;
};

struct WebTapRegion {
  CGRect rect = CGRectZero;
  int node = -1;  // the link, or the element with a click handler
};

struct WebPageLayout {
  RGBA8 background;  // transparent when the page sets none
  std::vector<WebDrawItem> items;
  std::vector<WebTapRegion> taps;
  CGSize contentSize = CGSizeZero;

  // The topmost tap region under a point, or -1.
  int nodeAt(const CGPoint& point) const;
};

// `images` maps absolute URLs to pictures (nullptr while loading); `resolve`
// turns a page's reference into such a URL.
WebPageLayout layoutPage(const WebDocument& document,
                         const std::map<std::string, std::shared_ptr<const WebBitmap>>& images,
                         const std::function<std::string(const std::string&)>& resolve, CGSize viewport);

// Draws the page into `target` (already sized: viewport × scale pixels),
// over what it holds.
void paintPage(const WebPageLayout& layout, WebBitmap& target, float scale);

}  // namespace cb::ui
