// A node built from a TMX map: one CCTMXLayer child per visible layer, with
// the map's object groups and properties kept for the caller.
#pragma once

#include <cstdint>
#include <string>

#include "engine/extras/CCTMXLayer.h"
#include "engine/extras/CCTMXXMLParser.h"
#include "engine/scene/CCNode.h"

namespace cb {

// State is filled once by buildWithMapInfo from a CCTMXMapInfo. The map info itself is not kept,
// only references to its group array and dictionaries.
class CCTMXTiledMap : public CCNode {
  CB_OBJECT(CCTMXTiledMap)
 public:
  // Each factory runs the matching init on a new map, so it fails in the same cases as
  // initWithTMXFile or initWithXML.
  static CCTMXTiledMap* tiledMapWithTMXFile(const std::string& tmxFile);
  static CCTMXTiledMap* tiledMapWithXML(const std::string& xml, const std::string& resourcePath);
  bool initWithTMXFile(const std::string& tmxFile);
  bool initWithXML(const std::string& xml, const std::string& resourcePath);

  CCTMXLayer* layerNamed(const std::string& name) const;
  CCTMXObjectGroup* objectGroupNamed(const std::string& name) const;
  Object* propertyNamed(const std::string& name) const;
  Dictionary* propertiesForGID(uint32_t gid) const;

  // Map size counts tiles, while tile size is in pixels, as read from the map element.
  CGSize mapSize() const { return mapSize_; }
  CGSize tileSize() const { return tileSize_; }
  int mapOrientation() const { return mapOrientation_; }
  Array* objectGroups() const { return objectGroups_.get(); }
  // Replacing the groups or properties only swaps the reference held here; layers already built
  // are not touched.
  void setObjectGroups(Array* groups) { objectGroups_ = groups; }
  Dictionary* properties() const { return properties_.get(); }
  void setProperties(Dictionary* properties) { properties_ = properties; }

  CCTMXLayer* parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);
  CCTMXTilesetInfo* tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) const;

 private:
  bool buildWithMapInfo(CCTMXMapInfo* mapInfo);

  CGSize mapSize_;
  CGSize tileSize_;
  // Stays orthogonal unless the map element names another known orientation.
  int mapOrientation_ = TMXOrientationOrtho;
  Ref<Array> objectGroups_;
  Ref<Dictionary> properties_;
  // Maps a GID number to a Dictionary and is read only through propertiesForGID; it has no setter.
  Ref<Dictionary> tileProperties_;
};

}  // namespace cb
