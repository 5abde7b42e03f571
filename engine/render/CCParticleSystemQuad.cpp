/*
 * Turns each live particle into a coloured, textured quad, kept either in the system's own quad
 * array or in the system's range of a batch node's texture atlas. Set-up runs in a fixed order:
 * the base init sizes the particle pool, allocMemory sizes the quad and index arrays to that pool,
 * initIndices fills them, and initVAO uploads both to GL buffers. Each frame,
 * updateQuadWithParticle rewrites one quad per live particle, postStep uploads the live quads, and
 * draw issues one indexed draw. Joining a batch node moves the quads into the atlas and drops the
 * GL objects; leaving rebuilds them.
 */
#include "engine/render/CCParticleSystemQuad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCES2Renderer.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCParticleBatchNode.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/CCTexture2D.h"
#include "platform/foundation/MainThread.h"

namespace cb {

namespace {

// π/180, the factor that turns degrees into radians.
constexpr float kDegreesToRadians = 0.01745329f;
// Two triangles per quad, three indices each, sharing two corners.
constexpr unsigned kIndicesPerQuad = 6;

// Truncates like a plain conversion; values a hair outside [0, 1] after
// interpolation must not overflow the byte, and NaN is 0.
GLubyte colorByte(float component) {
  // Example: 0.5 gives 127.5, which truncates to 127, and 1.002 gives 255.51, which clamps to 255.
  const float v = component * 255;
  return static_cast<GLubyte>(v > 0 ? std::min(v, 255.0f) : 0.0f);
}

// Textures are told apart by their GL names.
GLuint nameOf(const CCTexture2D* texture) { return texture ? texture->name() : 0; }

// Position (x, y only: z stays 0), colour, texture coordinates.
void setQuadVertexAttributes() {
  // Every vertex attribute is interleaved in one vertex record, so they all share this stride.
  constexpr GLsizei kStride = sizeof(ccV3F_C4B_T2F);
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(offsetof(ccV3F_C4B_T2F, vertices)));
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                        reinterpret_cast<void*>(offsetof(ccV3F_C4B_T2F, colors)));
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(offsetof(ccV3F_C4B_T2F, texCoords)));
}

}  // namespace

CCParticleSystemQuad* CCParticleSystemQuad::particleWithFile(const std::string& plistFile) {
  return createAutoreleased<CCParticleSystemQuad>(
      [&](CCParticleSystemQuad* s) { return s->initWithFile(plistFile); });
}

CCParticleSystemQuad* CCParticleSystemQuad::particleWithTotalParticles(unsigned numberOfParticles) {
  return createAutoreleased<CCParticleSystemQuad>(
      [&](CCParticleSystemQuad* s) { return s->initWithTotalParticles(numberOfParticles); });
}

CCParticleSystemQuad::~CCParticleSystemQuad() { deleteGLObjects(); }

