// For tests that build the heads-up display: a game that writes down what
// the display asks of it, and a small stand-in for the game's bitmap font so
// that the display's labels exist without the generated resources.
#pragma once

#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "game/world/TrovGameUI.h"
#include "tests/engine/render/LabelSupport.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/engine/render/SheetFixture.h"

namespace cb::test {

// The calls as short words: "fly", "land", "ability X,Y" (whole points),
// "ability off", "pause".
class RecordingGameUIDelegate : public TrovGameUIDelegate {
 public:
  std::vector<std::string> calls;
  void activeWingsFromTrovGameUI() override { calls.push_back("fly"); }
  void deactiveWingsFromTrovGameUI() override { calls.push_back("land"); }
  void activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) override {
    calls.push_back("ability " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
  }
  void deactiveAbilityFromTrovGameUI() override { calls.push_back("ability off"); }
  void pauseFromTrovGameUI() override { calls.push_back("pause"); }
};

// "NougatBMFont.fnt" with digits and "xm-,/" in the folder that serves as
// the resource bundle. Call CCLabelBMFont::purgeCachedData() in TearDown.
inline void writeStubGameFont(ResourceFolder& resources) {
  const std::string chars = "0123456789xm-,/";
  std::string glyphs;
  for (size_t i = 0; i < chars.size(); ++i)
    glyphs += "char id=" + std::to_string(int(chars[i])) + " x=" + std::to_string(i * 6) +
              " y=0 width=5 height=8 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=0\n";
  std::string text = fntText(10, "stubfont.png", {});
  text.insert(text.find("kernings"), glyphs);
  resources.dir().write("NougatBMFont.fnt", text);
  ASSERT_TRUE(writePNG(resources.dir().file("stubfont.png"), 128, 16, PNG_FORMAT_RGBA,
                       std::vector<uint8_t>(128 * 16 * 4, 255)));
  resources.rescan();
}

}  // namespace cb::test
