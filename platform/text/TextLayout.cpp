#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Values.h"
#include "platform/text/Font.h"

namespace cb {

namespace {

// Sums of float advances drift by tiny amounts; a line that measured as fitting
// must still fit when laid out again in a box of the measured width.
constexpr double kWidthTolerance = 1.0 / 256.0;
// Far beyond any texture: pen positions past this are not drawn.
constexpr double kMaxPixelCoordinate = 1.0e7;

bool isNewline(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

// Blanks end words and hang at the end of a line.
bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0x200B; }

// Marks that belong to the character before them and never start a line.
bool isCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0x200D;
}

// Scripts written without blanks: a line may break between any two of these.
bool isIdeographic(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

std::u32string decodeUTF8(std::string_view text) {
  std::u16string units = String::toUTF16(text);
  std::u32string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

std::string encodeUTF8(std::u32string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return String::fromUTF16(units);
}

// A base character with the marks that follow it: the unit that lines break
// between and truncation keeps or drops. Indices are into the text's code points.
struct Cluster {
  size_t begin = 0;
  size_t end = 0;
  double advance = 0;     // the base character's; marks take no room
  double kernBefore = 0;  // with the cluster before it in the paragraph
  bool blank = false;
};

// A line being put together: characters with their pen positions in points.
struct PlacedLine {
  std::u32string chars;
  std::vector<double> x;
  double pen = 0;
  double inkWidth = 0;  // pen after the last non-blank

  void add(char32_t c, double advance, double kern) {
    if (!chars.empty()) pen += kern;
    chars.push_back(c);
    x.push_back(pen);
    pen += advance;
    if (!isBlank(c)) inkWidth = pen;
  }
  // A mark drawn over what came before it, moving nothing.
  void addMark(char32_t c, double at) {
    chars.push_back(c);
    x.push_back(at);
  }
};

// Lines are stacked at whole multiples of the line height; the block's height
// is rounded up to whole points like the widths.
double linesHeight(size_t lines, double lineHeight) {
  return std::ceil(static_cast<double>(lines) * lineHeight - kWidthTolerance);
}

// Whole lines that fit the height; at least one for any positive height.
size_t maxLinesForHeight(double height, double lineHeight) {
  if (!(height > 0)) return 0;
  double fit = std::floor(height / lineHeight);
  constexpr double kPlenty = 1.0e9;  // more lines than any text can make
  if (!(fit < kPlenty)) return static_cast<size_t>(kPlenty);
  size_t n = static_cast<size_t>(fit) + 1;
  while (n > 0 && linesHeight(n, lineHeight) > height) --n;
  return std::max<size_t>(n, 1);
}

class Layouter {
 public:
  Layouter(const Font& font, std::u32string text, double maxWidth, size_t maxLines, LineBreakMode mode)
      : font_(font), text_(std::move(text)), maxWidth_(maxWidth), maxLines_(maxLines), mode_(mode) {
    advances_.resize(text_.size());
    kerning_.resize(text_.size());
    font_.measureCharacters(text_, advances_.data(), kerning_.data());
  }

  std::vector<PlacedLine> run() {
    size_t start = 0;
    while (lines_.size() < maxLines_) {
      size_t end = start;
      while (end < text_.size() && !isNewline(text_[end])) ++end;
      paragraph(start, end);
      if (end == text_.size()) break;
      // "\r\n" is one break.
      start = end + ((text_[end] == U'\r' && end + 1 < text_.size() && text_[end + 1] == U'\n') ? 2 : 1);
      // A newline at the very end closes the last line without opening another.
      if (start == text_.size()) break;
    }
    return std::move(lines_);
  }

 private:
  void paragraph(size_t begin, size_t end) {
    clusters_.clear();
    for (size_t i = begin; i < end; ++i) {
      if (clusters_.empty() || !isCombining(text_[i])) {
        Cluster c;
        c.begin = i;
        c.kernBefore = clusters_.empty() ? 0 : kerning_[i];
        c.blank = isBlank(text_[i]);
        c.advance = advances_[i];
        clusters_.push_back(c);
      }
      clusters_.back().end = i + 1;
    }
    switch (mode_) {
      case LineBreakMode::Clip:
        emit(0, clusters_.size());
        break;
      case LineBreakMode::HeadTruncation:
      case LineBreakMode::TailTruncation:
      case LineBreakMode::MiddleTruncation:
        truncate();
        break;
      default:
        wrap(mode_ == LineBreakMode::CharacterWrap);
        break;
    }
  }

  bool breakAllowedAfter(size_t i) const {
    if (clusters_[i].blank) return true;
    if (i + 1 >= clusters_.size()) return false;
    char32_t c = text_[clusters_[i].begin];
    char32_t next = text_[clusters_[i + 1].begin];
    if (isIdeographic(c) || isIdeographic(next)) return true;
    // After a hyphen inside a word ("well-known"), not after a leading one.
    return c == U'-' && i > 0 && !clusters_[i - 1].blank && !clusters_[i + 1].blank;
  }

  void wrap(bool anywhere) {
    const size_t n = clusters_.size();
    size_t start = 0;
    do {
      double x = 0;
      size_t end = n;
      size_t lastBreak = 0;
      for (size_t i = start; i < n; ++i) {
        double w = clusters_[i].advance + (i > start ? clusters_[i].kernBefore : 0);
        // Blanks never push a line over: they hang past its end.
        if (!clusters_[i].blank && i > start && x + w > maxWidth_ + kWidthTolerance) {
          end = (!anywhere && lastBreak > start) ? lastBreak : i;
          break;
        }
        x += w;
        if (!anywhere && breakAllowedAfter(i)) lastBreak = i + 1;
      }
      if (end < n) {
        // The blanks at a break belong to neither line.
        size_t visibleEnd = end;
        while (visibleEnd > start && clusters_[visibleEnd - 1].blank) --visibleEnd;
        emit(start, visibleEnd);
        start = end;
        while (start < n && clusters_[start].blank) ++start;
      } else {
        emit(start, n);
        start = n;
      }
    } while (start < n && lines_.size() < maxLines_);
  }

  void addCluster(PlacedLine& line, size_t k, double kernBefore) const {
    const Cluster& c = clusters_[k];
    line.add(text_[c.begin], c.advance, kernBefore);
    const double basePen = line.x.back();
    // Without shaping, marks go where the face expects them when they take no
    // room (after the base, drawn back over it), else centred over the base.
    for (size_t i = c.begin + 1; i < c.end; ++i) {
      line.addMark(text_[i], advances_[i] == 0 ? basePen + c.advance : basePen + (c.advance - advances_[i]) / 2);
    }
  }

  void emit(size_t from, size_t to) {
    PlacedLine line;
    for (size_t k = from; k < to; ++k) addCluster(line, k, k > from ? clusters_[k].kernBefore : 0);
    lines_.push_back(std::move(line));
  }

  // Widths of the first k clusters and of the last k clusters, for every k.
  void edgeWidths(std::vector<double>& head, std::vector<double>& tail) const {
    const size_t n = clusters_.size();
    head.assign(n + 1, 0);
    tail.assign(n + 1, 0);
    for (size_t k = 1; k <= n; ++k) {
      head[k] = head[k - 1] + clusters_[k - 1].advance + (k > 1 ? clusters_[k - 1].kernBefore : 0);
      size_t j = n - k;
      tail[k] = tail[k - 1] + clusters_[j].advance + (k > 1 ? clusters_[j + 1].kernBefore : 0);
    }
  }

  char32_t lastChar(size_t k) const { return text_[clusters_[k].end - 1]; }
  char32_t firstChar(size_t k) const { return text_[clusters_[k].begin]; }

  // One line per paragraph; when it is too wide, the ellipsis stands for as
  // few clusters as possible (a middle cut keeps one more at the head when odd).
  void truncate() {
    const size_t n = clusters_.size();
    std::vector<double> head, tail;
    edgeWidths(head, tail);
    size_t inkEnd = n;
    while (inkEnd > 0 && clusters_[inkEnd - 1].blank) --inkEnd;
    if (head[inkEnd] <= maxWidth_ + kWidthTolerance) {
      emit(0, n);
      return;
    }
    const double ellipsis = font_.advanceForCharacter(kTextEllipsis);
    size_t keepHead = 0;
    size_t keepTail = 0;
    for (size_t kept = n; kept-- > 0;) {
      keepHead = mode_ == LineBreakMode::TailTruncation   ? kept
                 : mode_ == LineBreakMode::HeadTruncation ? 0
                                                          : (kept + 1) / 2;
      keepTail = kept - keepHead;
      double w = head[keepHead] + ellipsis + tail[keepTail];
      if (keepHead > 0) w += font_.kerningBetween(lastChar(keepHead - 1), kTextEllipsis);
      if (keepTail > 0) w += font_.kerningBetween(kTextEllipsis, firstChar(n - keepTail));
      if (w <= maxWidth_ + kWidthTolerance) break;
    }
    PlacedLine line;
    for (size_t k = 0; k < keepHead; ++k) addCluster(line, k, k > 0 ? clusters_[k].kernBefore : 0);
    line.add(kTextEllipsis, ellipsis, keepHead > 0 ? font_.kerningBetween(lastChar(keepHead - 1), kTextEllipsis) : 0);
    for (size_t k = n - keepTail; k < n; ++k) {
      double kern = k == n - keepTail ? font_.kerningBetween(kTextEllipsis, firstChar(k)) : clusters_[k].kernBefore;
      addCluster(line, k, kern);
    }
    lines_.push_back(std::move(line));
  }

  const Font& font_;
  std::u32string text_;
  std::vector<float> advances_;
  std::vector<float> kerning_;
  double maxWidth_;
  size_t maxLines_;
  LineBreakMode mode_;
  std::vector<Cluster> clusters_;
  std::vector<PlacedLine> lines_;
};

struct PlacedLayout {
  std::vector<PlacedLine> lines;
  CGSize size = CGSizeZero;
};

PlacedLayout place(std::string_view text, const Font* font, CGSize constraint, LineBreakMode mode) {
  PlacedLayout out;
  if (!font || text.empty() || !(constraint.width > 0)) return out;
  const double lineHeight = font->lineHeight();
  size_t maxLines = maxLinesForHeight(constraint.height, lineHeight);
  if (maxLines == 0) return out;
  out.lines = Layouter(*font, decodeUTF8(text), constraint.width, maxLines, mode).run();

  double widest = 0;
  for (const PlacedLine& l : out.lines) widest = std::max(widest, l.inkWidth);
  double width = std::max(0.0, std::ceil(widest - kWidthTolerance));
  out.size.width = static_cast<float>(std::min(width, static_cast<double>(constraint.width)));
  out.size.height = static_cast<float>(linesHeight(out.lines.size(), lineHeight));
  return out;
}

double alignedX(const PlacedLine& line, double boxWidth, TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Center:
      return (boxWidth - line.inkWidth) / 2;
    case TextAlignment::Right:
      return boxWidth - line.inkWidth;
    default:
      return 0;
  }
}

}  // namespace

TextLayout layoutText(std::string_view text, const Font* font, CGSize constrainedToSize, LineBreakMode mode) {
  PlacedLayout placed = place(text, font, constrainedToSize, mode);
  TextLayout out;
  out.size = placed.size;
  out.lines.reserve(placed.lines.size());
  for (const PlacedLine& l : placed.lines) {
    out.lines.push_back({encodeUTF8(l.chars), static_cast<float>(l.inkWidth)});
  }
  return out;
}

CGSize sizeWithFont(std::string_view text, const Font* font, CGSize constrainedToSize, LineBreakMode mode) {
  return place(text, font, constrainedToSize, mode).size;
}

CGSize sizeWithFont(const String* text, const Font* font, CGSize constrainedToSize, LineBreakMode mode) {
  if (!text) return CGSizeZero;
  return sizeWithFont(text->str(), font, constrainedToSize, mode);
}

std::optional<CGSize> sizeWithFontName(const String* text, const std::string& fontName, float fontSize,
                                       CGSize constrainedToSize, LineBreakMode mode) {
  Ref<Font> font(Font::fontWithName(fontName, fontSize));
  if (!font) return std::nullopt;
  return sizeWithFont(text, font, constrainedToSize, mode);
}

namespace {

// Lays the text out in `rect` and draws it, keeping coverage inside `clip`.
void drawClipped(std::string_view text, const Font* font, CGRect rect, CGRect clip, LineBreakMode mode,
                 TextAlignment alignment, uint8_t* buffer, uint32_t bufferWidth, uint32_t bufferHeight, float scale) {
  if (!font || !buffer || bufferWidth == 0 || bufferHeight == 0 || !(scale > 0) || !std::isfinite(scale)) return;
  if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y)) return;
  PlacedLayout placed = place(text, font, rect.size, mode);
  if (placed.lines.empty()) return;

