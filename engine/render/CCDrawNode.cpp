/*
 * Collects triangles for dots, segments and polygons in a CPU-side vertex array and streams it to
 * one GL vertex buffer at draw time. Each drawing call ensures capacity, appends vertices and
 * marks the node dirty; render uploads the array again only when it is dirty, then draws
 * bufferCount_ vertices. When vertex array objects are available, the vertex layout is recorded
 * once in init; otherwise render sets it up on every draw. clear only resets the count and keeps
 * the capacity.
 */
#include "engine/render/CCDrawNode.h"

#include <algorithm>
#include <cmath>

#include "engine/gl/CCES2Renderer.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/base/PointMath.h"
#include "engine/gl/ccGLStateCache.h"

namespace cb {

namespace {

constexpr unsigned kInitialCapacity = 512;

// Truncates, so 0.5 becomes 127 and 1.0 becomes 255.
ccColor4B toBytes(const ccColor4F& c) {
  return {static_cast<GLubyte>(c.r * 255), static_cast<GLubyte>(c.g * 255), static_cast<GLubyte>(c.b * 255),
          static_cast<GLubyte>(c.a * 255)};
}

CGPoint add(CGPoint a, CGPoint b) { return {a.x + b.x, a.y + b.y}; }
CGPoint sub(CGPoint a, CGPoint b) { return {a.x - b.x, a.y - b.y}; }
CGPoint mult(CGPoint a, float s) { return {a.x * s, a.y * s}; }
CGPoint neg(CGPoint a) { return {-a.x, -a.y}; }
CGPoint perp(CGPoint a) { return {-a.y, a.x}; }
float dot(CGPoint a, CGPoint b) { return a.x * b.x + a.y * b.y; }

ccV2F_C4B_T2F vertex(CGPoint p, ccColor4B c, CGPoint t) { return {{p.x, p.y}, c, {t.x, t.y}}; }

}  // namespace

CCDrawNode* CCDrawNode::node() { return createAutoreleased<CCDrawNode>(); }

bool CCDrawNode::init() {
  if (!CCNode::init()) return false;
  blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionLengthTexureColor));
  // The capacity must exist before the first upload, because glBufferData below sizes the GL
  // buffer from bufferCapacity_.
  ensureCapacity(kInitialCapacity);

  // When the vertex-array extension is missing, vao_ stays 0, and every later test of vao_ then
  // takes the per-draw layout path.
  if (glGenVertexArraysOES) {
    glGenVertexArraysOES(1, &vao_);
    glStateBindVertexArray(vao_);
  }
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV2F_C4B_T2F) * bufferCapacity_), buffer_.data(),
               GL_STREAM_DRAW);
  if (vao_) {
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, sizeof(ccV2F_C4B_T2F),
                          reinterpret_cast<void*>(offsetof(ccV2F_C4B_T2F, vertices)));
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ccV2F_C4B_T2F),
                          reinterpret_cast<void*>(offsetof(ccV2F_C4B_T2F, colors)));
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(ccV2F_C4B_T2F),
                          reinterpret_cast<void*>(offsetof(ccV2F_C4B_T2F, texCoords)));
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (vao_) glStateBindVertexArray(0);
  printGLError("-[CCDrawNode init]", __LINE__);
  dirty_ = true;
  return true;
}

CCDrawNode::~CCDrawNode() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) {
    // Unbinds through the state cache first, so the cache's record of the bound array does not
    // name the deleted one.
    glStateBindVertexArray(0);
    glDeleteVertexArraysOES(1, &vao_);
  }
}

void CCDrawNode::ensureCapacity(unsigned count) {
  // Grows by at least doubling: with capacity 512 and 300 vertices, adding 400 gives 512 +
  // max(512, 400) = 1024. The count never exceeds the capacity, so the new capacity always covers
  // the count plus the request.
  if (static_cast<unsigned>(bufferCount_) + count > bufferCapacity_) {
    bufferCapacity_ += std::max(bufferCapacity_, count);
    buffer_.resize(bufferCapacity_);
  }
}

