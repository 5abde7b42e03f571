#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/scene/CCDirector.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCLabelBMFont.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTextureCache.h"
#include "tests/engine/render/LabelSupport.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/engine/render/SheetFixture.h"

using namespace cb;

namespace {

// Every glyph of the test font is 8 x 16 pixels, drawn 1 pixel right and 2
// down of its pen position, and advances 10; lines are 20 high. A glyph's
// centre therefore sits at x = pen + 5 and y = line bottom + 10.
constexpr int kAdvance = 10, kLineHeight = 20;
constexpr float kFirstX = 5, kFirstY = 10;

std::string testFont(int scale = 1) {
  std::vector<test::FntGlyph> glyphs;
  std::string chars = " ABCD0123456789";
  for (size_t i = 0; i < chars.size(); ++i) {
    int id = static_cast<unsigned char>(chars[i]);
    glyphs.push_back({id, static_cast<int>(i % 8) * 10 * scale, static_cast<int>(i / 8) * 20 * scale, 8 * scale,
                      16 * scale, 1 * scale, 2 * scale, kAdvance * scale});
  }
  std::string text = test::fntText(kLineHeight * scale, scale == 1 ? "font.png" : "font-hd.png", {}, {{'A', 'B', -2}});
  // fntText takes a fixed list; the glyph lines go in after the header.
  std::string lines;
  for (const auto& g : glyphs) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0\n",
                  g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
    lines += buf;
  }
  size_t at = text.find("kernings");
  return text.substr(0, at) + lines + text.substr(at);
}

class LabelBMFont : public test::TextureFolderTest {
 protected:
  void SetUp() override {
    TextureFolderTest::SetUp();
    CCDirector::sharedDirector();  // its creation resets the scale factor
    for (int scale : {1, 2}) {
      unsigned side = 128 * static_cast<unsigned>(scale);
      ASSERT_TRUE(test::writePNG(dir_.file(scale == 1 ? "font.png" : "font-hd.png"), side, side, PNG_FORMAT_RGBA,
                                 std::vector<uint8_t>(size_t{side} * side * 4, 255)));
    }
    dir_.write("font.fnt", testFont(1));
    dir_.write("font-hd.fnt", testFont(2));
  }
  void TearDown() override {
    CCLabelBMFont::purgeCachedData();
    globalContentScaleFactor = 1;
    TextureFolderTest::TearDown();
  }

  static CCSprite* glyph(CCLabelBMFont* l, int index) { return dynamic_cast<CCSprite*>(l->getChildByTag(index)); }
  static CGPoint at(CCLabelBMFont* l, int index) {
    CCSprite* g = glyph(l, index);
    EXPECT_NE(g, nullptr) << "no glyph " << index;
    return g ? g->position() : CGPointMake(-1000, -1000);
  }
};

TEST_F(LabelBMFont, PlacesGlyphsWithKerningAndLineBreaks) {
  const struct {
    const char* text;
    std::vector<CGPoint> centres;  // per character index; (-1, -1) for none
    CGSize size;
  } cases[] = {
      // B is drawn 2 pixels closer: the pair (A, B) kerns by -2. The first
      // character pairs with no previous one.
      {"AB", {{kFirstX, kFirstY}, {kFirstX + kAdvance - 2, kFirstY}}, {2 * kAdvance - 2, kLineHeight}},
      {"BA", {{kFirstX, kFirstY}, {kFirstX + kAdvance, kFirstY}}, {2 * kAdvance, kLineHeight}},
      // A break at the very end opens no line; one inside does.
      {"A\n", {{kFirstX, kFirstY}, {-1, -1}}, {kAdvance, kLineHeight}},
      {"A\nBA", {{kFirstX, kFirstY + kLineHeight}, {-1, -1}, {kFirstX, kFirstY}, {kFirstX + kAdvance, kFirstY}},
       {2 * kAdvance, 2 * kLineHeight}},
      // Characters the font lacks take no room; their neighbours kern.
      {"AzB", {{kFirstX, kFirstY}, {-1, -1}, {kFirstX + kAdvance - 2, kFirstY}}, {2 * kAdvance - 2, kLineHeight}},
      // Nor do pairs kern across a line break.
      {"A\nB", {{kFirstX, kFirstY + kLineHeight}, {-1, -1}, {kFirstX, kFirstY}}, {kAdvance, 2 * kLineHeight}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CCLabelBMFont* l = CCLabelBMFont::labelWithString(c.text, "font.fnt");
    ASSERT_NE(l, nullptr);
    for (size_t i = 0; i < c.centres.size(); ++i) {
      CCSprite* g = glyph(l, static_cast<int>(i));
      if (c.centres[i].x < 0) {
        EXPECT_TRUE(!g || !g->visible()) << i;
        continue;
      }
      ASSERT_NE(g, nullptr) << i;
      EXPECT_EQ(g->position().x, c.centres[i].x) << i;
      EXPECT_EQ(g->position().y, c.centres[i].y) << i;
      EXPECT_EQ(g->textureRect().size.width, 8);
    }
    EXPECT_EQ(l->contentSize().width, c.size.width);
    EXPECT_EQ(l->contentSize().height, c.size.height);
  }
}

TEST_F(LabelBMFont, RetinaFontsArePlacedInPoints) {
  globalContentScaleFactor = 2;
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("AB", "font.fnt");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->configuration()->commonHeight(), 2 * kLineHeight);
  EXPECT_EQ(at(l, 1).x, kFirstX + kAdvance - 1);  // kerning of -2 pixels is 1 point
  EXPECT_EQ(glyph(l, 0)->textureRect().size.width, 8);
  EXPECT_EQ(l->contentSize().height, kLineHeight);
}

