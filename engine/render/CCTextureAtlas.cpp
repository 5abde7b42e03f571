/*
 * Keeps a client-side array of quads, a fixed index array and one colour byte per quad, and
 * mirrors the first two in a GL vertex buffer and element buffer. Every edit records the quads it
 * touches in two ranges that grow to cover each new edit: one for upload and one for colour
 * bookkeeping. drawNumberOfQuads sends the pending upload range with glBufferSubData, then issues
 * indexed draws. quadsAreOpaqueWhite settles the pending colour range first, so the tint count is
 * current only after that step. Initialisation allocates, resets colours, builds indices, then
 * creates GL objects, in that order.
 */
#include "engine/render/CCTextureAtlas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/gl/CCConfiguration.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "platform/foundation/MainThread.h"

namespace cb {

namespace {

using Quad = ccV3F_C4B_T2F_Quad;
// Buffer sizes, upload offsets and draw offsets below are all sizeof(Quad) multiples, so the quad
// must stay 96 bytes, four vertices of kStride bytes.
static_assert(sizeof(Quad) == 96, "quad layout");

// Two triangles of three indices each per quad.
constexpr uint32_t kIndicesPerQuad = 6;
constexpr GLsizei kStride = sizeof(ccV3F_C4B_T2F);

// With a buffer bound, GL reads pointer arguments as byte offsets into that buffer.
const void* byteOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

CCTextureAtlas* CCTextureAtlas::textureAtlasWithFile(const std::string& file, uint32_t capacity) {
  return createAutoreleased<CCTextureAtlas>([&](CCTextureAtlas* a) { return a->initWithFile(file, capacity); });
}

CCTextureAtlas* CCTextureAtlas::textureAtlasWithTexture(CCTexture2D* texture, uint32_t capacity) {
  return createAutoreleased<CCTextureAtlas>(
      [&](CCTextureAtlas* a) { return a->initWithTexture(texture, capacity); });
}

CCTextureAtlas::CCTextureAtlas() = default;

CCTextureAtlas::~CCTextureAtlas() {
  // Both names come from one glGenBuffers(2) call, so one non-zero name means both exist.
  if (buffersVBO_[0] || buffersVBO_[1]) glDeleteBuffers(2, buffersVBO_);
  if (VAOname_) {
    // Binds zero first so the array being deleted is not left bound.
    glStateBindVertexArray(0);
    if (glDeleteVertexArraysOES) glDeleteVertexArraysOES(1, &VAOname_);
  }
}

bool CCTextureAtlas::initWithFile(const std::string& file, uint32_t capacity) {
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
  if (!texture) {
    std::fprintf(stderr, "CCTextureAtlas: could not open file: %s\n", file.c_str());
    return false;
  }
  return initWithTexture(texture, capacity);
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, uint32_t capacity) {
  if (!Object::init()) return false;
  // Example: capacity 16384 gives the last quad vertices 65532..65535, the top of a GLushort
  // index.
  if (capacity > kCCTextureAtlasMaxQuads) {
    std::fprintf(stderr, "CCTextureAtlas: capacity %u is above the %u quads 16-bit indices reach\n", capacity,
                 kCCTextureAtlasMaxQuads);
    return false;
  }
  // All three blocks are allocated before any member changes, so a failed nothrow allocation
  // returns false with the atlas untouched; the () zeroes them, and a zero tint byte means white.
  std::unique_ptr<Quad[]> quads(new (std::nothrow) Quad[capacity]());
  std::unique_ptr<GLushort[]> indices(new (std::nothrow) GLushort[size_t{capacity} * kIndicesPerQuad]());
  std::unique_ptr<uint8_t[]> tinted(new (std::nothrow) uint8_t[capacity]());
  if (!quads || !indices || !tinted) return false;

  capacity_ = capacity;
  totalQuads_ = 0;
  texture_ = texture;
  quads_ = std::move(quads);
  indices_ = std::move(indices);
  tinted_ = std::move(tinted);
  // Indices must be built before setupVBOandVAO, which uploads them into the element buffer.
  resetColours();
  setupIndices();

  // GL objects belong to the director's thread (vertex array objects are not
  // shared between contexts); another thread waits while it makes them.
  const bool here = !MainThread::hasMainThread() || MainThread::isMainThread() ||
                    CCConfiguration::sharedConfiguration()->supportsShareableVAO();
  // Creating on this thread is allowed without a main thread, on it, or when vertex array objects
  // can be shared.
  if (here) setupVBOandVAO();
  else performOnMainThread([this] { setupVBOandVAO(); }, true);
  // Queues every quad for the first draw's upload and for colour settling.
  markAllDirty();
  return true;
}

void CCTextureAtlas::setupIndices() {
  for (uint32_t i = 0; i < capacity_; ++i) {
    GLushort* idx = &indices_[size_t{i} * kIndicesPerQuad];
    // Example: quad 2 gets 8, 9, 10, 11, 10, 9, the triangles (8, 9, 10) and (11, 10, 9); i * 4
    // fits 16 bits because capacity stays at most 16384.
    const auto first = static_cast<GLushort>(i * 4);
    idx[0] = first;
    idx[1] = static_cast<GLushort>(first + 1);
    idx[2] = static_cast<GLushort>(first + 2);
    idx[3] = static_cast<GLushort>(first + 3);
    idx[4] = static_cast<GLushort>(first + 2);
    idx[5] = static_cast<GLushort>(first + 1);
  }
}

// The pointers are offsets into whatever GL_ARRAY_BUFFER is bound, so callers bind buffersVBO_[0]
// first.
void CCTextureAtlas::setupVertexAttributes() {
  glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, kStride,
                        byteOffset(offsetof(ccV3F_C4B_T2F, vertices)));
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                        byteOffset(offsetof(ccV3F_C4B_T2F, colors)));
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, kStride,
                        byteOffset(offsetof(ccV3F_C4B_T2F, texCoords)));
}

