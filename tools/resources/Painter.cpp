#include "tools/resources/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/text/Font.h"

namespace cb::resources {

namespace {

constexpr float kPi = 3.14159265358979f;
// Texts are drawn in the game's own font, so the pictures read like the game.
constexpr const char* kTextFont = "Nougat";
constexpr float kMinTextPoints = 5;

struct Vec {
  float x, y;
};

float length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Distance from p to the segment ab.
float segmentDistance(Vec p, Vec a, Vec b) {
  const Vec ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  const float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
  return length(Vec{ap.x - ab.x * t, ap.y - ab.y * t});
}

// Signed distance to a closed polygon: negative inside.
float polygonDistance(Vec p, const std::vector<Vec>& poly) {
  float d = 1e9f;
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    d = std::min(d, segmentDistance(p, poly[j], poly[i]));
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      inside = !inside;
  }
  return inside ? -d : d;
}

// The shape in a box of half-size (hw, hh) centred on the origin, y down.
struct Shape {
  std::string kind;
  float hw = 1, hh = 1, radius = 0;
  std::vector<Vec> polygon;

  Shape(const std::string& k, float halfWidth, float halfHeight, float angleDegrees)
      : kind(k), hw(halfWidth), hh(halfHeight) {
    const float a = angleDegrees * kPi / 180;
    auto turned = [&](float x, float y) {
      return Vec{x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
    };
    if (kind == "diamond") {
      polygon = {turned(0, -hh), turned(hw, 0), turned(0, hh), turned(-hw, 0)};
    } else if (kind == "triangle") {
      polygon = {turned(0, -hh), turned(hw, hh), turned(-hw, hh)};
    } else if (kind == "star") {
      for (int i = 0; i < 10; ++i) {
        const float r = i % 2 == 0 ? 1.0f : 0.45f;
        const float t = -kPi / 2 + static_cast<float>(i) * kPi / 5;
        polygon.push_back(turned(std::cos(t) * hw * r, std::sin(t) * hh * r));
      }
    } else if (kind == "spike") {
      // A column whose top narrows to a point as long as the column is wide.
      const float tip = std::min(hh, 2 * hw);
      polygon = {Vec{-hw, hh}, Vec{-hw, -hh + tip}, Vec{0, -hh}, Vec{hw, -hh + tip}, Vec{hw, hh}};
    } else if (kind == "ghost") {
      // A dome over straight sides and a hem of three waves.
      const float r = hw;
      for (int i = 0; i <= 12; ++i) {
        const float t = kPi + static_cast<float>(i) * kPi / 12;
        polygon.push_back(Vec{std::cos(t) * r, -hh + r + std::sin(t) * r});
      }
      const float hem = hh * 0.75f;
      for (int i = 0; i <= 6; ++i) {
        const float x = hw - static_cast<float>(i) * hw / 3;
        polygon.push_back(Vec{x, i % 2 == 0 ? hh : hem});
      }
    } else if (kind == "flame") {
      // A round foot narrowing upwards to a tip that leans a little.
      const float r = hw;
      for (int i = 0; i <= 12; ++i) {
        const float t = static_cast<float>(i) * kPi / 12;
        polygon.push_back(Vec{std::cos(t) * r, hh - r + std::sin(t) * r});
      }
      polygon.push_back(Vec{-hw * 0.8f, -hh * 0.1f});
      polygon.push_back(Vec{hw * 0.2f, -hh});
      polygon.push_back(Vec{hw * 0.5f, -hh * 0.35f});
      polygon.push_back(Vec{hw * 0.9f, -hh * 0.1f});
    } else if (kind == "round") {
      radius = std::min(hw, hh) * 0.35f;
    }
  }

  // Signed distance in pixels, negative inside.
  float distance(Vec p) const {
    if (!polygon.empty()) return polygonDistance(p, polygon);
    if (kind == "ellipse" || kind == "ring" || kind == "glow") {
      const float r = std::min(hw, hh);
      const float n = length(Vec{p.x / hw, p.y / hh});
      return (n - 1) * r;
    }
    // rect, round, column, dots: a (rounded) box.
    const float qx = std::fabs(p.x) - (hw - radius), qy = std::fabs(p.y) - (hh - radius);
    const float outside = length(Vec{std::max(qx, 0.0f), std::max(qy, 0.0f)});
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  }
};

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

struct Canvas {
  int width, height;
  std::vector<float> rgba;  // premultiplied while drawing

  Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0.0f) {}

