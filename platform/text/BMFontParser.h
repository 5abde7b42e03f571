// Reader of bitmap-font descriptions (".fnt", text form): the line height, the
// glyph sheet's file name, one record per glyph and the kerning pairs. The
// engine's font configuration takes the result over as it is.
//
// Lines are "tag key=value key=value ..." with any amount of blank space;
// values are integers or quoted text. Keys are read by name, so a missing key
// reads as 0 instead of shifting the values after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Geometry.h"

namespace cb {

struct BMFontDef {
  uint16_t charID = 0;
  CGRect rect;  // pixels in the sheet
  int16_t xOffset = 0;
  int16_t yOffset = 0;
  int16_t xAdvance = 0;
};

struct BMFontPadding {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Kerning table key of a pair of characters.
constexpr int32_t bmfontKerningKey(uint32_t first, uint32_t second) {
  return static_cast<int32_t>((first << 16) | (second & 0xFFFFu));
}

struct BMFontDescription {
  // The sheet's file name joined to the directory of the .fnt name.
  std::string atlasName;
  int32_t commonHeight = 0;
  // All zero: the info line's padding is not applied to glyphs.
  BMFontPadding padding;
  // Keyed by character code; the keys are the font's character set.
  std::unordered_map<uint32_t, BMFontDef> fontDefs;
  // Keyed by bmfontKerningKey(first, second); the amount in pixels, in the
  // same 16-bit range as advances so that sums of them cannot overflow.
  std::unordered_map<int32_t, int32_t> kernings;
  // Lines that were damaged and left out (bad numbers, out-of-range values).
  size_t skippedLines = 0;

  bool hasCharacter(uint32_t c) const { return fontDefs.count(c) != 0; }
  // 0 when the pair has no entry.
  int32_t kerningAmount(uint32_t first, uint32_t second) const;
};

// Larger descriptions are refused: real fonts stay far below this.
inline constexpr size_t kBMFontMaxFileSize = 4u << 20;

// Parses the text of a description. `fntFile` is the name the description was
// asked for, whose directory the sheet name is joined to. On failure returns
// false and says why in `error` (when given); `out` is then unspecified.
// Damaged glyph and kerning lines are skipped and counted, not fatal; a
// description without a usable sheet name is.
bool parseBMFontDescription(std::string_view text, const std::string& fntFile, BMFontDescription& out,
                            std::string* error = nullptr);

// Reads `path` (already resolved by the caller) and parses it as above.
bool loadBMFontDescription(const std::string& path, const std::string& fntFile, BMFontDescription& out,
                           std::string* error = nullptr);

// The padding an "info" line gives ("padding=top,right,bottom,left"); false
// when the line has none or it does not read as four integers.
bool parseBMFontPadding(std::string_view infoLine, BMFontPadding& out);

}  // namespace cb