void CCTextureAtlas::setupVBOandVAO() {
  // Without vertex array objects VAOname_ stays 0 and each draw sets attributes itself.
  if (gl::hasVertexArrayObjects()) {
    glGenVertexArraysOES(1, &VAOname_);
    glStateBindVertexArray(VAOname_);
  }
  glGenBuffers(2, buffersVBO_);
  glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
  // Dynamic because drawing rewrites parts of it with glBufferSubData.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Quad) * capacity_), quads_.get(), GL_DYNAMIC_DRAW);
  if (VAOname_) {
    // These enables belong to the vertex array object, not to the state cache's default one.
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    setupVertexAttributes();
  }
  // While a vertex array object is bound, this element binding is stored in it and reused at draw
  // time.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * capacity_ * kIndicesPerQuad),
               indices_.get(), GL_STATIC_DRAW);
  // The vertex array object keeps the element buffer; unbind it first.
  if (VAOname_) glStateBindVertexArray(0);
  // Leaves no buffer bound for later client-side draws.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Unbinding the vertex array object first keeps the element-buffer binds below from changing the
// one it holds; the buffer names stay the same, so its attribute setup remains valid after a
// resize.
void CCTextureAtlas::mapBuffers() {
  glStateBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Quad) * capacity_), quads_.get(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * capacity_ * kIndicesPerQuad),
               indices_.get(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // The whole quad array went up, so no upload is pending; the colour range is left alone.
  dirtyBegin_ = dirtyEnd_ = 0;
}

std::string CCTextureAtlas::description() const {
  // snprintf truncates the text to fit the 96 bytes.
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%s = %p | totalQuads =  %lu>", className(), static_cast<const void*>(this),
                static_cast<unsigned long>(totalQuads_));
  return buf;
}

CCTexture2D* CCTextureAtlas::texture() const { return texture_.get(); }

void CCTextureAtlas::setTexture(CCTexture2D* texture) { texture_ = texture; }