  // The pixels the clip rectangle touches, within the buffer.
  const double s = scale;
  auto clampTo = [](double v, uint32_t hi) { return static_cast<int64_t>(std::clamp(v, 0.0, static_cast<double>(hi))); };
  const int64_t clipLeft = clampTo(std::floor(clip.origin.x * s), bufferWidth);
  const int64_t clipRight = clampTo(std::ceil((static_cast<double>(clip.origin.x) + clip.size.width) * s), bufferWidth);
  const int64_t clipTop = clampTo(std::floor(clip.origin.y * s), bufferHeight);
  const int64_t clipBottom =
      clampTo(std::ceil((static_cast<double>(clip.origin.y) + clip.size.height) * s), bufferHeight);
  if (clipLeft >= clipRight || clipTop >= clipBottom) return;

  const double lineHeight = font->lineHeight();
  std::vector<float> pen;
  for (size_t i = 0; i < placed.lines.size(); ++i) {
    const PlacedLine& line = placed.lines[i];
    const double baseline = std::round((rect.origin.y + i * lineHeight + font->ascender()) * s);
    if (std::fabs(baseline) > kMaxPixelCoordinate) continue;
    const double left = rect.origin.x + alignedX(line, rect.size.width, alignment);
    pen.resize(line.chars.size());
    for (size_t k = 0; k < line.chars.size(); ++k) {
      double px = (left + line.x[k]) * s;
      pen[k] = std::fabs(px) > kMaxPixelCoordinate ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(px);
    }
    const int64_t baselineRow = static_cast<int64_t>(baseline);
    font->rasterizeCharacters(line.chars, pen.data(), scale, [&](size_t k, const GlyphBitmap& g) {
      const int64_t x0 = static_cast<int64_t>(std::floor(pen[k])) + g.left;
      const int64_t y0 = baselineRow - g.top;
      for (int r = 0; r < g.rows; ++r) {
        const int64_t y = y0 + r;
        if (y < clipTop || y >= clipBottom) continue;
        const uint8_t* src = g.coverage + static_cast<ptrdiff_t>(r) * g.pitch;
        uint8_t* row = buffer + static_cast<size_t>(y) * bufferWidth;
        for (int c = 0; c < g.width; ++c) {
          const int64_t x = x0 + c;
          if (x < clipLeft || x >= clipRight || src[c] == 0) continue;
          // White drawn over the gray already there with the coverage as alpha.
          unsigned dst = row[x];
          row[x] = static_cast<uint8_t>(dst + (src[c] * (255u - dst) + 127u) / 255u);
        }
      }
    });
  }
}

}  // namespace

