// Fonts by name over FreeType: the table of names the game and the engine ask
// for, each mapped to a font file installed with the system or shipped with
// the game.
//
// Sizes and metrics are in points; rasterising takes a pixels-per-point scale.
// Faces are opened once per file and shared; every FreeType call runs under
// one lock, so fonts may be used from the texture loader thread too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace cb {

namespace detail {
class FontFace;
}

// One glyph's coverage, 8 bits per pixel, as the rasteriser hands it out.
struct GlyphBitmap {
  const uint8_t* coverage = nullptr;
  int width = 0;
  int rows = 0;
  int pitch = 0;  // bytes from one row to the next
  int left = 0;   // pixels from the pen position to the first column
  int top = 0;    // pixels from the baseline up to the first row
};

class Font : public Object {
  CB_OBJECT(Font)
 public:
  // Sizes outside this range make no font: rasterising cost grows with the size.
  static constexpr float kMaxPointSize = 2048.0f;

  // An autoreleased font, or nullptr for a name that is not in the table, a
  // font file that cannot be opened, or a size that is not positive.
  static Font* fontWithName(const std::string& name, float pointSize);

  // Adds a name to the table or points an existing one at another file (the
  // game registers the fonts it ships). The file is opened on first use.
  static void registerFontFile(const std::string& name, const std::string& path);
  // Registers the fonts a resource directory ships: its "Fonts.plist" maps
  // family names to font files beside it. Entries whose file is missing or
  // that would leave the directory are skipped. Returns how many registered.
  static constexpr const char* kFontTableFile = "Fonts.plist";
  static int registerFontsInDirectory(const std::string& directory);
  // The file behind a name, or "" when the table has no such name.
  static std::string fontFileForName(const std::string& name);

  bool initWithName(const std::string& name, float pointSize);

  const std::string& fontName() const { return name_; }
  float pointSize() const { return pointSize_; }
  // Distance from the baseline up to the top of the tallest glyphs.
  float ascender() const { return ascender_; }
  // Distance from the baseline down, negative as the platform reports it.
  float descender() const { return descender_; }
  // Baseline-to-baseline distance.
  float lineHeight() const { return lineHeight_; }
  bool hasKerning() const;

  float advanceForCharacter(char32_t c) const;
  // Extra space (usually negative) between two neighbouring characters.
  float kerningBetween(char32_t left, char32_t right) const;
  // Both at once for a run, under one lock: advances[i] for text[i] and
  // kerning[i] between text[i - 1] and text[i] (kerning[0] is 0).
  void measureCharacters(std::u32string_view text, float* advances, float* kerning) const;

  // Rasterises each character at pointSize × scale pixels with its pen at
  // penX[i] pixels on the baseline. x may be fractional; the glyph is shifted
  // by the fraction. `sink` gets the index and the bitmap, `left` counted from
  // floor(penX[i]). It runs under the FreeType lock: it must not keep the
  // coverage pointer nor call back into fonts. Blanks and controls are skipped.
  void rasterizeCharacters(std::u32string_view text, const float* penX, float scale,
                           const std::function<void(size_t, const GlyphBitmap&)>& sink) const;

  std::string description() const override;

 private:
  std::string name_;
  float pointSize_ = 0;
  float ascender_ = 0;
  float descender_ = 0;
  float lineHeight_ = 0;
  std::shared_ptr<detail::FontFace> face_;
};

}  // namespace cb