bool CCParticleSystemQuad::initWithTotalParticles(unsigned numberOfParticles) {
  // The base init sizes allocatedParticles_, which allocMemory reads. Indices must be filled
  // before initVAO, because makeGLObjects uploads indices_.
  if (!CCParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
  if (!allocMemory()) return false;
  initIndices();
  initVAO();
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  return true;
}

bool CCParticleSystemQuad::allocMemory() {
  // The pool may be larger than totalParticles after a shrink; every pooled
  // particle can be live, so the quads follow the pool.
  const unsigned n = allocatedParticles_;
  // Indices are 16-bit, so the quad count is capped. On failure both arrays are left empty and the
  // init fails.
  if (n > kMaxParticles) {
    std::fprintf(stderr, "CCParticleSystemQuad: %u particles cannot be indexed (at most %u)\n", n, kMaxParticles);
    quads_.clear();
    indices_.clear();
    return false;
  }
  quads_.assign(n, ccV3F_C4B_T2F_Quad{});
  // The count is widened before multiplying so the product cannot wrap in unsigned.
  indices_.assign(size_t{n} * kIndicesPerQuad, 0);
  return true;
}

void CCParticleSystemQuad::initIndices() {
  for (size_t i = 0; i < indices_.size() / kIndicesPerQuad; ++i) {
    // Example: quad 2 starts at vertex 8 and gets 8, 9, 10, 11, 10, 9, which is two triangles
    // sharing vertices 9 and 10. The cast relies on the kMaxParticles cap.
    const auto first = static_cast<GLushort>(i * 4);
    GLushort* idx = &indices_[i * kIndicesPerQuad];
    idx[0] = first;
    idx[1] = first + 1;
    idx[2] = first + 2;
    idx[3] = first + 3;
    idx[4] = first + 2;
    idx[5] = first + 1;
  }
}

void CCParticleSystemQuad::initVAO() {
  // Vertex array objects belong to the context that made them: without
  // sharing, another thread hands the work to the drawing thread and waits.
  if (MainThread::hasMainThread() && !MainThread::isMainThread() &&
      !CCConfiguration::sharedConfiguration()->supportsShareableVAO()) {
    performOnMainThread([this] { makeGLObjects(); }, true);
  } else {
    makeGLObjects();
  }
}

void CCParticleSystemQuad::makeGLObjects() {
  deleteGLObjects();  // a second set-up replaces the first
  if (gl::hasVertexArrayObjects()) {
    glGenVertexArraysOES(1, &VAOname_);
    glStateBindVertexArray(VAOname_);
  }
  // Buffer 0 holds the quads and is rewritten in postStep, hence GL_DYNAMIC_DRAW. Buffer 1 holds
  // the indices, which never change.
  glGenBuffers(2, buffersVBO_);
  glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV3F_C4B_T2F_Quad) * quads_.size()), quads_.data(),
               GL_DYNAMIC_DRAW);
  // The attribute layout is recorded in the vertex array object only when one exists; otherwise
  // draw sets the layout each time.
  if (VAOname_) {
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    setQuadVertexAttributes();
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * indices_.size()), indices_.data(),
               GL_STATIC_DRAW);
  // The vertex array is unbound before the element buffer, because the element-buffer binding is
  // part of vertex-array state and unbinding it first would detach the indices.
  if (VAOname_) glStateBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  printGLError("-[CCParticleSystemQuad initVAO]", __LINE__);
}

void CCParticleSystemQuad::deleteGLObjects() {
  // GL ignores zero names, but the check skips the call entirely when nothing was made.
  if (buffersVBO_[0] || buffersVBO_[1]) glDeleteBuffers(2, buffersVBO_);
  buffersVBO_[0] = buffersVBO_[1] = 0;
  if (VAOname_) {
    // The state cache must not think a deleted name is still bound.
    glStateBindVertexArray(0);
    glDeleteVertexArraysOES(1, &VAOname_);
    VAOname_ = 0;
  }
}

void CCParticleSystemQuad::setTotalParticles(unsigned total) {
  if (batchNode_ && total > totalParticles_) {
    // The batch node reserved our atlas range for the old count.
    std::fprintf(stderr, "CCParticleSystemQuad: cannot grow inside a batch node\n");
    return;
  }
  // Example: with a pool of 200, setting 100 only changes the count. The quads stay at 200, so
  // growing back to 200 needs no allocation.
  if (total <= allocatedParticles_) {
    totalParticles_ = total;
    return;
  }
  // The cap is checked before allocating so that the new indices stay within 16 bits.
  if (total > kMaxParticles || !allocateParticles(total)) {
    std::fprintf(stderr, "CCParticleSystemQuad: cannot grow to %u particles\n", total);
    return;
  }
  allocatedParticles_ = totalParticles_ = total;
  // The pool was cleared: the live records die on the next update.
  quads_.assign(total, ccV3F_C4B_T2F_Quad{});
  indices_.assign(size_t{total} * kIndicesPerQuad, 0);
  initIndices();
  // The fresh quads are zeroed, so the stored rect is reapplied to give them texture coordinates.
  initTexCoordsWithRect(texRect_);
  initVAO();
}

// ---- texture ---------------------------------------------------------------------

