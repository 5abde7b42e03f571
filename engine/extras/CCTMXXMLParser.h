// Reader of TMX tile-map documents into plain records: the map's size and
// orientation, tilesets, tile layers (one 32-bit GID per cell, base64 and
// optionally zlib or gzip), object groups and properties in every context.
// XML comes through expat with external entities off.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"

namespace cb {

enum {
  TMXOrientationOrtho = 0,
  TMXOrientationHex = 1,
  TMXOrientationIso = 2,
};

enum {
  TMXLayerAttribNone = 1 << 0,
  TMXLayerAttribBase64 = 1 << 1,
  TMXLayerAttribGzip = 1 << 2,
  TMXLayerAttribZlib = 1 << 3,
};

enum {
  TMXPropertyNone = 0,
  TMXPropertyMap,
  TMXPropertyLayer,
  TMXPropertyObjectGroup,
  TMXPropertyObject,
  TMXPropertyTile,
};

inline constexpr uint32_t kCCTMXTileHorizontalFlag = 0x80000000u;
inline constexpr uint32_t kCCTMXTileVerticalFlag = 0x40000000u;
inline constexpr uint32_t kCCTMXTileDiagonalFlag = 0x20000000u;
inline constexpr uint32_t kCCFlippedMask = 0x1FFFFFFFu;

class CCTMXLayerInfo : public Object {
  CB_OBJECT(CCTMXLayerInfo)
 public:
  bool init() override;
  std::string name;
  CGSize layerSize;
  std::vector<uint32_t> tiles;  // row by row from the top; empty when none could be read
  bool visible = true;
  uint8_t opacity = 255;
  bool ownTiles = true;
  uint32_t minGID = 100000;
  uint32_t maxGID = 0;
  Ref<Dictionary> properties;
  CGPoint offset;
};

class CCTMXTilesetInfo : public Object {
  CB_OBJECT(CCTMXTilesetInfo)
 public:
  // The tile's rectangle in the tile image, in pixels; empty when the image holds no whole column.
  CGRect rectForGID(uint32_t gid) const;
  std::string name;
  uint32_t firstGid = 0;
  CGSize tileSize;
  uint32_t spacing = 0;
  uint32_t margin = 0;
  std::string sourceImage;
  CGSize imageSize;
};

class CCTMXObjectGroup : public Object {
  CB_OBJECT(CCTMXObjectGroup)
 public:
  bool init() override;
  // The first object whose "name" is the one given, or nullptr.
  Dictionary* objectNamed(const std::string& name) const;
  Object* propertyNamed(const std::string& name) const;
  std::string groupName;
  CGPoint positionOffset;
  Ref<Array> objects;  // of Dictionary
  Ref<Dictionary> properties;
};

class CCTMXMapInfo : public Object {
  CB_OBJECT(CCTMXMapInfo)
 public:
  static CCTMXMapInfo* formatWithTMXFile(const std::string& tmxFile);
  static CCTMXMapInfo* formatWithXML(const std::string& xml, const std::string& resourcePath);
  bool initWithTMXFile(const std::string& tmxFile);
  bool initWithXML(const std::string& xml, const std::string& resourcePath);

  bool parseXMLFile(const std::string& file);
  bool parseXMLString(const std::string& xml);
  bool parseXMLData(const char* data, size_t size);

  int orientation = TMXOrientationOrtho;
  CGSize mapSize;
  CGSize tileSize;
  Ref<Array> layers;        // of CCTMXLayerInfo
  Ref<Array> tilesets;      // of CCTMXTilesetInfo
  Ref<Array> objectGroups;  // of CCTMXObjectGroup
  std::string filename;
  std::string resources;
  Ref<Dictionary> properties;
  Ref<Dictionary> tileProperties;  // GID number -> Dictionary

  // expat callbacks.
  void startElement(const char* name, const char** attributes);
  void endElement(const char* name);
  void characters(const char* text, int length);

 private:
  void internalInit(const std::string& tmxFile, const std::string& resourcePath);
  std::string folder() const;
  void endData();
  template <class T>
  T* last(Array* array) const;

  std::string currentString_;
  bool storingCharacters_ = false;
  int layerAttribs_ = TMXLayerAttribNone;
  int parentElement_ = TMXPropertyNone;
  uint32_t parentGID_ = 0;
  std::set<std::string> openFiles_;  // files being parsed, so a tileset cannot include itself
};

}  // namespace cb