// The end is clamped to capacity and empty ranges are dropped; a new range merges as a span, so
// [2, 4) plus [10, 11) becomes [2, 11) and quads 4..9 are re-sent too.
void CCTextureAtlas::markDirty(uint32_t begin, uint32_t end) {
  end = std::min(end, capacity_);
  if (begin >= end) return;
  if (colourBegin_ >= colourEnd_) {
    colourBegin_ = begin;
    colourEnd_ = end;
  } else {
    colourBegin_ = std::min(colourBegin_, begin);
    colourEnd_ = std::max(colourEnd_, end);
  }
  if (dirtyBegin_ >= dirtyEnd_) {
    dirtyBegin_ = begin;
    dirtyEnd_ = end;
  } else {
    dirtyBegin_ = std::min(dirtyBegin_, begin);
    dirtyEnd_ = std::max(dirtyEnd_, end);
  }
}

// Every quad is pending, so the next settle recomputes each byte from zero and the count is exact.
void CCTextureAtlas::resetColours() {
  // Every byte says white and every quad waits to be settled: the count is exact after.
  std::fill(tinted_.get(), tinted_.get() + capacity_, uint8_t{0});
  tintedCount_ = 0;
  colourBegin_ = 0;
  colourEnd_ = capacity_;
}

// A quad is tinted when any of its four corners is not opaque white; quads zeroed by
// fillWithEmptyQuadsFromIndex count as tinted.
void CCTextureAtlas::settleColours() {
  if (colourBegin_ >= colourEnd_) return;
  const ccColor4B white = {255, 255, 255, 255};
  auto isWhite = [&](const ccColor4B& c) {
    return c.r == white.r && c.g == white.g && c.b == white.b && c.a == white.a;
  };
  for (uint32_t i = colourBegin_; i < colourEnd_; ++i) {
    const Quad& q = quads_[i];
    const uint8_t tinted =
        isWhite(q.tl.colors) && isWhite(q.bl.colors) && isWhite(q.tr.colors) && isWhite(q.br.colors) ? 0 : 1;
    // Replaces the old byte in the count: an old 1 and a new 0 lower the count by one.
    tintedCount_ = tintedCount_ - tinted_[i] + tinted;
    tinted_[i] = tinted;
  }
  colourBegin_ = colourEnd_ = 0;
}

// A start at or past capacity, or n of 0, gives true; quads past totalQuads_ still count when
// inside the range.
bool CCTextureAtlas::quadsAreOpaqueWhite(uint32_t n, uint32_t start) {
  if (start >= capacity_) return true;
  n = std::min(n, capacity_ - start);
  settleColours();
  // With no tinted quad anywhere, the byte scan is skipped.
  if (tintedCount_ == 0) return true;
  return std::memchr(&tinted_[start], 1, n) == nullptr;
}

// ---- quads -------------------------------------------------------------------

void CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad* quad, uint32_t index) {
  // Writing past the end raises the count: total 3 and index 7 give total 8, with quads 3..6
  // keeping their old contents.
  if (!quad || index >= capacity_) return;
  totalQuads_ = std::max(index + 1, totalQuads_);
  quads_[index] = *quad;
  markDirty(index, index + 1);
}

void CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad* quad, uint32_t index) {
  insertQuads(quad, index, 1);
}

void CCTextureAtlas::insertQuads(const ccV3F_C4B_T2F_Quad* quads, uint32_t index, uint32_t amount) {
  // Limits are checked by subtraction so no uint32 sum can wrap; totalQuads_ plus amount may not
  // pass capacity.
  if (!quads || amount == 0 || index >= capacity_ || amount > capacity_ - index || amount > capacity_ - totalQuads_)
    return;
  const uint32_t oldTotal = totalQuads_;
  totalQuads_ += amount;
  // The index may lie past the used quads; then nothing moves.
  if (index < oldTotal) {
    // Example: capacity 10, old total 8, index 2, amount 2 moves quads 2..7 to 4..9.
    const uint32_t moving = std::min(oldTotal - index, capacity_ - index - amount);
    std::memmove(&quads_[index + amount], &quads_[index], sizeof(Quad) * moving);
  }
  std::memcpy(&quads_[index], quads, sizeof(Quad) * amount);
  // The max covers an index past the used quads: total 3, index 6, amount 2 gives total 5 but
  // quads 6 and 7 written, so [6, 8) is marked.
  markDirty(index, std::max(totalQuads_, index + amount));
}

