/*
 * Builds one picture of every sprite frame, each restored to its whole untrimmed size, grouped
 * under a heading per sheet with the frame's name beneath it. add cuts a frame out of its sheet's
 * atlas and appends a Cell; it decodes each atlas PNG once and caches its pixels and size by sheet
 * name. write lays the cells out in rows no wider than kMaxWidth, paints them over a checkerboard
 * on a white Canvas, and hands the rows to the PNG writer. Cells keep the order in which add was
 * called, and a new heading starts whenever a cell's sheet differs from the one before, so calls
 * for one sheet belong together.
 */
#include "tools/resourcecheck/ContactSheet.h"

#include <algorithm>
#include <cmath>

#include "engine/render/CCSpriteFrame.h"
#include "engine/render/Image.h"
#include "platform/foundation/Object.h"
#include "platform/gl/Screenshot.h"
#include "platform/text/Font.h"

namespace cb::resourcecheck {

namespace {

// The canvas is always this wide. write starts a new row when the next cell would cross this
// width, except for a sheet's first cell, and put drops anything drawn beyond it.
constexpr int kMaxWidth = 2048;  // pixels of the whole picture
constexpr int kGap = 6;          // pixels around each cell
constexpr float kLabelPoints = 9;
constexpr float kHeadingPoints = 16;
constexpr int kChecker = 8;  // pixels per square behind the frames
constexpr const char* kLabelFont = "Nougat";

// Rows are kept bottom first, as the PNG writer takes them: the whole picture
// is not copied once more to turn it over.
struct Canvas {
  int width, height;
  std::vector<uint8_t> rgba;
  // Every channel of every pixel starts at 255, which is opaque white. put never changes the alpha
  // byte, so the picture stays opaque.
  Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 255) {}

  // Blends one straight-alpha RGBA pixel over the canvas, scaled by extraAlpha, and ignores points
  // outside. Example: red (255, 0, 0) at alpha 128 over white gives a ≈ 0.502, so red stays 255
  // and green and blue become 0·0.502 + 255·0.498 ≈ 127.
  void put(int x, int y, const uint8_t* src, float extraAlpha = 1) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // y counts from the top, so it is flipped to the bottom-first row.
    uint8_t* d = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    const float a = static_cast<float>(src[3]) / 255.0f * extraAlpha;
    for (int k = 0; k < 3; ++k)
      d[k] = static_cast<uint8_t>(std::lround(static_cast<float>(src[k]) * a + static_cast<float>(d[k]) * (1 - a)));
  }
};

// Width in pixels of a text at a size.
float textWidth(const std::string& text, float points) {
  AutoreleasePool pool;
  Font* font = Font::fontWithName(kLabelFont, points);
  if (!font) return 0;
  float w = 0;
  // Sums the advances byte by byte, the same way drawText places its pens, so the width matches
  // what drawText covers.
  for (unsigned char c : text) w += font->advanceForCharacter(c);
  return w;
}

// y is the top of the text line, and the baseline is placed one ascender below it. Each glyph's
// coverage byte becomes the alpha of a pixel in color.
void drawText(Canvas& canvas, const std::string& text, float points, int x, int y, const uint8_t color[3]) {
  AutoreleasePool pool;
  Font* font = Font::fontWithName(kLabelFont, points);
  if (!font) return;
  std::u32string chars;
  std::vector<float> pens;
  float pen = 0;
  for (unsigned char c : text) {
    chars.push_back(c);
    // Each pen is recorded before its advance is added, so the i-th character starts at the sum of
    // the earlier advances.
    pens.push_back(pen);
    pen += font->advanceForCharacter(c);
  }
  const int baseline = y + static_cast<int>(std::lround(font->ascender()));
  font->rasterizeCharacters(chars, pens.data(), 1, [&](size_t i, const GlyphBitmap& g) {
    const int penX = x + static_cast<int>(std::floor(pens[i]));
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c) {
        const uint8_t px[4] = {color[0], color[1], color[2], g.coverage[r * g.pitch + c]};
        canvas.put(penX + g.left + c, baseline - g.top + r, px);
      }
  });
}

}  // namespace

