/*
 * Turns a parsed page into a flat list of fills, pictures and words plus tap regions, and paints
 * that list into an RGBA bitmap. Layouter reads the page's style sheets once, then walks the tree
 * from the body: each element's style is computed from its parent's, inline content gathers into a
 * line of words, and each block flushes that line, lays out its children below it and records its
 * own background and tap rectangle. Items are painted in list order, so later ones land on top,
 * and taps are searched from the end for the same reason.
 */
#include "platform/ui/web/WebLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/web/WebDocument.h"

namespace cb::ui {

namespace {

constexpr float kDefaultFontSize = 16;
constexpr float kBodyMargin = 8;
// Deeper nesting is not drawn: it only serves to exhaust a drawer.
constexpr int kMaxDepth = 200;
const RGBA8 kTextColor{0, 0, 0, 255};
const RGBA8 kLinkColor{0, 0, 238, 255};

// Elements whose subtree is never laid out, whatever their style says.
bool isHiddenTag(const std::string& tag) {
  static const char* const kHidden[] = {"head", "script", "style", "title", "meta", "link", "template", "noscript"};
  for (const char* h : kHidden)
    if (tag == h) return true;
  return false;
}

// Tags laid out as their own box: the pending line is flushed before them.
bool isBlockTag(const std::string& tag) {
  static const char* const kBlock[] = {"html", "body", "div", "p",          "h1",      "h2",     "h3",     "h4",
                                       "h5",   "h6",   "ul",  "ol",         "li",      "center", "table",  "tbody",
                                       "tr",   "td",   "th",  "form",       "section", "header", "footer", "article",
                                       "nav",  "hr",   "pre", "blockquote", "main"};
  for (const char* b : kBlock)
    if (tag == b) return true;
  return false;
}

// Default size of h1–h6 in points, or 0 for any other tag, which callers test as false; h3 gives
// 18.72.
float headingSize(const std::string& tag) {
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
    static const float kSizes[] = {32, 24, 18.72f, 16, 13.28f, 10.72f};
    return kSizes[tag[1] - '1'];
  }
  return 0;
}

// The style one element ends up with; compute() copies the first five fields from the parent and
// starts the rest empty.
struct Computed {
  RGBA8 color = kTextColor;
  float fontSize = kDefaultFontSize;
  bool bold = false;
  bool center = false;
  // Id of the nearest enclosing link or click-handler element, -1 when none; its words and blocks
  // get tap regions for that id.
  int tapNode = -1;
  // Not inherited:
  std::optional<RGBA8> background;
  std::optional<float> width, height, margin;
  bool hidden = false;
};

// One unit of an inline line: a run of non-space text, a picture or iframe box, or a forced break.
// Sizes are in page points; spaceBefore records whitespace seen just before it.
struct Word {
  enum class Kind { Text, Image, Break } kind = Kind::Text;
  std::string text;
  float width = 0, height = 0;
  Computed style;
  std::shared_ptr<const WebBitmap> image;
  bool spaceBefore = false;
};

class Layouter {
 public:
  Layouter(const WebDocument& d, const std::map<std::string, std::shared_ptr<const WebBitmap>>& images,
           const std::function<std::string(const std::string&)>& resolve)
      : doc_(d), images_(images), resolve_(resolve) {
    // Rules of every style element in document order; the stable sort keeps that order among rules
    // of equal weight, so the later of two equal rules still wins.
    for (int n : doc_.elementsByTagName("style")) parseStyleSheet(doc_.textContent(n), rules_);
    // Less specific rules first, so that more specific ones win.
    std::stable_sort(rules_.begin(), rules_.end(), [](const StyleRule& a, const StyleRule& b) {
      auto weight = [](const StyleRule& r) {
        // An id counts 100, a class 10, a tag 1: "p.note" weighs 11 and is applied after "p" (1)
        // and before "#top" (100).
        return (r.id.empty() ? 0 : 100) + (r.klass.empty() ? 0 : 10) + (r.tag.empty() ? 0 : 1);
      };
      return weight(a) < weight(b);
    });
  }

