/*
 * Builds a scene node from a parsed TMX map. A CCTMXMapInfo is read from a file or an XML string,
 * and its map size, tile size, orientation, object groups and property dictionaries are copied in.
 * Each visible layer that yields a CCTMXLayer becomes a child, with z and tag equal to a running
 * index. The node's content size grows to the largest layer. Later lookups search the children for
 * layers and the copied records for groups and properties.
 */
#include "engine/extras/CCTMXTiledMap.h"

#include <algorithm>

#include "platform/foundation/Values.h"

namespace cb {

CCTMXTiledMap* CCTMXTiledMap::tiledMapWithTMXFile(const std::string& tmxFile) {
  return createAutoreleased<CCTMXTiledMap>([&](CCTMXTiledMap* m) { return m->initWithTMXFile(tmxFile); });
}

CCTMXTiledMap* CCTMXTiledMap::tiledMapWithXML(const std::string& xml, const std::string& resourcePath) {
  return createAutoreleased<CCTMXTiledMap>(
      [&](CCTMXTiledMap* m) { return m->initWithXML(xml, resourcePath); });
}

bool CCTMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
  // Content size starts at zero so that buildWithMapInfo takes its per-layer maximum from nothing.
  if (!CCNode::init()) return false;
  setContentSize(CGSizeZero);
  return buildWithMapInfo(CCTMXMapInfo::formatWithTMXFile(tmxFile));
}

bool CCTMXTiledMap::initWithXML(const std::string& xml, const std::string& resourcePath) {
  if (!CCNode::init()) return false;
  setContentSize(CGSizeZero);
  return buildWithMapInfo(CCTMXMapInfo::formatWithXML(xml, resourcePath));
}

bool CCTMXTiledMap::buildWithMapInfo(CCTMXMapInfo* mapInfo) {
  // A null map info fails the init. Layers that are hidden or fail to build are skipped without
  // failing it.
  if (!mapInfo) return false;
  mapSize_ = mapInfo->mapSize;
  tileSize_ = mapInfo->tileSize;
  mapOrientation_ = mapInfo->orientation;
  objectGroups_ = mapInfo->objectGroups;
  properties_ = mapInfo->properties;
  tileProperties_ = mapInfo->tileProperties;

  int index = 0;
  for (size_t i = 0; i < mapInfo->layers->count(); ++i) {
    auto* layerInfo = static_cast<CCTMXLayerInfo*>(mapInfo->layers->objectAtIndex(i));
    if (!layerInfo->visible) continue;
    CCTMXLayer* layer = parseLayer(layerInfo, mapInfo);
    if (!layer) continue;
    // The index counts only layers actually added. With layers A (hidden), B and C, the children
    // get z and tag 0 and 1, not 1 and 2.
    CCNode::addChild(layer, index, index);
    ++index;
    const CGSize own = contentSize(), size = layer->contentSize();
    // Width and height are maxed separately, so layers of 640x320 and 320x480 give a content size
    // of 640x480.
    setContentSize(CGSizeMake(std::max(own.width, size.width), std::max(own.height, size.height)));
  }
  return true;
}

CCTMXLayer* CCTMXTiledMap::parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) {
  CCTMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
  CCTMXLayer* layer = CCTMXLayer::layerWithTilesetInfo(tileset, layerInfo, mapInfo);
  if (!layer) return nullptr;
  layerInfo->ownTiles = false;
  layer->setupTiles();
  return layer;
}

CCTMXTilesetInfo* CCTMXTiledMap::tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) const {
  const std::vector<uint32_t>& tiles = layerInfo->tiles;
  // Tilesets are tried from last to first, and the first one that some non-empty cell reaches
  // wins. A cell reaches a tileset when its GID, with flag bits stripped, is at least the
  // tileset's firstGid. With tilesets at firstGid 1 and 101 and a layer holding GIDs 5 and 120,
  // the one at 101 is returned. A layer whose cells are all 0 gets nullptr.
  for (size_t t = mapInfo->tilesets->count(); t-- > 0;) {
    auto* tileset = static_cast<CCTMXTilesetInfo*>(mapInfo->tilesets->objectAtIndex(t));
    for (uint32_t gid : tiles) {
      if (gid != 0 && (gid & kCCFlippedMask) >= tileset->firstGid) return tileset;
    }
  }
  return nullptr;
}

CCTMXLayer* CCTMXTiledMap::layerNamed(const std::string& name) const {
  if (!children_) return nullptr;
  // Only children that are CCTMXLayer are compared, and the first with a matching name is
  // returned. A null children_ means nothing has been added yet.
  for (Object* child : *children_) {
    auto* layer = dynamic_cast<CCTMXLayer*>(child);
    if (layer && layer->layerName() == name) return layer;
  }
  return nullptr;
}

CCTMXObjectGroup* CCTMXTiledMap::objectGroupNamed(const std::string& name) const {
  if (!objectGroups_) return nullptr;
  for (size_t i = 0; i < objectGroups_->count(); ++i) {
    auto* group = static_cast<CCTMXObjectGroup*>(objectGroups_->objectAtIndex(i));
    if (group->groupName == name) return group;
  }
  return nullptr;
}

Object* CCTMXTiledMap::propertyNamed(const std::string& name) const {
  return properties_ ? properties_->objectForKey(name) : nullptr;
}

Dictionary* CCTMXTiledMap::propertiesForGID(uint32_t gid) const {
  if (!tileProperties_) return nullptr;
  // The key is built as the parser stores tile properties, a Number of the GID. A stored value
  // that is not a Dictionary gives nullptr.
  return dynamic_cast<Dictionary*>(tileProperties_->objectForKey(Number::numberWithUnsigned(gid)));
}

}  // namespace cb
