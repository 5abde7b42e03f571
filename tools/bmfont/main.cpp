// Draws the game's bitmap font "NougatBMFont.fnt" from the "Nougat" system
// font: a glyph sheet (white, coverage as alpha) and its text description
// with the printable ASCII characters and their kerning pairs. Writes the
// plain files and the "-hd" and "-HD" ones at twice the pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/text/Font.h"
#include "tools/common/CoverageImage.h"

namespace {

constexpr const char* kFontName = "Nougat";
constexpr const char* kBaseName = "NougatBMFont";
constexpr float kPointSize = 32;
constexpr char32_t kFirstChar = 32, kLastChar = 126;
constexpr int kSheetWidth = 512;  // points; the rows grow downwards as needed
constexpr int kPadding = 2;       // pixels between glyphs, so filtering keeps them apart

struct Glyph {
  char32_t id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int xOffset = 0, yOffset = 0, xAdvance = 0;
  std::vector<uint8_t> coverage;  // width x height
};

bool writeFont(const std::string& dir, int scale, const std::string& suffix) {
  cb::AutoreleasePool pool;
  cb::Font* font = cb::Font::fontWithName(kFontName, kPointSize);
  if (!font) {
    std::fprintf(stderr, "bmfont: font %s not found\n", kFontName);
    return false;
  }
  const float s = static_cast<float>(scale);
  // base is the ascender in pixels at this scale; each glyph's yOffset = base - b.top turns the
  // bitmap's height above the baseline into a distance from the line's top, e.g. ascender 30 at
  // scale 2 gives base 60, and a bitmap top of 44 gives yoffset 16.
  const int base = static_cast<int>(std::lround(font->ascender() * s));
  const int lineHeight = static_cast<int>(std::lround(font->lineHeight() * s));

  std::vector<Glyph> glyphs;
  for (char32_t c = kFirstChar; c <= kLastChar; ++c) {
    Glyph g;
    g.id = c;
    // The advance is rounded separately at each scale, so the doubled files are not always exactly
    // twice the plain one: an advance of 8.4 points becomes 8 pixels at scale 1 but 17 at scale 2.
    g.xAdvance = static_cast<int>(std::lround(font->advanceForCharacter(c) * s));
    const std::u32string one(1, c);
    // With the pen at 0, b.left is the bitmap's offset from the glyph's origin, which is written
    // as xoffset.
    const float pen = 0;
    // If the callback never runs for a character, its width, height and coverage stay empty, but
    // the glyph is still kept with its advance, so the character still moves the pen.
    font->rasterizeCharacters(one, &pen, s, [&](size_t, const cb::GlyphBitmap& b) {
      g.width = b.width;
      g.height = b.rows;
      g.xOffset = b.left;
      g.yOffset = base - b.top;
      g.coverage.resize(static_cast<size_t>(b.width) * b.rows);
      // Rows are copied one at a time because the rasteriser's pitch can exceed its width; the
      // copy is packed at exactly width bytes per row, as the sheet blit below expects.
      for (int r = 0; r < b.rows; ++r)
        std::copy_n(b.coverage + static_cast<ptrdiff_t>(r) * b.pitch, b.width,
                    g.coverage.begin() + static_cast<ptrdiff_t>(r) * b.width);
    });
    glyphs.push_back(std::move(g));
  }

  // Shelf packing, row by row.
  const int sheetWidth = kSheetWidth * scale;
  // Packing starts one padding in from the sheet's corner, so every glyph has padding on all four
  // sides.
  int x = kPadding, y = kPadding, rowHeight = 0;
  for (Glyph& g : glyphs) {
    // A glyph moves to a new row when it plus its trailing padding would pass the sheet's right
    // edge.
    if (x + g.width + kPadding > sheetWidth) {
      x = kPadding;
      // The next row starts below the tallest glyph of the finished row, plus padding.
      y += rowHeight + kPadding;
      rowHeight = 0;
    }
    g.x = x;
    g.y = y;
    x += g.width + kPadding;
    rowHeight = std::max(rowHeight, g.height);
  }
  // The height is rounded up to a multiple of 4 after the last row and its padding: an end of 133
  // pixels becomes 136, while 132 stays 132.
  const int sheetHeight = (y + rowHeight + kPadding + 3) / 4 * 4;

  // The sheet starts at zero coverage, so the padding and any unused area come out fully
  // transparent.
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight, 0);
  for (const Glyph& g : glyphs) {
    for (int r = 0; r < g.height; ++r)
      std::copy_n(g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width, g.width,
                  sheet.begin() + static_cast<ptrdiff_t>(g.y + r) * sheetWidth + g.x);
  }
  const std::string sheetName = std::string(kBaseName) + suffix + ".png";
  std::string error;
  if (!cb::tools::writeCoveragePNG(dir + "/" + sheetName, sheet, sheetWidth, sheetHeight, &error)) {
    std::fprintf(stderr, "bmfont: %s\n", error.c_str());
    return false;
  }

  std::vector<std::string> kernings;
  // Without kerning the file still gets a "kernings count=0" line.
  if (font->hasKerning()) {
    // Every ordered pair of the 95 characters, 9025 in all, is tried; only pairs whose rounded
    // amount is nonzero are kept, so a pair of -0.4 points is dropped at scale 1 but listed as -1
    // at scale 2.
    for (char32_t a = kFirstChar; a <= kLastChar; ++a)
      for (char32_t b = kFirstChar; b <= kLastChar; ++b) {
        int amount = static_cast<int>(std::lround(font->kerningBetween(a, b) * s));
        if (amount != 0)
          kernings.push_back("kerning first=" + std::to_string(a) + " second=" + std::to_string(b) +
                             " amount=" + std::to_string(amount));
      }
  }

  // The sheet is already written by now; if the description cannot be written, the PNG stays
  // behind.
  std::ofstream out(dir + "/" + kBaseName + suffix + ".fnt");
  // The size is the point size times the scale: 32 for the plain file, 64 for the doubled ones.
  out << "info face=\"" << kFontName << "\" size=" << static_cast<int>(kPointSize * s)
      << " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing="
      << kPadding << "," << kPadding << "\n";
  out << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << sheetWidth
      << " scaleH=" << sheetHeight << " pages=1 packed=0\n";
  out << "page id=0 file=\"" << sheetName << "\"\n";
  // Every character from 32 to 126 is pushed above, so the count is always 95.
  out << "chars count=" << glyphs.size() << "\n";
  for (const Glyph& g : glyphs) {
    out << "char id=" << static_cast<unsigned>(g.id) << " x=" << g.x << " y=" << g.y << " width=" << g.width
        << " height=" << g.height << " xoffset=" << g.xOffset << " yoffset=" << g.yOffset
        << " xadvance=" << g.xAdvance << " page=0 chnl=15\n";
  }
  out << "kernings count=" << kernings.size() << "\n";
  for (const std::string& k : kernings) out << k << "\n";
  // The stream's state is checked only after close, so a failure to open, write or flush is
  // reported here as a single error.
  out.close();
  if (!out) {
    std::fprintf(stderr, "bmfont: cannot write %s%s.fnt\n", kBaseName, suffix.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output directory, is accepted.
  if (argc != 2) {
    std::fprintf(stderr, "usage: bmfont OUTPUT_DIRECTORY\n");
    return 2;
  }
  // "-hd" is the engine's retina suffix, "-HD" the name the game's image
  // manager asks for; both are the same font at twice the pixels.
  return writeFont(argv[1], 1, "") && writeFont(argv[1], 2, "-hd") && writeFont(argv[1], 2, "-HD") ? 0 : 1;
}