void CCTextureAtlas::insertQuadFromIndex(uint32_t from, uint32_t to) {
  if (from == to || from >= capacity_ || to >= capacity_) return;
  // Saved first because the shift overwrites its slot.
  const Quad moving = quads_[from];
  // Example from 1 to 4: quads 2..4 slide down to 1..3 and the saved quad lands at 4; totalQuads_
  // is not consulted.
  if (from > to) std::memmove(&quads_[to + 1], &quads_[to], sizeof(Quad) * (from - to));
  else std::memmove(&quads_[from], &quads_[from + 1], sizeof(Quad) * (to - from));
  quads_[to] = moving;
  markDirty(std::min(from, to), std::max(from, to) + 1);
}

void CCTextureAtlas::moveQuadsFromIndex(uint32_t oldIndex, uint32_t amount, uint32_t newIndex) {
  if (oldIndex == newIndex || amount == 0) return;
  if (oldIndex >= capacity_ || newIndex >= capacity_ || amount > capacity_ - oldIndex ||
      amount > capacity_ - newIndex)
    return;
  // Copied aside because the source block lies in the region the shift overwrites.
  std::vector<Quad> saved(&quads_[oldIndex], &quads_[oldIndex] + amount);
  // Example old 5, amount 2, new 1: quads 1..4 move to 3..6, the saved pair lands at 1..2, and [1,
  // 7) is marked.
  if (newIndex < oldIndex) {
    std::memmove(&quads_[newIndex + amount], &quads_[newIndex], sizeof(Quad) * (oldIndex - newIndex));
  } else {
    std::memmove(&quads_[oldIndex], &quads_[oldIndex + amount], sizeof(Quad) * (newIndex - oldIndex));
  }
  std::memcpy(&quads_[newIndex], saved.data(), sizeof(Quad) * amount);
  markDirty(std::min(oldIndex, newIndex), std::max(oldIndex, newIndex) + amount);
}

void CCTextureAtlas::moveQuadsFromIndex(uint32_t oldIndex, uint32_t newIndex) {
  // totalQuads_ is left as it was; quads between the old and new positions keep their old
  // contents.
  if (oldIndex >= totalQuads_ || newIndex >= capacity_) return;
  const uint32_t amount = totalQuads_ - oldIndex;
  if (amount > capacity_ - newIndex) return;
  std::memmove(&quads_[newIndex], &quads_[oldIndex], sizeof(Quad) * amount);
  // The buffer must follow, or the moved quads would draw from stale vertices.
  markDirty(std::min(oldIndex, newIndex), std::max(oldIndex, newIndex) + amount);
}

void CCTextureAtlas::removeQuadAtIndex(uint32_t index) { removeQuadsAtIndex(index, 1); }

void CCTextureAtlas::removeQuadsAtIndex(uint32_t index, uint32_t amount) {
  // Example: total 10, index 3, amount 2 gives total 8 and moves quads 5..9 to 3..7, marking [3,
  // 8); removing the last quads only lowers the count.
  if (amount == 0 || index >= totalQuads_ || amount > totalQuads_ - index) return;
  totalQuads_ -= amount;
  const uint32_t after = totalQuads_ - index;
  if (after > 0) {
    std::memmove(&quads_[index], &quads_[index + amount], sizeof(Quad) * after);
    markDirty(index, totalQuads_);
  }
}

void CCTextureAtlas::fillWithEmptyQuadsFromIndex(uint32_t index, uint32_t amount) {
  if (index >= capacity_ || amount > capacity_ - index) return;
  // Zero bytes make every vertex, texture coordinate and colour zero.
  std::memset(static_cast<void*>(&quads_[index]), 0, sizeof(Quad) * amount);
  markDirty(index, index + amount);
}

void CCTextureAtlas::increaseTotalQuadsWith(uint32_t amount) {
  // Never past the index buffer.
  totalQuads_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{totalQuads_} + amount, capacity_));
}

