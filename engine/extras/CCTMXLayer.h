// One tile layer of a TMX map: a sprite batch node that draws every non-empty
// cell as a quad of the tileset's texture without a sprite per cell. A sprite
// is made for a cell only when asked for (tileAt), and cells can be changed or
// removed; the quads stay in cell order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/extras/CCTMXXMLParser.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"

namespace cb {

// A fixed-capacity array of 32-bit values.
struct ValueArray {
  uint32_t num = 0;
  uint32_t max = 0;
  uint32_t* arr = nullptr;
};
// Capacity 0 is taken as 1.
ValueArray* valueArrayCreate(uint32_t capacity);
void valueArrayFree(ValueArray* array);
// False, changing nothing, when the array is full or the index is past the count.
bool valueArrayInsertValueAtIndex(ValueArray* array, uint32_t value, uint32_t index);
// False, changing nothing, when the index is not below the count.
bool valueArrayRemoveValueAtIndex(ValueArray* array, uint32_t index);

class CCTMXLayer : public CCSpriteBatchNode {
  CB_OBJECT(CCTMXLayer)
 public:
  static CCTMXLayer* layerWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo,
                                          CCTMXMapInfo* mapInfo);
  ~CCTMXLayer() override;
  bool initWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

  // Makes the quads of all non-empty cells; called once, by the map.
  void setupTiles();
  // Frees the cells and their index: from then on the layer only draws.
  void releaseMap();

  // Positions are tile positions, (0, 0) at the top left. Positions outside
  // the layer (or after releaseMap) hold nothing and change nothing.
  CCSprite* tileAt(CGPoint position);
  uint32_t tileGIDAt(CGPoint position) { return tileGIDAt(position, nullptr); }
  uint32_t tileGIDAt(CGPoint position, uint32_t* flags);
  void setTileGID(uint32_t gid, CGPoint position) { setTileGID(gid, position, 0); }
  void setTileGID(uint32_t gid, CGPoint position, uint32_t flags);
  void removeTileAt(CGPoint position);

  CGPoint positionAt(CGPoint position) const;
  CGPoint positionForOrthoAt(CGPoint position) const;
  CGPoint positionForIsoAt(CGPoint position) const;
  CGPoint positionForHexAt(CGPoint position) const;
  CGPoint calculateLayerOffset(CGPoint offset) const;
  int vertexZForPos(CGPoint position) const;
  Object* propertyNamed(const std::string& name) const;

  // Cells are added only through the tile operations.
  using CCSpriteBatchNode::addChild;
  void addChild(CCNode* child, int z, int tag) override;
  void removeChild(CCNode* child, bool cleanup) override;

  const std::string& layerName() const { return layerName_; }
  void setLayerName(const std::string& name) { layerName_ = name; }
  CGSize layerSize() const { return layerSize_; }
  CGSize mapTileSize() const { return mapTileSize_; }
  const std::vector<uint32_t>& tiles() const { return tiles_; }
  CCTMXTilesetInfo* tileset() const { return tileset_.get(); }
  void setTileset(CCTMXTilesetInfo* tileset) { tileset_ = tileset; }
  uint32_t layerOrientation() const { return layerOrientation_; }
  Dictionary* properties() const { return properties_.get(); }
  uint8_t layerOpacity() const { return opacity_; }
  uint32_t minGID() const { return minGID_; }
  uint32_t maxGID() const { return maxGID_; }
  // Cell number of each quad, in quad order.
  const ValueArray* atlasIndexArray() const { return atlasIndexArray_; }

 private:
  void parseInternalProperties();
  CGRect tileRectForGID(uint32_t gid) const;
  CCSprite* reusedTileWithRect(const CGRect& rect);
  void setupTileSprite(CCSprite* sprite, CGPoint position, uint32_t gid);
  bool appendTileForGID(uint32_t gid, CGPoint position);
  void insertTileForGID(uint32_t gid, CGPoint position);
  void updateTileForGID(uint32_t gid, CGPoint position);
  // The quad index of a cell that has one, or -1.
  int64_t atlasIndexForExistantZ(uint32_t z) const;
  uint32_t atlasIndexForNewZ(uint32_t z) const;
  // The cell number, or -1 outside the layer or after releaseMap.
  int64_t cellAt(CGPoint position) const;

  Ref<CCTMXTilesetInfo> tileset_;
  std::string layerName_;
  CGSize layerSize_;
  CGSize mapTileSize_;
  std::vector<uint32_t> tiles_;
  uint32_t layerOrientation_ = TMXOrientationOrtho;
  Ref<Dictionary> properties_;
  uint8_t opacity_ = 255;
  uint32_t minGID_ = 0;
  uint32_t maxGID_ = 0;
  int vertexZvalue_ = 0;
  bool useAutomaticVertexZ_ = false;
  Ref<CCSprite> reusedTile_;
  ValueArray* atlasIndexArray_ = nullptr;
};

}  // namespace cb