// Only the first call for a sheet decodes the atlas, and later calls reuse it. A missing or
// alpha-only atlas is cached with no pixels, and its frames come out as fully clear cells of the
// whole size.
void ContactSheet::add(const std::string& dir, const std::string& sheet, const std::string& name,
                       const CCSpriteFrame* frame) {
  auto atlas = atlases_.find(sheet);
  if (atlas == atlases_.end()) {
    AutoreleasePool pool;
    Image* image = Image::imageWithContentsOfFile(dir + "/" + sheet + ".png");
    std::vector<uint8_t> pixels;
    if (image && image->alphaInfo() != ImageAlphaInfo::Only) pixels = image->pixels();
    // The size is stored even when decoding failed (0 × 0), so the sheet is not tried again.
    atlasSizes_[sheet] = {image ? static_cast<int>(image->width()) : 0, image ? static_cast<int>(image->height()) : 0};
    atlas = atlases_.emplace(sheet, std::move(pixels)).first;
  }
  const auto [aw, ah] = atlasSizes_[sheet];
  const CGRect r = frame->rectInPixels();
  const CGSize whole = frame->originalSizeInPixels();
  const CGPoint offset = frame->offsetInPixels();
  // The cell has the untrimmed size and starts fully transparent, so trimmed borders stay clear.
  Cell cell{sheet, name, static_cast<int>(whole.width), static_cast<int>(whole.height), {}};
  cell.rgba.assign(static_cast<size_t>(cell.width) * cell.height * 4, 0);
  const int x0 = static_cast<int>(r.origin.x), y0 = static_cast<int>(r.origin.y);
  const int w = static_cast<int>(r.size.width), h = static_cast<int>(r.size.height);
  // Where the kept part sits in the whole picture: centred, moved by the offset (y up).
  const int left = static_cast<int>(std::lround((whole.width - r.size.width) / 2 + offset.x));
  // Example: whole 100 × 80, kept 60 × 40, offset (5, 3) gives left = 20 + 5 = 25 and top = 20 − 3
  // = 17, because the offset's y points up while cell rows go down.
  const int top = static_cast<int>(std::lround((whole.height - r.size.height) / 2 - offset.y));
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      // A rotated frame lies turned in the atlas, h pixels wide and w high. Cell pixel (row, col)
      // is read from atlas column x0 + h − 1 − row and atlas row y0 + col, so (0, 0) comes from
      // the region's top-right corner.
      const int ax = frame->rotated() ? x0 + (h - 1 - row) : x0 + col;
      const int ay = frame->rotated() ? y0 + col : y0 + row;
      const int cx = left + col, cy = top + row;
      // Pixels that fall outside the atlas or the cell are skipped, and nothing is read from an
      // atlas with no pixels.
      if (ax < 0 || ay < 0 || ax >= aw || ay >= ah || cx < 0 || cy < 0 || cx >= cell.width || cy >= cell.height ||
          atlas->second.empty())
        continue;
      // The four bytes of each pixel are copied unchanged, keeping straight alpha.
      std::copy_n(&atlas->second[(static_cast<size_t>(ay) * aw + ax) * 4], 4,
                  &cell.rgba[(static_cast<size_t>(cy) * cell.width + cx) * 4]);
    }
  cells_.push_back(std::move(cell));
}

bool ContactSheet::write(const std::string& path, std::string* error) const {
  // Lay the cells out in rows, a heading before each sheet.
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  std::vector<std::pair<std::string, Place>> headings;
  // With 9 and 16 points these come to ceil(12.6) = 13 and 24 pixels.
  const int labelHeight = static_cast<int>(std::ceil(kLabelPoints * 1.4f));
  const int headingHeight = static_cast<int>(std::ceil(kHeadingPoints * 1.5f));
  int x = kGap, y = kGap, rowHeight = 0;
  std::string sheet;
  for (const Cell& c : cells_) {
    // A cell is as wide as its picture or its label, whichever is wider.
    const int cellWidth = std::max(c.width, static_cast<int>(std::ceil(textWidth(c.name, kLabelPoints))));
    // A change of sheet closes the current row, puts the heading at the left, and starts the
    // sheet's first row below the heading. The first sheet has no row above it to skip.
    if (c.sheet != sheet) {
      if (!sheet.empty()) y += rowHeight + kGap;
      headings.push_back({c.sheet, {kGap, y}});
      y += headingHeight;
      x = kGap;
      rowHeight = 0;
      sheet = c.sheet;
    } else if (x + cellWidth + kGap > kMaxWidth) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    places.push_back({x, y});
    // Each cell takes its width plus a gap on both sides. rowHeight tracks the tallest picture
    // plus label in the row.
    x += cellWidth + kGap * 2;
    rowHeight = std::max(rowHeight, c.height + labelHeight);
  }
  // The height ends just below the last row. Example: a last row at y 500 with rowHeight 113 gives
  // 619 rows.
  Canvas canvas(kMaxWidth, y + rowHeight + kGap);
  const uint8_t black[3] = {0, 0, 0}, blue[3] = {20, 40, 140};
  for (const auto& [name, at] : headings) drawText(canvas, name, kHeadingPoints, at.x, at.y, blue);
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& c = cells_[i];
    const Place p = places[i];
    for (int r = 0; r < c.height; ++r)
      for (int col = 0; col < c.width; ++col) {
        // A grey checkerboard shows where the frame is clear.
        const uint8_t shade = ((r / kChecker + col / kChecker) % 2) ? 200 : 230;
        // Squares of kChecker pixels alternate. Example: r = 3, col = 10 gives 0 + 1 = 1, which is
        // odd, so the square is the darker 200.
        const uint8_t back[4] = {shade, shade, shade, 255};
        canvas.put(p.x + col, p.y + r, back);
        // The frame is blended over the square just painted, so its clear pixels show the
        // checkerboard.
        canvas.put(p.x + col, p.y + r, &c.rgba[(static_cast<size_t>(r) * c.width + col) * 4]);
      }
    // The label starts one pixel under the picture, inside the labelHeight already counted in
    // rowHeight.
    drawText(canvas, c.name, kLabelPoints, p.x, p.y + c.height + 1, black);
  }
  // The rows are already bottom first, so the buffer goes to the writer as it is.
  return platform::writePNG(path, canvas.rgba, canvas.width, canvas.height, error);
}

}  // namespace cb::resourcecheck