void CCParticleSystemQuad::setTexture(CCTexture2D* texture) {
  // A null texture gives an empty rect, and the coordinates are then left untouched.
  const CGSize size = texture ? texture->contentSize() : CGSizeZero;
  setTexture(texture, CGRectMake(0, 0, size.width, size.height));
}

void CCParticleSystemQuad::setTexture(CCTexture2D* texture, const CGRect& rect) {
  // The same GL name means the same texture, so the base setter is skipped, but the coordinates
  // are always recomputed for the new rect.
  if (nameOf(texture) != nameOf(texture_)) CCParticleSystem::setTexture(texture);
  initTexCoordsWithRect(rect);
}

void CCParticleSystemQuad::setDisplayFrame(CCSpriteFrame* frame) {
  if (!frame) return;
  if (nameOf(frame->texture()) != nameOf(texture_)) setTexture(frame->texture());
}

void CCParticleSystemQuad::initTexCoordsWithRect(const CGRect& pointRect) {
  // The rect is stored even when returning early, so a later grow or texture change can reuse it.
  texRect_ = pointRect;
  // Without a texture size the coordinates would divide by zero.
  if (!texture_ || texture_->pixelsWide() == 0 || texture_->pixelsHigh() == 0) return;
  const float scale = CC_CONTENT_SCALE_FACTOR();
  const CGRect rect = CGRectMake(pointRect.origin.x * scale, pointRect.origin.y * scale,
                                 pointRect.size.width * scale, pointRect.size.height * scale);
  const auto wide = static_cast<float>(texture_->pixelsWide());
  const auto high = static_cast<float>(texture_->pixelsHigh());

  // Half a texel in from each edge; v grows downwards in the image.
  const float left = (rect.origin.x * 2 + 1) / (wide * 2);
  const float right = left + (rect.size.width * 2 - 2) / (wide * 2);
  const float top = (rect.origin.y * 2 + 1) / (high * 2);
  const float bottom = top + (rect.size.height * 2 - 2) / (high * 2);

  unsigned count = 0;
  // Inside a batch node this writes into the system's range of the atlas, not into quads_.
  ccV3F_C4B_T2F_Quad* quads = quadBase(&count);
  for (unsigned i = 0; i < count; ++i) {
    quads[i].tl.texCoords = {left, top};
    quads[i].tr.texCoords = {right, top};
    quads[i].bl.texCoords = {left, bottom};
    quads[i].br.texCoords = {right, bottom};
  }
}

ccV3F_C4B_T2F_Quad* CCParticleSystemQuad::quadBase(unsigned* count) {
  if (!batchNode_) {
    *count = static_cast<unsigned>(quads_.size());
    return quads_.data();
  }
  CCTextureAtlas* atlas = batchNode_->textureAtlas();
  // Example: with capacity 100, atlasIndex 90 and 20 particles, only 10 quads are in range. An
  // index past the capacity gives 0.
  const unsigned room = atlasIndex_ < atlas->capacity() ? atlas->capacity() - atlasIndex_ : 0;
  *count = std::min(totalParticles_, room);
  return atlas->quads() + atlasIndex_;
}

// ---- per frame -------------------------------------------------------------------

