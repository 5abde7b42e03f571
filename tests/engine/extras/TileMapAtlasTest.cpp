/*
 * Checks that a tile-map atlas, built from a PNG tile sheet and a TGA map whose red channel names
 * one tile per cell, makes one textured quad for each nonzero cell, numbers those quads column by
 * column, and refuses maps or tile sizes it cannot use. The tga helper builds an uncompressed map
 * in memory. SetUp writes the 64 x 32 sheet into a temporary directory, and each test pairs that
 * sheet with its own map file.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "engine/extras/CCTileMapAtlas.h"
#include "engine/render/CCTextureAtlas.h"
#include "tests/engine/extras/ExtrasSupport.h"
#include "tests/support/TempDir.h"

using namespace cb;
using namespace cb::test;

namespace {

// Builds the 18-byte TGA header and leaves every other field zero. Byte 2 is the image type: 3,
// greyscale, for 8-bit maps and 2, true colour, otherwise. Bytes 12 and 14 hold only the low bytes
// of width and height, so sizes must stay under 256, and byte 16 is bits per pixel. Pixels are
// appended unchanged, so callers give them as stored: bottom row first, in blue-green-red(-alpha)
// order.
std::vector<uint8_t> tga(int w, int h, uint8_t depth, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out(18, 0);
  out[2] = depth == 8 ? 3 : 2;
  out[12] = uint8_t(w);
  out[14] = uint8_t(h);
  out[16] = depth;
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

class TileMapAtlasTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
    // A 64 x 32 tile image: four 16 x 16 tiles per row.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 64;
    png.height = 32;
    png.format = PNG_FORMAT_RGBA;
    // Every byte is 255, which makes an opaque white sheet; the tests check geometry and texture
    // coordinates, not colours.
    std::vector<uint8_t> pixels(64 * 32 * 4, 255);
    tiles_ = dir_.file("tiles.png");
    ASSERT_TRUE(png_image_write_to_file(&png, tiles_.c_str(), 0, pixels.data(), 0, nullptr));
  }
  TempDir dir_{"cb-tilemap"};
  std::string tiles_;
};

TEST_F(TileMapAtlasTest, CellsBecomeQuadsColumnsFirst) {
  // 3 x 2 cells, bottom row first, blue-green-red: tiles 1, 0, 5 below and 0, 2, 0 above.
  const std::string map = dir_.write("map.tga", tga(3, 2, 24, {0, 0, 1, 0, 0, 0, 0, 0, 5,    // row 0: 1, 0, 5
                                                                0, 0, 0, 0, 0, 2, 0, 0, 0}));  // row 1: 0, 2, 0
  CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile(tiles_, map, 16, 16);
  ASSERT_NE(atlas, nullptr);
  // Three nonzero cells make three quads, and the content size is 3 x 16 by 2 x 16.
  EXPECT_EQ(atlas->itemsToRender(), 3);
  EXPECT_EQ(atlas->contentSize(), CGSizeMake(48, 32));
  // Columns first: (0,0), then (1,1), then (2,0).
  EXPECT_EQ(atlas->atlasIndexAt(0, 0), 0);
  EXPECT_EQ(atlas->atlasIndexAt(1, 1), 1);
  EXPECT_EQ(atlas->atlasIndexAt(2, 0), 2);
  EXPECT_EQ(atlas->atlasIndexAt(1, 0), -1);
  const ccV3F_C4B_T2F_Quad& q = atlas->textureAtlas()->quads()[1];
  // Quad 1 is cell (1, 1), so its corners run from (16, 16) to (32, 32).
  EXPECT_EQ(q.bl.vertices.x, 16);
  EXPECT_EQ(q.bl.vertices.y, 16);
  EXPECT_EQ(q.tr.vertices.x, 32);
  // Tile 2 is column 2 of row 0, half a texel inside its edges.
  EXPECT_FLOAT_EQ(q.tl.texCoords.u, (2 * 2 * 16 + 1) / 128.0f);
  EXPECT_FLOAT_EQ(q.tl.texCoords.v, 1 / 64.0f);
  EXPECT_EQ(atlas->tileAt(CGPointMake(2, 0)).r, 5);

  atlas->setTile(ccc3(6, 0, 0), CGPointMake(2, 0));  // tile 6: column 2 of row 1
  EXPECT_EQ(atlas->tileAt(CGPointMake(2, 0)).r, 6);
  // Tile 6 lies in row 6 / 4 = 1, so its v becomes (16 + 0.5) / 32 = 33 / 64.
  EXPECT_FLOAT_EQ(atlas->textureAtlas()->quads()[2].tl.texCoords.v, (2 * 16 + 1) / 64.0f);
  atlas->setTile(ccc3(3, 0, 0), CGPointMake(1, 0));  // an empty cell has no quad: unchanged
  EXPECT_EQ(atlas->tileAt(CGPointMake(1, 0)).r, 0);
  atlas->setTile(ccc3(3, 0, 0), CGPointMake(9, 9));  // outside
  EXPECT_EQ(atlas->tileAt(CGPointMake(9, 9)).r, 0);
}

TEST_F(TileMapAtlasTest, GreyAndAlphaMapsReadOneCellPerPixel) {
  // One byte per cell: the values 1, 0, 3, 0 leave two nonzero cells, and so two quads.
  const std::string grey = dir_.write("grey.tga", tga(4, 1, 8, {1, 0, 3, 0}));
  CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile(tiles_, grey, 16, 16);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->itemsToRender(), 2);
  EXPECT_EQ(atlas->tileAt(CGPointMake(2, 0)).r, 3);
  // Four bytes per cell in blue-green-red-alpha order: the first cell's red is 7, and the second
  // cell is empty.
  const std::string rgba = dir_.write("rgba.tga", tga(2, 1, 32, {0, 0, 7, 255, 0, 0, 0, 255}));
  CCTileMapAtlas* wide = CCTileMapAtlas::tileMapAtlasWithTileFile(tiles_, rgba, 16, 16);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->itemsToRender(), 1);
  EXPECT_EQ(wide->tileAt(CGPointMake(0, 0)).r, 7);
}

TEST_F(TileMapAtlasTest, UnusableMapsAndTilesAreRefused) {
  const std::string map = dir_.write("map.tga", tga(1, 1, 24, {0, 0, 1}));
  EXPECT_EQ(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles_, dir_.file("missing.tga"), 16, 16), nullptr);
  EXPECT_EQ(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles_, map, 128, 16), nullptr);  // no whole tile per row
  EXPECT_EQ(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles_, map, 0, 16), nullptr);
}

}  // namespace
