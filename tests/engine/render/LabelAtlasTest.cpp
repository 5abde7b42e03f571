/*
 * Checks character-map labels and plain atlas nodes against generated PNG maps of 12 x 2 tiles,
 * each tile 12 x 32 points and filled with its own grey level. Maps come with alpha, without
 * alpha, and as a double-size -hd copy. The tests cover which tile each character picks and its
 * texture coordinates, and retina cutting. They also cover atlas growth and sizing as the text
 * changes, when quads are rewritten, colour and opacity under premultiplication, loading from a
 * plist description, and a bare atlas node. TearDown purges the texture cache and resets the
 * content scale.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/scene/CCDirector.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCAtlasNode.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/CCTextureCache.h"
#include "tests/engine/render/LabelSupport.h"
#include "tests/engine/render/SheetFixture.h"
#include "tests/engine/render/RenderSupport.h"

using namespace cb;

namespace {

constexpr unsigned kItemW = 12, kItemH = 32, kPerRow = 12, kRows = 2;

class LabelAtlas : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // Made first: its creation resets the content scale factor.
    CCDirector::sharedDirector();
    writeMap("map.png", 1, true);
    writeMap("map-hd.png", 2, true);
    writeMap("opaque.png", 1, false);
  }
  void TearDown() override {
    // Purging the texture cache makes every test load its images again at its own scale.
    CCTextureCache::purgeSharedTextureCache();
    globalContentScaleFactor = 1;
  }

  // 12 x 2 tiles of 12 x 32 points; tile k is a flat gray.
  void writeMap(const std::string& name, unsigned scale, bool alpha) {
    // At scale 1 the map is 12 * 12 = 144 by 2 * 32 = 64 pixels; at scale 2 it is 288 by 128.
    const unsigned w = kPerRow * kItemW * scale, h = kRows * kItemH * scale;
    const unsigned channels = alpha ? 4 : 3;
    std::vector<uint8_t> px(size_t{w} * h * channels, 255);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        // The tile index comes from row and column: pixel (30, 40) at scale 1 lies in row 1,
        // column 2, so tile 14 with grey level 140.
        unsigned tile = (y / (kItemH * scale)) * kPerRow + x / (kItemW * scale);
        // Only the colour channels are written; alpha stays 255, and the highest grey, 23 * 10 =
        // 230, still fits in a byte.
        for (unsigned c = 0; c < 3; ++c) px[(size_t{y} * w + x) * channels + c] = static_cast<uint8_t>(tile * 10);
      }
    ASSERT_TRUE(test::writePNG(resources_.dir().file(name), w, h, alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB, px));
  }

  // With '.' as the first character, '.' is tile 0.
  static CCLabelAtlas* label(const std::string& text, const char* map = "map.png", unsigned first = '.') {
    return CCLabelAtlas::labelWithString(text, map, kItemW, kItemH, first);
  }

  test::ResourceFolder resources_;
};

// The tile a character shows and where in the image it is cut.
TEST_F(LabelAtlas, CharactersSelectTilesAndTheirTextureCoordinates) {
  // The image is 144 x 64 pixels; half a texel is cut from each side.
  const float W = 2 * 144, H = 2 * 64;
  // Positions are in half texels so the half-texel inset stays a whole number. A tile's left edge
  // is 2 * column * 12 + 1; '-' is one below '.' and maps to tile 255, which is row 21, column 3.
  const struct {
    char c;
    float left, top;  // in half texels
  } rows[] = {
      {'.', 1, 1},            // tile 0
      {'0', 2 * 2 * 12 + 1, 1},  // tile 2: third in the first row
      {'9', 2 * 11 * 12 + 1, 1},  // tile 11: last in the first row
      {':', 1, 2 * 32 + 1},   // tile 12: first in the second row
      // Below the first character wraps round to tile 255, far outside the image.
      {'-', 2 * 3 * 12 + 1, 2 * 21 * 32 + 1},
  };
  std::string text;
  // The text follows the rows, so quad i belongs to row i.
  for (const auto& r : rows) text += r.c;
  CCLabelAtlas* l = label(text);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->itemsPerRow(), kPerRow);
  ASSERT_EQ(l->itemsPerColumn(), kRows);
  const ccV3F_C4B_T2F_Quad* quads = l->textureAtlas()->quadsForReading();
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].c);
    const ccV3F_C4B_T2F_Quad& q = quads[i];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, rows[i].left / W);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, rows[i].top / H);
    // The right and bottom edges lie one tile minus a texel further on: one half texel is cut from
    // each side.
    EXPECT_FLOAT_EQ(q.br.texCoords.u, (rows[i].left + 2 * kItemW - 2) / W);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, (rows[i].top + 2 * kItemH - 2) / H);
    // The left, right, top and bottom edges are shared by the two corners on each side.
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, q.tl.texCoords.u);
    EXPECT_FLOAT_EQ(q.bl.texCoords.v, q.br.texCoords.v);
    EXPECT_FLOAT_EQ(q.tr.texCoords.u, q.br.texCoords.u);
    EXPECT_FLOAT_EQ(q.tr.texCoords.v, q.tl.texCoords.v);
    // Tiles stand side by side from the origin.
    EXPECT_EQ(q.bl.vertices.x, i * 12.0f);
    EXPECT_EQ(q.bl.vertices.y, 0);
    EXPECT_EQ(q.tr.vertices.x, (i + 1) * 12.0f);
    EXPECT_EQ(q.tr.vertices.y, 32);
  }
}

TEST_F(LabelAtlas, RetinaTilesAreCutFromTheLargerImage) {
  globalContentScaleFactor = 2;
  // At scale 2 the -hd map, 288 pixels wide, is used. '0' is still column 2, now of 24-pixel
  // tiles, while vertices and content size stay in points.
  CCLabelAtlas* l = label("0");
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->texture()->pixelsWide(), 288u);
  EXPECT_EQ(l->itemsPerRow(), kPerRow);
  const ccV3F_C4B_T2F_Quad& q = l->textureAtlas()->quadsForReading()[0];
  EXPECT_FLOAT_EQ(q.tl.texCoords.u, (2 * 2 * 24 + 1) / (2 * 288.0f));
  EXPECT_FLOAT_EQ(q.tr.vertices.x, 12);
  EXPECT_EQ(l->contentSize().width, 12);
  EXPECT_EQ(l->contentSize().height, 32);
}

TEST_F(LabelAtlas, TextChangesGrowTheAtlasAndSizeTheLabel) {
  CCLabelAtlas* l = label("12");
  ASSERT_NE(l, nullptr);
  // The atlas starts with room for exactly the first text's two characters.
  EXPECT_EQ(l->textureAtlas()->capacity(), 2u);
  const struct {
    const char* text;
    unsigned capacity;
    float width;
  } steps[] = {{"123", 3, 36}, {"12345", 5, 60}, {"1", 5, 12}, {"", 5, 0}};
  for (const auto& s : steps) {
    l->setString(s.text);
    EXPECT_EQ(l->string(), s.text);
    EXPECT_EQ(l->textureAtlas()->capacity(), s.capacity) << s.text;
    EXPECT_EQ(l->quadsToDraw(), std::string(s.text).size()) << s.text;
    EXPECT_EQ(l->contentSize().width, s.width) << s.text;
    EXPECT_EQ(l->contentSize().height, 32) << s.text;
  }
}

// An unchanged text is left alone; any other text is laid out again, however
// its hash compares.
TEST_F(LabelAtlas, OnlyAChangedTextRewritesTheQuads) {
  CCLabelAtlas* l = label("42");
  ASSERT_NE(l, nullptr);
  // The red colour is set after the quads were written with white.
  l->setColor(ccc3(255, 0, 0));
  l->setString("42");
  // The same text leaves the quads untouched, so they are still white; "43" lays them out again in
  // red.
  EXPECT_EQ(l->textureAtlas()->quadsForReading()[0].tl.colors, ccc4(255, 255, 255, 255));
  l->setString("43");
  EXPECT_EQ(l->textureAtlas()->quadsForReading()[0].tl.colors, ccc4(255, 0, 0, 255));
}

TEST_F(LabelAtlas, ColourAndOpacityFollowThePremultiplication) {
  const struct {
    const char* map;
    bool premultiplied;
    ccBlendFunc blend;
    // With premultiplied alpha the opacity scales the uniform colour: 255 * 128 / 255 = 128. The
    // opaque map keeps 255.
    ccColor3B uniformAtHalfOpacity;
  } rows[] = {
      {"map.png", true, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {128, 128, 128}},
      {"opaque.png", false, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {255, 255, 255}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.map);
    CCLabelAtlas* l = label("0", r.map);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->doesOpacityModifyRGB(), r.premultiplied);
    EXPECT_EQ(l->blendFunc(), r.blend);
    l->setOpacity(128);
    EXPECT_EQ(l->uniformColor(), r.uniformAtHalfOpacity);
    // The stored colour stays as set; only the uniform colour is scaled.
    EXPECT_EQ(l->color(), ccWHITE);
  }
  // Switching the premultiplication off keeps the colour as set.
  CCLabelAtlas* l = label("0");
  l->setColor(ccc3(200, 100, 50));
  l->setOpacity(128);
  // Each channel is scaled by 128 / 255 and truncated: 200 gives 100, 100 gives 50 and 50 gives
  // 25.
  EXPECT_EQ(l->uniformColor(), ccc3(100, 50, 25));
  l->setOpacityModifyRGB(false);
  EXPECT_EQ(l->uniformColor(), ccc3(200, 100, 50));
  EXPECT_EQ(l->color(), ccc3(200, 100, 50));
}

TEST_F(LabelAtlas, FromACharacterMapDescription) {
  // At scale 2 the description's pixel sizes, 24 x 64, become 12 x 32 points.
  globalContentScaleFactor = 2;
  auto describe = [&](const char* name, std::initializer_list<std::pair<const char*, Object*>> entries) {
    test::writePlist(resources_.dir(), name, test::dict(entries));
  };
  describe("digits.plist", {{"textureFilename", test::str("map.png")},
                            {"itemWidth", test::integer(24)},
                            {"itemHeight", test::integer(64)},
                            {"firstChar", test::integer(48)}});
  // Sizes and the first character may also be given as text.
  describe("text-numbers.plist", {{"textureFilename", test::str("map.png")},
                                  {"itemWidth", test::str("24")},
                                  {"itemHeight", test::str("64")},
                                  {"firstChar", test::str("48")}});
  describe("no-image.plist", {{"itemWidth", test::integer(24)},
                              {"itemHeight", test::integer(64)},
                              {"firstChar", test::integer(48)}});
  describe("zero-width.plist", {{"textureFilename", test::str("map.png")},
                                {"itemWidth", test::integer(0)},
                                {"itemHeight", test::integer(64)},
                                {"firstChar", test::integer(48)}});
  // Sizes no texture has, as numbers and as text.
  describe("huge-width.plist", {{"textureFilename", test::str("map.png")},
                                {"itemWidth", test::integer(4294967295)},
                                {"itemHeight", test::integer(64)},
                                {"firstChar", test::integer(48)}});
  describe("huge-text-height.plist", {{"textureFilename", test::str("map.png")},
                                      {"itemWidth", test::str("24")},
                                      {"itemHeight", test::str("4294967295")},
                                      {"firstChar", test::integer(48)}});
  describe("huge-first.plist", {{"textureFilename", test::str("map.png")},
                                {"itemWidth", test::integer(24)},
                                {"itemHeight", test::integer(64)},
                                {"firstChar", test::integer(65536)}});
  // A directory is no image.
  describe("directory-map.plist", {{"textureFilename", test::str(".")},
                                   {"itemWidth", test::integer(24)},
                                   {"itemHeight", test::integer(64)},
                                   {"firstChar", test::integer(48)}});
  describe("missing-map.plist", {{"textureFilename", test::str("nothing.png")},
                                 {"itemWidth", test::integer(24)},
                                 {"itemHeight", test::integer(64)},
                                 {"firstChar", test::integer(48)}});

  for (const char* good : {"digits.plist", "text-numbers.plist"}) {
    CCLabelAtlas* l = CCLabelAtlas::labelWithString("01", good);
    ASSERT_NE(l, nullptr) << good;
    // Pixels in the description, points on the label.
    EXPECT_EQ(l->itemWidth(), 12u);
    EXPECT_EQ(l->itemHeight(), 32u);
    EXPECT_EQ(l->mapStartChar(), 48u);
    EXPECT_EQ(l->texture()->pixelsWide(), 288u);  // the -hd image
    // Two characters of 12 points each.
    EXPECT_EQ(l->contentSize().width, 24);
  }
  // absent.plist is never written, so it stands for a missing description.
  for (const char* bad : {"no-image.plist", "zero-width.plist", "missing-map.plist", "absent.plist", "huge-width.plist",
                          "huge-text-height.plist", "huge-first.plist", "directory-map.plist"})
    EXPECT_EQ(CCLabelAtlas::labelWithString("01", bad), nullptr) << bad;
}

TEST_F(LabelAtlas, APlainAtlasNodeHasNoTilesToLayOut) {
  // A bare atlas node has no tile file, so init fails and nothing is created.
  EXPECT_EQ(createAutoreleased<CCAtlasNode>([](CCAtlasNode* n) { return n->init(); }), nullptr);
  CCAtlasNode* n = CCAtlasNode::atlasWithTileFile("map.png", kItemW, kItemH, 4);
  ASSERT_NE(n, nullptr);
  // The node is created with 4 quads to draw.
  EXPECT_EQ(n->quadsToDraw(), 4u);
  // A plain atlas node has no layout of its own, so asking it to lay out throws.
  EXPECT_THROW(n->updateAtlasValues(), std::logic_error);
  EXPECT_EQ(CCAtlasNode::atlasWithTileFile("map.png", 0, kItemH, 4), nullptr);
}

}  // namespace
