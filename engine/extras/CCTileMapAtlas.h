// A grid map whose layout is a TGA image: each pixel is one cell, its red
// component names the tile (0 = empty) in a tile image cut into equal cells,
// and every non-empty cell is one quad of the texture atlas.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/extras/TGAlib.h"
#include "engine/render/CCAtlasNode.h"

namespace cb {

class CCTileMapAtlas : public CCAtlasNode {
  CB_OBJECT(CCTileMapAtlas)
 public:
  static CCTileMapAtlas* tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile,
                                                   unsigned tileWidth, unsigned tileHeight);
  // Fails (with a message) when the map cannot be loaded or the tile image holds no whole tile.
  bool initWithTileFile(const std::string& tile, const std::string& mapFile, unsigned tileWidth,
                        unsigned tileHeight);

  // The cell's colour; black outside the map.
  ccColor3B tileAt(CGPoint position) const;
  // Changes a non-empty cell inside the map; others are left alone.
  void setTile(const ccColor3B& tile, CGPoint position);
  void releaseMap();
  const sImageTGA* tgaInfo() const { return tgaInfo_.get(); }
  int itemsToRender() const { return itemsToRender_; }
  // The atlas index of a non-empty cell, or -1.
  int atlasIndexAt(int x, int y) const;

  void updateAtlasValues() override;
  void updateAtlasValueAt(CGPoint position, const ccColor3B& value, unsigned index);

 private:
  bool loadTGAfile(const std::string& file);
  void calculateItemsToRender();
  const uint8_t* cell(int x, int y) const;

  std::unique_ptr<sImageTGA> tgaInfo_;
  std::map<std::pair<int, int>, unsigned> posToAtlasIndex_;
  int itemsToRender_ = 0;
};

}  // namespace cb
