/*
 * Renders a node through an offscreen texture and draws that texture back as a deformable triangle
 * mesh. CCGrabber wraps one framebuffer. grab checks once that the texture attaches, and
 * beforeRender/afterRender bracket each frame: the first binds the framebuffer, the second
 * restores the previous binding and clear color. CCGridBase::beforeDraw saves the director's
 * projection, switches to a pixel-space orthographic one and starts the grab. afterDraw ends the
 * grab, restores the projection and calls the subclass blit, which draws the mesh with that
 * texture. Subclasses lay out the mesh in calculateVertexPoints and keep originalVertices_ as the
 * undeformed copy, which actions read while they write vertices_.
 */
#include "engine/extras/CCGrid.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCGLView.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCNode.h"

namespace cb {

namespace {
// 16-bit indices reach this many vertices.
constexpr size_t kMaxMeshVertices = 65536;
}  // namespace

// ---- grabber --------------------------------------------------------------------

CCGrabber::~CCGrabber() {
  // fbo_ stays 0 when init never ran or glGenFramebuffers gave no name, so only a generated name
  // is deleted.
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
}

bool CCGrabber::init() {
  // A name of 0 means no framebuffer was generated, which init reports as failure.
  glGenFramebuffers(1, &fbo_);
  return fbo_ != 0;
}

bool CCGrabber::grab(CCTexture2D* texture) {
  // Saves whatever framebuffer is bound so that the completeness check below leaves the caller's
  // binding as it was.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // A null texture attaches name 0, that is nothing, and GL then reports the framebuffer
  // incomplete, so the grid's init fails.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture ? texture->name() : 0, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete) std::fprintf(stderr, "CCGrabber: could not attach texture to framebuffer\n");
  // Restored whether or not the check passed, so grab leaves no lasting change to the framebuffer
  // binding.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
  return complete;
}

// The texture argument plays no part here: the texture was attached once by grab and stays
// attached to fbo_.
void CCGrabber::beforeRender(CCTexture2D*) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // The clear color is saved because clearing to transparent below would otherwise carry over into
  // later clears of the previous framebuffer.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClearColor_);
  // Clearing to transparent black leaves every pixel the node does not cover see-through when the
  // texture is blitted.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCGrabber::afterRender(CCTexture2D*) {
  // Undoes beforeRender in the same two steps; calls must pair, since a second beforeRender would
  // overwrite the saved binding and color.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
  glClearColor(oldClearColor_[0], oldClearColor_[1], oldClearColor_[2], oldClearColor_[3]);
}

// ---- base -----------------------------------------------------------------------

CCGridBase::CCGridBase() = default;
CCGridBase::~CCGridBase() = default;