TEST_F(LabelBMFont, ChangingTheTextReusesGlyphs) {
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("12345", "font.fnt");
  ASSERT_NE(l, nullptr);
  CCSprite* first = glyph(l, 0);
  l->setString("9");
  EXPECT_EQ(l->children()->count(), 5u);
  EXPECT_EQ(glyph(l, 0), first);
  EXPECT_TRUE(first->visible());
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(glyph(l, i)->visible()) << i;
  EXPECT_EQ(l->contentSize().width, kAdvance);
  // Longer again: the hidden ones come back, one more is made.
  l->setString("123456");
  EXPECT_EQ(l->children()->count(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(glyph(l, i)->visible()) << i;
  l->setString("");
  EXPECT_EQ(l->contentSize().width, 0);
}

// Words move to the next line whole, blanks before a break go, and a word
// wider than a line is broken inside rather than pushed down line after line.
TEST_F(LabelBMFont, WrapsAtTheWidth) {
  const struct {
    const char* text;
    float width;
    const char* laidOut;
  } cases[] = {
      {"AAA BBB", 100, "AAA BBB"},
      {"AAA BBB", 50, "AAA\nBBB"},
      {"AAA   BBB", 50, "AAA\nBBB"},
      {"AB CD AB", 55, "AB CD\nAB"},
      {"AAA\nBBB CCC", 50, "AAA\nBBB\nCCC"},
      {"AAAAAAAAAA", 35, "AAA\nAAA\nAAA\nA"},
      {"AB CCCCCCCCCC D", 35, "AB\nCCC\nCCC\nCCC\nC D"},
      {"AAAAAAAAAA", 5, "A\nA\nA\nA\nA\nA\nA\nA\nA\nA"},
      {"AAA BBB", -1, "AAA BBB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CCLabelBMFont* l = CCLabelBMFont::labelWithString(c.text, "font.fnt", c.width, kCCTextAlignmentLeft);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->string(), c.laidOut);
    EXPECT_EQ(l->initialString(), c.text);
  }
  // Changing the width lays the user's text out again.
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("AAA BBB", "font.fnt", 50, kCCTextAlignmentLeft);
  l->setWidth(200);
  EXPECT_EQ(l->string(), "AAA BBB");
}

TEST_F(LabelBMFont, AlignsEachLineByItsOwnWidth) {
  // Lines "AAA" (29 wide to the last glyph's edge) and "A" (9) in a label 30 wide.
  const struct {
    CCTextAlignment alignment;
    float firstLineX, secondLineX;
  } cases[] = {
      {kCCTextAlignmentLeft, kFirstX, kFirstX},
      {kCCTextAlignmentCenter, kFirstX + (15 - 29 / 2), kFirstX + (15 - 9 / 2)},
      {kCCTextAlignmentRight, kFirstX + (30 - 29), kFirstX + (30 - 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    CCLabelBMFont* l = CCLabelBMFont::labelWithString("AAA\nA", "font.fnt", -1, c.alignment);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->contentSize().width, 30);
    EXPECT_EQ(at(l, 0).x, c.firstLineX);
    EXPECT_EQ(at(l, 2).x, c.firstLineX + 2 * kAdvance);
    EXPECT_EQ(at(l, 4).x, c.secondLineX);
  }
  // A text that starts with a break still aligns the lines after it.
  CCLabelBMFont* late = CCLabelBMFont::labelWithString("\nAAA\nA", "font.fnt", -1, kCCTextAlignmentRight);
  EXPECT_EQ(at(late, 1).x, kFirstX + 1);
  EXPECT_EQ(at(late, 5).x, kFirstX + 21);
  // Wrapped lines align too.
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("AAA A", "font.fnt", 35, kCCTextAlignmentRight);
  ASSERT_EQ(l->string(), "AAA\nA");
  EXPECT_EQ(at(l, 4).x, kFirstX + 21);
}

TEST_F(LabelBMFont, AnchorChangesKeepTheLayout) {
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("AAA\nA", "font.fnt", -1, kCCTextAlignmentCenter);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->anchorPoint().x, 0.5f);
  const float aligned = at(l, 4).x;
  // The same anchor point lays nothing out again.
  glyph(l, 4)->setPosition(CGPointMake(99, 0));
  l->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  EXPECT_EQ(at(l, 4).x, 99);
  // Another one does, alignment included.
  l->setAnchorPoint(CGPointMake(0, 0));
  EXPECT_EQ(at(l, 4).x, aligned);
}

TEST_F(LabelBMFont, ColourAndOpacityReachEveryGlyph) {
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("AB", "font.fnt");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->doesOpacityModifyRGB());  // the sheet has alpha, so it is premultiplied
  l->setColor(ccc3(200, 100, 0));
  l->setOpacity(128);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(glyph(l, i)->color(), ccc3(200, 100, 0));
    EXPECT_EQ(glyph(l, i)->opacity(), 128);
  }
  // New glyphs take them on as they are made.
  l->setString("ABCD");
  EXPECT_EQ(glyph(l, 3)->color(), ccc3(200, 100, 0));
  EXPECT_EQ(glyph(l, 3)->opacity(), 128);
}

TEST_F(LabelBMFont, AnUnreadableFontShowsNothing) {
  CCLabelBMFont* l = CCLabelBMFont::labelWithString("AB", "missing.fnt");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->configuration(), nullptr);
  EXPECT_EQ(l->children() ? l->children()->count() : 0u, 0u);
  EXPECT_EQ(l->contentSize().width, 0);
  // A readable one later brings the text up.
  l->setFntFile("font.fnt");
  ASSERT_NE(l->configuration(), nullptr);
  EXPECT_EQ(l->contentSize().width, 2 * kAdvance - 2);
  EXPECT_EQ(l->texture(), CCTextureCache::sharedTextureCache()->textureForKey("font.png"));
}