  // Source-over with a straight colour and a coverage.
  void blend(int x, int y, const Color& c, float coverage) {
    if (coverage <= 0 || x < 0 || y < 0 || x >= width || y >= height) return;
    const float a = coverage * static_cast<float>(c.a) / 255.0f;
    float* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = static_cast<float>(c.r) / 255.0f * a + p[0] * (1 - a);
    p[1] = static_cast<float>(c.g) / 255.0f * a + p[1] * (1 - a);
    p[2] = static_cast<float>(c.b) / 255.0f * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }

  Pixels straight() const {
    Pixels out{width, height, std::vector<uint8_t>(rgba.size())};
    for (size_t i = 0; i < rgba.size(); i += 4) {
      const float a = rgba[i + 3];
      for (int k = 0; k < 3; ++k) out.rgba[i + k] = a > 0 ? toByte(rgba[i + k] / a) : 0;
      out.rgba[i + 3] = toByte(a);
    }
    return out;
  }
};

Color darker(Color c, float f) {
  return Color{static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.b * f), c.a};
}

// A small deterministic generator for the star field.
uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// One pixel of a filled, outlined shape at signed distance d (pixels,
// negative inside); p is the pixel's place from the box centre.
void fillPixel(Canvas& canvas, int x, int y, const Look& look, Vec p, float d, const Color& fill, const Color& edge,
               float outline, float band) {
  const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
  if (cover <= 0) return;
  const bool across = look.shape == "column" || look.shape == "spike";
  Color c = fill;
  if (look.stripes && static_cast<int>((across ? p.y : p.x + p.y) / band) % 2 != 0) c = darker(fill, 0.8f);
  canvas.blend(x, y, c, cover);
  if (outline > 0) canvas.blend(x, y, edge, cover * std::clamp(d + outline + 0.5f, 0.0f, 1.0f));
}

void drawShape(Canvas& canvas, const Look& look, float scale, float fade) {
  const float margin = look.margin * scale;
  const float hw = std::max(0.5f, static_cast<float>(canvas.width) / 2 - margin);
  const float hh = std::max(0.5f, static_cast<float>(canvas.height) / 2 - margin);
  const Shape shape(look.shape, hw, hh, look.angle);
  const float outline = look.outlineWidth * scale;
  Color fill = look.fill;
  fill.a = static_cast<uint8_t>(static_cast<float>(fill.a) * fade);
  Color edge = look.outline;
  edge.a = static_cast<uint8_t>(static_cast<float>(edge.a) * fade);
  const float band = std::max(2.0f, 6 * scale);

  if (look.shape == "dots") {
    // Scattered points of light on a clear background.
    uint32_t state = static_cast<uint32_t>(canvas.width * 7919 + canvas.height);
    const int count = canvas.width * canvas.height / static_cast<int>(90 * scale * scale) + 1;
    for (int i = 0; i < count; ++i) {
      const int x = static_cast<int>(nextRandom(&state) % static_cast<uint32_t>(canvas.width));
      const int y = static_cast<int>(nextRandom(&state) % static_cast<uint32_t>(canvas.height));
      const int r = static_cast<int>(scale) * (1 + static_cast<int>(nextRandom(&state) % 2));
      for (int dy = 0; dy < r; ++dy)
        for (int dx = 0; dx < r; ++dx) canvas.blend(x + dx, y + dy, fill, 1.0f);
    }
    return;
  }

  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Vec p{static_cast<float>(x) + 0.5f - static_cast<float>(canvas.width) / 2,
                  static_cast<float>(y) + 0.5f - static_cast<float>(canvas.height) / 2};
      if (look.shape == "glow") {
        // Brightest in the middle, fading to nothing at the edge.
        const float n = std::min(1.0f, length(Vec{p.x / hw, p.y / hh}));
        canvas.blend(x, y, fill, (1 - n) * (1 - n));
        continue;
      }
      const float d = shape.distance(p);
      const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (cover <= 0) continue;
      if (look.shape == "ring" && d < -std::max(outline * 3, std::min(hw, hh) * 0.35f)) {
        // The ring's hole, with a soft inner edge.
        const float inner = -d - std::max(outline * 3, std::min(hw, hh) * 0.35f);
        canvas.blend(x, y, edge, std::clamp(1 - inner, 0.0f, 1.0f));
        continue;
      }
      fillPixel(canvas, x, y, look, p, d, fill, edge, outline, band);
    }
  }
}