// Builds a blank texture covering the window, then hands it to the three-argument form, unflipped.
bool CCGridBase::initWithSize(ccGridSize gridSize) {
  CCDirector* director = CCDirector::sharedDirector();
  const CGSize size = director->winSizeInPixels();
  // A 480x320 pixel window gets a 512x512 texture here, while the texture's content size stays
  // 480x320.
  const unsigned pixelsWide = nextPowerOfTwo(static_cast<unsigned>(size.width));
  const unsigned pixelsHigh = nextPowerOfTwo(static_cast<unsigned>(size.height));
  const bool is565 = director->view() && director->view()->pixelFormat() == kEAGLColorFormatRGB565;
  const CCTexture2DPixelFormat format = is565 ? kCCTexture2DPixelFormat_RGB565 : kCCTexture2DPixelFormat_RGBA8888;
  // RGB565 packs a pixel into 2 bytes and RGBA8888 into 4, so the 512x512 RGBA case needs
  // 1,048,576 zero bytes.
  const size_t bytesPerPixel = is565 ? 2 : 4;
  // The local Ref keeps the texture alive until the grid's texture_ takes its own reference.
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  try {
    // The zero buffer only lives for the upload; an allocation failure becomes an init failure
    // instead of an exception.
    std::vector<uint8_t> zeros(size_t{pixelsWide} * pixelsHigh * bytesPerPixel);
    if (!texture->initWithData(zeros.data(), format, pixelsWide, pixelsHigh, size)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return initWithSize(gridSize, texture.get(), false);
}

bool CCGridBase::initWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped) {
  if (!Object::init()) return false;
  // Empty grids draw nothing, and larger meshes than 16-bit indices reach would draw garbage.
  if (gridSize.x <= 0 || gridSize.y <= 0 || meshVertexCount(gridSize) > kMaxMeshVertices) {
    std::fprintf(stderr, "CCGridBase: unusable grid size %dx%d\n", gridSize.x, gridSize.y);
    return false;
  }
  // Starts inactive with no reuses; an action must call setActive(true) to put the grid to use.
  active_ = false;
  reuseGrid_ = 0;
  gridSize_ = gridSize;
  texture_ = Ref<CCTexture2D>(texture);
  isTextureFlipped_ = flipped;
  if (texture) {
    const CGSize px = texture->contentSizeInPixels();
    // step_ is one cell's size in content pixels, e.g. 480 pixels over 10 columns gives 48;
    // without a texture every vertex falls on the origin.
    step_ = CGPointMake(px.width / static_cast<float>(gridSize.x), px.height / static_cast<float>(gridSize.y));
  } else {
    step_ = CGPointMake(0, 0);
  }
  // Each grid gets its own framebuffer; grab both attaches the texture and checks that the
  // framebuffer is usable before any drawing.
  grabber_ = adopt(new CCGrabber());
  if (!grabber_->init() || !grabber_->grab(texture)) return false;
  shaderProgram_ = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
  // Runs last because it needs gridSize_, step_, the texture and the flip flag set above.
  calculateVertexPoints();
  return true;
}

std::string CCGridBase::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | Dimensions = %ldx%ld>", className(), static_cast<const void*>(this),
                static_cast<long>(gridSize_.x), static_cast<long>(gridSize_.y));
  return buf;
}

void CCGridBase::setActive(bool active) {
  active_ = active;
  // Deactivating re-applies the director's current projection, replacing the pixel-space
  // projection and viewport that set2DProjection may have left behind.
  if (!active) {
    CCDirector* director = CCDirector::sharedDirector();
    director->setProjection(director->projection());
  }
}

CCTexture2D* CCGridBase::texture() const { return texture_.get(); }
void CCGridBase::setTexture(CCTexture2D* texture) { texture_ = Ref<CCTexture2D>(texture); }
CCGrabber* CCGridBase::grabber() const { return grabber_.get(); }
void CCGridBase::setGrabber(CCGrabber* grabber) { grabber_ = Ref<CCGrabber>(grabber); }

void CCGridBase::setIsTextureFlipped(bool flipped) {
  // The early return keeps an existing deformation, since a rebuild resets vertices_ and
  // originalVertices_.
  if (isTextureFlipped_ == flipped) return;
  isTextureFlipped_ = flipped;
  calculateVertexPoints();
}

void CCGridBase::set2DProjection() {
  CCDirector* director = CCDirector::sharedDirector();
  const CGSize size = director->winSizeInPixels();
  const float s = director->contentScaleFactor();
  // The viewport is the window's pixel size times the content scale factor, with a matching
  // orthographic projection and an identity model-view, so mesh coordinates map one-to-one onto
  // viewport pixels.
  glViewport(0, 0, static_cast<GLsizei>(size.width * s), static_cast<GLsizei>(size.height * s));
  matrixModeSelect(kMatrixModeProjection);
  matrixLoadIdentity();
  kmMat4 ortho;
  mat4Orthographic(&ortho, 0, size.width * s, 0, size.height * s, -1, 1);
  matrixMultiply(&ortho);
  matrixModeSelect(kMatrixModeModelView);
  matrixLoadIdentity();
  // Tells the GL state cache that the projection changed, so shaders receive the new matrix.
  glStateSetProjectionMatrixDirty();
}

