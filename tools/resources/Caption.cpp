#include "tools/resources/Caption.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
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

// A caption's glyphs, placed in the picture's pixels (possibly reaching past
// its edges); their coverage is kept in one buffer, top row first.
struct PlacedGlyph {
  int x, y, width, rows;
  size_t at;  // where its coverage starts in the buffer
};

// False when the text gets no layout (nothing to draw, or the box is too small).
bool placeGlyphs(const std::string& text, int width, int height, float scale, std::vector<PlacedGlyph>* glyphs,
                 std::vector<uint8_t>* coverage) {
  glyphs->clear();
  coverage->clear();
  if (text.empty() || width <= 0 || height <= 0) return false;
  std::u32string chars;
  for (unsigned char c : text) chars.push_back(c);  // the texts are ASCII
  const float boxW = static_cast<float>(width) / scale, boxH = static_cast<float>(height) / scale;
  AutoreleasePool pool;
  Font* probe = Font::fontWithName(kTextFont, 10);
  if (!probe) return false;
  float width10 = 0;
  for (char32_t c : chars) width10 += probe->advanceForCharacter(c);
  float points = std::min(boxH * 0.6f, width10 > 0 ? 10 * boxW * 0.85f / width10 : boxH);
  points = std::min(points, kMaxTextPoints);
  if (points < kMinTextPoints) return false;
  Font* font = Font::fontWithName(kTextFont, points);
  if (!font) return false;
  std::vector<float> pens;
  float pen = 0;
  for (char32_t c : chars) {
    pens.push_back(pen * scale);
    pen += font->advanceForCharacter(c);
  }
  const int originX = static_cast<int>(std::lround((boxW - pen) / 2 * scale));
  const int baseline = static_cast<int>(std::lround((boxH + font->ascender() + font->descender()) / 2 * scale));
  font->rasterizeCharacters(chars, pens.data(), scale, [&](size_t i, const GlyphBitmap& g) {
    glyphs->push_back(
        {originX + static_cast<int>(std::floor(pens[i])) + g.left, baseline - g.top, g.width, g.rows, coverage->size()});
    for (int r = 0; r < g.rows; ++r)
      coverage->insert(coverage->end(), g.coverage + static_cast<ptrdiff_t>(r) * g.pitch,
                       g.coverage + static_cast<ptrdiff_t>(r) * g.pitch + g.width);
  });
  return true;
}

// Coverage over a window of the picture; nothing outside the window is covered.
struct CoverageWindow {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// Draws the glyphs into the window, each pixel keeping its strongest cover.
void paintGlyphs(const std::vector<PlacedGlyph>& glyphs, const std::vector<uint8_t>& glyphCoverage, int pictureWidth,
                 int pictureHeight, CoverageWindow* window) {
  window->coverage.assign(static_cast<size_t>(window->width) * window->height, 0);
  for (const PlacedGlyph& g : glyphs)
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c) {
        const int x = g.x + c, y = g.y + r;
        if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight) continue;
        uint8_t& m = window->coverage[static_cast<size_t>(y - window->top) * window->width + (x - window->left)];
        m = std::max(m, glyphCoverage[g.at + static_cast<size_t>(r) * g.width + c]);
      }
}

}  // namespace

CaptionMask layOutCaption(const std::string& text, int width, int height, float scale) {
  CaptionMask mask;
  std::vector<PlacedGlyph> glyphs;
  std::vector<uint8_t> glyphCoverage;
  if (!placeGlyphs(text, width, height, scale, &glyphs, &glyphCoverage)) return mask;
  CoverageWindow whole{0, 0, width, height, {}};
  paintGlyphs(glyphs, glyphCoverage, width, height, &whole);
  mask.width = width;
  mask.height = height;
  mask.coverage = std::move(whole.coverage);
  return mask;
}

// The pixels of a laid-out caption that its test looks at, in the picture's
// coordinates and row order: the strokes, and the untouched pixels beside
// them (in the box or just around it). Found once per caption and picture
// size; each place it is tried at then visits only these.
struct CaptionFinder::Points {
  struct Point {
    int x, y;
  };
  std::vector<Point> strokes, beside;
};

struct CaptionFinder::Scratch {
  std::vector<PlacedGlyph> glyphs;
  std::vector<uint8_t> glyphCoverage;
  CoverageWindow window;
  std::vector<uint8_t> near;
  Points points;
  // The layouts for one picture size, by text; none when the text gets none.
  int width = -1, height = -1;
  float scale = 0;
  std::map<std::string, std::optional<Points>> layouts;
};

CaptionFinder::CaptionFinder() : scratch_(std::make_unique<Scratch>()) {}
CaptionFinder::~CaptionFinder() = default;