void CCDrawNode::drawDot(const CGPoint& p, float r, const ccColor4F& color) {
  // Two triangles cover the square around p, and each corner's texture coordinate is its unit
  // offset from the centre.
  ensureCapacity(6);
  ccColor4B c = toBytes(color);
  append(vertex({p.x - r, p.y - r}, c, {-1, -1}));
  append(vertex({p.x - r, p.y + r}, c, {-1, 1}));
  append(vertex({p.x + r, p.y + r}, c, {1, 1}));
  append(vertex({p.x - r, p.y - r}, c, {-1, -1}));
  append(vertex({p.x + r, p.y + r}, c, {1, 1}));
  append(vertex({p.x + r, p.y - r}, c, {1, -1}));
  dirty_ = true;
}

void CCDrawNode::drawSegment(const CGPoint& a, const CGPoint& b, float radius, const ccColor4F& color) {
  ensureCapacity(18);
  ccColor4B c = toBytes(color);
  // n is the unit normal of the segment and t the unit direction from b back toward a; copies of
  // both scaled by the radius place the corners.
  CGPoint n = pointNormalize(perp(sub(b, a)));
  CGPoint t = perp(n);
  CGPoint nw = mult(n, radius);
  CGPoint tw = mult(t, radius);
  CGPoint v0 = sub(b, add(nw, tw));
  CGPoint v1 = add(b, sub(nw, tw));
  CGPoint v2 = sub(b, nw);
  CGPoint v3 = add(b, nw);
  CGPoint v4 = sub(a, nw);
  CGPoint v5 = add(a, nw);
  CGPoint v6 = sub(a, sub(tw, nw));
  CGPoint v7 = add(a, add(tw, nw));
  // Six triangles: two around b, two for the body between the points and two around a. Each
  // texture coordinate gives that corner's offset in units of n and t.
  const ccV2F_C4B_T2F tris[18] = {
      vertex(v0, c, neg(add(n, t))), vertex(v1, c, sub(n, t)),      vertex(v2, c, neg(n)),
      vertex(v3, c, n),              vertex(v1, c, sub(n, t)),      vertex(v2, c, neg(n)),
      vertex(v3, c, n),              vertex(v4, c, neg(n)),         vertex(v2, c, neg(n)),
      vertex(v3, c, n),              vertex(v4, c, neg(n)),         vertex(v5, c, n),
      vertex(v6, c, sub(t, n)),      vertex(v4, c, neg(n)),         vertex(v5, c, n),
      vertex(v6, c, sub(t, n)),      vertex(v7, c, add(t, n)),      vertex(v5, c, n),
  };
  for (const auto& v : tris) append(v);
  dirty_ = true;
}