// Order matters: the director's projection is read before set2DProjection replaces it, and the
// framebuffer is bound last so the node's subtree draws into the texture.
void CCGridBase::beforeDraw() {
  directorProjection_ = CCDirector::sharedDirector()->projection();
  set2DProjection();
  grabber_->beforeRender(texture_.get());
}

void CCGridBase::afterDraw(CCNode* target) {
  // Switching back to the previous framebuffer first makes the blit below land there instead of in
  // the texture.
  grabber_->afterRender(texture_.get());
  CCDirector::sharedDirector()->setProjection(static_cast<CCDirectorProjection>(directorProjection_));
  // A dirty camera is applied around the target's anchor point, by translating there and back, so
  // it turns the drawn image about that point instead of the origin.
  if (target && target->camera()->dirty()) {
    const CGPoint offset = target->anchorPointInPoints();
    matrixTranslate(offset.x, offset.y, 0);
    target->camera()->locate();
    matrixTranslate(-offset.x, -offset.y, 0);
  }
  // Binds the captured texture for blit, or 0 when the grid has none.
  glStateBindTexture2D(texture_ ? texture_->name() : 0);
  blit();
}

// Replaces all four buffers, which drops the previous mesh and any deformation; the index buffer
// holds 6 entries, two triangles, per cell.
void CCGridBase::allocateBuffers(size_t vertexCount) {
  const size_t cells = size_t(gridSize_.x) * size_t(gridSize_.y);
  vertexCount_ = vertexCount;
  texCoordinates_ = std::make_unique<GLfloat[]>(vertexCount * 2);
  vertices_ = std::make_unique<ccVertex3F[]>(vertexCount);
  originalVertices_ = std::make_unique<ccVertex3F[]>(vertexCount);
  indices_ = std::make_unique<GLushort[]>(cells * 6);
}

void CCGridBase::drawMesh() {
  // Nothing is drawn until calculateVertexPoints has allocated the buffers, or when no shader was
  // found.
  if (!shaderProgram_ || !vertices_) return;
  glStateEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_TexCoords);
  shaderProgram_->use();
  shaderProgram_->setUniformsForBuiltins();
  // Attributes point straight at the host arrays, 3 floats per position and 2 per texture
  // coordinate, matching the buffer layouts.
  glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, vertices_.get());
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoordinates_.get());
  // The count is cells times 6, e.g. a 10x8 grid draws 480 indices as 160 triangles.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(gridSize_.x * gridSize_.y * 6), GL_UNSIGNED_SHORT,
                 indices_.get());
  ++globalDrawCount;
}

// ---- smooth mesh ----------------------------------------------------------------

CCGrid3D* CCGrid3D::gridWithSize(ccGridSize gridSize) {
  return createAutoreleased<CCGrid3D>([&](CCGrid3D* g) { return g->initWithSize(gridSize); });
}

CCGrid3D* CCGrid3D::gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped) {
  return createAutoreleased<CCGrid3D>([&](CCGrid3D* g) { return g->initWithSize(gridSize, texture, flipped); });
}

// Column-major: with 8 rows, vertex (2, 3) sits at 2 * 9 + 3 = 21. There is no bounds check, so
// pos must lie in 0..x by 0..y.
static size_t vertexIndex(ccGridSize grid, ccGridSize pos) { return size_t(pos.x) * size_t(grid.y + 1) + size_t(pos.y); }

ccVertex3F CCGrid3D::vertex(ccGridSize pos) const { return vertices_[vertexIndex(gridSize_, pos)]; }
ccVertex3F CCGrid3D::originalVertex(ccGridSize pos) const {
  return originalVertices_[vertexIndex(gridSize_, pos)];
}
void CCGrid3D::setVertex(ccGridSize pos, const ccVertex3F& vertex) { vertices_[vertexIndex(gridSize_, pos)] = vertex; }

