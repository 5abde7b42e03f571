#include "tools/resources/Caption.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/text/Font.h"

namespace cb::resources {

namespace {

constexpr const char* kTextFont = "Nougat";
constexpr float kMinTextPoints = 5;
constexpr float kMaxTextPoints = 48;
// A glyph's stroke: pixels it covers almost fully; its surroundings: pixels it
// does not touch next to ones it covers at least half.
constexpr int kStroke = 200, kBeside = 128;
constexpr int kSameColour = 48, kDifferent = 60;  // sums of channel differences
constexpr double kUniformStrokes = 0.95, kStandingOut = 0.7, kOnPicture = 0.8;
constexpr uint8_t kOpaque = 128;
constexpr size_t kFewestStrokePixels = 20;
// Single strokes (I, l, 1, ...) look like any bar, so alone they prove nothing.
constexpr const char* kBars = "IJijl1!|";

}  // namespace

CaptionMask layOutCaption(const std::string& text, int width, int height, float scale) {
  CaptionMask mask;
  if (text.empty() || width <= 0 || height <= 0) return mask;
  std::u32string chars;
  for (unsigned char c : text) chars.push_back(c);  // the texts are ASCII
  const float boxW = static_cast<float>(width) / scale, boxH = static_cast<float>(height) / scale;
  AutoreleasePool pool;
  Font* probe = Font::fontWithName(kTextFont, 10);
  if (!probe) return mask;
  float width10 = 0;
  for (char32_t c : chars) width10 += probe->advanceForCharacter(c);
  float points = std::min(boxH * 0.6f, width10 > 0 ? 10 * boxW * 0.85f / width10 : boxH);
  points = std::min(points, kMaxTextPoints);
  if (points < kMinTextPoints) return mask;
  Font* font = Font::fontWithName(kTextFont, points);
  if (!font) return mask;
  std::vector<float> pens;
  float pen = 0;
  for (char32_t c : chars) {
    pens.push_back(pen * scale);
    pen += font->advanceForCharacter(c);
  }
  const int originX = static_cast<int>(std::lround((boxW - pen) / 2 * scale));
  const int baseline = static_cast<int>(std::lround((boxH + font->ascender() + font->descender()) / 2 * scale));
  mask.width = width;
  mask.height = height;
  mask.coverage.assign(static_cast<size_t>(width) * height, 0);
  font->rasterizeCharacters(chars, pens.data(), scale, [&](size_t i, const GlyphBitmap& g) {
    const int penX = static_cast<int>(std::floor(pens[i]));
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c) {
        const int x = originX + penX + g.left + c, y = baseline - g.top + r;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        uint8_t& m = mask.coverage[static_cast<size_t>(y) * width + x];
        m = std::max(m, g.coverage[r * g.pitch + c]);
      }
  });
  return mask;
}

namespace {

// The pixels of a laid-out caption that its test looks at, in the mask's own
// coordinates and row order: the strokes, and the untouched pixels beside
// them (in the box or just around it). Found once per caption; each place it
// is tried at then visits only these.
struct CaptionPoints {
  struct Point {
    int x, y;
  };
  std::vector<Point> strokes, beside;
};

CaptionPoints captionPoints(const CaptionMask& mask) {
  CaptionPoints points;
  const int w = mask.width, h = mask.height;
  const uint8_t* coverage = mask.coverage.data();
  // The box around the pixels covered at least half (the strokes among them):
  // nothing outside it, one pixel wider all round, is looked at.
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = coverage + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x)
      if (row[x] >= kBeside) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  if (right < 0) return points;
  auto cover = [&](int x, int y) -> int {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : coverage[static_cast<size_t>(y) * w + x];
  };
  // Next to a pixel covered at least half, over the box and its border.
  const int gx = left - 1, gy = top - 1, gw = right - left + 3, gh = bottom - top + 3;
  std::vector<uint8_t> near(static_cast<size_t>(gw) * gh, 0);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const int c = cover(x, y);
      if (c >= kStroke) points.strokes.push_back({x, y});
      if (c < kBeside) continue;
      for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx) near[static_cast<size_t>(ny - gy) * gw + (nx - gx)] = 1;
    }
  for (int y = gy; y < gy + gh; ++y)
    for (int x = gx; x < gx + gw; ++x)
      if (near[static_cast<size_t>(y - gy) * gw + (x - gx)] && cover(x, y) == 0) points.beside.push_back({x, y});
  return points;
}

