/*
 * Draws lines and polylines in immediate mode through one shared program looked up from the shader
 * cache. Every draw goes through prepare, which refreshes the cached program and uniform locations
 * when needed, binds the program and sends the current colour. drawColor4B only stores the colour,
 * so a new colour takes effect at the next draw.
 */
#include "engine/render/CCDrawingPrimitives.h"

#include "engine/base/CCGlobals.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/CCShaderCache.h"

namespace cb {

namespace {

struct PrimitivesState {
  bool initialized = false;
  unsigned cacheGeneration = 0;
  CCGLProgram* program = nullptr;  // the shader cache owns it
  GLint colorLocation = -1;
  GLint pointSizeLocation = -1;
  float color[4] = {1, 1, 1, 1};
  float pointSize = 1;
};

PrimitivesState gPrimitives;

void prepare() {
  drawPrimitivesInit();
  gPrimitives.program->use();
  gPrimitives.program->setUniformsForBuiltins();
  gPrimitives.program->setUniformLocationWith4fv(gPrimitives.colorLocation, gPrimitives.color, 1);
  glStateEnableVertexAttribs(kCCVertexAttribFlag_Position);
}

}  // namespace

void drawPrimitivesInit() {
  // The program is not retained: after the shader cache is purged (the
  // director's end) it is gone, so look it up again.
  if (gPrimitives.initialized && gPrimitives.cacheGeneration == CCShaderCache::generation()) return;
  // The generation is recorded with the lookup, so the next purge of the shader cache triggers a
  // fresh lookup.
  gPrimitives.cacheGeneration = CCShaderCache::generation();
  gPrimitives.program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor);
  gPrimitives.colorLocation = glGetUniformLocation(gPrimitives.program->program(), "u_color");
  gPrimitives.pointSizeLocation = glGetUniformLocation(gPrimitives.program->program(), "u_pointSize");
  gPrimitives.initialized = true;
}

void drawLine(const CGPoint& origin, const CGPoint& destination) {
  prepare();
  const float vertices[4] = {origin.x, origin.y, destination.x, destination.y};
  // With no array buffer bound, the attribute pointer below is read as client memory rather than
  // as an offset into a buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glDrawArrays(GL_LINES, 0, 2);
  ++globalDrawCount;
}

void drawPoly(const CGPoint* points, unsigned count, bool closed) {
  if (!points || count == 0) return;
  prepare();
  // CGPoint is two packed floats, exactly the vertex layout.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, points);
  // With closed set, the line also runs from the last point back to the first.
  glDrawArrays(closed ? GL_LINE_LOOP : GL_LINE_STRIP, 0, static_cast<GLsizei>(count));
  ++globalDrawCount;
}

void drawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  // Stored as fractions, so 128 becomes about 0.502; nothing is sent to GL until the next draw's
  // prepare.
  gPrimitives.color[0] = r / 255.0f;
  gPrimitives.color[1] = g / 255.0f;
  gPrimitives.color[2] = b / 255.0f;
  gPrimitives.color[3] = a / 255.0f;
}

void drawCurrentColor(float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = gPrimitives.color[i];
}

}  // namespace cb