// One more vertex than cells in each direction; 255x255 gives exactly 65,536, the largest square
// grid init accepts.
size_t CCGrid3D::meshVertexCount(ccGridSize size) const { return size_t(size.x + 1) * size_t(size.y + 1); }

void CCGrid3D::blit() { drawMesh(); }

void CCGrid3D::reuse() {
  // With no reuses left this does nothing; otherwise it copies all vertexCount_ vertices over the
  // originals and spends one reuse.
  if (reuseGrid_ < 1) return;
  std::memcpy(originalVertices_.get(), vertices_.get(), vertexCount_ * sizeof(ccVertex3F));
  --reuseGrid_;
}

void CCGrid3D::calculateVertexPoints() {
  // Texture coordinates divide by the full power-of-two texture size, so a 480-pixel content width
  // in a 512 texture ends at 480 / 512 = 0.9375.
  const float width = texture_ ? static_cast<float>(texture_->pixelsWide()) : 1;
  const float height = texture_ ? static_cast<float>(texture_->pixelsHigh()) : 1;
  // Flipping measures y down from the content height, not the texture height, so the flipped image
  // still covers only the content area.
  const float imageH = texture_ ? texture_->contentSizeInPixels().height : 0;
  const int gx = gridSize_.x, gy = gridSize_.y;
  allocateBuffers(meshVertexCount(gridSize_));
  GLushort* idx = indices_.get();
  for (int x = 0; x < gx; ++x) {
    for (int y = 0; y < gy; ++y) {
      // Indices are written per cell in row-major order (cell = y * gx + x), separate from the
      // column-major vertex numbering.
      const int cell = y * gx + x;
      const float x1 = static_cast<float>(x) * step_.x, x2 = x1 + step_.x;
      const float y1 = static_cast<float>(y) * step_.y, y2 = y1 + step_.y;
      // a, b, c and d are the cell's bottom-left, bottom-right, top-right and top-left vertices;
      // the GLushort cast keeps every value because init capped the mesh at 65,536 vertices.
      const auto a = static_cast<GLushort>(x * (gy + 1) + y);
      const auto b = static_cast<GLushort>((x + 1) * (gy + 1) + y);
      const auto c = static_cast<GLushort>((x + 1) * (gy + 1) + y + 1);
      const auto d = static_cast<GLushort>(x * (gy + 1) + y + 1);
      // Two triangles, a-b-d and b-c-d, share the b-d diagonal.
      const GLushort cellIndices[6] = {a, b, d, b, c, d};
      std::memcpy(idx + cell * 6, cellIndices, sizeof cellIndices);
      const GLushort corner[4] = {a, b, c, d};
      const ccVertex3F pos[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
      for (int k = 0; k < 4; ++k) {
        // Neighbouring cells write each shared corner with the same position and texture
        // coordinate, so the repeated writes agree.
        vertices_[corner[k]] = pos[k];
        const float vy = isTextureFlipped_ ? imageH - pos[k].y : pos[k].y;
        texCoordinates_[corner[k] * 2] = pos[k].x / width;
        texCoordinates_[corner[k] * 2 + 1] = vy / height;
      }
    }
  }
  // The freshly built mesh also becomes the undeformed base that actions read from.
  std::memcpy(originalVertices_.get(), vertices_.get(), vertexCount_ * sizeof(ccVertex3F));
}

// ---- tiled mesh -----------------------------------------------------------------

CCTiledGrid3D* CCTiledGrid3D::gridWithSize(ccGridSize gridSize) {
  return createAutoreleased<CCTiledGrid3D>([&](CCTiledGrid3D* g) { return g->initWithSize(gridSize); });
}

CCTiledGrid3D* CCTiledGrid3D::gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped) {
  return createAutoreleased<CCTiledGrid3D>(
      [&](CCTiledGrid3D* g) { return g->initWithSize(gridSize, texture, flipped); });
}

