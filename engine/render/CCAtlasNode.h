// A run of equal-sized tiles cut from one image (a grid of items, row by row)
// and drawn through a texture atlas in one call, tinted by a colour uniform
// rather than per-vertex colours. Subclasses say which tile each quad shows.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/base/ccTypes.h"

namespace cb {

class CCTextureAtlas;
class CCTexture2D;

class CCAtlasNode : public CCNode, public CCRGBAProtocol, public CCTextureProtocol {
  CB_OBJECT(CCAtlasNode)
 public:
  static CCAtlasNode* atlasWithTileFile(const std::string& tile, unsigned tileWidth, unsigned tileHeight,
                                        unsigned itemsToRender);

  CCAtlasNode();
  ~CCAtlasNode() override;
  // An atlas node needs its tiles: the plain initialiser fails.
  bool init() override;
  // Item size in points. Fails when the image cannot be loaded or an item
  // side is 0.
  bool initWithTileFile(const std::string& tile, unsigned tileWidth, unsigned tileHeight, unsigned itemsToRender);

  // Items per row and column from the image's size in points.
  void calculateMaxItems();
  // Writes the quads; every subclass provides it.
  virtual void updateAtlasValues();
  void updateBlendFunc();
  void updateOpacityModifyRGB();

  void draw() override;

  // ---- CCRGBAProtocol ----
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override;
  GLubyte opacity() const override { return opacity_; }
  void setOpacity(GLubyte opacity) override;
  void setOpacityModifyRGB(bool value) override;
  bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

  // ---- CCTextureProtocol ----
  CCTexture2D* texture() const override;
  void setTexture(CCTexture2D* texture) override;
  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) override { blendFunc_ = blendFunc; }

  CCTextureAtlas* textureAtlas() const;
  void setTextureAtlas(CCTextureAtlas* atlas);
  unsigned quadsToDraw() const { return quadsToDraw_; }
  void setQuadsToDraw(unsigned n) { quadsToDraw_ = n; }
  unsigned itemsPerRow() const { return itemsPerRow_; }
  unsigned itemsPerColumn() const { return itemsPerColumn_; }
  unsigned itemWidth() const { return itemWidth_; }
  unsigned itemHeight() const { return itemHeight_; }
  // The colour the shader receives (premultiplied by opacity when asked).
  ccColor3B uniformColor() const { return color_; }

 protected:
  Ref<CCTextureAtlas> textureAtlas_;
  unsigned itemsPerRow_ = 0;
  unsigned itemsPerColumn_ = 0;
  unsigned itemWidth_ = 0;
  unsigned itemHeight_ = 0;
  unsigned quadsToDraw_ = 0;
  ccBlendFunc blendFunc_;
  GLubyte opacity_ = 0;
  ccColor3B color_;
  ccColor3B colorUnmodified_;
  bool opacityModifyRGB_ = false;
  GLint uniformColor_ = -1;
};

}  // namespace cb