// Values a damaged or hostile description carries are refused where they are
// read: the label still lays out, without them.
TEST_F(LabelBMFont, HostileDescriptionsAreRefusedWhereRead) {
  const std::string glyphs =
      "char id=65 x=0 y=0 width=8 height=16 xoffset=1 yoffset=2 xadvance=10\n"
      "char id=66 x=10 y=0 width=8 height=16 xoffset=1 yoffset=2 xadvance=10\n";
  // A kerning amount that overflows any sum with an advance is left out.
  dir_.write("kern.fnt", test::fntText(kLineHeight, "font.png", {}, {{'A', 'B', 2147483647}}) + glyphs);
  CCLabelBMFont* kerned = CCLabelBMFont::labelWithString("AB", "kern.fnt");
  ASSERT_NE(kerned, nullptr);
  EXPECT_EQ(at(kerned, 1).x, kFirstX + kAdvance);
  // A sheet name that is a directory (here the font's own folder) is no sheet.
  dir_.write("dir.fnt", test::fntText(kLineHeight, ".", {}) + glyphs);
  CCLabelBMFont* noSheet = CCLabelBMFont::labelWithString("AB", "dir.fnt");
  ASSERT_NE(noSheet, nullptr);
  ASSERT_NE(noSheet->texture(), nullptr);
  EXPECT_EQ(noSheet->texture()->name(), 0u);  // the empty texture of a label without a sheet
}

}  // namespace