// Lays the text out on a picture of this size, drawing only the window its
// glyphs cover: the cost follows the text, not the picture.
bool CaptionFinder::layOut(const std::string& text, int width, int height, float scale, Points* points) {
  Scratch& s = *scratch_;
  points->strokes.clear();
  points->beside.clear();
  if (!placeGlyphs(text, width, height, scale, &s.glyphs, &s.glyphCoverage)) return false;
  // The glyphs' box within the picture.
  int left = width, top = height, right = 0, bottom = 0;
  for (const PlacedGlyph& g : s.glyphs) {
    left = std::min(left, std::max(g.x, 0));
    top = std::min(top, std::max(g.y, 0));
    right = std::max(right, std::min(g.x + g.width, width));
    bottom = std::max(bottom, std::min(g.y + g.rows, height));
  }
  if (left >= right || top >= bottom) return true;
  CoverageWindow& window = s.window;
  window.left = left;
  window.top = top;
  window.width = right - left;
  window.height = bottom - top;
  paintGlyphs(s.glyphs, s.glyphCoverage, width, height, &window);
  const uint8_t* coverage = window.coverage.data();
  // The box around the pixels covered at least half (the strokes among them):
  // nothing outside it, one pixel wider all round, is looked at.
  int coveredLeft = width, coveredTop = height, coveredRight = -1, coveredBottom = -1;
  for (int y = 0; y < window.height; ++y) {
    const uint8_t* row = coverage + static_cast<size_t>(y) * window.width;
    for (int x = 0; x < window.width; ++x)
      if (row[x] >= kBeside) {
        coveredLeft = std::min(coveredLeft, x + left);
        coveredRight = std::max(coveredRight, x + left);
        coveredTop = std::min(coveredTop, y + top);
        coveredBottom = std::max(coveredBottom, y + top);
      }
  }
  if (coveredRight < 0) return true;
  auto cover = [&](int x, int y) -> int {
    x -= left;
    y -= top;
    return x < 0 || y < 0 || x >= window.width || y >= window.height
               ? 0
               : coverage[static_cast<size_t>(y) * window.width + x];
  };
  // Next to a pixel covered at least half, over the box and its border.
  const int gx = coveredLeft - 1, gy = coveredTop - 1, gw = coveredRight - coveredLeft + 3,
            gh = coveredBottom - coveredTop + 3;
  s.near.assign(static_cast<size_t>(gw) * gh, 0);
  for (int y = coveredTop; y <= coveredBottom; ++y)
    for (int x = coveredLeft; x <= coveredRight; ++x) {
      const int c = cover(x, y);
      if (c >= kStroke) points->strokes.push_back({x, y});
      if (c < kBeside) continue;
      for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx) s.near[static_cast<size_t>(ny - gy) * gw + (nx - gx)] = 1;
    }
  for (int y = gy; y < gy + gh; ++y)
    for (int x = gx; x < gx + gw; ++x)
      if (s.near[static_cast<size_t>(y - gy) * gw + (x - gx)] && cover(x, y) == 0) points->beside.push_back({x, y});
  return true;
}

// Whether the picture shows the laid-out text moved by (dx, dy) pixels.
bool CaptionFinder::matches(const std::vector<uint8_t>& rgba, int width, int height, const Points& mask, int dx,
                            int dy) {
  auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; };
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  auto distance = [](const uint8_t* p, const double* c) {
    double d = 0;
    for (int k = 0; k < 4; ++k) d += std::fabs(p[k] - c[k]);
    return d;
  };
  // The strokes' colour.
  size_t strokes = 0;
  double colour[4] = {0, 0, 0, 0};
  for (const Points::Point& p : mask.strokes) {
    const int x = p.x + dx, y = p.y + dy;
    if (!inside(x, y)) continue;
    ++strokes;
    for (int k = 0; k < 4; ++k) colour[k] += at(x, y)[k];
  }
  if (strokes < kFewestStrokePixels) return false;
  for (double& c : colour) c /= static_cast<double>(strokes);
  size_t uniform = 0;
  for (const Points::Point& p : mask.strokes) {
    const int x = p.x + dx, y = p.y + dy;
    if (inside(x, y) && distance(at(x, y), colour) <= kSameColour) ++uniform;
  }
  if (static_cast<double>(uniform) < kUniformStrokes * static_cast<double>(strokes)) return false;
  // What lies beside the strokes must differ from them, or they are not drawn.
  size_t beside = 0, drawnBeside = 0, standing = 0;
  for (const Points::Point& p : mask.beside) {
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

bool CaptionFinder::shows(const std::vector<uint8_t>& rgba, int width, int height, float scale,
                          const std::string& text) {
  Scratch& s = *scratch_;
  if (width != s.width || height != s.height || scale != s.scale) {
    s.layouts.clear();
    s.width = width;
    s.height = height;
    s.scale = scale;
  }
  auto it = s.layouts.find(text);
  if (it == s.layouts.end()) {
    std::optional<Points> laidOut;
    if (layOut(text, width, height, scale, &s.points)) laidOut = s.points;  // copied at its size
    it = s.layouts.emplace(text, std::move(laidOut)).first;
  }
  if (!it->second) return false;
  const Points& points = *it->second;
  if (!matches(rgba, width, height, points, 0, 0)) return false;
  // Drawn text fits only where it was drawn: moved a little, its strokes fall
  // off it. A flat patch of colour fits anywhere, and is no text.
  const int step = std::max(2, static_cast<int>(std::lround(scale * 2)));
  for (const auto& [dx, dy] : {std::pair{step, 0}, std::pair{-step, 0}, std::pair{0, step}, std::pair{0, -step}})
    if (matches(rgba, width, height, points, dx, dy)) return false;
  return true;
}

bool showsCaption(const std::vector<uint8_t>& rgba, int width, int height, float scale, const std::string& text) {
  return CaptionFinder().shows(rgba, width, height, scale, text);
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
