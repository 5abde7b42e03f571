/*
 * Builds one TMX tile layer as a sprite batch. initWithTilesetInfo takes the layer's cell values
 * from the parsed layer info, then setupTiles appends a quad for each non-empty cell in rising
 * cell order and records that cell's number in atlasIndexArray_, so the array stays sorted and
 * quad i belongs to cell arr[i]. Lookups binary-search that array, while inserts and removals
 * shift it and renumber the atlas index of child sprites made by tileAt. One reused sprite writes
 * quads without becoming a child. After releaseMap, cellAt gives -1 everywhere, so the tile
 * operations do nothing.
 */
#include "engine/extras/CCTMXLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/CCGlobals.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/CCTextureCache.h"
#include "platform/foundation/Values.h"

namespace cb {

// ---- value array ---------------------------------------------------------------

ValueArray* valueArrayCreate(uint32_t capacity) {
  // Taken as 1 so that max is never 0; the () zero-fills the storage.
  if (capacity == 0) capacity = 1;
  auto* array = new ValueArray;
  array->max = capacity;
  array->arr = new uint32_t[capacity]();
  return array;
}

void valueArrayFree(ValueArray* array) {
  if (!array) return;
  delete[] array->arr;
  delete array;
}

bool valueArrayInsertValueAtIndex(ValueArray* array, uint32_t value, uint32_t index) {
  // The array never grows, so the capacity set at creation bounds the entries: with num 3 and max
  // 3 this returns false.
  if (!array || index > array->num || array->num >= array->max) return false;
  // Moves the num - index values from index upward by one; an index equal to num moves nothing and
  // appends.
  std::memmove(array->arr + index + 1, array->arr + index, (array->num - index) * sizeof(uint32_t));
  array->arr[index] = value;
  ++array->num;
  return true;
}

bool valueArrayRemoveValueAtIndex(ValueArray* array, uint32_t index) {
  if (!array || index >= array->num) return false;
  // Decremented first so that num - index counts the values after index: with num 5 and index 1,
  // num becomes 4 and three values move down.
  --array->num;
  std::memmove(array->arr + index, array->arr + index + 1, (array->num - index) * sizeof(uint32_t));
  return true;
}

// ---- layer ---------------------------------------------------------------------

CCTMXLayer* CCTMXLayer::layerWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo,
                                             CCTMXMapInfo* mapInfo) {
  return createAutoreleased<CCTMXLayer>(
      [&](CCTMXLayer* l) { return l->initWithTilesetInfo(tileset, layerInfo, mapInfo); });
}

CCTMXLayer::~CCTMXLayer() { valueArrayFree(atlasIndexArray_); }

bool CCTMXLayer::initWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) {
  if (!layerInfo || !mapInfo) return false;
  // Floored and clamped at 0, so 10.7 becomes 10. Doubles keep the product width * height from
  // overflowing.
  const double width = std::max(0.0, std::floor(double(layerInfo->layerSize.width)));
  const double height = std::max(0.0, std::floor(double(layerInfo->layerSize.height)));
  // Only data that covers every cell is taken; anything else leaves the layer without cells.
  const bool whole = width * height > 0 && double(layerInfo->tiles.size()) == width * height;
  if (!whole && !layerInfo->tiles.empty())
    std::fprintf(stderr, "CCTMXLayer: layer %s holds %zu tiles for %gx%g cells; it is left empty\n",
                 layerInfo->name.c_str(), layerInfo->tiles.size(), width, height);
  // Data that is not whole leaves 0 cells: the index array gets capacity 1 and setupTiles makes no
  // quads.
  const size_t cells = whole ? layerInfo->tiles.size() : 0;

  CCTexture2D* texture = nullptr;
  if (tileset) texture = CCTextureCache::sharedTextureCache()->addImage(tileset->sourceImage);
  // Starts near 35% of the cells plus one, capped at kCCTextureAtlasMaxQuads: 100x100 cells give
  // 3501. A quad that does not fit is handled by setupTiles.
  const uint32_t capacity =
      static_cast<uint32_t>(std::min<double>(double(cells) * 0.35 + 1, kCCTextureAtlasMaxQuads));
  if (!CCSpriteBatchNode::initWithTexture(texture, capacity)) return false;

  layerName_ = layerInfo->name;
  layerSize_ = CGSizeMake(float(width), float(height));
  if (whole) tiles_ = std::move(layerInfo->tiles);
  // Cleared whether or not the data was taken, so the layer info holds no cells after init.
  layerInfo->tiles.clear();
  layerInfo->ownTiles = false;
  minGID_ = layerInfo->minGID;
  maxGID_ = layerInfo->maxGID;
  opacity_ = layerInfo->opacity;
  properties_ = Dictionary::dictionaryWithDictionary(layerInfo->properties.get());
  tileset_ = tileset;
  mapTileSize_ = mapInfo->tileSize;
  layerOrientation_ = static_cast<uint32_t>(mapInfo->orientation);

  // The offset and tile sizes are in pixels; dividing by the content scale gives points. For
  // example, 10x8 cells of 32x32 at scale 2 give a content size of 160x128.
  const float scale = CC_CONTENT_SCALE_FACTOR();
  const CGPoint offset = calculateLayerOffset(layerInfo->offset);
  setPosition(CGPointMake(offset.x / scale, offset.y / scale));
  // Sized to the cell count so that every cell can be recorded once.
  atlasIndexArray_ = valueArrayCreate(static_cast<uint32_t>(cells));
  setContentSize(CGSizeMake(layerSize_.width * mapTileSize_.width / scale,
                            layerSize_.height * mapTileSize_.height / scale));
  useAutomaticVertexZ_ = false;
  vertexZvalue_ = 0;
  return true;
}

void CCTMXLayer::releaseMap() {
  // With tiles_ empty and the index null, cellAt rejects every position. The quads already in the
  // atlas remain and keep drawing.
  tiles_.clear();
  tiles_.shrink_to_fit();
  valueArrayFree(atlasIndexArray_);
  atlasIndexArray_ = nullptr;
}

void CCTMXLayer::setupTiles() {
  if (CCTexture2D* texture = this->texture()) {
    // Set before any tileRectForGID call, because that method checks each rect against this size.
    if (tileset_) tileset_->imageSize = texture->contentSizeInPixels();
    texture->setAliasTexParameters();
  }
  // Read before the loop so that vertexZForPos, called for each quad, sees the cc_vertexz setting.
  parseInternalProperties();
  const uint32_t width = static_cast<uint32_t>(layerSize_.width);
  // Rising z keeps the appended cell numbers sorted. With width 4, z = 6 is position (2, 1).
  for (size_t z = 0; z < tiles_.size(); ++z) {
    const uint32_t gid = tiles_[z];
    if (gid == 0) continue;
    const CGPoint position = CGPointMake(float(z % width), float(z / width));
    if (!appendTileForGID(gid, position)) {
      std::fprintf(stderr, "CCTMXLayer: layer %s has no room for more quads; cell %zu is left empty\n",
                   layerName_.c_str(), z);
      // Zeroed so that tiles_ never claims a cell that has no quad.
      tiles_[z] = 0;
      continue;
    }
    // Widens the range taken from the layer info with the raw values actually placed, flip bits
    // included.
    minGID_ = std::min(gid, minGID_);
    maxGID_ = std::max(gid, maxGID_);
  }
}

void CCTMXLayer::parseInternalProperties() {
  auto* vertexZ = dynamic_cast<String*>(propertyNamed("cc_vertexz"));
  if (!vertexZ) return;
  // "automatic" turns on depth per cell plus an alpha-test shader whose threshold comes from
  // cc_alpha_func (0 when absent). Any other string sets one fixed vertex Z for every cell.
  if (vertexZ->isEqualToString("automatic")) {
    useAutomaticVertexZ_ = true;
    auto* alpha = dynamic_cast<String*>(propertyNamed("cc_alpha_func"));
    const float alphaValue = alpha ? alpha->floatValue() : 0.0f;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
    if (program) {
      setShaderProgram(program);
      // The program is made current before its alpha-test value is set.
      program->use();
      program->setUniformLocation(glGetUniformLocation(program->program(), kCCUniformAlphaTestValue), alphaValue);
    }
  } else {
    vertexZvalue_ = vertexZ->intValue();
  }
}

