/*
 * Draws a grid map held in a TGA image. Each pixel whose first byte is not zero becomes one quad
 * in a texture atlas, and that byte selects the tile in the tile image. Init loads the image,
 * counts the quads and sizes the atlas to them, then fills every quad, recording each cell's quad
 * index in posToAtlasIndex_. setTile later rewrites a pixel and its quad through that index.
 * releaseMap drops the image and the index, after which tileAt returns black and setTile refuses
 * every cell.
 */
#include "engine/extras/CCTileMapAtlas.h"

#include <cstdio>

#include "engine/files/CCFileUtils.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/scene/CCDirector.h"

namespace cb {

CCTileMapAtlas* CCTileMapAtlas::tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile,
                                                         unsigned tileWidth, unsigned tileHeight) {
  return createAutoreleased<CCTileMapAtlas>(
      [&](CCTileMapAtlas* a) { return a->initWithTileFile(tile, mapFile, tileWidth, tileHeight); });
}

bool CCTileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, unsigned tileWidth,
                                      unsigned tileHeight) {
  // The image must be loaded first, because the atlas capacity is the count of non-empty cells
  // taken from it.
  if (!loadTGAfile(mapFile)) {
    std::fprintf(stderr, "CCTileMapAtlas: cannot load TGA file %s\n", mapFile.c_str());
    return false;
  }
  calculateItemsToRender();
  // The atlas needs room for at least one quad even for an empty map.
  if (!CCAtlasNode::initWithTileFile(tile, tileWidth, tileHeight, itemsToRender_ > 0 ? unsigned(itemsToRender_) : 1u))
    return false;
  // An empty map draws 0 quads, even though the atlas holds room for 1.
  quadsToDraw_ = static_cast<unsigned>(itemsToRender_);
  // Tile values are divided by the tiles per row.
  if (itemsPerRow_ == 0) {
    std::fprintf(stderr, "CCTileMapAtlas: %s holds no whole tile of %ux%u\n", tile.c_str(), tileWidth, tileHeight);
    return false;
  }
  setColor(ccc3(255, 255, 255));
  // The index is cleared so that updateAtlasValues rebuilds it from nothing.
  posToAtlasIndex_.clear();
  updateAtlasValues();
  // A 40x30 map with 16x16 tiles gives a content size of 640x480.
  setContentSize(CGSizeMake(static_cast<float>(tgaInfo_->width) * static_cast<float>(itemWidth_),
                            static_cast<float>(tgaInfo_->height) * static_cast<float>(itemHeight_)));
  return true;
}

bool CCTileMapAtlas::loadTGAfile(const std::string& file) {
  const std::string path = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(file);
  tgaInfo_ = tgaLoadFile(path.c_str());
  return tgaInfo_ && tgaInfo_->status == TGA_OK;
}

// The cell's pixel, whatever the map's depth; nullptr outside the map.
const uint8_t* CCTileMapAtlas::cell(int x, int y) const {
  // The byte offset is (x + y * width) * bytes per pixel. On a 24-bit map 10 wide, cell (3,2)
  // starts at byte 69.
  if (!tgaInfo_ || x < 0 || y < 0 || x >= tgaInfo_->width || y >= tgaInfo_->height) return nullptr;
  const size_t bytes = tgaInfo_->pixelDepth / 8u;
  return tgaInfo_->imageData.data() + (size_t(x) + size_t(y) * size_t(tgaInfo_->width)) * bytes;
}

static ccColor3B colourOf(const uint8_t* p, size_t bytes) {
  if (!p) return ccc3(0, 0, 0);
  // Pixels of 1 or 2 bytes fill only red, and a null pixel reads as black.
  return bytes >= 3 ? ccc3(p[0], p[1], p[2]) : ccc3(p[0], 0, 0);
}

void CCTileMapAtlas::calculateItemsToRender() {
  itemsToRender_ = 0;
  // Counts cells whose first byte is not 0, with x outer and y inner, as updateAtlasValues walks
  // them.
  for (int x = 0; x < tgaInfo_->width; ++x)
    for (int y = 0; y < tgaInfo_->height; ++y)
      if (cell(x, y)[0] != 0) ++itemsToRender_;
}

ccColor3B CCTileMapAtlas::tileAt(CGPoint position) const {
  return colourOf(cell(int(position.x), int(position.y)), tgaInfo_ ? tgaInfo_->pixelDepth / 8u : 0);
}

