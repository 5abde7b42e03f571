// Quads that all sample one texture, kept in a GL vertex buffer beside a fixed
// index buffer, drawn a run at a time with one indexed call. The storage under
// sprite batch nodes, atlas nodes and particle batches.
//
// Quad i uses vertices 4i..4i+3 and the triangles (tl, bl, tr) and
// (br, tr, bl). Edits mark the quads they touch; the next draw uploads every
// marked quad, whichever run it draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/ccTypes.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GL.h"

namespace cb {

class CCTexture2D;

// Indices are 16-bit and every quad takes four vertices.
inline constexpr uint32_t kCCTextureAtlasMaxQuads = 65536 / 4;

class CCTextureAtlas : public Object {
  CB_OBJECT(CCTextureAtlas)
 public:
  static CCTextureAtlas* textureAtlasWithFile(const std::string& file, uint32_t capacity);
  static CCTextureAtlas* textureAtlasWithTexture(CCTexture2D* texture, uint32_t capacity);

  CCTextureAtlas();
  ~CCTextureAtlas() override;

  // The texture through the shared texture cache; fails without one.
  bool initWithFile(const std::string& file, uint32_t capacity);
  // Fails above kCCTextureAtlasMaxQuads or when the memory is not there.
  // From another thread the GL objects are made on the main thread while
  // the caller waits.
  bool initWithTexture(CCTexture2D* texture, uint32_t capacity);

  // ---- quads (indices below the capacity; others are ignored) ----
  // totalQuads becomes at least index + 1.
  void updateQuad(const ccV3F_C4B_T2F_Quad* quad, uint32_t index);
  // Ignored when the atlas is full.
  void insertQuad(const ccV3F_C4B_T2F_Quad* quad, uint32_t index);
  void insertQuads(const ccV3F_C4B_T2F_Quad* quads, uint32_t index, uint32_t amount);
  // Takes the quad at `from` out and puts it back at `to`.
  void insertQuadFromIndex(uint32_t from, uint32_t to);
  void moveQuadsFromIndex(uint32_t oldIndex, uint32_t amount, uint32_t newIndex);
  // Moves the quads from oldIndex to the end so that they begin at newIndex.
  void moveQuadsFromIndex(uint32_t oldIndex, uint32_t newIndex);
  void removeQuadAtIndex(uint32_t index);
  void removeQuadsAtIndex(uint32_t index, uint32_t amount);
  // Count only; the quads stay as they are.
  void removeAllQuads() { totalQuads_ = 0; }
  void fillWithEmptyQuadsFromIndex(uint32_t index, uint32_t amount);
  void increaseTotalQuadsWith(uint32_t amount);
  // False, with the atlas unchanged, above kCCTextureAtlasMaxQuads or when
  // the memory is not there. Shrinking below totalQuads drops the last quads.
  bool resizeCapacity(uint32_t newCapacity);

  // The client quads for writing: everything counts as changed.
  ccV3F_C4B_T2F_Quad* quads();
  // The same block read-only; marks nothing.
  const ccV3F_C4B_T2F_Quad* quadsForReading() const { return quads_.get(); }
  // Puts a new block of `capacity` quads in place and hands the old one back
  // to the caller.
  std::unique_ptr<ccV3F_C4B_T2F_Quad[]> setQuads(std::unique_ptr<ccV3F_C4B_T2F_Quad[]> quads);

  // Whether the quads [start, start + n) all hold the colour (255, 255, 255,
  // 255), with which the colour stage of the sprite program changes no pixel.
  // Kept up to date as quads are written (one byte per quad, settled for the
  // written quads only), not found by reading the quads at every draw.
  bool quadsAreOpaqueWhite(uint32_t n, uint32_t start);
  bool quadsAreOpaqueWhite() { return quadsAreOpaqueWhite(totalQuads_, 0); }

  // With chunked draws on (CCConfiguration), a run of at least this many quads
  // goes to GL in kChunkedDrawParts draws with a flush after each but the
  // last. Measured with the sprite benchmark on Mesa's llvmpipe.
  static constexpr uint32_t kChunkedDrawThreshold = 2048;
  static constexpr uint32_t kChunkedDrawParts = 4;

  // ---- drawing (the caller has chosen program, uniforms and blending) ----
  void drawQuads() { drawNumberOfQuads(totalQuads_, 0); }
  void drawNumberOfQuads(uint32_t n) { drawNumberOfQuads(n, 0); }
  void drawNumberOfQuads(uint32_t n, uint32_t start);
  // Re-specifies both buffers at full capacity.
  void mapBuffers();

  uint32_t totalQuads() const { return totalQuads_; }
  uint32_t capacity() const { return capacity_; }
  CCTexture2D* texture() const;
  void setTexture(CCTexture2D* texture);
  // Whether some client quads differ from the vertex buffer.
  bool dirty() const { return dirtyBegin_ < dirtyEnd_; }
  // Whether drawing goes through a vertex array object.
  bool usesVertexArrayObject() const { return VAOname_ != 0; }

  std::string description() const override;

 private:
  void setupIndices();
  void setupVBOandVAO();
  void setupVertexAttributes();
  void markDirty(uint32_t begin, uint32_t end);
  void markAllDirty() { markDirty(0, capacity_); }
  // Brings the colour bytes of the quads written since last time up to date.
  void settleColours();
  void resetColours();

  uint32_t totalQuads_ = 0;
  uint32_t capacity_ = 0;
  std::unique_ptr<ccV3F_C4B_T2F_Quad[]> quads_;
  std::unique_ptr<GLushort[]> indices_;
  Ref<CCTexture2D> texture_;
  GLuint buffersVBO_[2] = {0, 0};
  // Quads [dirtyBegin_, dirtyEnd_) wait for upload.
  uint32_t dirtyBegin_ = 0;
  uint32_t dirtyEnd_ = 0;
  // Per quad, 1 when its colour was not opaque white when last settled; the
  // quads [colourBegin_, colourEnd_) were written since.
  std::unique_ptr<uint8_t[]> tinted_;
  uint32_t tintedCount_ = 0;
  uint32_t colourBegin_ = 0;
  uint32_t colourEnd_ = 0;
  GLuint VAOname_ = 0;
};

}  // namespace cb