  // out_ points at the result only while this call runs; the layout is for one viewport width.
  WebPageLayout run(CGSize viewport) {
    WebPageLayout out;
    out_ = &out;
    Computed rootStyle;
    int html = doc_.root(), body = doc_.body();
    Computed htmlStyle = compute(html, rootStyle);
    Computed bodyStyle = compute(body, htmlStyle);
    // The body's colour paints the whole page, else the html element's.
    if (bodyStyle.background) out.background = *bodyStyle.background;
    else if (htmlStyle.background) out.background = *htmlStyle.background;
    float margin = bodyStyle.margin.value_or(kBodyMargin);
    bodyStyle.background.reset();
    // The body margin (8 by default) is kept on every side: a 320-point viewport leaves 304 for
    // content, and the page height is the last bottom plus 8.
    float bottom = layoutBlock(body, bodyStyle, margin, margin, std::max(0.f, viewport.width - 2 * margin), 0);
    out.contentSize = CGSizeMake(viewport.width, bottom + margin);
    return out;
  }

 private:
  // Declarations are applied in order, so a later one overrides an earlier one for the same
  // property; unknown properties are ignored.
  void apply(const StyleDeclarations& decl, Computed& c) {
    for (const auto& [name, value] : decl) {
      if (name == "background-color" || name == "background") {
        // The colour of a shorthand is its first word that reads as one.
        if (auto color = parseColor(value)) {
          c.background = *color;
        } else {
          // When the whole value is no colour, each space-separated word is tried in turn and the
          // first that parses is kept.
          size_t start = 0;
          while (start < value.size()) {
            size_t end = value.find(' ', start);
            if (auto part = parseColor(value.substr(start, end - start))) {
              c.background = *part;
              break;
            }
            if (end == std::string::npos) break;
            start = end + 1;
          }
        }
      } else if (name == "color") {
        if (auto color = parseColor(value)) c.color = *color;
      } else if (name == "display") {
        c.hidden = value == "none";
      } else if (name == "visibility") {
        // Hidden text keeps its place; only its colour turns transparent.
        if (value == "hidden") c.color.a = 0;
      } else if (name == "width") {
        c.width = parseLength(value);
      } else if (name == "height") {
        c.height = parseLength(value);
      } else if (name == "margin") {
        // Only the first word of the shorthand is read, so "10px 20px" gives 10.
        c.margin = parseLength(value.substr(0, value.find(' ')));
      } else if (name == "font-size") {
        // Sizes outside (0, 200] are ignored and the inherited size stays.
        if (auto size = parseLength(value); size && *size > 0 && *size <= 200) c.fontSize = *size;
      } else if (name == "font-weight") {
        c.bold = value == "bold" || value == "bolder" || value == "700" || value == "800" || value == "900";
      } else if (name == "text-align") {
        c.center = value == "center";
      }
    }
  }

