/*
 * Tests the TMX parser, CCTMXMapInfo, by giving it XML built by mapWith or written inline, then
 * checking the layer, tileset, object group and property records it builds. Layer data is encoded
 * with the TMXSupport.h helpers and, for the compressed cases, with zlib's deflate, so one set of
 * GIDs is checked in plain, zlib and gzip form. Other tests call CCTMXTilesetInfo::rectForGID
 * directly and check that damaged maps and out-of-range sizes are refused or count as zero. The
 * last tests load external tileset files from a temporary directory and replay a fuzz corpus
 * through the fuzz entry point.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/extras/CCTMXXMLParser.h"
#include "platform/foundation/Values.h"
#include "tests/engine/extras/TMXSupport.h"
#include "tests/fuzz/TMXFuzzEntry.h"
#include "tests/support/TempDir.h"

using namespace cb;
using cb::test::base64;
using cb::test::littleEndian;

namespace {

// Three plain GIDs, plus GID 1 carrying the horizontal flip flag, as LayerDataInEveryEncoding
// asserts; together they encode to 16 bytes.
const std::vector<uint32_t> kGids = {1, 2, 3, 0x80000001};

// zlib (windowBits 15) or gzip (31) stream of the bytes.
std::vector<uint8_t> deflateAs(const std::vector<uint8_t>& in, int windowBits) {
  // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // Input size plus 128 bytes leaves room for the header, trailer and block overhead, so the
  // single Z_FINISH call below completes for the short inputs used here.
  std::vector<uint8_t> out(in.size() + 128);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  // total_out counts the bytes written, so resizing trims the unused tail of the buffer.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds a fixed isometric 2 x 10 map around the given data element and appends extra just before
// </map>. The layer is 2 x 2, so data must decode to four GIDs. The map also holds a tileset
// property placed after a closed tile element, a layer with opacity 0.5 and an offset, and
// rectangle, polygon and polyline objects, so the parser meets each case once.
std::string mapWith(const std::string& data, const std::string& extra = "") {
  return R"(<?xml version="1.0"?>
<map version="1.0" orientation="isometric" width="2" height="10" tilewidth="32" tileheight="32">
 <properties><property name="level" value="3"/></properties>
 <tileset firstgid="1" name="ground" tilewidth="32" tileheight="32" spacing="2" margin="1">
  <image source="tiles.png"/>
  <tile id="4"><properties><property name="solid" value="yes"/></properties></tile>
  <property name="late" value="still the tile"/>
 </tileset>
 <layer name="floor" width="2" height="2" opacity="0.5" visible="0" x="1" y="2">
  <properties><property name="kind" value="floor"/></properties>
  )" + data + R"(
 </layer>
 <objectgroup name="things" x="0" y="0">
  <properties><property name="group" value="g"/></properties>
  <object name="door" type="exit" x="10" y="64" width="32" height="32">
   <properties><property name="to" value="hall"/></properties>
  </object>
  <object name="fence" x="0" y="0"><polygon points="0,0 10,0 10,10"/></object>
  <object name="path" x="0" y="0"><polyline points="0,0 5,5"/></object>
 </objectgroup>
)" + extra + "</map>";
}

std::string stringOf(Object* o) {
  auto* s = dynamic_cast<String*>(o);
  return s ? s->str() : std::string("<none>");
}

// Each test body runs while an AutoreleasePool is alive, because the parser's results are used
// here without being retained or released.
class TMXTest : public testing::Test {
 protected:
  AutoreleasePool pool_;
};

TEST_F(TMXTest, LayerDataInEveryEncoding) {
  // The same 16 bytes go through each encoding, so every row must decode back to exactly kGids.
  const std::vector<uint8_t> raw = littleEndian(kGids);
  struct Row {
    const char* what;
    std::string data;
  };
  const Row rows[] = {
      {"base64", R"(<data encoding="base64">)" + base64(raw) + "</data>"},
      {"zlib", R"(<data encoding="base64" compression="zlib">)" + base64(deflateAs(raw, 15)) + "</data>"},
      {"gzip", R"(<data encoding="base64" compression="gzip">)" + base64(deflateAs(raw, 31)) + "</data>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // "res" is the path that relative image sources are joined to; it does not affect how layer
    // data is decoded.
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithXML(mapWith(row.data), "res");
    ASSERT_EQ(info->layers->count(), 1u);
    auto* layer = static_cast<CCTMXLayerInfo*>(info->layers->objectAtIndex(0));
    EXPECT_EQ(layer->tiles, kGids);
    // kCCFlippedMask clears the flip bits and leaves GID 1, while the stored tile value keeps the
    // horizontal flag.
    EXPECT_EQ(layer->tiles[3] & kCCFlippedMask, 1u);
    EXPECT_TRUE(layer->tiles[3] & kCCTMXTileHorizontalFlag);
  }
}

TEST_F(TMXTest, MapLayersObjectsAndProperties) {
  CCTMXMapInfo* info = CCTMXMapInfo::formatWithXML(mapWith(R"(<data encoding="base64">)" +
                                                           base64(littleEndian(kGids)) + "</data>"),
                                                   "res");
  EXPECT_EQ(info->orientation, TMXOrientationIso);
  // The size comes from the map element (2 x 10), not from the 2 x 2 layer.
  EXPECT_EQ(info->mapSize, CGSizeMake(2, 10));
  EXPECT_EQ(stringOf(info->properties->objectForKey("level")), "3");

  auto* tileset = static_cast<CCTMXTilesetInfo*>(info->tilesets->objectAtIndex(0));
  // The image source is joined to the "res" path given to formatWithXML.
  EXPECT_EQ(tileset->sourceImage, "res/tiles.png");
  EXPECT_EQ(tileset->margin, 1u);
  // Tile properties are keyed by GID: tile id 4 plus firstgid 1 gives 5.
  auto* tileProps = dynamic_cast<Dictionary*>(info->tileProperties->objectForKey(Number::numberWithUnsigned(5)));
  ASSERT_NE(tileProps, nullptr);
  EXPECT_EQ(stringOf(tileProps->objectForKey("solid")), "yes");
  // The assertion requires the tile to stay the target for properties after its element closes,
  // until another record takes its place.
  EXPECT_EQ(stringOf(tileProps->objectForKey("late")), "still the tile");  // after the closed tile

  auto* layer = static_cast<CCTMXLayerInfo*>(info->layers->objectAtIndex(0));
  // Opacity 0.5 scaled to 0..255 gives 127.5, which is stored as 127.
  EXPECT_EQ(layer->opacity, 127);
  EXPECT_FALSE(layer->visible);
  EXPECT_EQ(layer->offset, CGPointMake(1, 2));
  EXPECT_EQ(stringOf(layer->properties->objectForKey("kind")), "floor");

  auto* group = static_cast<CCTMXObjectGroup*>(info->objectGroups->objectAtIndex(0));
  EXPECT_EQ(stringOf(group->propertyNamed("group")), "g");
  Dictionary* door = group->objectNamed("door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(stringOf(door->objectForKey("type")), "exit");
  EXPECT_EQ(dynamic_cast<Number*>(door->objectForKey("x"))->intValue(), 10);
  // The y is measured against the map's 10 rows, not the layer's 2, and turned from top-down to
  // bottom-up.
  EXPECT_EQ(dynamic_cast<Number*>(door->objectForKey("y"))->intValue(), 224);  // 10 x 32 - 64 - 32
  EXPECT_EQ(stringOf(door->objectForKey("to")), "hall");
  // Polygon and polyline points are kept as the raw attribute string, each under its own key.
  EXPECT_EQ(stringOf(group->objectNamed("fence")->objectForKey("polygonPoints")), "0,0 10,0 10,10");
  EXPECT_EQ(stringOf(group->objectNamed("path")->objectForKey("polylinePoints")), "0,0 5,5");
  // An unknown object name gives null rather than an empty dictionary.
  EXPECT_EQ(group->objectNamed("nobody"), nullptr);
}

TEST_F(TMXTest, TilesetRectangles) {
  Ref<CCTMXTilesetInfo> t = adopt(new CCTMXTilesetInfo());
  t->firstGid = 1;
  t->tileSize = CGSizeMake(32, 32);
  t->margin = 1;
  t->spacing = 2;
  // Three columns put GID 5, local tile 4, in column 1 of row 1, so both x and y are margin 1 plus
  // one step of 32 + 2, which is 35.
  t->imageSize = CGSizeMake(102, 102);  // 3 columns
  EXPECT_EQ(t->rectForGID(5), CGRectMake(35, 35, 32, 32));
  // Flip bits in the GID do not change which rectangle is chosen.
  EXPECT_EQ(t->rectForGID(5 | kCCTMXTileVerticalFlag), CGRectMake(35, 35, 32, 32));
  t->imageSize = CGSizeMake(10, 10);  // no whole column: no division by zero
  EXPECT_EQ(t->rectForGID(5), CGRectMake(0, 0, 0, 0));
}

TEST_F(TMXTest, DamagedMapsAreRefusedOrSkipped) {
  // Too few GIDs for the layer: no tiles rather than reads past the data.
  CCTMXMapInfo* shortData =
      CCTMXMapInfo::formatWithXML(mapWith(R"(<data encoding="base64">)" + base64({1, 0, 0, 0, 2, 0}) + "</data>"), "");
  // Six bytes hold one whole GID and two stray bytes, but the 2 x 2 layer needs four GIDs, so
  // tiles stays empty.
  EXPECT_TRUE(static_cast<CCTMXLayerInfo*>(shortData->layers->objectAtIndex(0))->tiles.empty());
  // Compressed data that does not inflate.
  CCTMXMapInfo* badZip = CCTMXMapInfo::formatWithXML(
      mapWith(R"(<data encoding="base64" compression="zlib">)" + base64({1, 2, 3, 4, 5, 6}) + "</data>"), "");
  // These six bytes are not a zlib stream, so inflating fails; the layer record still exists but
  // holds no tiles.
  EXPECT_TRUE(static_cast<CCTMXLayerInfo*>(badZip->layers->objectAtIndex(0))->tiles.empty());
  // Elements before the records they belong to are skipped.
  CCTMXMapInfo* orphans = CCTMXMapInfo::formatWithXML(
      R"(<map><tile id="2"/><image source="x.png"/><object x="1"/><polygon points="1,1"/>)"
      R"(<layer width="1" height="1"/><property name="p" value="v"/></map>)",
      "");
  // The tile and image elements come before any tileset, and the object and polygon elements
  // before any object group, so none of them creates a record.
  EXPECT_EQ(orphans->tilesets->count(), 0u);
  EXPECT_EQ(orphans->tileProperties->count(), 0u);
  // The closed layer ended its context: the property belongs to nothing.
  EXPECT_EQ(static_cast<CCTMXLayerInfo*>(orphans->layers->objectAtIndex(0))->properties->count(), 0u);
  // The orphaned property does not fall back to the map's own dictionary either.
  EXPECT_EQ(orphans->properties->count(), 0u);
  // An unknown orientation keeps the previous one; external entities are not read.
  CCTMXMapInfo* odd = CCTMXMapInfo::formatWithXML(
      R"(<!DOCTYPE map [<!ENTITY e SYSTEM "file:///etc/hostname">]><map orientation="diagonal">&e;</map>)", "");
  // No orientation was set before the unknown one, so the map keeps the default, orthogonal.
  EXPECT_EQ(odd->orientation, TMXOrientationOrtho);
}

TEST_F(TMXTest, NegativeAndAbsurdSizesCountAsZero) {
  // Each row damages one attribute; the damaged value is refused, its neighbours are kept.
  struct Row {
    const char* map;
    uint32_t margin, spacing;
    CGSize tileSize, mapSize, layerSize;
  };
  // Row one breaks only the margin; row two breaks tile width, spacing and layer width; row three
  // uses values above 2147483647, the largest 32-bit int, and each of them becomes zero while the
  // sound height 3 and width 4 are kept.
  const Row rows[] = {
      {R"(<map width="4" height="3"><tileset firstgid="1" tilewidth="32" tileheight="32" margin="-1" spacing="2"/>)"
       R"(<layer width="4" height="3"/></map>)",
       0, 2, CGSizeMake(32, 32), CGSizeMake(4, 3), CGSizeMake(4, 3)},
      {R"(<map width="4" height="3"><tileset firstgid="1" tilewidth="-32" tileheight="32" margin="1" spacing="-2"/>)"
       R"(<layer width="-4" height="3"/></map>)",
       1, 0, CGSizeMake(0, 32), CGSizeMake(4, 3), CGSizeMake(0, 3)},
      {R"(<map width="99999999999999999999" height="3"><tileset firstgid="1" tilewidth="32" tileheight="32")"
       R"( margin="4294967295" spacing="3000000000"/><layer width="4" height="2147483648"/></map>)",
       0, 0, CGSizeMake(32, 32), CGSizeMake(0, 3), CGSizeMake(4, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.map);
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithXML(row.map, "");
    EXPECT_EQ(info->mapSize, row.mapSize);
    ASSERT_EQ(info->tilesets->count(), 1u);
    auto* tileset = static_cast<CCTMXTilesetInfo*>(info->tilesets->objectAtIndex(0));
    EXPECT_EQ(tileset->margin, row.margin);
    EXPECT_EQ(tileset->spacing, row.spacing);
    EXPECT_EQ(tileset->tileSize, row.tileSize);
    ASSERT_EQ(info->layers->count(), 1u);
    EXPECT_EQ(static_cast<CCTMXLayerInfo*>(info->layers->objectAtIndex(0))->layerSize, row.layerSize);
  }
}

TEST_F(TMXTest, TilesetRectanglesWithHugeMarginsStayEmpty) {
  // A margin wider than the image leaves no column; the quotient is far outside int.
  Ref<CCTMXTilesetInfo> t = adopt(new CCTMXTilesetInfo());
  t->firstGid = 1;
  t->tileSize = CGSizeMake(1, 1);
  // 4294967295 is the largest uint32, far wider than the 102-pixel image.
  t->margin = 4294967295u;
  t->imageSize = CGSizeMake(102, 102);
  EXPECT_EQ(t->rectForGID(5), CGRectMake(0, 0, 0, 0));
  t->margin = 0;
  t->spacing = 0;
  // A tile width of 1e-30 in a 1e30-wide image gives a column count near 1e60, beyond float range,
  // yet the origin must still come out finite.
  t->tileSize = CGSizeMake(1e-30f, 1);
  t->imageSize = CGSizeMake(1e30f, 1);  // columns beyond int: saturated, not undefined
  EXPECT_TRUE(std::isfinite(t->rectForGID(5).origin.x));
}

TEST_F(TMXTest, ExternalTilesetsAndTheirCycles) {
  test::TempDir dir("cb-tmx");
  {
    // Each stream is a temporary, so its file is flushed and closed at the end of its statement,
    // before the map is parsed.
    std::ofstream(dir.file("ground.tsx"))
        << R"(<tileset firstgid="1" name="ground" tilewidth="16" tileheight="16"><image source="g.png"/></tileset>)";
    // self.tsx names itself as its source; the parser has to stop that loop and drop this tileset,
    // which leaves exactly one tileset.
    std::ofstream(dir.file("self.tsx")) << R"(<tileset source="self.tsx"/>)";
    std::ofstream(dir.file("map.tmx")) << R"(<map width="1" height="1"><tileset firstgid="1" source="ground.tsx"/>)"
                                          R"(<tileset source="self.tsx"/></map>)";
  }
  CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(dir.file("map.tmx"));
  ASSERT_EQ(info->tilesets->count(), 1u);
  auto* tileset = static_cast<CCTMXTilesetInfo*>(info->tilesets->objectAtIndex(0));
  EXPECT_EQ(tileset->name, "ground");
  // The image path is joined to the directory of the .tsx file that names it.
  EXPECT_EQ(tileset->sourceImage, dir.path() + "/g.png");
  // An unreadable file still returns an info object, with no layers, rather than null.
  EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile(dir.file("missing.tmx"))->layers->count(), 0u);
}

// Replays the TMX fuzz corpus (seeds and inputs that once broke the parser).
TEST(TMXCorpus, EveryInputReplaysCleanly) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CB_TMX_CORPUS_DIR))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Sorting gives a fixed replay order, because directory_iterator order is unspecified.
  std::sort(files.begin(), files.end());
  // An empty corpus fails the test instead of passing with nothing checked.
  ASSERT_FALSE(files.empty()) << "no corpus in " << CB_TMX_CORPUS_DIR;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; the extra parentheses keep this a variable definition
    // rather than a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A nonzero result fails the test for this input, which the scoped trace names.
    EXPECT_EQ(fuzz::tmxFuzzOne(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace
