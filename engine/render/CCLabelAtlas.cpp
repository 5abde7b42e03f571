/*
 * Builds labels whose text is drawn as tiles from a character map image, one quad per byte. Both
 * init paths end in the tile-file init: the property-list path reads the map image, the item size
 * in pixels and the first character, converts the size to points and forwards. setString keeps the
 * text, grows the atlas when the text outgrows it, and calls updateAtlasValues, which recomputes
 * every quad's texture and vertex coordinates from the byte values. Because the quads read
 * mapStartChar_, it must be set before the first setString.
 */
#include "engine/render/CCLabelAtlas.h"

#include <algorithm>
#include <cstdio>

#include "engine/files/CCFileUtils.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// No tile is larger than the largest texture a device takes; no character
// code is beyond a byte.
constexpr int64_t kMaxItemSide = 8192;
constexpr int64_t kMaxFirstChar = 255;

// Numbers in character-map descriptions may be written as numbers or text; a
// negative one counts as 0, one beyond `max` makes the description unusable.
bool readUnsigned(const Dictionary* dict, const char* key, int64_t max, unsigned& out) {
  // A missing key gives a null object, which neither cast accepts, so the function returns false.
  Object* value = dict->objectForKey(key);
  int64_t v = 0;
  if (auto* n = dynamic_cast<Number*>(value)) {
    v = n->longLongValue();
  } else if (auto* s = dynamic_cast<String*>(value)) {
    v = s->intValue();  // saturates
  } else {
    return false;
  }
  // The bound is checked before clamping, so a huge value is rejected rather than clamped, while
  // -5 becomes 0.
  if (v > max) return false;
  out = static_cast<unsigned>(std::max<int64_t>(0, v));
  return true;
}

}  // namespace

CCLabelAtlas* CCLabelAtlas::labelWithString(const std::string& string, const std::string& charMapFile,
                                            unsigned itemWidth, unsigned itemHeight, unsigned startCharMap) {
  return createAutoreleased<CCLabelAtlas>([&](CCLabelAtlas* l) {
    return l->initWithString(string, charMapFile, itemWidth, itemHeight, startCharMap);
  });
}

CCLabelAtlas* CCLabelAtlas::labelWithString(const std::string& string, const std::string& fntFile) {
  return createAutoreleased<CCLabelAtlas>([&](CCLabelAtlas* l) { return l->initWithString(string, fntFile); });
}

bool CCLabelAtlas::initWithString(const std::string& string, const std::string& charMapFile, unsigned itemWidth,
                                  unsigned itemHeight, unsigned startCharMap) {
  // The atlas starts with room for exactly as many quads as the text has bytes.
  if (!initWithTileFile(charMapFile, itemWidth, itemHeight, static_cast<unsigned>(string.size()))) return false;
  // This must come before setString, because updateAtlasValues subtracts it from every byte.
  mapStartChar_ = startCharMap;
  // The text is new to this label even when an earlier init showed the same.
  string_.clear();
  setString(string);
  return true;
}

bool CCLabelAtlas::initWithString(const std::string& string, const std::string& fntFile) {
  std::string path = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(fntFile);
  std::string error;
  auto* dict = dynamic_cast<Dictionary*>(PropertyList::readFile(path, &error));
  if (!dict) {
    std::fprintf(stderr, "CCLabelAtlas: %s: %s\n", fntFile.c_str(), error.empty() ? "not a dictionary" : error.c_str());
    return false;
  }
  auto* textureFilename = dict->get<String>("textureFilename");
  unsigned width = 0, height = 0, firstChar = 0;
  if (!textureFilename || !readUnsigned(dict, "itemWidth", kMaxItemSide, width) ||
      !readUnsigned(dict, "itemHeight", kMaxItemSide, height) ||
      !readUnsigned(dict, "firstChar", kMaxFirstChar, firstChar)) {
    std::fprintf(stderr, "CCLabelAtlas: %s lacks a map image, a usable item size or first character\n",
                 fntFile.c_str());
    return false;
  }
  const float scale = CC_CONTENT_SCALE_FACTOR();
  // Sizes in the file are in pixels and the tile init takes points, so 32 pixels at scale 2 become
  // 16 points; the division truncates.
  return initWithString(string, textureFilename->str(), static_cast<unsigned>(width / scale),
                        static_cast<unsigned>(height / scale), firstChar);
}

void CCLabelAtlas::setString(const std::string& label) {
  // Texts are compared by content: different texts may share a hash.
  if (label == string_) return;
  // Without an atlas string_ is left unchanged, so a later call with the same text is not skipped.
  if (!textureAtlas_) return;
  const auto length = static_cast<uint32_t>(label.size());
  // Capacity only grows, so a shorter text reuses the larger atlas, and quadsToDraw_ limits what
  // is drawn.
  if (length > textureAtlas_->capacity()) textureAtlas_->resizeCapacity(length);
  string_ = label;
  updateAtlasValues();
  // Every tile is itemWidth_ points wide, so 5 characters of 16 points give a content width of 80.
  setContentSize(CGSizeMake(static_cast<float>(length * itemWidth_), static_cast<float>(itemHeight_)));
  quadsToDraw_ = std::min(length, textureAtlas_->capacity());
}

void CCLabelAtlas::updateAtlasValues() {
  CCTexture2D* texture = textureAtlas_ ? textureAtlas_->texture() : nullptr;
  if (!texture) return;
  const float W = static_cast<float>(texture->pixelsWide());
  const float H = static_cast<float>(texture->pixelsHigh());
  const float f = CC_CONTENT_SCALE_FACTOR();
  const float wp = itemWidth_ * f;
  const float hp = itemHeight_ * f;
  const float w = static_cast<float>(itemWidth_);
  const float h = static_cast<float>(itemHeight_);
  // An image narrower than one item still has its first tile.
  const unsigned perRow = std::max(itemsPerRow_, 1u);
  const ccColor4B colour{color_.r, color_.g, color_.b, opacity_};

  // Quads past the atlas capacity are not written.
  const size_t n = std::min<size_t>(string_.size(), textureAtlas_->capacity());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned subtraction wraps and 2^32 is a multiple of 256, so a byte below the start
    // character lands high in the map: byte 40 with start 48 gives tile 248.
    const unsigned a = (static_cast<unsigned char>(string_[i]) - mapStartChar_) % 256u;
    // Despite its name, row is the horizontal tile index and column is the vertical one. With 10
    // tiles per row, tile 5 is at row 5, column 0.
    const unsigned row = a % perRow;
    const unsigned column = a / perRow;

    // Coordinates are inset half a texel on each side. For row 5, 16-pixel items and a
    // 256-pixel-wide image, left is 161/512 and right is 191/512, which are pixels 80.5 to 95.5.
    const float left = (2 * row * wp + 1) / (2 * W);
    const float right = left + (wp * 2 - 2) / (2 * W);
    const float top = (2 * column * hp + 1) / (2 * H);
    const float bottom = top + (hp * 2 - 2) / (2 * H);

    // Vertices are in points: quad i spans i*w to (i+1)*w, with height h above the node origin.
    const float x0 = i * w, x1 = (i + 1) * w;
    ccV3F_C4B_T2F_Quad quad;
    quad.tl = {{x0, h, 0}, colour, {left, top}};
    quad.bl = {{x0, 0, 0}, colour, {left, bottom}};
    quad.tr = {{x1, h, 0}, colour, {right, top}};
    quad.br = {{x1, 0, 0}, colour, {right, bottom}};
    textureAtlas_->updateQuad(&quad, static_cast<uint32_t>(i));
  }
}

}  // namespace cb
