// A particle system that draws every live particle as one textured,
// coloured square quad: the quads live in its own vertex buffer, drawn with
// one indexed call per frame, or in a particle batch node's atlas while the
// system belongs to one.
#pragma once

#include <vector>

#include "engine/render/CCParticleSystem.h"

namespace cb {

class CCSpriteFrame;

class CCParticleSystemQuad : public CCParticleSystem {
  CB_OBJECT(CCParticleSystemQuad)
 public:
  // Indices are 16-bit and every particle takes four vertices.
  static constexpr unsigned kMaxParticles = 65536 / 4;

  static CCParticleSystemQuad* particleWithFile(const std::string& plistFile);
  static CCParticleSystemQuad* particleWithTotalParticles(unsigned numberOfParticles);

  ~CCParticleSystemQuad() override;

  // Needs the director's GL context. Fails above kMaxParticles.
  bool initWithTotalParticles(unsigned numberOfParticles) override;

  // Zeroed quads and indices for totalParticles; false (nothing allocated)
  // when that many cannot be indexed.
  bool allocMemory();
  void initIndices();
  // Makes the vertex array object and both buffers from the client arrays.
  void initVAO();

  // Grows the buffers when needed (the live particles are cleared then).
  void setTotalParticles(unsigned total) override;

  // The whole texture.
  void setTexture(CCTexture2D* texture) override;
  // rect in points.
  void setTexture(CCTexture2D* texture, const CGRect& rect);
  // Only the frame's texture is used, never its rectangle.
  void setDisplayFrame(CCSpriteFrame* frame);
  void initTexCoordsWithRect(const CGRect& pointRect);

  void updateQuadWithParticle(sCCParticle* particle, const CGPoint& newPosition) override;
  void postStep() override;
  void draw() override;
  void setBatchNode(CCParticleBatchNode* batchNode) override;

  // The system's own quads (empty while in a batch node).
  const std::vector<ccV3F_C4B_T2F_Quad>& quads() const { return quads_; }
  const std::vector<GLushort>& indices() const { return indices_; }
  GLuint vertexBuffer() const { return buffersVBO_[0]; }
  GLuint indexBuffer() const { return buffersVBO_[1]; }
  GLuint vertexArray() const { return VAOname_; }

 private:
  void deleteGLObjects();
  void makeGLObjects();
  // The quads of this system: its own, or its range of the batch node's
  // atlas; `count` receives how many there are.
  ccV3F_C4B_T2F_Quad* quadBase(unsigned* count);

  std::vector<ccV3F_C4B_T2F_Quad> quads_;
  std::vector<GLushort> indices_;
  GLuint VAOname_ = 0;
  GLuint buffersVBO_[2] = {0, 0};
  // The texture rectangle in points, given again when growing clears the quads.
  CGRect texRect_;
};

}  // namespace cb