  // Builds a style in rising priority: inherited fields, tag defaults, presentational attributes,
  // style-sheet rules from least to most specific, then the style attribute. A missing node gets
  // only the inherited fields.
  Computed compute(int id, const Computed& parent) {
    const WebNode* n = doc_.node(id);
    Computed c;
    c.color = parent.color;
    c.fontSize = parent.fontSize;
    c.bold = parent.bold;
    c.center = parent.center;
    c.tapNode = parent.tapNode;
    if (!n) return c;
    const std::string& tag = n->tag;
    if (float h = headingSize(tag)) {
      c.fontSize = h;
      c.bold = true;
    }
    if (tag == "b" || tag == "strong" || tag == "th") c.bold = true;
    if (tag == "center") c.center = true;
    // Only an a with href is a link; onclick on any element makes that element the tap target for
    // its contents.
    if (tag == "a" && doc_.attribute(id, "href")) {
      c.tapNode = id;
      c.color = kLinkColor;
    }
    if (doc_.attribute(id, "onclick")) c.tapNode = id;
    if (auto bg = doc_.attribute(id, "bgcolor")) c.background = parseColor(*bg);
    if (auto color = doc_.attribute(id, "color"); color && tag == "font") {
      if (auto parsed = parseColor(*color)) c.color = *parsed;
    }
    if (auto align = doc_.attribute(id, "align"); align && *align == "center") c.center = true;
    if (auto w = doc_.attribute(id, "width")) c.width = parseLength(*w);
    if (auto h = doc_.attribute(id, "height")) c.height = parseLength(*h);
    auto klass = doc_.attribute(id, "class").value_or("");
    auto ident = doc_.attribute(id, "id").value_or("");
    for (const StyleRule& rule : rules_) {
      if (!rule.tag.empty() && rule.tag != tag) continue;
      if (!rule.id.empty() && rule.id != ident) continue;
      // Both sides are padded with spaces, so class "note" matches "big note" but not "notes".
      if (!rule.klass.empty() && (" " + klass + " ").find(" " + rule.klass + " ") == std::string::npos) continue;
      apply(rule.declarations, c);
    }
    if (auto inline_ = doc_.attribute(id, "style")) {
      StyleDeclarations decl;
      parseDeclarations(*inline_, decl);
      apply(decl, c);
    }
    return c;
  }

  // Fonts are cached per bold flag and size for the Layouter's life; the result may be null, which
  // callers check.
  Font* font(const Computed& c) {
    auto key = std::make_pair(c.bold, c.fontSize);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    Font* f = Font::fontWithName(c.bold ? "Helvetica-Bold" : "Helvetica", c.fontSize);
    fonts_[key] = Ref<Font>(f);
    return f;
  }

  // Lays out the children of a block in [x, x + width] from y; returns the bottom.
  float layoutBlock(int id, const Computed& style, float x, float y, float width, int depth) {
    std::vector<Word> line;
    float cursor = y;
    auto flush = [&] { cursor = flushInline(line, x, cursor, width); };
    // walk adds inline content to line until it meets a block, which recurses through layoutBlock
    // at the current cursor; d counts nesting across both, so kMaxDepth bounds the whole tree.
    std::function<void(int, const Computed&, int)> walk = [&](int node, const Computed& parent, int d) {
      if (d > kMaxDepth) return;
      const WebNode* n = doc_.node(node);
      if (n->isText) {
        addText(line, n->text, parent);
        return;
      }
      if (isHiddenTag(n->tag)) return;
      Computed c = compute(node, parent);
      if (c.hidden) return;
      if (n->tag == "br") {
        Word br;
        br.kind = Word::Kind::Break;
        br.style = c;
        line.push_back(br);
        return;
      }
      if (n->tag == "img" || n->tag == "iframe") {
        addReplaced(line, node, c);
        return;
      }
      if (isBlockTag(n->tag)) {
        flush();
        float top = cursor;
        // The margin only applies to p and h1–h6, above and below; a p defaults to its font size,
        // so a 16-point p adds 16 on each side.
        float margin = c.margin.value_or(n->tag == "p" ? c.fontSize : 0);
        if (n->tag == "p" || headingSize(n->tag)) top += margin;
        // A width can narrow the block but never make it wider than its parent's box.
        float w = std::min(width, c.width.value_or(width));
        // Where this block's items and taps begin, so its background and tap region can go before
        // its children's.
        size_t backgroundAt = out_->items.size();
        size_t tapAt = out_->taps.size();
        float bottom = layoutBlock(node, c, x, top, w, d + 1);
        // An explicit height replaces the laid-out one, even when the content runs past it.
        if (c.height) bottom = top + *c.height;
        if (c.background && c.background->a) {
          WebDrawItem fill;
          fill.kind = WebDrawItem::Kind::Fill;
          fill.rect = CGRectMake(x, top, w, bottom - top);
          fill.color = *c.background;
          // Inserted before the children's items so the fill is painted under them.
          out_->items.insert(out_->items.begin() + static_cast<long>(backgroundAt), fill);
        }
        // Inserted before the children's taps: nodeAt searches from the end, so a link inside the
        // block wins over the block.
        if (c.tapNode == node)
          out_->taps.insert(out_->taps.begin() + static_cast<long>(tapAt),
                            WebTapRegion{CGRectMake(x, top, w, bottom - top), node});
        cursor = bottom + ((n->tag == "p" || headingSize(n->tag)) ? margin : 0);
        return;
      }
      // An inline element adds nothing itself; its children join the same line with its style.
      for (int child : n->children) walk(child, c, d + 1);
    };
    for (int child : doc_.node(id)->children) walk(child, style, depth + 1);
    flush();
    return cursor;
  }

