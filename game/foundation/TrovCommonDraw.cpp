/*
 * Renders styled text, and for a successful hint a bead picture, into premultiplied RGBA images
 * for the guide caption, the hint result and the take-off message. Each public method measures its
 * text with textSize, sizes a Canvas from that size and drawingScale, then draws layers back to
 * front: a shadow or widened outline first and the plain fill last, because every layer is
 * composited over the pixels already there. A Canvas owns one pixel buffer, and image() moves that
 * buffer out, so each canvas is drawn into and then turned into one image.
 */
#include "game/foundation/TrovCommonDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/Image.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "platform/app/Screen.h"
#include "platform/foundation/Values.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"

namespace cb {

namespace {

using look::kFont;

// Channels in 0..1, the range the canvas blends in.
struct Rgb {
  float r, g, b;
};
// Converts byte channels, e.g. 188 becomes about 0.737 and 255 becomes 1.0.
Rgb rgb255(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// A premultiplied RGBA canvas in points at a scale.
class Canvas {
 public:
  // The buffer starts all zero, which is fully transparent. rgba_ is sized from w_ and h_, so
  // those fields must stay declared before it.
  Canvas(CGSize points, float scale)
      : scale_(scale),
        w_(side(points.width, scale)),
        h_(side(points.height, scale)),
        rgba_(static_cast<size_t>(w_) * h_ * 4, 0) {}

  // Text coverage in `rect`; `grow` widens it by that many points (outlines).
  void text(const std::string& s, Font* font, CGRect rect, TextAlignment align, Rgb colour, float alpha = 1,
            float grow = 0) {
    // A zero side means the canvas holds no pixels, so there is nothing to cover.
    if (!font || w_ == 0 || h_ == 0) return;
    // One coverage byte per pixel, which drawInRect fills at the canvas scale.
    std::vector<uint8_t> cover(static_cast<size_t>(w_) * h_, 0);
    drawInRect(s, font, rect, LineBreakMode::TailTruncation, align, cover.data(), w_, h_, scale_);
    // The widening is converted to pixels: grow 2 at scale 2 gives radius 4, so each pixel takes
    // the strongest coverage in a 9 by 9 square around it.
    if (grow > 0) cover = dilate(cover, static_cast<int>(std::lround(grow * scale_)));
    blend(cover, colour, alpha);
  }
  // Nearest-neighbour scales the image into `rect` and clips it at the canvas edges.
  void picture(const Image* image, CGRect rect) {
    if (!image || image->width() == 0 || image->height() == 0) return;
    const auto& px = image->pixels();
    int x0 = static_cast<int>(rect.origin.x * scale_), y0 = static_cast<int>(rect.origin.y * scale_);
    int pw = static_cast<int>(rect.size.width * scale_), ph = static_cast<int>(rect.size.height * scale_);
    bool premultiplied = image->alphaInfo() == ImageAlphaInfo::PremultipliedLast;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        int cx = x0 + x, cy = y0 + y;
        if (cx < 0 || cy < 0 || cx >= static_cast<int>(w_) || cy >= static_cast<int>(h_)) continue;
        // x is below pw, so sx stays below the image width. For example, a 56-pixel-wide image
        // drawn 28 pixels wide samples every second column.
        size_t sx = static_cast<size_t>(x) * image->width() / pw, sy = static_cast<size_t>(y) * image->height() / ph;
        const uint8_t* s = &px[(sy * image->width() + sx) * 4];
        float a = s[3] / 255.0f;
        // Straight-alpha pixels are multiplied by their alpha here, because over() expects
        // premultiplied colour.
        float m = premultiplied ? 1.0f : a;
        over(static_cast<size_t>(cy) * w_ + cx, s[0] / 255.0f * m, s[1] / 255.0f * m, s[2] / 255.0f * m, a);
      }
  }
  // Moves the pixels out, leaving rgba_ moved-from, so call this once, after all drawing.
  Image* image() {
    return Image::imageWithRGBA(w_, h_, std::move(rgba_), ImageAlphaInfo::PremultipliedLast);
  }

 private:
  // A picture becomes a texture: one long string must not ask for more than a
  // texture can hold (text past the edge is cut off by the layout).
  static constexpr float kMaxSidePixels = 4096;
  // Rounds up to whole pixels, e.g. 310 points at scale 2 gives 620. Zero, negative or NaN sizes
  // give 0.
  static uint32_t side(float points, float scale) {
    const float pixels = std::ceil(points * scale);
    if (!(pixels > 0)) return 0;
    return static_cast<uint32_t>(std::min(pixels, kMaxSidePixels));
  }

  // A square max filter of radius r, clipped at the canvas edges; it costs (2r+1)² reads per
  // pixel.
  std::vector<uint8_t> dilate(const std::vector<uint8_t>& in, int r) const {
    std::vector<uint8_t> out(in.size(), 0);
    for (uint32_t y = 0; y < h_; ++y)
      for (uint32_t x = 0; x < w_; ++x) {
        uint8_t m = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            int sx = static_cast<int>(x) + dx, sy = static_cast<int>(y) + dy;
            if (sx < 0 || sy < 0 || sx >= static_cast<int>(w_) || sy >= static_cast<int>(h_)) continue;
            m = std::max(m, in[static_cast<size_t>(sy) * w_ + sx]);
          }
        out[static_cast<size_t>(y) * w_ + x] = m;
      }
    return out;
  }
  // Coverage scaled by `alpha` becomes the source alpha, and the colour is premultiplied by it.
  // Uncovered pixels are skipped.
  void blend(const std::vector<uint8_t>& cover, Rgb c, float alpha) {
    for (size_t i = 0; i < cover.size(); ++i) {
      if (!cover[i]) continue;
      float a = cover[i] / 255.0f * alpha;
      over(i, c.r * a, c.g * a, c.b * a, a);
    }
  }
  // Premultiplied source-over, dst = src + dst·(1−a), rounded and clamped to a byte. For example,
  // black at a = 0.6 over 255 gives 255·0.4 = 102.
  void over(size_t i, float r, float g, float b, float a) {
    uint8_t* d = &rgba_[i * 4];
    auto mix = [&](uint8_t& dst, float src) {
      dst = static_cast<uint8_t>(std::lround(std::clamp(src * 255.0f + dst * (1 - a), 0.0f, 255.0f)));
    };
    mix(d[0], r);
    mix(d[1], g);
    mix(d[2], b);
    mix(d[3], a);
  }

