/*
 * Reads BMFont text descriptions into font configurations and checks the glyph rects and offsets,
 * the kerning pairs, and the atlas path beside the file. It also checks that the -hd file is
 * chosen at content scale 2 and how the configuration cache behaves. TearDown empties that cache
 * and puts the global content scale back to 1 so no test sees another's state.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/scene/CCDirector.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCBMFontConfiguration.h"
#include "tests/engine/render/LabelSupport.h"
#include "tests/engine/render/SheetFixture.h"

using namespace cb;

namespace {

class BMFontConfiguration : public testing::Test {
 protected:
  void TearDown() override {
    fontConfigRemoveCache();
    globalContentScaleFactor = 1;
  }
  test::ResourceFolder resources_;
};

TEST_F(BMFontConfiguration, ReadsGlyphsKerningAndTheSheetBesideTheFile) {
  // Glyph fields are id, x, y, width, height, x offset, y offset and x advance, as the checks on
  // 'A' below show; the kerning pair gives A followed by B an amount of -2.
  resources_.dir().write("fonts/f.fnt", test::fntText(30, "sheet.png", {{65, 2, 4, 20, 24, 1, 3, 22}, {66, 30, 4, 18, 24, 0, 3, 19}},
                                          {{65, 66, -2}}));
  CCBMFontConfiguration* c = CCBMFontConfiguration::configurationWithFNTFile("fonts/f.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->commonHeight(), 30);
  // The page image is resolved against the directory of the .fnt file.
  EXPECT_EQ(c->atlasName(), "fonts/sheet.png");
  // The glyph-count and kerning-count lines are not glyphs or pairs.
  EXPECT_EQ(c->glyphCount(), 2u);
  EXPECT_EQ(c->kerningCount(), 1u);
  ASSERT_TRUE(c->hasCharacter('A'));
  EXPECT_FALSE(c->hasCharacter('C'));
  const BMFontDef* a = c->fontDef('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->rect.origin.x, 2);
  EXPECT_EQ(a->rect.size.height, 24);
  EXPECT_EQ(a->xOffset, 1);
  EXPECT_EQ(a->yOffset, 3);
  EXPECT_EQ(a->xAdvance, 22);
  EXPECT_EQ(c->fontDef('C'), nullptr);
  EXPECT_EQ(c->kerningAmount('A', 'B'), -2);
  // Kerning is ordered: the reverse pair has no entry and gives 0.
  EXPECT_EQ(c->kerningAmount('B', 'A'), 0);

  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "<CCBMFontConfiguration = %p | ", static_cast<void*>(c));
  EXPECT_EQ(c->description(), std::string(prefix) + "Glphys:2 Kernings:1 | Image = fonts/sheet.png>");
}

TEST_F(BMFontConfiguration, RetinaDevicesReadTheSuffixedFile) {
  resources_.dir().write("f.fnt", test::fntText(30, "f.png", {{65, 0, 0, 10, 10, 0, 0, 10}}));
  resources_.dir().write("f-hd.fnt", test::fntText(60, "f-hd.png", {{65, 0, 0, 20, 20, 0, 0, 20}}));
  // At scale 2 the loader reads f-hd.fnt, whose common height is 60.
  globalContentScaleFactor = 2;
  CCBMFontConfiguration* c = CCBMFontConfiguration::configurationWithFNTFile("f.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->commonHeight(), 60);
}

TEST_F(BMFontConfiguration, TheCacheSharesParsesKeepsNoFailuresAndEmptiesOnPurge) {
  EXPECT_EQ(fontConfigLoadFile("late.fnt"), nullptr);
  // A failure is not remembered: the file can appear later.
  resources_.dir().write("late.fnt", test::fntText(30, "late.png", {{65, 0, 0, 10, 10, 0, 0, 10}}));
  // The folder is rescanned so the newly written file can be found.
  resources_.rescan();
  Ref<CCBMFontConfiguration> first(fontConfigLoadFile("late.fnt"));
  ASSERT_NE(first, nullptr);
  // A second load returns the cached configuration itself.
  EXPECT_EQ(fontConfigLoadFile("late.fnt"), first.get());

  // The director's memory purge reaches the cache.
  CCDirector::sharedDirector()->purgeCachedData();
  // first is still held, so the fresh parse cannot reuse its address, and a different pointer
  // shows the cache really was emptied.
  Ref<CCBMFontConfiguration> again(fontConfigLoadFile("late.fnt"));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again.get(), first.get());
}

}  // namespace
