/*
 * Tests CCTMXTiledMap and CCTMXLayer, the nodes built from parsed TMX data, together with the
 * ValueArray that links a layer's quads to its cells. The fixture writes a 64 x 32 white PNG named
 * tiles.png into a temporary directory. Each test builds a map from XML made by mapXml and
 * layerXml, with that image found through the directory. The tests check which layers are built
 * and their properties, cell positions per orientation, offsets and vertex z, and edits made
 * through setTileGID, removeTileAt and tile sprites. After changes, expectConsistent checks that
 * the atlas quads, the atlas index array and the tile sprites still agree with the cell array.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/extras/CCTMXTiledMap.h"
#include "engine/render/CCTextureAtlas.h"
#include "platform/foundation/Values.h"
#include "tests/engine/extras/ExtrasSupport.h"
#include "tests/engine/extras/TMXSupport.h"
#include "tests/support/TempDir.h"

using namespace cb;
using namespace cb::test;

namespace {

// gids lists the cells row by row from the top, so the cell at (x, y) is entry x + y × width.
struct LayerSpec {
  std::string name;
  int width, height;
  std::vector<uint32_t> gids;
  std::string attributes;  // extra attributes of the layer element
  std::string properties;  // property elements
};

// attributes are pasted as raw text inside the layer's start tag and properties inside its
// properties element; the data is always plain base64 of little-endian GIDs.
std::string layerXml(const LayerSpec& l) {
  return "<layer name=\"" + l.name + "\" width=\"" + std::to_string(l.width) + "\" height=\"" +
         std::to_string(l.height) + "\" " + l.attributes + "><properties>" + l.properties +
         "</properties><data encoding=\"base64\">" + base64(littleEndian(l.gids)) + "</data></layer>";
}

// A map whose one tileset is tiles.png: 64 x 32 pixels, eight 16 x 16 tiles, GIDs 1..8.
std::string mapXml(const std::string& orientation, int tileW, int tileH, const std::vector<LayerSpec>& layers,
                   const std::string& extra = "") {
  // The map is 10 x 10 whatever the layer sizes, which matters wherever positions or object y are
  // flipped against the map height. Tile id 2 carries "solid", so that property belongs to GID 3.
  std::string xml = "<map version=\"1.0\" orientation=\"" + orientation + "\" width=\"10\" height=\"10\" tilewidth=\"" +
                    std::to_string(tileW) + "\" tileheight=\"" + std::to_string(tileH) +
                    "\"><properties><property name=\"music\" value=\"calm\"/></properties>"
                    "<tileset firstgid=\"1\" name=\"ground\" tilewidth=\"16\" tileheight=\"16\">"
                    "<image source=\"tiles.png\"/><tile id=\"2\"><properties><property name=\"solid\" "
                    "value=\"yes\"/></properties></tile></tileset>";
  for (const LayerSpec& l : layers) xml += layerXml(l);
  return xml + extra + "</map>";
}

class TMXTiledMapTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 64;
    png.height = 32;
    png.format = PNG_FORMAT_RGBA;
    // Every byte is 255, so all pixels are opaque white, at 4 bytes per RGBA pixel.
    std::vector<uint8_t> pixels(64 * 32 * 4, 255);
    // A row stride of 0 lets libpng work the stride out from the width and format; ASSERT_TRUE
    // stops the test here if the image cannot be written.
    ASSERT_TRUE(png_image_write_to_file(&png, dir_.file("tiles.png").c_str(), 0, pixels.data(), 0, nullptr));
  }

  // Relative sources such as tiles.png are found against dir_.
  CCTMXTiledMap* map(const std::string& xml) { return CCTMXTiledMap::tiledMapWithXML(xml, dir_.path()); }

  // One 3 x 2 orthogonal layer of 16-pixel tiles: 1 0 2 / 0 3 0.
  CCTMXLayer* smallLayer(const std::vector<uint32_t>& gids = {1, 0, 2, 0, 3, 0}) {
    // Cells 0, 2 and 4 are filled by default, so the layer starts with three quads.
    CCTMXTiledMap* m = map(mapXml("orthogonal", 16, 16, {{"ground", 3, 2, gids, "", ""}}));
    // A failed map gives a null layer, so callers can check it with ASSERT_NE.
    return m ? m->layerNamed("ground") : nullptr;
  }

  // Every quad shows the cell its index entry names, every tile sprite
  // points at its cell's quad, and the index covers exactly the non-empty cells.
  static void expectConsistent(CCTMXLayer* layer) {
    const ValueArray* index = layer->atlasIndexArray();
    // There is one index entry per quad, in the same order as the quads.
    ASSERT_EQ(index->num, layer->textureAtlas()->totalQuads());
    std::vector<uint32_t> cells;
    for (uint32_t z = 0; z < layer->tiles().size(); ++z)
      if (layer->tiles()[z] != 0) cells.push_back(z);
    // Cells are collected in ascending order, so this also requires the index to be sorted by
    // cell.
    ASSERT_EQ(std::vector<uint32_t>(index->arr, index->arr + index->num), cells);
    const uint32_t width = uint32_t(layer->layerSize().width);
    for (uint32_t i = 0; i < index->num; ++i) {
      // Index entries are cell numbers; in a 3-wide layer, entry 4 is cell (1, 1).
      const CGPoint cell = CGPointMake(float(index->arr[i] % width), float(index->arr[i] / width));
      const CGPoint at = layer->positionAt(cell);
      const ccV3F_C4B_T2F_Quad& q = layer->textureAtlas()->quads()[i];
      // The smallest x and y over three corners give the quad's lower left, whichever corner a
      // rotating flip moved there, and this must equal the cell's position.
      EXPECT_NEAR(std::min({q.bl.vertices.x, q.tr.vertices.x, q.tl.vertices.x}), at.x, 1e-3) << "quad " << i;
      EXPECT_NEAR(std::min({q.bl.vertices.y, q.tr.vertices.y, q.tl.vertices.y}), at.y, 1e-3) << "quad " << i;
    }
    if (layer->children()) {
      for (Object* o : *layer->children()) {
        auto* sprite = static_cast<CCSprite*>(o);
        ASSERT_LT(sprite->atlasIndex(), index->num);
        // A tile sprite's tag is its cell number and its atlasIndex is its quad's slot, so both
        // must name the same index entry.
        EXPECT_EQ(int(index->arr[sprite->atlasIndex()]), sprite->tag());
      }
    }
  }

  // Texture coordinates a plain sprite of this tile would have.
  ccV3F_C4B_T2F_Quad referenceQuad(CCTMXLayer* layer, uint32_t gid) {
    // A plain sprite cut from the tileset rectangle supplies the texture coordinates that the
    // layer's quad must match.
    CCSprite* s = CCSprite::spriteWithTexture(layer->texture(), layer->tileset()->rectForGID(gid));
    return s->quad();
  }

  // Member initialisation runs before SetUp, so the directory exists when tiles.png is written and
  // lasts for the whole test.
  TempDir dir_{"cb-tmxmap"};
};

TEST(ValueArrayTest, InsertAndRemoveKeepOrderAndCapacity) {
  // Capacity is 3 values.
  ValueArray* a = valueArrayCreate(3);
  ASSERT_TRUE(valueArrayInsertValueAtIndex(a, 3, 0));
  ASSERT_TRUE(valueArrayInsertValueAtIndex(a, 9, 1));
  // Inserting 7 at index 1 shifts 9 one place right, giving 3, 7, 9.
  ASSERT_TRUE(valueArrayInsertValueAtIndex(a, 7, 1));
  EXPECT_EQ(std::vector<uint32_t>(a->arr, a->arr + a->num), (std::vector<uint32_t>{3, 7, 9}));
  EXPECT_FALSE(valueArrayInsertValueAtIndex(a, 1, 0));  // full
  ASSERT_TRUE(valueArrayRemoveValueAtIndex(a, 0));
  EXPECT_EQ(std::vector<uint32_t>(a->arr, a->arr + a->num), (std::vector<uint32_t>{7, 9}));
  EXPECT_FALSE(valueArrayRemoveValueAtIndex(a, 2));     // past the count
  EXPECT_FALSE(valueArrayInsertValueAtIndex(a, 1, 3));  // past the count
  valueArrayFree(a);
  // Freeing null is accepted.
  valueArrayFree(nullptr);
  ValueArray* one = valueArrayCreate(0);
  // A requested capacity of 0 is raised to 1.
  EXPECT_EQ(one->max, 1u);
  valueArrayFree(one);
}

TEST_F(TMXTiledMapTest, MapBuildsVisibleLayersWithGroupsAndProperties) {
  const std::string groups =
      "<objectgroup name=\"spawns\"><properties><property name=\"team\" value=\"red\"/></properties>"
      "<object name=\"start\" x=\"16\" y=\"32\" width=\"16\" height=\"16\"/></objectgroup>";
  CCTMXTiledMap* m = map(mapXml("orthogonal", 16, 16,
                                {{"A", 2, 2, {1, 0, 0, 2}, "", "<property name=\"depth\" value=\"1\"/>"},
                                 {"B", 2, 2, {1, 1, 1, 1}, "visible=\"0\"", ""},
                                 {"C", 4, 3, {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}, "opacity=\"0.5\"", ""}},
                                groups));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mapSize(), CGSizeMake(10, 10));
  EXPECT_EQ(m->tileSize(), CGSizeMake(16, 16));
  EXPECT_EQ(m->mapOrientation(), TMXOrientationOrtho);
  // There are three layers but only two children: B has visible="0" and gets no node.
  ASSERT_EQ(m->children()->count(), 2u);
  CCTMXLayer* a = m->layerNamed("A");
  CCTMXLayer* c = m->layerNamed("C");
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a->zOrder(), 0);
  EXPECT_EQ(a->tag(), 0);
  // zOrder and tag count only the layers that were built, so C, third in the file, gets 1.
  EXPECT_EQ(c->zOrder(), 1);
  EXPECT_EQ(c->tag(), 1);
  EXPECT_EQ(m->layerNamed("B"), nullptr);
  // C is 4 x 3 tiles of 16 pixels, so 64 x 48; A is only 32 x 32.
  EXPECT_EQ(m->contentSize(), CGSizeMake(64, 48));  // the larger layer per axis
  // Opacity 0.5 × 255 = 127.5, stored as 127.
  EXPECT_EQ(c->layerOpacity(), 127);
  // A has two non-zero GIDs out of four, and C has one out of twelve.
  EXPECT_EQ(a->textureAtlas()->totalQuads(), 2u);
  EXPECT_EQ(c->textureAtlas()->totalQuads(), 1u);
  // The image size is read from the PNG written in SetUp.
  EXPECT_EQ(a->tileset()->imageSize, CGSizeMake(64, 32));

  EXPECT_EQ(dynamic_cast<String*>(m->propertyNamed("music"))->str(), "calm");
  EXPECT_EQ(dynamic_cast<String*>(a->propertyNamed("depth"))->str(), "1");
  // Tile id 2 with firstgid 1 is GID 3; GID 4 has no tile element, so it has no properties.
  Dictionary* solid = m->propertiesForGID(3);
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(dynamic_cast<String*>(solid->objectForKey("solid"))->str(), "yes");
  EXPECT_EQ(m->propertiesForGID(4), nullptr);
  CCTMXObjectGroup* spawns = m->objectGroupNamed("spawns");
  ASSERT_NE(spawns, nullptr);
  EXPECT_EQ(dynamic_cast<String*>(spawns->propertyNamed("team"))->str(), "red");
  ASSERT_NE(spawns->objectNamed("start"), nullptr);
  // The y is flipped against the 10-row map: 10 × 16 = 160, minus y 32 and height 16, gives 112.
  EXPECT_EQ(dynamic_cast<Number*>(spawns->objectNamed("start")->objectForKey("y"))->intValue(), 160 - 32 - 16);
  EXPECT_EQ(m->objectGroupNamed("nobody"), nullptr);
}

TEST_F(TMXTiledMapTest, TMXFileLoadsWithItsTileImage) {
  // dir_.write takes bytes, so a lambda that is called at once copies the XML string into a byte
  // vector.
  dir_.write("level.tmx", [&] {
    const std::string xml = mapXml("orthogonal", 16, 16, {{"floor", 2, 1, {1, 8}, "", ""}});
    return std::vector<unsigned char>(xml.begin(), xml.end());
  }());
  // Loading by path finds tiles.png through the file's own directory, which is dir_.
  CCTMXTiledMap* m = CCTMXTiledMap::tiledMapWithTMXFile(dir_.file("level.tmx"));
  ASSERT_NE(m, nullptr);
  CCTMXLayer* floor = m->layerNamed("floor");
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(floor->texture(), nullptr);
  EXPECT_EQ(floor->textureAtlas()->totalQuads(), 2u);
  // Cell (1, 0) is entry 1 of the layer's GIDs, which is 8.
  EXPECT_EQ(floor->tileGIDAt(CGPointMake(1, 0)), 8u);
}

TEST_F(TMXTiledMapTest, PositionsPerOrientation) {
  struct Row {
    const char* orientation;
    int tileW, tileH, width, height;
    CGPoint cell, expected;
  };
  // Orthogonal y counts rows from the bottom, so row 0 sits at (10 − 1 − 0) × 32 = 288. Isometric
  // cells (0, 0) and (9, 9) share x = 32 × 9 = 288 and lie 288 apart in y. Hexagonal columns step
  // three quarters of a tile, 24 pixels, and odd columns drop 16.
  const Row rows[] = {
      {"orthogonal", 32, 32, 10, 10, {2, 0}, {64, 288}},
      {"orthogonal", 32, 32, 10, 10, {0, 9}, {0, 0}},
      {"isometric", 64, 32, 10, 10, {0, 0}, {288, 288}},
      {"isometric", 64, 32, 10, 10, {9, 9}, {288, 0}},
      {"hexagonal", 32, 32, 10, 10, {0, 0}, {0, 288}},
      {"hexagonal", 32, 32, 10, 10, {1, 0}, {24, 272}},  // odd columns half a tile lower
      {"hexagonal", 32, 32, 10, 10, {2, 3}, {48, 192}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.orientation) + " " + std::to_string(int(row.cell.x)) + "," +
                 std::to_string(int(row.cell.y)));
    std::vector<uint32_t> gids(size_t(row.width * row.height), 0);
    // Only the tested cell is filled, so expectConsistent checks exactly one quad; its index is x
    // + y × width.
    gids[size_t(row.cell.x + row.cell.y * float(row.width))] = 1;
    CCTMXTiledMap* m = map(mapXml(row.orientation, row.tileW, row.tileH, {{"l", row.width, row.height, gids, "", ""}}));
    CCTMXLayer* layer = m->layerNamed("l");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->positionAt(row.cell), row.expected);
    // Content size is width × tileW by height × tileH in every orientation.
    EXPECT_EQ(layer->contentSize(), CGSizeMake(float(row.width * row.tileW), float(row.height * row.tileH)));
    expectConsistent(layer);
  }
}

TEST_F(TMXTiledMapTest, LayerOffsetsAndVertexZ) {
  struct Row {
    const char* orientation;
    const char* vertexZ;
    CGPoint expectedOffset;
    int zAtOrigin, zAtTwoOne;
  };
  // 4 x 3 layers of 16 x 16 tiles, placed one tile right and two down.
  const Row rows[] = {
      {"orthogonal", "automatic", {16, -32}, -3, -2},
      {"isometric", "automatic", {-8, -24}, -7, -4},
      {"hexagonal", "automatic", {0, 0}, 0, 0},
      {"orthogonal", "-5", {16, -32}, -5, -5},
  };
  // The orthogonal offset is 1 × 16 to the right and 2 × 16 down, which gives −32. The isometric
  // offset uses half tiles: 8 × (1 − 2) = −8 and −8 × (1 + 2) = −24. Automatic z fits −(3 − row)
  // for orthogonal (−3, −2) and −(4 + 3 − x − y) for isometric (−7, −4); hexagonal stays 0, and a
  // number fixes the z of every cell.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.orientation) + " " + row.vertexZ);
    CCTMXTiledMap* m =
        map(mapXml(row.orientation, 16, 16,
                   {{"l", 4, 3, std::vector<uint32_t>(12, 1), "x=\"1\" y=\"2\"",
                     std::string("<property name=\"cc_vertexz\" value=\"") + row.vertexZ + "\"/>"}}));
    CCTMXLayer* layer = m->layerNamed("l");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->position(), row.expectedOffset);
    EXPECT_EQ(layer->vertexZForPos(CGPointMake(0, 0)), row.zAtOrigin);
    EXPECT_EQ(layer->vertexZForPos(CGPointMake(2, 1)), row.zAtTwoOne);
    // Cell (0, 0) is filled, so it owns quad 0.
    EXPECT_EQ(layer->textureAtlas()->quads()[0].bl.vertices.z, float(row.zAtOrigin));
  }
}

TEST_F(TMXTiledMapTest, EditsKeepQuadsInCellOrder) {
  CCTMXLayer* layer = smallLayer();
  ASSERT_NE(layer, nullptr);
  expectConsistent(layer);
  // Cells 0, 2 and 4 are filled.
  EXPECT_EQ(layer->atlasIndexArray()->num, 3u);
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(2, 0)), 2u);

  // Same GID: nothing changes.
  layer->setTileGID(2, CGPointMake(2, 0));
  // Writing the GID a cell already holds adds no quad.
  EXPECT_EQ(layer->textureAtlas()->totalQuads(), 3u);

  // An empty cell gets a quad between its neighbours in cell order.
  layer->setTileGID(6, CGPointMake(1, 0));
  // Cell 1 sorts between cells 0 and 2, so it takes quad slot 1 and the later quads move up one.
  expectConsistent(layer);
  // The new quad's texture coordinates match a plain sprite showing GID 6.
  EXPECT_EQ(layer->textureAtlas()->quads()[1].tl.texCoords.u, referenceQuad(layer, 6).tl.texCoords.u);
  EXPECT_EQ(layer->textureAtlas()->quads()[1].tl.texCoords.v, referenceQuad(layer, 6).tl.texCoords.v);

  // A tile that has a quad is rewritten in place.
  layer->setTileGID(7, CGPointMake(1, 1));
  expectConsistent(layer);
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 1)), 7u);
  // The filled cells are now 0, 1, 2 and 4, so cell (1, 1), which is cell 4, is quad slot 3.
  EXPECT_EQ(layer->textureAtlas()->quads()[3].tl.texCoords.u, referenceQuad(layer, 7).tl.texCoords.u);

  // GID 0 removes the cell.
  layer->setTileGID(0, CGPointMake(0, 0));
  expectConsistent(layer);
  // Cell 0 lost its quad after cell 1 gained one, so the count is back to 3.
  EXPECT_EQ(layer->textureAtlas()->totalQuads(), 3u);
  layer->removeTileAt(CGPointMake(0, 0));  // already empty
  // Removing a cell that is already empty leaves the quads alone.
  EXPECT_EQ(layer->textureAtlas()->totalQuads(), 3u);
}

TEST_F(TMXTiledMapTest, TileSpritesFollowInsertsAndRemovals) {
  CCTMXLayer* layer = smallLayer();  // cells 0, 2, 4
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->tileAt(CGPointMake(1, 0)), nullptr);
  CCSprite* last = layer->tileAt(CGPointMake(1, 1));
  ASSERT_NE(last, nullptr);
  // (1, 1) is cell 4, the third filled cell, which is why its atlasIndex is 2.
  EXPECT_EQ(last->tag(), 4);
  EXPECT_EQ(last->atlasIndex(), 2u);
  // In a 2-row orthogonal layer row 1 is the bottom row, so y is 0; column 1 gives x 16.
  EXPECT_EQ(last->position(), CGPointMake(16, 0));
  EXPECT_EQ(layer->tileAt(CGPointMake(1, 1)), last);  // made once

  layer->setTileGID(5, CGPointMake(0, 1));  // cell 3, before the sprite's quad
  // The new quad lands before the sprite's quad, so the sprite's index moves from 2 to 3; removing
  // cell 0 below moves it back to 2.
  EXPECT_EQ(last->atlasIndex(), 3u);
  expectConsistent(layer);
  layer->removeTileAt(CGPointMake(0, 0));  // a cell without a sprite
  EXPECT_EQ(last->atlasIndex(), 2u);
  expectConsistent(layer);

  // The sprite's cell takes a new tile through the sprite.
  layer->setTileGID(8, CGPointMake(1, 1));
  // The sprite's texture rectangle follows the new GID.
  EXPECT_EQ(last->textureRect(), layer->tileset()->rectForGID(8));
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 1)), 8u);

  // hold keeps the sprite alive after the layer drops it, so last can still be read below.
  Ref<CCSprite> hold(last);
  layer->removeTileAt(CGPointMake(1, 1));
  EXPECT_EQ(last->parent(), nullptr);
  EXPECT_EQ(layer->children()->count(), 0u);
  expectConsistent(layer);

  // Removing a tile sprite as a child empties its cell too.
  CCSprite* first = layer->tileAt(CGPointMake(2, 0));
  ASSERT_NE(first, nullptr);
  // Removing a tile sprite as a child also empties the cell it stands for.
  layer->removeChild(first, true);
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(2, 0)), 0u);
  expectConsistent(layer);

  // Only the tile operations add children.
  layer->addChild(CCSprite::spriteWithTexture(layer->texture()), 0, 99);
  // A sprite that tileAt did not make is refused as a child, even with a tag.
  EXPECT_EQ(layer->children()->count(), 0u);
}

TEST_F(TMXTiledMapTest, FlipBits) {
  // All six cells hold GID 5, so quads 0 to 5 match cells 0 to 5 and differ only in their flip
  // bits; cell 2 has none.
  CCTMXLayer* layer = smallLayer({5 | kCCTMXTileHorizontalFlag, 5 | kCCTMXTileVerticalFlag, 5,
                                  5 | kCCTMXTileHorizontalFlag | kCCTMXTileDiagonalFlag, 5, 5});
  ASSERT_NE(layer, nullptr);
  const ccV3F_C4B_T2F_Quad* q = layer->textureAtlas()->quads();
  const ccV3F_C4B_T2F_Quad plain = q[2];
  // Horizontal: left and right texture columns swap; vertical: top and bottom rows.
  EXPECT_FLOAT_EQ(q[0].bl.texCoords.u, plain.br.texCoords.u);
  EXPECT_FLOAT_EQ(q[0].br.texCoords.u, plain.bl.texCoords.u);
  EXPECT_FLOAT_EQ(q[1].bl.texCoords.v, plain.tl.texCoords.v);
  EXPECT_FLOAT_EQ(q[1].tl.texCoords.v, plain.bl.texCoords.v);
  // Horizontal and diagonal: turned a quarter clockwise about its centre, in the same cell.
  const CGPoint cell = layer->positionAt(CGPointMake(0, 1));
  EXPECT_NEAR(std::min({q[3].bl.vertices.x, q[3].br.vertices.x, q[3].tl.vertices.x}), cell.x, 1e-3);
  EXPECT_NEAR(std::min({q[3].bl.vertices.y, q[3].br.vertices.y, q[3].tl.vertices.y}), cell.y, 1e-3);
  EXPECT_NEAR(q[3].bl.vertices.x, cell.x, 1e-3);  // the tile's bottom left is now top left
  EXPECT_NEAR(q[3].bl.vertices.y, cell.y + 16, 1e-3);

  uint32_t flags = 0;
  // tileGIDAt strips the flags from the GID and reports them through the pointer.
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(0, 1), &flags), 5u);
  EXPECT_EQ(flags, kCCTMXTileHorizontalFlag | kCCTMXTileDiagonalFlag);

  struct Row {
    uint32_t flags;
    float rotation;
    bool flipX, flipY;
    CGPoint anchor;
  };
  const Row rows[] = {
      {kCCTMXTileHorizontalFlag, 0, true, false, {0, 0}},
      {kCCTMXTileVerticalFlag, 0, false, true, {0, 0}},
      {kCCTMXTileHorizontalFlag | kCCTMXTileDiagonalFlag, 90, false, false, {0.5f, 0.5f}},
      {kCCTMXTileVerticalFlag | kCCTMXTileDiagonalFlag, 270, false, false, {0.5f, 0.5f}},
      {kCCTMXTileHorizontalFlag | kCCTMXTileVerticalFlag | kCCTMXTileDiagonalFlag, 90, true, false, {0.5f, 0.5f}},
      {kCCTMXTileDiagonalFlag, 270, true, false, {0.5f, 0.5f}},
  };
  // Cell 2 holds GID 5 with no flags, so its sprite starts unflipped.
  CCSprite* sprite = layer->tileAt(CGPointMake(2, 0));  // made without flips
  ASSERT_NE(sprite, nullptr);
  // Each flag set maps to a rotation plus flipX and flipY; any set that includes the diagonal flag
  // turns the sprite by 90 or 270 degrees and centres its anchor, which shifts the position by
  // half a tile, 8 pixels, on each axis.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    layer->setTileGID(5, CGPointMake(2, 0), row.flags);
    EXPECT_EQ(sprite->rotation(), row.rotation);
    EXPECT_EQ(sprite->flipX(), row.flipX);
    EXPECT_EQ(sprite->flipY(), row.flipY);
    EXPECT_EQ(sprite->anchorPoint(), row.anchor);
    const CGPoint base = layer->positionAt(CGPointMake(2, 0));
    const CGPoint expected = row.anchor.x > 0 ? CGPointMake(base.x + 8, base.y + 8) : base;
    EXPECT_EQ(sprite->position(), expected);
    // The cell stores the GID and its flags together.
    EXPECT_EQ(layer->tiles()[2], 5u | row.flags);
  }
  // Flip bits inside the GID count as flags.
  layer->setTileGID(6 | kCCTMXTileVerticalFlag, CGPointMake(1, 0));
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 0), &flags), 6u);
  EXPECT_EQ(flags, kCCTMXTileVerticalFlag);
  layer->visit();  // tile sprites write their quads when drawn
  expectConsistent(layer);
}

TEST_F(TMXTiledMapTest, DamagedLayersNeverReadOutsideTheirCells) {
  // A GID the tile image does not hold draws an empty quad; the cell still holds it.
  CCTMXLayer* layer = smallLayer({1, 1000, 0, 0, 0, 2});
  ASSERT_NE(layer, nullptr);
  expectConsistent(layer);
  const ccV3F_C4B_T2F_Quad& far = layer->textureAtlas()->quads()[1];
  // bl and tr sharing an x means the quad has zero width.
  EXPECT_EQ(far.bl.vertices.x, far.tr.vertices.x);
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 0)), 1000u);
  // This writes another out-of-range GID into a cell that already has a quad.
  layer->setTileGID(1000000, CGPointMake(0, 0));
  expectConsistent(layer);

  // Positions outside the layer hold nothing and change nothing.
  for (const CGPoint p : {CGPointMake(-1, 0), CGPointMake(3, 0), CGPointMake(0, 2), CGPointMake(0, -1),
                          CGPointMake(1e9f, 1e9f)}) {
    // Points past each edge, including 1e9, read as empty.
    EXPECT_EQ(layer->tileGIDAt(p), 0u);
    EXPECT_EQ(layer->tileAt(p), nullptr);
    // These edits must change no cell, as the consistency check after the loop confirms.
    layer->setTileGID(3, p);
    layer->removeTileAt(p);
  }
  expectConsistent(layer);

  // After the map is released cells can no longer be read or changed.
  layer->releaseMap();
  // After releaseMap the cells can no longer be read or changed, so reads give 0, the edits below
  // do nothing, and the existing quads stay.
  EXPECT_EQ(layer->tileGIDAt(CGPointMake(0, 0)), 0u);
  layer->setTileGID(3, CGPointMake(2, 0));
  layer->removeTileAt(CGPointMake(1, 0));
  EXPECT_EQ(layer->tileAt(CGPointMake(0, 0)), nullptr);
  EXPECT_EQ(layer->textureAtlas()->totalQuads(), 3u);

  // Tile data shorter than the layer leaves it without cells.
  CCTMXMapInfo* info = CCTMXMapInfo::formatWithXML(mapXml("orthogonal", 16, 16, {}), dir_.path());
  auto* tileset = static_cast<CCTMXTilesetInfo*>(info->tilesets->objectAtIndex(0));
  Ref<CCTMXLayerInfo> shortInfo = adopt(new CCTMXLayerInfo());
  ASSERT_TRUE(shortInfo->init());
  shortInfo->name = "short";
  shortInfo->layerSize = CGSizeMake(4, 4);
  // Three GIDs for 16 cells.
  shortInfo->tiles = {1, 2, 3};
  CCTMXLayer* shortLayer = CCTMXLayer::layerWithTilesetInfo(tileset, shortInfo.get(), info);
  ASSERT_NE(shortLayer, nullptr);
  // setupTiles builds quads from the cells; with data shorter than the layer it builds none.
  shortLayer->setupTiles();
  EXPECT_EQ(shortLayer->textureAtlas()->totalQuads(), 0u);
  EXPECT_EQ(shortLayer->tileGIDAt(CGPointMake(0, 0)), 0u);
  // (3, 3) lies inside the 4 x 4 size, but there are no cells to write to.
  shortLayer->setTileGID(2, CGPointMake(3, 3));
  EXPECT_EQ(shortLayer->textureAtlas()->totalQuads(), 0u);

  // GIDs below every tileset's first GID: no tileset, no texture, nothing drawn from it.
  CCTMXTiledMap* below = map(
      "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"16\" tileheight=\"16\">"
      "<tileset firstgid=\"10\" name=\"t\" tilewidth=\"16\" tileheight=\"16\"><image source=\"tiles.png\"/></tileset>"
      "<layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"base64\">" +
      base64(littleEndian({2, 0})) + "</data></layer></map>");
  // GID 2 is below firstgid 10, so the layer finds no tileset and no texture.
  ASSERT_NE(below, nullptr);
  CCTMXLayer* l = below->layerNamed("l");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->tileset(), nullptr);
  EXPECT_EQ(l->texture(), nullptr);
  expectConsistent(l);
  below->visit();  // draws nothing, reads nothing

  // A map file that cannot be read builds an empty map.
  CCTMXTiledMap* missing = CCTMXTiledMap::tiledMapWithTMXFile(dir_.file("absent.tmx"));
  // An unreadable file still gives a map, just one with no layers.
  ASSERT_NE(missing, nullptr);
  // children() can be null when no child was ever added, so the count is guarded.
  EXPECT_EQ(missing->children() ? missing->children()->count() : 0u, 0u);
}

}  // namespace