void CCParticleSystemQuad::updateQuadWithParticle(sCCParticle* p, const CGPoint& newPosition) {
  ccV3F_C4B_T2F_Quad* quad = nullptr;
  if (batchNode_) {
    CCTextureAtlas* atlas = batchNode_->textureAtlas();
    // The particle's own slot is offset by the system's first slot in the atlas.
    const size_t index = size_t{atlasIndex_} + p->atlasIndex;
    if (index >= atlas->capacity()) return;
    quad = atlas->quads() + index;
  } else {
    // Quads are filled in particleIdx_ order, and a slot beyond the array is skipped.
    if (particleIdx_ >= quads_.size()) return;
    quad = &quads_[particleIdx_];
  }

  // Premultiplied example: the colour (1, 0.5, 0, 0.5) becomes bytes 127, 63, 0, 127.
  const ccColor4B color = opacityModifyRGB_
                              ? ccColor4B{colorByte(p->color.r * p->color.a), colorByte(p->color.g * p->color.a),
                                          colorByte(p->color.b * p->color.a), colorByte(p->color.a)}
                              : ccColor4B{colorByte(p->color.r), colorByte(p->color.g), colorByte(p->color.b),
                                          colorByte(p->color.a)};
  quad->bl.colors = quad->br.colors = quad->tl.colors = quad->tr.colors = color;

  // Half the size: a particle of size 10 has corners at ±5 around its position.
  const float s = p->size / 2;
  const float x = newPosition.x, y = newPosition.y;
  if (p->rotation != 0) {
    // The angle is negated so that a positive rotation turns the quad clockwise.
    const float r = -p->rotation * kDegreesToRadians;
    const float cr = std::cos(r), sr = std::sin(r);
    // Each corner offset is rotated about the particle's centre and then moved to its position.
    auto corner = [&](float ox, float oy) { return ccVertex3F{ox * cr - oy * sr + x, ox * sr + oy * cr + y, 0}; };
    quad->bl.vertices = corner(-s, -s);
    quad->br.vertices = corner(s, -s);
    quad->tr.vertices = corner(s, s);
    quad->tl.vertices = corner(-s, s);
  } else {
    quad->bl.vertices = {x - s, y - s, 0};
    quad->br.vertices = {x + s, y - s, 0};
    quad->tl.vertices = {x - s, y + s, 0};
    quad->tr.vertices = {x + s, y + s, 0};
  }
}

void CCParticleSystemQuad::postStep() {
  // No buffer exists while the system is in a batch node, or before GL set-up.
  if (!buffersVBO_[0]) return;
  // Only the live quads are uploaded, never more than the array holds.
  const size_t live = std::min<size_t>(particleCount_, quads_.size());
  glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(ccV3F_C4B_T2F_Quad) * live), quads_.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  printGLError("-[CCParticleSystemQuad postStep]", __LINE__);
}

void CCParticleSystemQuad::draw() {
  // Inside a batch node the quads are drawn by the batch node.
  if (!buffersVBO_[0]) return;
  glStateEnableServerState(static_cast<unsigned>(glServerState_));
  if (CCGLProgram* program = shaderProgram()) {
    program->use();
    program->setUniformsForBuiltins();
  }
  glStateBindTexture2D(texture_ ? texture_->name() : 0);
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  if (VAOname_) {
    glStateBindVertexArray(VAOname_);
  } else {
    // Without vertex array objects the layout is given for every draw.
    glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    setQuadVertexAttributes();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
  }
  // One draw covers the first particleIdx_ quads, six indices each.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleIdx_ * kIndicesPerQuad), GL_UNSIGNED_SHORT, nullptr);
  // Buffers bound by hand are unbound; with a vertex array object the binding is left to the state
  // cache.
  if (!VAOname_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  ++globalDrawCount;
  printGLError("-[CCParticleSystemQuad draw]", __LINE__);
}

void CCParticleSystemQuad::setBatchNode(CCParticleBatchNode* batchNode) {
  if (batchNode_ == batchNode) return;
  CCParticleBatchNode* old = batchNode_;
  CCParticleSystem::setBatchNode(batchNode);
  // Here old cannot be null, because the early return above ruled out both being null.
  if (!batchNode) {
    // Leaving: draw ourselves again, with the batch node's texture.
    allocMemory();
    initIndices();
    setTexture(old->texture());
    initVAO();
  } else if (!old) {
    // Joining: our quads move into the batch node's atlas.
    unsigned count = 0;
    ccV3F_C4B_T2F_Quad* range = quadBase(&count);
    // At most the atlas room is copied, so a short range does not overrun the atlas.
    std::copy_n(quads_.begin(), std::min<size_t>(count, quads_.size()), range);
    // The own arrays are emptied and the buffers deleted, so postStep and draw return at once
    // while batched.
    quads_ = {};
    indices_ = {};
    deleteGLObjects();
  }
}

}  // namespace cb
