// Bitmap-font descriptions for the label tests.
#pragma once

#include <initializer_list>
#include <string>

namespace cb::test {

// A .fnt description: one "char" line per entry of `chars` (id, x, y, width,
// height, xoffset, yoffset, xadvance) and the kerning pairs.
struct FntGlyph {
  int id, x, y, width, height, xoffset, yoffset, xadvance;
};
struct FntKerning {
  int first, second, amount;
};

inline std::string fntText(int lineHeight, const std::string& sheet, std::initializer_list<FntGlyph> glyphs,
                           std::initializer_list<FntKerning> kernings = {}) {
  std::string s = "info face=\"Test\" size=32 bold=0 italic=0 padding=0,0,0,0 spacing=1,1\n";
  s += "common lineHeight=" + std::to_string(lineHeight) + " base=26 scaleW=256 scaleH=256 pages=1 packed=0\n";
  s += "page id=0 file=\"" + sheet + "\"\n";
  s += "chars count=" + std::to_string(glyphs.size()) + "\n";
  for (const FntGlyph& g : glyphs) {
    s += "char id=" + std::to_string(g.id) + " x=" + std::to_string(g.x) + " y=" + std::to_string(g.y) +
         " width=" + std::to_string(g.width) + " height=" + std::to_string(g.height) +
         " xoffset=" + std::to_string(g.xoffset) + " yoffset=" + std::to_string(g.yoffset) +
         " xadvance=" + std::to_string(g.xadvance) + " page=0 chnl=0\n";
  }
  s += "kernings count=" + std::to_string(kernings.size()) + "\n";
  for (const FntKerning& k : kernings) {
    s += "kerning first=" + std::to_string(k.first) + " second=" + std::to_string(k.second) +
         " amount=" + std::to_string(k.amount) + "\n";
  }
  return s;
}

}  // namespace cb::test