int CCTileMapAtlas::atlasIndexAt(int x, int y) const {
  auto it = posToAtlasIndex_.find({x, y});
  // Gives -1 for a cell that has no quad.
  return it == posToAtlasIndex_.end() ? -1 : static_cast<int>(it->second);
}

void CCTileMapAtlas::setTile(const ccColor3B& tile, CGPoint position) {
  const int x = int(position.x), y = int(position.y);
  auto* p = const_cast<uint8_t*>(cell(x, y));
  // Only cells that already show a tile have a quad to change.
  if (!p || p[0] == 0 || tile.r == 0) {
    std::fprintf(stderr, "CCTileMapAtlas: only non-empty cells inside the map take a non-empty tile\n");
    return;
  }
  const size_t bytes = tgaInfo_->pixelDepth / 8u;
  // The new value is written into the image so that tileAt and any later refill see it.
  p[0] = tile.r;
  if (bytes >= 3) {
    p[1] = tile.g;
    p[2] = tile.b;
  }
  const int index = atlasIndexAt(x, y);
  if (index >= 0) updateAtlasValueAt(position, tile, static_cast<unsigned>(index));
}

void CCTileMapAtlas::releaseMap() {
  tgaInfo_.reset();
  posToAtlasIndex_.clear();
}

// Quads are numbered in the same x-outer, y-inner order used for counting. Non-empty cells (0,1)
// and (1,0) therefore get indices 0 and 1, and the walk stops once itemsToRender_ quads are
// placed.
void CCTileMapAtlas::updateAtlasValues() {
  if (!tgaInfo_) return;
  unsigned total = 0;
  const size_t bytes = tgaInfo_->pixelDepth / 8u;
  for (int x = 0; x < tgaInfo_->width; ++x) {
    for (int y = 0; y < tgaInfo_->height; ++y) {
      if (total >= unsigned(itemsToRender_)) return;
      const uint8_t* p = cell(x, y);
      if (p[0] == 0) continue;
      updateAtlasValueAt(CGPointMake(float(x), float(y)), colourOf(p, bytes), total);
      posToAtlasIndex_[{x, y}] = total;
      ++total;
    }
  }
}

void CCTileMapAtlas::updateAtlasValueAt(CGPoint pos, const ccColor3B& value, unsigned index) {
  if (itemsPerRow_ == 0 || !textureAtlas_ || index >= textureAtlas_->capacity()) return;
  const int x = int(pos.x), y = int(pos.y);
  // The red value picks the tile: 8 tiles per row and red 19 give column 3 and row 2.
  const unsigned column = value.r % itemsPerRow_;
  const unsigned row = value.r / itemsPerRow_;
  const float scale = CCDirector::sharedDirector()->contentScaleFactor();
  const float tileW = static_cast<float>(itemWidth_) * scale;
  const float tileH = static_cast<float>(itemHeight_) * scale;
  CCTexture2D* texture = textureAtlas_->texture();
  const float textureWide = static_cast<float>(texture->pixelsWide());
  const float textureHigh = static_cast<float>(texture->pixelsHigh());
  // Half a texel inside each tile's edges.
  const float left = (2 * static_cast<float>(column) * tileW + 1) / (2 * textureWide);
  const float right = left + (tileW * 2 - 2) / (2 * textureWide);
  const float top = (2 * static_cast<float>(row) * tileH + 1) / (2 * textureHigh);
  const float bottom = top + (tileH * 2 - 2) / (2 * textureHigh);

  ccV3F_C4B_T2F_Quad quad{};
  const float w = static_cast<float>(itemWidth_), h = static_cast<float>(itemHeight_);
  // Vertices use the unscaled tile size, and cell (x, y) covers x*w to (x+1)*w, with larger y
  // placed higher.
  quad.bl.vertices = {static_cast<float>(x) * w, static_cast<float>(y) * h, 0};
  quad.br.vertices = {static_cast<float>(x + 1) * w, static_cast<float>(y) * h, 0};
  quad.tl.vertices = {static_cast<float>(x) * w, static_cast<float>(y + 1) * h, 0};
  quad.tr.vertices = {static_cast<float>(x + 1) * w, static_cast<float>(y + 1) * h, 0};
  quad.tl.texCoords = {left, top};
  quad.bl.texCoords = {left, bottom};
  quad.tr.texCoords = {right, top};
  quad.br.texCoords = {right, bottom};
  // The node's colour and opacity at the time of the call are baked into all four vertices.
  const ccColor4B colour = {color_.r, color_.g, color_.b, opacity_};
  quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = colour;
  textureAtlas_->updateQuad(&quad, index);
}

}  // namespace cb
