/*
 * Implements a node that draws the first quadsToDraw_ quads of a texture atlas loaded from one
 * tile image, in a single draw call with a colour uniform. initWithTileFile must run first: it
 * builds the atlas, then derives the blending, the premultiply mode and the tile grid from the
 * atlas's texture, which is why setTexture repeats the blend and premultiply steps. The colour is
 * kept twice: once as set, and once premultiplied by opacity for the shader when opacity modifies
 * RGB.
 */
#include "engine/render/CCAtlasNode.h"

#include <stdexcept>

#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"

namespace cb {

CCAtlasNode* CCAtlasNode::atlasWithTileFile(const std::string& tile, unsigned tileWidth, unsigned tileHeight,
                                            unsigned itemsToRender) {
  return createAutoreleased<CCAtlasNode>(
      [&](CCAtlasNode* n) { return n->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender); });
}

CCAtlasNode::CCAtlasNode() = default;
CCAtlasNode::~CCAtlasNode() = default;

bool CCAtlasNode::init() { return false; }

bool CCAtlasNode::initWithTileFile(const std::string& tile, unsigned tileWidth, unsigned tileHeight,
                                   unsigned itemsToRender) {
  // Tiles of no width or height cannot be counted in the image.
  if (tileWidth == 0 || tileHeight == 0) return false;
  if (!CCNode::init()) return false;
  itemWidth_ = tileWidth;
  itemHeight_ = tileHeight;
  opacity_ = 255;
  color_ = colorUnmodified_ = ccWHITE;
  opacityModifyRGB_ = true;
  // Starts from premultiplied blending; updateBlendFunc below switches to straight alpha when the
  // texture is not premultiplied.
  blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

  Ref<CCTextureAtlas> atlas = adopt(new CCTextureAtlas());
  if (!atlas->initWithFile(tile, itemsToRender)) return false;
  // The atlas is stored before the update calls because each of them reads the texture through
  // textureAtlas_.
  textureAtlas_ = atlas;

  updateBlendFunc();
  updateOpacityModifyRGB();
  calculateMaxItems();
  quadsToDraw_ = itemsToRender;

  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture_uColor));
  uniformColor_ = shaderProgram() ? glGetUniformLocation(shaderProgram()->program(), "u_color") : -1;
  return true;
}

void CCAtlasNode::calculateMaxItems() {
  CCTexture2D* t = texture();
  if (!t) return;
  CGSize s = t->contentSize();
  // Only whole tiles count: a 100 x 64 image with 32 x 32 items gives 3 per row and 2 per column.
  itemsPerColumn_ = static_cast<unsigned>(s.height / itemHeight_);
  itemsPerRow_ = static_cast<unsigned>(s.width / itemWidth_);
}

void CCAtlasNode::updateAtlasValues() {
  throw std::logic_error("CCAtlasNode:Abstract: updateAtlasValue not overriden");
}

void CCAtlasNode::updateBlendFunc() {
  CCTexture2D* t = texture();
  if (!t || !t->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

void CCAtlasNode::updateOpacityModifyRGB() {
  CCTexture2D* t = texture();
  opacityModifyRGB_ = t && t->hasPremultipliedAlpha();
}

void CCAtlasNode::draw() {
  CCGLProgram* program = shaderProgram();
  if (!textureAtlas_ || !program) return;
  program->use();
  program->setUniformsForBuiltins();
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  // Opacity goes out as the alpha of u_color; when opacityModifyRGB is set, the RGB channels were
  // already scaled by it in setColor.
  const GLfloat colors[4] = {color_.r / 255.0f, color_.g / 255.0f, color_.b / 255.0f, opacity_ / 255.0f};
  program->setUniformLocationWith4fv(uniformColor_, colors, 1);
  textureAtlas_->drawNumberOfQuads(quadsToDraw_, 0);
}

void CCAtlasNode::setColor(const ccColor3B& color) {
  color_ = colorUnmodified_ = color;
  if (opacityModifyRGB_) {
    // Integer arithmetic, so red 200 at opacity 128 gives 200 * 128 / 255 = 100.
    color_.r = static_cast<GLubyte>(color.r * opacity_ / 255);
    color_.g = static_cast<GLubyte>(color.g * opacity_ / 255);
    color_.b = static_cast<GLubyte>(color.b * opacity_ / 255);
  }
}

ccColor3B CCAtlasNode::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void CCAtlasNode::setOpacity(GLubyte opacity) {
  opacity_ = opacity;
  // Premultiplies again from the unmodified colour, so a lower opacity followed by a higher one
  // restores the full colour.
  if (opacityModifyRGB_) setColor(colorUnmodified_);
}

void CCAtlasNode::setOpacityModifyRGB(bool value) {
  // The colour is read before the flag changes, so the colour as set is reapplied under the new
  // mode.
  ccColor3B old = color();
  opacityModifyRGB_ = value;
  setColor(old);
}

CCTexture2D* CCAtlasNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void CCAtlasNode::setTexture(CCTexture2D* texture) {
  if (!textureAtlas_) return;
  textureAtlas_->setTexture(texture);
  updateBlendFunc();
  updateOpacityModifyRGB();
}

CCTextureAtlas* CCAtlasNode::textureAtlas() const { return textureAtlas_.get(); }
void CCAtlasNode::setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }

}  // namespace cb
