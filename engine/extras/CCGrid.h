// Grids draw a node deformed: while a grid is active the node's subtree is
// drawn into a window-sized texture (the grab), which is then drawn back as
// a mesh whose vertices the grid actions move (the blit). CCGrid3D is a mesh
// of shared vertices, CCTiledGrid3D one of independent four-vertex tiles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCNodeGrid.h"
#include "platform/foundation/Geometry.h"
#include "platform/gl/GL.h"

namespace cb {

class CCGLProgram;
class CCTexture2D;

struct ccGridSize {
  int32_t x = 0;  // columns
  int32_t y = 0;  // rows
  bool operator==(const ccGridSize& o) const { return x == o.x && y == o.y; }
};
inline ccGridSize ccg(int32_t x, int32_t y) { return {x, y}; }

// A tile's corners.
struct ccQuad3 {
  ccVertex3F bl, br, tl, tr;
};

// Owns the framebuffer that draws into a grid's texture.
class CCGrabber : public Object {
  CB_OBJECT(CCGrabber)
 public:
  ~CCGrabber() override;
  bool init() override;
  // Attaches the texture; false (with a message) when the framebuffer is incomplete.
  bool grab(CCTexture2D* texture);
  void beforeRender(CCTexture2D* texture);
  void afterRender(CCTexture2D* texture);

 private:
  GLuint fbo_ = 0;
  GLint oldFBO_ = 0;
  GLfloat oldClearColor_[4] = {0, 0, 0, 0};
};

class CCGridBase : public CCNodeGrid {
  CB_OBJECT(CCGridBase)
 public:
  CCGridBase();
  ~CCGridBase() override;
  // Makes its own window-sized texture.
  virtual bool initWithSize(ccGridSize gridSize);
  virtual bool initWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped);
  std::string description() const override;

  // Turning the grid off restores the director's projection.
  void setActive(bool active) override;
  int reuseGrid() const { return reuseGrid_; }
  void setReuseGrid(int reuse) { reuseGrid_ = reuse; }
  ccGridSize gridSize() const { return gridSize_; }
  void setGridSize(ccGridSize size) { gridSize_ = size; }
  CCTexture2D* texture() const;
  void setTexture(CCTexture2D* texture);
  CGPoint step() const { return step_; }
  void setStep(CGPoint step) { step_ = step; }
  CCGrabber* grabber() const;
  void setGrabber(CCGrabber* grabber);
  bool isTextureFlipped() const { return isTextureFlipped_; }
  // A change rebuilds the mesh, dropping any deformation.
  void setIsTextureFlipped(bool flipped);
  CCGLProgram* shaderProgram() const { return shaderProgram_; }
  void setShaderProgram(CCGLProgram* program) { shaderProgram_ = program; }

  void set2DProjection();
  void beforeDraw() override;
  void afterDraw(CCNode* target) override;

  virtual void blit() = 0;
  // Takes the deformed mesh as the new undeformed one while reuses remain.
  virtual void reuse() = 0;
  virtual void calculateVertexPoints() = 0;
  // The vertices a mesh of the size needs.
  virtual size_t meshVertexCount(ccGridSize size) const = 0;

  // The mesh buffers, for inspection.
  const GLfloat* texCoordinates() const { return texCoordinates_.get(); }
  const ccVertex3F* vertices() const { return vertices_.get(); }
  const ccVertex3F* originalVertices() const { return originalVertices_.get(); }
  const GLushort* indices() const { return indices_.get(); }

 protected:
  // Draws the mesh as indexed triangles.
  void drawMesh();
  void allocateBuffers(size_t vertexCount);

  int reuseGrid_ = 0;
  ccGridSize gridSize_;
  Ref<CCTexture2D> texture_;
  CGPoint step_;
  Ref<CCGrabber> grabber_;
  bool isTextureFlipped_ = false;
  CCGLProgram* shaderProgram_ = nullptr;  // the shader cache holds it
  int directorProjection_ = 0;

  size_t vertexCount_ = 0;
  std::unique_ptr<GLfloat[]> texCoordinates_;
  std::unique_ptr<ccVertex3F[]> vertices_;
  std::unique_ptr<ccVertex3F[]> originalVertices_;
  std::unique_ptr<GLushort[]> indices_;
};

// Shared vertices: (x + 1) x (y + 1) of them, vertex (i, j) at i * (y + 1) + j.
class CCGrid3D : public CCGridBase {
  CB_OBJECT(CCGrid3D)
 public:
  static CCGrid3D* gridWithSize(ccGridSize gridSize);
  static CCGrid3D* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped);

  ccVertex3F vertex(ccGridSize pos) const;
  ccVertex3F originalVertex(ccGridSize pos) const;
  void setVertex(ccGridSize pos, const ccVertex3F& vertex);

  void blit() override;
  void reuse() override;
  void calculateVertexPoints() override;
  size_t meshVertexCount(ccGridSize size) const override;
};

// Independent tiles: four vertices each, tile (i, j) is quad i * y + j.
class CCTiledGrid3D : public CCGridBase {
  CB_OBJECT(CCTiledGrid3D)
 public:
  static CCTiledGrid3D* gridWithSize(ccGridSize gridSize);
  static CCTiledGrid3D* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped);

  ccQuad3 tile(ccGridSize pos) const;
  ccQuad3 originalTile(ccGridSize pos) const;
  void setTile(ccGridSize pos, const ccQuad3& coords);

  void blit() override;
  void reuse() override;
  void calculateVertexPoints() override;
  size_t meshVertexCount(ccGridSize size) const override;
};

}  // namespace cb