bool CCDrawNode::drawPolyWithVerts(const CGPoint* verts, unsigned count, const ccColor4F& fillColor, float borderWidth,
                                   const ccColor4F& borderColor) {
  // With fewer than two vertices the vertex count (9n - 6) would go negative.
  if (!verts || count < 2) return false;
  struct ExtrudeVerts {
    CGPoint offset, n;
  };
  std::vector<ExtrudeVerts> extrude(count);
  for (unsigned i = 0; i < count; ++i) {
    CGPoint v0 = verts[(i + count - 1) % count];
    CGPoint v1 = verts[i];
    CGPoint v2 = verts[(i + 1) % count];
    CGPoint n1 = pointNormalize(perp(sub(v1, v0)));
    CGPoint n2 = pointNormalize(perp(sub(v2, v1)));
    // The mitre offset is the sum of the two edge normals divided by 1 plus their dot product. At
    // a right-angle corner the dot is 0, so the offset is n1 + n2, about 1.41 long, which reaches
    // the corner of a unit-wide border.
    CGPoint offset = mult(add(n1, n2), static_cast<float>(1.0 / (static_cast<double>(dot(n1, n2)) + 1.0)));
    extrude[i] = {offset, n2};
  }
  bool outline = borderColor.a > 0 && borderWidth > 0;
  // Needs 3(count - 2) vertices for the fill fan and 6 per edge for the border strip: a quad with
  // count 4 needs 6 + 24 = 30.
  unsigned vertexCount = 9 * count - 6;
  ensureCapacity(vertexCount);
  // Without an outline, the fill is pulled in by half an offset, and a fringe one offset wide in
  // the fill colour, texture coordinate 0 inside and n0 outside, runs around it.
  float inset = outline ? 0.0f : 0.5f;
  ccColor4B fill = toBytes(fillColor);
  // A fan from vertex 0; it covers the shape as given only when the polygon is convex.
  for (unsigned i = 0; i + 2 < count; ++i) {
    CGPoint a = sub(verts[0], mult(extrude[0].offset, inset));
    CGPoint b = sub(verts[i + 1], mult(extrude[i + 1].offset, inset));
    CGPoint c = sub(verts[i + 2], mult(extrude[i + 2].offset, inset));
    append(vertex(a, fill, {0, 0}));
    append(vertex(b, fill, {0, 0}));
    append(vertex(c, fill, {0, 0}));
  }
  ccColor4B border = toBytes(borderColor);
  for (unsigned i = 0; i < count; ++i) {
    unsigned j = (i + 1) % count;
    CGPoint v0 = verts[i], v1 = verts[j];
    CGPoint n0 = extrude[i].n;
    CGPoint offset0 = extrude[i].offset, offset1 = extrude[j].offset;
    // With an outline, the border strip reaches borderWidth offsets on each side of the edge, and
    // the fill is not inset because inset is 0.
    if (outline) {
      CGPoint inner0 = sub(v0, mult(offset0, borderWidth)), inner1 = sub(v1, mult(offset1, borderWidth));
      CGPoint outer0 = add(v0, mult(offset0, borderWidth)), outer1 = add(v1, mult(offset1, borderWidth));
      append(vertex(inner0, border, neg(n0)));
      append(vertex(inner1, border, neg(n0)));
      append(vertex(outer1, border, n0));
      append(vertex(inner0, border, neg(n0)));
      append(vertex(outer0, border, n0));
      append(vertex(outer1, border, n0));
    } else {
      CGPoint inner0 = sub(v0, mult(offset0, 0.5f)), inner1 = sub(v1, mult(offset1, 0.5f));
      CGPoint outer0 = add(v0, mult(offset0, 0.5f)), outer1 = add(v1, mult(offset1, 0.5f));
      append(vertex(inner0, fill, {0, 0}));
      append(vertex(inner1, fill, {0, 0}));
      append(vertex(outer1, fill, n0));
      append(vertex(inner0, fill, {0, 0}));
      append(vertex(outer0, fill, n0));
      append(vertex(outer1, fill, n0));
    }
  }
  dirty_ = true;
  return true;
}

void CCDrawNode::clear() {
  // Only the count is reset; the array's capacity and the GL buffer's size are kept for reuse.
  bufferCount_ = 0;
  dirty_ = true;
}

void CCDrawNode::draw() {
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  if (CCGLProgram* p = shaderProgram()) {
    p->use();
    p->setUniformsForBuiltins();
  }
  render();
}

void CCDrawNode::render() {
  // Uploads the full capacity rather than just bufferCount_, so the GL buffer always matches the
  // size of the array.
  if (dirty_) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV2F_C4B_T2F) * bufferCapacity_), buffer_.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    dirty_ = false;
  }
  if (vao_) {
    glStateBindVertexArray(vao_);
  } else {
    // Without vertex array objects the layout is set up for every draw.
    glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, sizeof(ccV2F_C4B_T2F),
                          reinterpret_cast<void*>(offsetof(ccV2F_C4B_T2F, vertices)));
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ccV2F_C4B_T2F),
                          reinterpret_cast<void*>(offsetof(ccV2F_C4B_T2F, colors)));
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(ccV2F_C4B_T2F),
                          reinterpret_cast<void*>(offsetof(ccV2F_C4B_T2F, texCoords)));
  }
  glDrawArrays(GL_TRIANGLES, 0, bufferCount_);
  if (!vao_) glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Counted once per node per draw, however many shapes were added.
  ++globalDrawCount;
  printGLError("-[CCDrawNode render]", __LINE__);
}

}  // namespace cb