  float scale_;
  uint32_t w_, h_;
  std::vector<uint8_t> rgba_;
};

Font* font(float size) { return Font::fontWithName(kFont, size); }

}  // namespace

// Uses the screen scale only when the image manager exists and reports retina support.
float TrovCommonDraw::drawingScale() {
  TrovImageManager* im = TrovImageManager::im();
  return im && im->isRetinaSupported() ? app::Screen::main().scale() : 1.0f;
}

// Word-wrapped within `within`, which defaults to 4096 by 4096.
CGSize TrovCommonDraw::textSize(const std::string& text, float fontSize, CGSize within) {
  return sizeWithFont(text, font(fontSize), within, LineBreakMode::WordWrap);
}

// The canvas is 5 points larger than the text, leaving room for the shadow offset and the outline.
Image* TrovCommonDraw::guideImageWithText(const std::string& text) {
  constexpr float kSize = 20;
  CGSize t = textSize(text, kSize);
  CGSize canvasSize = CGSizeMake(t.width + 5, t.height + 5);
  Canvas c(canvasSize, drawingScale());
  Font* f = font(kSize);
  CGRect all = CGRectMake(0, 0, canvasSize.width, canvasSize.height);
  // The shadow is black at 60%, drawn 3 points down and right, and is laid down first so the
  // outline and fill cover it.
  c.text(text, f, CGRectMake(3, 3, canvasSize.width, canvasSize.height), TextAlignment::Center, {0, 0, 0}, 0.6f);
  c.text(text, f, all, TextAlignment::Center, rgb255(0, 188, 222), 1, 1);
  c.text(text, f, all, TextAlignment::Center, {1, 1, 1});
  return c.image();
}