Object* CCTMXLayer::propertyNamed(const std::string& name) const {
  return properties_ ? properties_->objectForKey(name) : nullptr;
}

// The tile's rectangle in points; empty for a tile the tileset image does not hold.
CGRect CCTMXLayer::tileRectForGID(uint32_t gid) const {
  if (!tileset_) return CGRectZero;
  // The flip bits are stripped only for the firstGid test. A rect reaching past the image is
  // rejected: in a 256x256 image, a rect at y 240 of height 32 ends at 272 and gives an empty
  // rect.
  const uint32_t id = gid & kCCFlippedMask;
  CGRect rect = tileset_->rectForGID(gid);
  const CGSize image = tileset_->imageSize;
  if (id < tileset_->firstGid || rect.size.width <= 0 ||
      rect.origin.y + rect.size.height > image.height || rect.origin.x + rect.size.width > image.width)
    return CGRectZero;
  const float scale = CC_CONTENT_SCALE_FACTOR();
  return CGRectMake(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
}

CCSprite* CCTMXLayer::reusedTileWithRect(const CGRect& rect) {
  // Shared by every quad-only cell and made once. Each use re-inits it with the new rect and
  // points it at this batch so that quad writes land in this layer's atlas. It is never added as a
  // child.
  if (!reusedTile_) reusedTile_ = adopt(new CCSprite());
  reusedTile_->initWithTexture(texture(), rect, false);
  reusedTile_->setBatchNode(this);
  return reusedTile_.get();
}

void CCTMXLayer::setupTileSprite(CCSprite* sprite, CGPoint position, uint32_t gid) {
  // Every field is reset because the reused sprite still carries the previous cell's state.
  sprite->setPosition(positionAt(position));
  sprite->setVertexZ(float(vertexZForPos(position)));
  sprite->setAnchorPoint(CGPointZero);
  sprite->setOpacity(opacity_);
  sprite->setFlipX(false);
  sprite->setFlipY(false);
  sprite->setRotation(0);
  const bool horizontal = gid & kCCTMXTileHorizontalFlag;
  const bool vertical = gid & kCCTMXTileVerticalFlag;
  // Diagonal tiles map as follows: H alone 90°, V alone 270°, both 90° plus flipX, neither 270°
  // plus flipX.
  if (gid & kCCTMXTileDiagonalFlag) {
    // Turned about its centre, so the anchor moves there and the position follows.
    sprite->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    const CGSize size = sprite->contentSize();
    const CGPoint p = sprite->position();
    // Height and width swap because the tile is turned: a 32x64 tile at (0, 0) moves its centre to
    // (32, 16).
    sprite->setPosition(CGPointMake(p.x + size.height / 2, p.y + size.width / 2));
    if (horizontal && !vertical) {
      sprite->setRotation(90);
    } else if (vertical && !horizontal) {
      sprite->setRotation(270);
    } else if (horizontal && vertical) {
      sprite->setRotation(90);
      sprite->setFlipX(true);
    } else {
      sprite->setRotation(270);
      sprite->setFlipX(true);
    }
  } else {
    if (horizontal) sprite->setFlipX(true);
    if (vertical) sprite->setFlipY(true);
  }
}

bool CCTMXLayer::appendTileForGID(uint32_t gid, CGPoint position) {
  const uint32_t z = static_cast<uint32_t>(cellAt(position));
  CCSprite* tile = reusedTileWithRect(tileRectForGID(gid));
  setupTileSprite(tile, position, gid);
  // Appending at num keeps arr sorted because setupTiles goes in rising cell order. The quad count
  // is the only sign that the add took place.
  const uint32_t index = atlasIndexArray_->num;
  const uint32_t before = textureAtlas()->totalQuads();
  addQuadFromSprite(tile, index);
  if (textureAtlas()->totalQuads() == before) return false;
  valueArrayInsertValueAtIndex(atlasIndexArray_, z, index);
  return true;
}

void CCTMXLayer::insertTileForGID(uint32_t gid, CGPoint position) {
  const uint32_t z = static_cast<uint32_t>(cellAt(position));
  CCSprite* tile = reusedTileWithRect(tileRectForGID(gid));
  setupTileSprite(tile, position, gid);
  // Lands after every recorded cell numbered at or below z: for arr {2, 5, 9} and z 7 it gives 2,
  // so the quads stay in cell order.
  const uint32_t index = atlasIndexForNewZ(z);
  const uint32_t before = textureAtlas()->totalQuads();
  addQuadFromSprite(tile, index);
  if (textureAtlas()->totalQuads() == before) {
    std::fprintf(stderr, "CCTMXLayer: layer %s has no room for another quad\n", layerName_.c_str());
    return;
  }
  valueArrayInsertValueAtIndex(atlasIndexArray_, z, index);
  // The quads after the new one moved up by one.
  if (children_) {
    for (Object* child : *children_) {
      auto* sprite = static_cast<CCSprite*>(child);
      if (sprite->atlasIndex() >= index) sprite->setAtlasIndex(sprite->atlasIndex() + 1);
    }
  }
  // Written only after the quad went in, so a failed insert leaves the cell empty.
  tiles_[z] = gid;
}

void CCTMXLayer::updateTileForGID(uint32_t gid, CGPoint position) {
  const uint32_t z = static_cast<uint32_t>(cellAt(position));
  // Only a cell that has a quad is rewritten, in place: the reused sprite takes that atlas index
  // and is marked dirty so updateTransform writes over the quad, leaving the counts alone.
  const int64_t index = atlasIndexForExistantZ(z);
  if (index < 0) return;
  CCSprite* tile = reusedTileWithRect(tileRectForGID(gid));
  setupTileSprite(tile, position, gid);
  tile->setAtlasIndex(static_cast<uint32_t>(index));
  tile->setDirty(true);
  tile->updateTransform();
  tiles_[z] = gid;
}

int64_t CCTMXLayer::atlasIndexForExistantZ(uint32_t z) const {
  if (!atlasIndexArray_) return -1;
  const uint32_t* begin = atlasIndexArray_->arr;
  const uint32_t* end = begin + atlasIndexArray_->num;
  // Binary search relies on arr being sorted: for arr {2, 5, 9}, z 5 gives 1 and z 6 gives -1.
  const uint32_t* found = std::lower_bound(begin, end, z);
  return found != end && *found == z ? found - begin : -1;
}

uint32_t CCTMXLayer::atlasIndexForNewZ(uint32_t z) const {
  uint32_t i = 0;
  while (i < atlasIndexArray_->num && atlasIndexArray_->arr[i] <= z) ++i;
  return i;
}

int64_t CCTMXLayer::cellAt(CGPoint position) const {
  const float x = std::floor(position.x), y = std::floor(position.y);
  // Written negated so that NaN is rejected too. In a 10-wide layer, (3.7, 2.2) floors to cell 3 +
  // 2 * 10 = 23.
  if (!(x >= 0 && y >= 0 && x < layerSize_.width && y < layerSize_.height)) return -1;
  const int64_t z = int64_t(x) + int64_t(y) * int64_t(layerSize_.width);
  return z < int64_t(tiles_.size()) && atlasIndexArray_ ? z : -1;
}

CCSprite* CCTMXLayer::tileAt(CGPoint position) {
  const uint32_t gid = tileGIDAt(position);
  if (gid == 0) return nullptr;
  const uint32_t z = static_cast<uint32_t>(cellAt(position));
  // The cell number is the tag, so a sprite made earlier is returned rather than a second one.
  if (auto* tile = static_cast<CCSprite*>(getChildByTag(static_cast<int>(z)))) return tile;
  const int64_t index = atlasIndexForExistantZ(z);
  if (index < 0) return nullptr;
  Ref<CCSprite> tile = adopt(new CCSprite());
  if (!tile->initWithTexture(texture(), tileRectForGID(gid))) return nullptr;
  tile->setBatchNode(this);
  tile->setPosition(positionAt(position));
  tile->setVertexZ(float(vertexZForPos(position)));
  tile->setAnchorPoint(CGPointZero);
  tile->setOpacity(opacity_);
  // The new sprite takes over the cell's existing quad at its index; no quad is added.
  addSpriteWithoutQuad(tile.get(), static_cast<uint32_t>(index), static_cast<int>(z));
  return tile.get();
}

uint32_t CCTMXLayer::tileGIDAt(CGPoint position, uint32_t* flags) {
  const int64_t z = cellAt(position);
  // Cells outside the layer read as 0. The flags are the bits that kCCFlippedMask clears.
  const uint32_t value = z < 0 ? 0 : tiles_[size_t(z)];
  if (flags) *flags = value & ~kCCFlippedMask;
  return value & kCCFlippedMask;
}

void CCTMXLayer::setTileGID(uint32_t gid, CGPoint position, uint32_t flags) {
  const int64_t cell = cellAt(position);
  if (cell < 0) {
    std::fprintf(stderr, "CCTMXLayer: no cell (%g, %g) in layer %s\n", double(position.x), double(position.y),
                 layerName_.c_str());
    return;
  }
  // Flip bits may come inside the GID too; anything else in the flags is not a flip.
  flags = (flags | gid) & ~kCCFlippedMask;
  gid &= kCCFlippedMask;
  const uint32_t z = static_cast<uint32_t>(cell);
  uint32_t currentFlags = 0;
  const uint32_t current = tileGIDAt(position, &currentFlags);
  // Same value and flags: nothing to do. Otherwise 0 removes the tile, an empty cell gets a new
  // quad, a cell with a child sprite is retextured directly, and any other cell has its quad
  // rewritten.
  if (current == gid && currentFlags == flags) return;
  const uint32_t g = gid | flags;
  if (gid == 0) {
    removeTileAt(position);
  } else if (current == 0) {
    insertTileForGID(g, position);
  } else if (auto* sprite = static_cast<CCSprite*>(getChildByTag(static_cast<int>(z)))) {
    const CGRect rect = tileRectForGID(g);
    sprite->setTextureRect(rect, false, rect.size);
    if (flags != 0) setupTileSprite(sprite, position, g);
    tiles_[z] = g;
  } else {
    updateTileForGID(g, position);
  }
}

void CCTMXLayer::removeTileAt(CGPoint position) {
  if (tileGIDAt(position) == 0) return;
  const uint32_t z = static_cast<uint32_t>(cellAt(position));
  const int64_t found = atlasIndexForExistantZ(z);
  // Cleared before the quad lookup, so a cell without a quad is still emptied.
  tiles_[z] = 0;
  if (found < 0) return;
  const uint32_t index = static_cast<uint32_t>(found);
  valueArrayRemoveValueAtIndex(atlasIndexArray_, index);
  if (auto* sprite = static_cast<CCSprite*>(getChildByTag(static_cast<int>(z)))) {
    // The base version is called because this class's removeChild would read arr at the sprite's
    // index again, and that slot now holds the next cell.
    CCSpriteBatchNode::removeChild(sprite, true);
    return;
  }
  // With no child, the quad is removed here and the children after it move down one index.
  textureAtlas()->removeQuadAtIndex(index);
  if (children_) {
    for (Object* child : *children_) {
      auto* sprite = static_cast<CCSprite*>(child);
      if (sprite->atlasIndex() >= index) sprite->setAtlasIndex(sprite->atlasIndex() - 1);
    }
  }
}

void CCTMXLayer::addChild(CCNode*, int, int) {
  // Adds nothing; tileAt attaches sprites through addSpriteWithoutQuad instead.
  std::fprintf(stderr, "CCTMXLayer: children come only from tileAt\n");
}

void CCTMXLayer::removeChild(CCNode* child, bool cleanup) {
  auto* sprite = dynamic_cast<CCSprite*>(child);
  if (!sprite || sprite->parent() != this) return;
  const uint32_t index = sprite->atlasIndex();
  // The sprite's atlas index names its cell through arr; the cell and its entry go before the
  // batch node removes the sprite.
  if (atlasIndexArray_ && index < atlasIndexArray_->num) {
    const uint32_t z = atlasIndexArray_->arr[index];
    if (z < tiles_.size()) tiles_[z] = 0;
    valueArrayRemoveValueAtIndex(atlasIndexArray_, index);
  }
  CCSpriteBatchNode::removeChild(sprite, cleanup);
}

// ---- positions -----------------------------------------------------------------

CGPoint CCTMXLayer::positionAt(CGPoint position) const {
  CGPoint p = CGPointZero;
  // Any other orientation gives (0, 0). The result is in pixels until divided by the scale.
  switch (layerOrientation_) {
    case TMXOrientationOrtho: p = positionForOrthoAt(position); break;
    case TMXOrientationIso: p = positionForIsoAt(position); break;
    case TMXOrientationHex: p = positionForHexAt(position); break;
    default: break;
  }
  const float scale = CC_CONTENT_SCALE_FACTOR();
  return CGPointMake(p.x / scale, p.y / scale);
}

CGPoint CCTMXLayer::positionForOrthoAt(CGPoint pos) const {
  // Rows count from the top while y rises upward: with height 10 and 32-pixel tiles, (2, 0) gives
  // (64, 288).
  return CGPointMake(pos.x * mapTileSize_.width, (layerSize_.height - pos.y - 1) * mapTileSize_.height);
}

CGPoint CCTMXLayer::positionForIsoAt(CGPoint pos) const {
  // For a 10x10 layer of 64x32 tiles, (0, 0) gives (32 * 9, 16 * 18) = (288, 288).
  return CGPointMake(mapTileSize_.width / 2 * (layerSize_.width + pos.x - pos.y - 1),
                     mapTileSize_.height / 2 * (layerSize_.height * 2 - pos.x - pos.y - 2));
}

CGPoint CCTMXLayer::positionForHexAt(CGPoint pos) const {
  // Odd columns sit half a tile lower.
  const float diffY = static_cast<int64_t>(pos.x) % 2 == 1 ? -mapTileSize_.height / 2 : 0;
  // Columns sit three quarters of a tile apart: with 32-wide tiles, column 2 starts at x 48.
  return CGPointMake(pos.x * mapTileSize_.width * 3 / 4,
                     (layerSize_.height - pos.y - 1) * mapTileSize_.height + diffY);
}

CGPoint CCTMXLayer::calculateLayerOffset(CGPoint offset) const {
  switch (layerOrientation_) {
    // Offsets are in tiles, and y is negated because rows grow downward. Hex and any other
    // orientation give no offset.
    case TMXOrientationOrtho: return CGPointMake(offset.x * mapTileSize_.width, -offset.y * mapTileSize_.height);
    case TMXOrientationIso:
      return CGPointMake(mapTileSize_.width / 2 * (offset.x - offset.y),
                         mapTileSize_.height / 2 * (-offset.x - offset.y));
    default: return CGPointZero;
  }
}

int CCTMXLayer::vertexZForPos(CGPoint pos) const {
  if (!useAutomaticVertexZ_) return vertexZvalue_;
  double z = 0;
  switch (layerOrientation_) {
    // For a 10-high layer, row 0 gives -10 and row 9 gives -1, so lower rows come nearer.
    case TMXOrientationOrtho: z = -(double(layerSize_.height) - pos.y); break;
    // For a 10x10 layer, (0, 0) gives -20 and (9, 9) gives -2; hex gives 0.
    case TMXOrientationIso: z = -(std::floor(double(layerSize_.width + layerSize_.height)) - (pos.x + pos.y)); break;
    default: break;
  }
  return static_cast<int>(z);
}

}  // namespace cb