bool CCTextureAtlas::resizeCapacity(uint32_t newCapacity) {
  if (newCapacity == capacity_) return true;
  if (newCapacity > kCCTextureAtlasMaxQuads) {
    std::fprintf(stderr, "CCTextureAtlas: cannot grow to %u quads; 16-bit indices reach %u\n", newCapacity,
                 kCCTextureAtlasMaxQuads);
    return false;
  }
  // New blocks first, so that a failure leaves the atlas as it was.
  std::unique_ptr<Quad[]> quads(new (std::nothrow) Quad[newCapacity]());
  std::unique_ptr<GLushort[]> indices(new (std::nothrow) GLushort[size_t{newCapacity} * kIndicesPerQuad]());
  std::unique_ptr<uint8_t[]> tinted(new (std::nothrow) uint8_t[newCapacity]());
  if (!quads || !indices || !tinted) {
    std::fprintf(stderr, "CCTextureAtlas: out of memory growing to %u quads\n", newCapacity);
    return false;
  }
  // Keeps the first min(old, new) quads; growing leaves the rest zeroed.
  std::memcpy(quads.get(), quads_.get(), sizeof(Quad) * std::min(capacity_, newCapacity));
  quads_ = std::move(quads);
  indices_ = std::move(indices);
  tinted_ = std::move(tinted);
  capacity_ = newCapacity;
  totalQuads_ = std::min(totalQuads_, newCapacity);
  // Colour bytes are rebuilt for every quad, indices for the new capacity, and mapBuffers re-sizes
  // both GL buffers, which also clears the upload range.
  resetColours();
  setupIndices();
  mapBuffers();
  return true;
}

// The caller may write any quad, so all are queued for upload and colour settling.
ccV3F_C4B_T2F_Quad* CCTextureAtlas::quads() {
  markAllDirty();
  return quads_.get();
}

// Draw uploads read up to capacity_ quads from the new block, so it needs at least that many.
std::unique_ptr<ccV3F_C4B_T2F_Quad[]> CCTextureAtlas::setQuads(std::unique_ptr<ccV3F_C4B_T2F_Quad[]> quads) {
  std::swap(quads_, quads);
  markAllDirty();
  return quads;
}

// ---- drawing -----------------------------------------------------------------

void CCTextureAtlas::drawNumberOfQuads(uint32_t n, uint32_t start) {
  if (start >= capacity_) return;
  n = std::min(n, capacity_ - start);
  if (n == 0) return;
  // Texture name 0 when the atlas has no texture.
  glStateBindTexture2D(texture_ ? texture_->name() : 0);

  if (dirty()) {
    // Everything marked goes up, inside the drawn run or not: a later draw of
    // another run must not find stale vertices.
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Example: dirty [3, 5) sends 192 bytes at offset 288.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(Quad) * dirtyBegin_),
                    static_cast<GLsizeiptr>(sizeof(Quad) * (dirtyEnd_ - dirtyBegin_)), &quads_[dirtyBegin_]);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    dirtyBegin_ = dirtyEnd_ = 0;
  }

  // One draw, or a few with a flush after each so that a software rasteriser
  // shades the first quads while the rest are still being submitted.
  const uint32_t parts =
      n >= kChunkedDrawThreshold && CCConfiguration::sharedConfiguration()->chunkedBatchDraws() ? kChunkedDrawParts : 1;
  const uint32_t perPart = (n + parts - 1) / parts;
  auto drawRuns = [&] {
    for (uint32_t first = 0; first < n; first += perPart) {
      const uint32_t quads = std::min(perPart, n - first);
      if (first > 0) ::glFlush();  // let the rasteriser start on what it has
      // Offset into the element buffer: start 10 skips 10 * 6 indices of 2 bytes, 120 bytes.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * kIndicesPerQuad), GL_UNSIGNED_SHORT,
                     byteOffset(sizeof(GLushort) * kIndicesPerQuad * (start + first)));
      ++globalDrawCount;
    }
  };
  // The vertex array object already holds the attribute layout and the element buffer.
  if (VAOname_) {
    glStateBindVertexArray(VAOname_);
    drawRuns();
  } else {
    // Without one, attributes and both buffers are set on every draw.
    glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    setupVertexAttributes();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    drawRuns();
    // Client-side arrays drawn after this must not read from our buffers.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
}

}  // namespace cb