// Whether the picture shows the laid-out text moved by (dx, dy) pixels.
bool matches(const std::vector<uint8_t>& rgba, int width, int height, const CaptionPoints& mask, int dx, int dy) {
  auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; };
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  auto distance = [](const uint8_t* p, const double* c) {
    double d = 0;
    for (int k = 0; k < 4; ++k) d += std::fabs(p[k] - c[k]);
    return d;
  };
  // The strokes' colour.
  std::vector<const uint8_t*> strokes;
  double colour[4] = {0, 0, 0, 0};
  for (const CaptionPoints::Point& p : mask.strokes) {
    const int x = p.x + dx, y = p.y + dy;
    if (!inside(x, y)) continue;
    strokes.push_back(at(x, y));
    for (int k = 0; k < 4; ++k) colour[k] += at(x, y)[k];
  }
  if (strokes.size() < kFewestStrokePixels) return false;
  for (double& c : colour) c /= static_cast<double>(strokes.size());
  const size_t uniform = static_cast<size_t>(std::count_if(
      strokes.begin(), strokes.end(), [&](const uint8_t* p) { return distance(p, colour) <= kSameColour; }));
  if (static_cast<double>(uniform) < kUniformStrokes * static_cast<double>(strokes.size())) return false;
  // What lies beside the strokes must differ from them, or they are not drawn.
  size_t beside = 0, drawnBeside = 0, standing = 0;
  for (const CaptionPoints::Point& p : mask.beside) {
    const int x = p.x + dx, y = p.y + dy;
    if (!inside(x, y)) continue;
    ++beside;
    // Only what the picture draws counts: a caption lies on the picture, not
    // in the clear around it.
    if (at(x, y)[3] < kOpaque) continue;
    ++drawnBeside;
    if (distance(at(x, y), colour) > kDifferent) ++standing;
  }
  return drawnBeside > 0 && static_cast<double>(drawnBeside) >= kOnPicture * static_cast<double>(beside) &&
         static_cast<double>(standing) >= kStandingOut * static_cast<double>(drawnBeside);
}

}  // namespace

bool showsCaption(const std::vector<uint8_t>& rgba, int width, int height, float scale, const std::string& text) {
  const CaptionMask mask = layOutCaption(text, width, height, scale);
  if (mask.coverage.empty()) return false;
  const CaptionPoints points = captionPoints(mask);
  if (!matches(rgba, width, height, points, 0, 0)) return false;
  // Drawn text fits only where it was drawn: moved a little, its strokes fall
  // off it. A flat patch of colour fits anywhere, and is no text.
  const int step = std::max(2, static_cast<int>(std::lround(scale * 2)));
  for (const auto& [dx, dy] : {std::pair{step, 0}, std::pair{-step, 0}, std::pair{0, step}, std::pair{0, -step}})
    if (matches(rgba, width, height, points, dx, dy)) return false;
  return true;
}

std::vector<std::string> captionCandidates(const std::string& name) {
  std::string stem = name.substr(0, name.rfind('.'));
  for (const char* tail : {"@2x", "-568h", "-HD"})
    if (const size_t at = stem.find(tail); at != std::string::npos) stem.erase(at);
  std::string index;
  while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) {
    index.insert(index.begin(), stem.back());
    stem.pop_back();
  }
  std::set<std::string> out;
  std::vector<std::string> words;
  std::string word, spaced;
  for (char c : stem + "_") {
    if (c == '_' || c == '-') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  for (const std::string& w : words) {
    spaced += (spaced.empty() ? "" : " ") + w;
    out.insert(w);
    out.insert(w.substr(0, 1) + index);
    out.insert(w.substr(0, 2) + index);
    out.insert(w + " " + index);
  }
  out.insert(stem);
  out.insert(spaced);
  if (!index.empty()) {
    out.insert(index);
    out.insert(stem + index);
    out.insert(spaced + " " + index);
  }
  for (char c = '0'; c <= '9'; ++c) out.insert(std::string(1, c));
  for (char c = 'A'; c <= 'Z'; ++c) {
    out.insert(std::string(1, c));
    out.insert(std::string(1, static_cast<char>(std::tolower(c))));
  }
  for (const char* s : {"?", "$", "<", "II"}) out.insert(s);
  for (const char* bar = kBars; *bar; ++bar) out.erase(std::string(1, *bar));
  out.erase("");
  return {out.begin(), out.end()};
}

}  // namespace cb::resources