  // Splits text at whitespace into words measured with the style's font. Whitespace only sets
  // trailingSpace_, which carries across text nodes, so "a <b>b</b>" keeps its gap.
  void addText(std::vector<Word>& line, const std::string& text, const Computed& c) {
    size_t i = 0;
    while (i < text.size()) {
      if (std::isspace(static_cast<unsigned char>(text[i]))) {
        trailingSpace_ = true;
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      Word w;
      w.text = text.substr(i, end - i);
      w.style = c;
      w.spaceBefore = trailingSpace_;
      trailingSpace_ = false;
      if (Font* f = font(c)) {
        w.width = sizeWithFont(w.text, f, CGSizeMake(1e6f, 1e6f), LineBreakMode::Clip).width;
        w.height = f->lineHeight();
      }
      line.push_back(std::move(w));
      i = end;
    }
  }

  // Sizes an img or iframe box; only an img whose resolved src is in images_ gets a picture. One
  // given side scales the other by the natural ratio: a 200×100 picture with width 50 becomes
  // 50×25; with no picture the other side is 0.
  void addReplaced(std::vector<Word>& line, int node, const Computed& c) {
    Word w;
    w.kind = Word::Kind::Image;
    w.style = c;
    if (auto src = doc_.attribute(node, "src"); src && doc_.node(node)->tag == "img") {
      auto it = images_.find(resolve_(*src));
      if (it != images_.end()) w.image = it->second;
    }
    float natW = w.image ? static_cast<float>(w.image->width) : 0;
    float natH = w.image ? static_cast<float>(w.image->height) : 0;
    if (c.width && c.height) {
      w.width = *c.width;
      w.height = *c.height;
    } else if (c.width) {
      w.width = *c.width;
      w.height = natW > 0 ? natH * *c.width / natW : 0;
    } else if (c.height) {
      w.height = *c.height;
      w.width = natH > 0 ? natW * *c.height / natH : 0;
    } else {
      w.width = natW;
      w.height = natH;
    }
    w.spaceBefore = trailingSpace_;
    trailingSpace_ = false;
    line.push_back(std::move(w));
  }

  // Places the words in lines; returns the bottom of the last.
  float flushInline(std::vector<Word>& words, float x, float y, float width) {
    size_t i = 0;
    while (i < words.size()) {
      // Take words while they fit (at least one).
      float lineW = 0, lineH = 0;
      size_t end = i;
      // A line is centred when its first word is.
      bool center = words[i].style.center;
      while (end < words.size()) {
        const Word& w = words[end];
        if (w.kind == Word::Kind::Break) {
          // An empty line ended by a break still takes one line of height.
          if (lineH == 0) lineH = font(w.style) ? font(w.style)->lineHeight() : w.style.fontSize;
          ++end;
          break;
        }
        float gap = (end > i && w.spaceBefore) ? spaceWidth(w.style) : 0;
        // The first word is always taken, so a word wider than the box gets a line of its own and
        // overflows.
        if (end > i && lineW + gap + w.width > width) break;
        lineW += gap + w.width;
        lineH = std::max(lineH, w.height);
        ++end;
      }
      // Centring offset: a 100-point line in a 300-point box starts 100 points in.
      float penX = x + (center ? std::max(0.f, (width - lineW) / 2) : 0);
      for (size_t k = i; k < end; ++k) {
        Word& w = words[k];
        if (w.kind == Word::Kind::Break) continue;
        if (k > i && w.spaceBefore) penX += spaceWidth(w.style);
        // Words sit on the line's bottom edge, so text beside a tall picture lines up with the
        // picture's bottom.
        CGRect rect = CGRectMake(penX, y + lineH - w.height, w.width, w.height);
        WebDrawItem item;
        item.rect = rect;
        if (w.kind == Word::Kind::Image) {
          item.kind = WebDrawItem::Kind::Image;
          item.image = w.image;
        } else {
          item.kind = WebDrawItem::Kind::Text;
          item.text = w.text;
          item.color = w.style.color;
          item.fontSize = w.style.fontSize;
          item.bold = w.style.bold;
        }
        // A picture still loading or a zero-sized box draws nothing but keeps its space and its
        // tap region.
        if ((item.image || item.kind == WebDrawItem::Kind::Text) && w.width > 0 && w.height > 0)
          out_->items.push_back(std::move(item));
        if (w.style.tapNode >= 0) out_->taps.push_back(WebTapRegion{rect, w.style.tapNode});
        penX += w.width;
      }
      y += lineH;
      i = end;
    }
    words.clear();
    // Whitespace before the first word of the next line is never a gap.
    trailingSpace_ = false;
    return y;
  }

  float spaceWidth(const Computed& c) {
    Font* f = font(c);
    // Without a font a space counts as a quarter of the font size.
    return f ? f->advanceForCharacter(U' ') : c.fontSize / 4;
  }

  const WebDocument& doc_;
  const std::map<std::string, std::shared_ptr<const WebBitmap>>& images_;
  const std::function<std::string(const std::string&)>& resolve_;
  std::vector<StyleRule> rules_;
  std::map<std::pair<bool, float>, Ref<Font>> fonts_;
  WebPageLayout* out_ = nullptr;
  bool trailingSpace_ = false;
};

// Straight-alpha "over".
inline void blend(uint8_t* dst, int r, int g, int b, int a) {
  if (a <= 0) return;
  if (a >= 255) {
    dst[0] = static_cast<uint8_t>(r);
    dst[1] = static_cast<uint8_t>(g);
    dst[2] = static_cast<uint8_t>(b);
    dst[3] = 255;
    return;
  }
  // Destination alpha scaled by what the source leaves uncovered: alpha 128 over an opaque pixel
  // gives da = 127 and oa = 255, so each channel becomes (src × 128 + dst × 127) / 255.
  const int da = dst[3] * (255 - a) / 255;
  const int oa = a + da;
  if (oa == 0) return;
  dst[0] = static_cast<uint8_t>((r * a + dst[0] * da) / oa);
  dst[1] = static_cast<uint8_t>((g * a + dst[1] * da) / oa);
  dst[2] = static_cast<uint8_t>((b * a + dst[2] * da) / oa);
  dst[3] = static_cast<uint8_t>(oa);
}

struct PixelRect {
  int x0, y0, x1, y1;
};

// Rounds a point rectangle to pixel edges at scale and clamps it to the target; parts off the
// bitmap are dropped, and an empty result is skipped by paintPage.
PixelRect toPixels(const CGRect& r, float scale, const WebBitmap& target) {
  auto clampX = [&](float v) { return std::clamp(static_cast<int>(std::lround(v * scale)), 0, target.width); };
  auto clampY = [&](float v) { return std::clamp(static_cast<int>(std::lround(v * scale)), 0, target.height); };
  return {clampX(r.origin.x), clampY(r.origin.y), clampX(r.origin.x + r.size.width),
          clampY(r.origin.y + r.size.height)};
}

}  // namespace

// The last region lies over earlier ones, so the search runs backwards.
int WebPageLayout::nodeAt(const CGPoint& point) const {
  for (auto it = taps.rbegin(); it != taps.rend(); ++it)
    if (CGRectContainsPoint(it->rect, point)) return it->node;
  return -1;
}

WebPageLayout layoutPage(const WebDocument& document,
                         const std::map<std::string, std::shared_ptr<const WebBitmap>>& images,
                         const std::function<std::string(const std::string&)>& resolve, CGSize viewport) {
  Layouter layouter(document, images, resolve);
  return layouter.run(viewport);
}

void paintPage(const WebPageLayout& layout, WebBitmap& target, float scale) {
  // The page colour is blended over every pixel first, then the items in list order.
  if (layout.background.a) {
    const RGBA8& c = layout.background;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x) blend(target.pixel(x, y), c.r, c.g, c.b, c.a);
  }
  // Fonts for this call only, keyed like the Layouter's cache.
  std::map<std::pair<bool, float>, Ref<Font>> fonts;
  std::vector<uint8_t> coverage;
  for (const WebDrawItem& item : layout.items) {
    PixelRect p = toPixels(item.rect, scale, target);
    if (p.x1 <= p.x0 || p.y1 <= p.y0) continue;
    switch (item.kind) {
      case WebDrawItem::Kind::Fill:
        for (int y = p.y0; y < p.y1; ++y)
          for (int x = p.x0; x < p.x1; ++x)
            blend(target.pixel(x, y), item.color.r, item.color.g, item.color.b, item.color.a);
        break;
      case WebDrawItem::Kind::Image: {
        const WebBitmap& img = *item.image;
        // Nearest-neighbour sampling from pixel centres: a 200-pixel-wide picture in a 50-point
        // box at scale 2 gives sx = 2, so the pixel 10 right of the box samples column 21.
        const float sx = img.width / (item.rect.size.width * scale);
        const float sy = img.height / (item.rect.size.height * scale);
        const float ox = item.rect.origin.x * scale, oy = item.rect.origin.y * scale;
        for (int y = p.y0; y < p.y1; ++y) {
          int iy = std::clamp(static_cast<int>((y + 0.5f - oy) * sy), 0, img.height - 1);
          for (int x = p.x0; x < p.x1; ++x) {
            int ix = std::clamp(static_cast<int>((x + 0.5f - ox) * sx), 0, img.width - 1);
            const uint8_t* s = img.pixel(ix, iy);
            blend(target.pixel(x, y), s[0], s[1], s[2], s[3]);
          }
        }
        break;
      }
      case WebDrawItem::Kind::Text: {
        auto key = std::make_pair(item.bold, item.fontSize);
        if (!fonts.count(key))
          fonts[key] = Ref<Font>(Font::fontWithName(item.bold ? "Helvetica-Bold" : "Helvetica", item.fontSize));
        Font* f = fonts[key].get();
        if (!f) break;
        // Drawn into a coverage box at the word's place, then tinted onto the page.
        const int w = p.x1 - p.x0, h = p.y1 - p.y0;
        coverage.assign(static_cast<size_t>(w) * h, 0);
        // Shifts the word so its place is relative to the coverage box rather than the page.
        CGRect local = CGRectMake(item.rect.origin.x - p.x0 / scale, item.rect.origin.y - p.y0 / scale,
                                  item.rect.size.width + 1, item.rect.size.height);
        drawInRect(item.text, f, local, LineBreakMode::Clip, TextAlignment::Left, coverage.data(),
                   static_cast<uint32_t>(w), static_cast<uint32_t>(h), scale);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            int cov = coverage[static_cast<size_t>(y) * w + x];
            if (cov)
              blend(target.pixel(p.x0 + x, p.y0 + y), item.color.r, item.color.g, item.color.b,
                    cov * item.color.a / 255);
          }
        break;
      }
    }
  }
}

}  // namespace cb::ui