void drawInRect(std::string_view text, const Font* font, CGRect rect, LineBreakMode mode, TextAlignment alignment,
                uint8_t* buffer, uint32_t bufferWidth, uint32_t bufferHeight, float scale) {
  drawClipped(text, font, rect, rect, mode, alignment, buffer, bufferWidth, bufferHeight, scale);
}

void drawInRect(const String* text, const Font* font, CGRect rect, LineBreakMode mode, TextAlignment alignment,
                uint8_t* buffer, uint32_t bufferWidth, uint32_t bufferHeight, float scale) {
  if (!text) return;
  drawInRect(text->str(), font, rect, mode, alignment, buffer, bufferWidth, bufferHeight, scale);
}

void drawInBox(const String* text, const Font* font, CGSize dimensions, TextAlignment alignment,
               VerticalTextAlignment verticalAlignment, LineBreakMode mode, uint8_t* buffer, uint32_t bufferWidth,
               uint32_t bufferHeight, float scale) {
  if (!text || !font) return;
  CGRect rect = CGRectMake(0, 0, dimensions.width, dimensions.height);
  if (verticalAlignment == VerticalTextAlignment::Center || verticalAlignment == VerticalTextAlignment::Bottom) {
    CGSize measured = sizeWithFont(text, font, dimensions, mode);
    float spare = dimensions.height - measured.height;
    rect = CGRectMake(0, verticalAlignment == VerticalTextAlignment::Bottom ? spare : spare / 2, dimensions.width,
                      measured.height);
  }
  // Text taller than the box is cut at the box's edges.
  CGRect box = CGRectMake(0, 0, dimensions.width, dimensions.height);
  drawClipped(text->str(), font, rect, CGRectIntersection(rect, box), mode, alignment, buffer, bufferWidth,
              bufferHeight, scale);
}

}  // namespace cb