// On failure the text is the localized retry line, white with a black outline. On success it is
// the selected quest's hint name, with its bead picture and per-bead colours.
Image* TrovCommonDraw::hintImageWithSuccess(bool success, float* eventWidth) {
  std::string text;
  Image* picture = nullptr;
  Rgb fill{1, 1, 1}, outline{0, 0, 0};
  if (!success) {
    text = trovLocalized("Blank, Try Again.");
  } else {
    int bead = -1;
    if (TrovDataManager* dm = TrovDataManager::dm()) {
      TrovStoryData* s = dm->storyData();
      // An out-of-range selected quest falls back to hint 0.
      uint32_t hint = s->selectedIndex < kTrovStoryCount ? s->story[s->selectedIndex].hintIndex : 0;
      if (String* name = TrovDataManager::hintNameAtHintIndex(hint)) text = name->str();
      bead = TrovDataManager::beadIndexAtHintIndex(hint);
    }
    // -1 means no bead was found, so no picture is drawn.
    if (bead != -1)
      if (TrovImageManager* im = TrovImageManager::im())
        picture = im->imageWithName("DrawingBead" + std::to_string(bead) + ".png");
    static const int kColours[8][6] = {
        {255, 233, 47, 116, 4, 7},    {128, 208, 227, 0, 42, 51}, {232, 207, 255, 44, 33, 53},
        {255, 151, 54, 66, 38, 12},   {255, 223, 128, 84, 56, 0}, {130, 248, 211, 1, 51, 39},
        {95, 245, 235, 10, 51, 44},   {255, 162, 174, 51, 20, 6},
    };
    // Beads outside 1..7, including -1 and 0, use row 0. Each row is the fill RGB followed by the
    // outline RGB.
    const int* c = kColours[bead >= 1 && bead <= 7 ? bead : 0];
    fill = rgb255(c[0], c[1], c[2]);
    outline = rgb255(c[3], c[4], c[5]);
  }
  float size = 20 + trovTextSizeDelta();
  CGSize t = textSize(text, size);
  // The text ends kHintMargin before the right edge and is centred vertically. For example, text
  // 100 points wide starts at 310 − 100 − 20 = 190.
  float x = kHintWidth - t.width - kHintMargin;
  float y = kHintHeight / 2 - t.height / 2;
  Canvas c(CGSizeMake(kHintWidth, kHintHeight), drawingScale());
  float start = x;
  if (picture) {
    // The picture sits kHintPictureOffset left of the text, so in that example it covers 150..178.
    c.picture(picture, CGRectMake(x - kHintPictureOffset, 25, kHintPictureSize, kHintPictureSize));
    start = x - kHintPictureOffset;
  }
  // Reports the left edge of what was drawn: the picture when there is one, else the text.
  if (eventWidth) *eventWidth = start;
  Font* f = font(size);
  CGRect r = CGRectMake(x, y, t.width, t.height);
  // The outline is widened 2 points and drawn before the fill so the fill stays on top.
  c.text(text, f, r, TextAlignment::Center, outline, 1, 2);
  c.text(text, f, r, TextAlignment::Center, fill);
  return c.image();
}

// Without a story name only the message is drawn, in a box padded 2 points on each side. With a
// name, the name goes above the message.
Image* TrovCommonDraw::startingMessage() {
  std::string message = trovLocalized("TAP TO TAKE OFF!");
  float size = 22 + trovTextSizeDelta();
  CGSize m = textSize(message, size);
  CGSize box = CGSizeMake(m.width + 4, m.height + 4);
  String* story = TrovDataManager::dm() ? TrovDataManager::dm()->fullNameOfStory() : nullptr;
  Font* f = font(size);
  if (!story) {
    Canvas c(box, drawingScale());
    CGRect r = CGRectMake(2, 2, box.width - 4, box.height - 4);
    c.text(message, f, r, TextAlignment::Center, {0, 0, 0}, 1, 2);
    c.text(message, f, r, TextAlignment::Center, {1, 1, 1});
    return c.image();
  }
  // Measuring both together with a newline gives the width of the wider line and the height of
  // both lines, wrapped within 400 points. The extra 6 points leave a gap between them.
  CGSize both = textSize(story->str() + "\n" + message, size, CGSizeMake(400, 400));
  CGSize canvasSize = CGSizeMake(both.width + 4, both.height + 4 + 6);
  Canvas c(canvasSize, drawingScale());
  c.text(story->str(), font(18 + trovTextSizeDelta()),
         CGRectMake(2, 2, canvasSize.width - 4, canvasSize.height - 4), TextAlignment::Center, {1, 1, 1});
  // The message starts one message-line height plus 6 points down, below the first line of the
  // name.
  CGRect r = CGRectMake(2, m.height + 6, canvasSize.width - 4, m.height);
  c.text(message, f, r, TextAlignment::Center, {0, 0, 0}, 1, 2);
  c.text(message, f, r, TextAlignment::Center, {1, 1, 1});
  return c.image();
}

}  // namespace cb