// Eight slabs of a column (the box less the margin at either side) that
// drift apart, tilt, sink and fade as t goes from 0 to 1: a column breaking up.
void drawCrumble(Canvas& canvas, const Look& look, float scale, float t) {
  constexpr int kSlabs = 8;
  const float w = static_cast<float>(canvas.width), h = static_cast<float>(canvas.height);
  const float drift = look.margin * scale;
  const float hw = std::max(0.5f, w / 2 - drift);
  const float slab = h / kSlabs;
  std::vector<std::vector<Vec>> slabs;
  uint32_t state = 12345;
  for (int j = 0; j < kSlabs; ++j) {
    const float dx = (static_cast<float>(nextRandom(&state) % 2001) / 1000 - 1) * drift * 0.9f * t;
    const float turn = (static_cast<float>(nextRandom(&state) % 2001) / 1000 - 1) * 0.7f * t;
    const float centreY = (static_cast<float>(j) + 0.5f) * slab;
    // Higher slabs fall further; the lowest rests on the ground.
    const float sink = t * t * (h - centreY - slab / 2) * 0.6f;
    const float half = slab / 2 * (1 - 0.35f * t) - scale * t;
    const Vec c{w / 2 + dx, centreY + sink};
    std::vector<Vec> box;
    for (Vec corner : {Vec{-hw, -half}, Vec{hw, -half}, Vec{hw, half}, Vec{-hw, half}}) {
      box.push_back(Vec{c.x + corner.x * std::cos(turn) - corner.y * std::sin(turn),
                        c.y + corner.x * std::sin(turn) + corner.y * std::cos(turn)});
    }
    slabs.push_back(std::move(box));
  }
  Color fill = look.fill, edge = look.outline;
  const float fade = 1 - 0.6f * t;
  fill.a = static_cast<uint8_t>(static_cast<float>(fill.a) * fade);
  edge.a = static_cast<uint8_t>(static_cast<float>(edge.a) * fade);
  const float outline = look.outlineWidth * scale;
  const float band = std::max(2.0f, 6 * scale);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Vec p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float d = 1e9f;
      for (const auto& box : slabs) d = std::min(d, polygonDistance(p, box));
      fillPixel(canvas, x, y, look, Vec{p.x - w / 2, p.y - h / 2}, d, fill, edge, outline, band);
    }
  }
}

void drawText(Canvas& canvas, const std::string& text, const Color& color, float scale) {
  if (text.empty()) return;
  std::u32string chars;
  for (unsigned char c : text) chars.push_back(c);  // the texts are ASCII
  const float boxW = static_cast<float>(canvas.width) / scale, boxH = static_cast<float>(canvas.height) / scale;
  AutoreleasePool pool;
  Font* probe = Font::fontWithName(kTextFont, 10);
  if (!probe) return;
  float width10 = 0;
  for (char32_t c : chars) width10 += probe->advanceForCharacter(c);
  float points = std::min(boxH * 0.6f, width10 > 0 ? 10 * boxW * 0.85f / width10 : boxH);
  points = std::min(points, 48.0f);
  if (points < kMinTextPoints) return;
  Font* font = Font::fontWithName(kTextFont, points);
  if (!font) return;
  std::vector<float> pens;
  float pen = 0;
  for (char32_t c : chars) {
    pens.push_back(pen * scale);
    pen += font->advanceForCharacter(c);
  }
  const float originX = (boxW - pen) / 2 * scale;
  const float baseline = (boxH + font->ascender() + font->descender()) / 2 * scale;
  font->rasterizeCharacters(chars, pens.data(), scale, [&](size_t i, const GlyphBitmap& g) {
    const int penX = static_cast<int>(std::floor(pens[i]));
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c) {
        const float cover = static_cast<float>(g.coverage[r * g.pitch + c]) / 255.0f;
        canvas.blend(static_cast<int>(std::lround(originX)) + penX + g.left + c,
                     static_cast<int>(std::lround(baseline)) - g.top + r, color, cover);
      }
  });
}

}  // namespace

Pixels paint(const Picture& picture, int index, int scale) {
  const float s = static_cast<float>(scale);
  Canvas canvas(static_cast<int>(std::lround(picture.width * s)), static_cast<int>(std::lround(picture.height * s)));
  Look look = picture.look;
  float fade = 1;
  if (picture.sequence && picture.last > picture.first) {
    const float t = static_cast<float>(index - picture.first) / static_cast<float>(picture.last - picture.first);
    if (picture.vary == "turn") look.angle += 360.0f * t;
    if (picture.vary == "grow") look.margin += (1 - t) * std::min(picture.width, picture.height) * 0.35f;
    if (picture.vary == "fade") fade = 1 - 0.8f * t;
    if (picture.vary == "shade") look.fill = darker(look.fill, 1 - 0.5f * t);
  }
  if (picture.vary == "crumble") {
    const float t = picture.last > picture.first
                        ? static_cast<float>(index - picture.first) / static_cast<float>(picture.last - picture.first)
                        : 0.0f;
    drawCrumble(canvas, look, s, t);
  } else {
    drawShape(canvas, look, s, fade);
  }
  std::string text = look.text;
  if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(index));
  drawText(canvas, text, look.textColor, s);
  return canvas.straight();
}

}  // namespace cb::resources