// Tiles are column-major too, four vertices each: with 3 rows, tile (2, 1) starts at vertex (2 * 3
// + 1) * 4 = 28.
static size_t tileIndex(ccGridSize grid, ccGridSize pos) { return (size_t(pos.x) * size_t(grid.y) + size_t(pos.y)) * 4; }

// Reads the four vertices in the bl, br, tl, tr order that calculateVertexPoints lays them out in.
static ccQuad3 quadAt(const ccVertex3F* v) { return {v[0], v[1], v[2], v[3]}; }

ccQuad3 CCTiledGrid3D::tile(ccGridSize pos) const { return quadAt(vertices_.get() + tileIndex(gridSize_, pos)); }
ccQuad3 CCTiledGrid3D::originalTile(ccGridSize pos) const {
  return quadAt(originalVertices_.get() + tileIndex(gridSize_, pos));
}
// Tiles share no vertices, so moving one tile's corners leaves its neighbours in place.
void CCTiledGrid3D::setTile(ccGridSize pos, const ccQuad3& coords) {
  ccVertex3F* v = vertices_.get() + tileIndex(gridSize_, pos);
  v[0] = coords.bl;
  v[1] = coords.br;
  v[2] = coords.tl;
  v[3] = coords.tr;
}

// Four vertices per cell, so 128x128 reaches the 65,536 limit.
size_t CCTiledGrid3D::meshVertexCount(ccGridSize size) const { return size_t(size.x) * size_t(size.y) * 4; }

void CCTiledGrid3D::blit() { drawMesh(); }

// Copies the deformed tiles over the originals while reuses remain, spending one each time.
void CCTiledGrid3D::reuse() {
  if (reuseGrid_ < 1) return;
  std::memcpy(originalVertices_.get(), vertices_.get(), vertexCount_ * sizeof(ccVertex3F));
  --reuseGrid_;
}

void CCTiledGrid3D::calculateVertexPoints() {
  const float width = texture_ ? static_cast<float>(texture_->pixelsWide()) : 1;
  const float height = texture_ ? static_cast<float>(texture_->pixelsHigh()) : 1;
  const float imageH = texture_ ? texture_->contentSizeInPixels().height : 0;
  const int gx = gridSize_.x, gy = gridSize_.y;
  allocateBuffers(meshVertexCount(gridSize_));
  size_t t = 0;
  for (int x = 0; x < gx; ++x) {
    // t counts tiles in the same x-outer, y-inner order that tileIndex uses, so tile t occupies
    // vertices 4t to 4t + 3.
    for (int y = 0; y < gy; ++y, ++t) {
      const float x1 = static_cast<float>(x) * step_.x, x2 = x1 + step_.x;
      const float y1 = static_cast<float>(y) * step_.y, y2 = y1 + step_.y;
      // Corner order is bl, br, tl, tr, unlike the smooth grid's a-b-c-d ring.
      const ccVertex3F corners[4] = {{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};
      for (size_t k = 0; k < 4; ++k) {
        vertices_[t * 4 + k] = corners[k];
        const float vy = isTextureFlipped_ ? imageH - corners[k].y : corners[k].y;
        texCoordinates_[(t * 4 + k) * 2] = corners[k].x / width;
        texCoordinates_[(t * 4 + k) * 2 + 1] = vy / height;
      }
      // The tile's triangles (0, 1, 2) and (1, 2, 3) split it along the br-tl diagonal.
      const auto base = static_cast<GLushort>(t * 4);
      const GLushort tileIndices[6] = {base, static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                       static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                       static_cast<GLushort>(base + 3)};
      std::memcpy(indices_.get() + t * 6, tileIndices, sizeof tileIndices);
    }
  }
  // Keeps the undeformed copy in step with the rebuilt tiles.
  std::memcpy(originalVertices_.get(), vertices_.get(), vertexCount_ * sizeof(ccVertex3F));
}

}  // namespace cb
