/*
 * Keeps a process-wide copy of the last shader program, blend factors, 2D texture per unit, vertex
 * array object and three attribute-array enables, and passes a request to GL only when it differs
 * from the copy. Deleting a program or texture clears the matching entries, so a later object that
 * reuses the name is still bound. glStateInvalidateCache forgets all but the vertex array object
 * and also frees the matrix stacks; glStateResetForNewContext forgets that too.
 */
#include "engine/gl/ccGLStateCache.h"

#include "engine/gl/MatrixStack.h"

namespace cb {

namespace {

// -1 (as unsigned) means "nothing cached": the next request always goes to GL.
constexpr GLuint kNothing = static_cast<GLuint>(-1);

struct StateCache {
  GLuint currentProgram = kNothing;
  GLenum blendSrc = kNothing;
  GLenum blendDst = kNothing;
  GLuint boundTextures[kCCMaxActiveTexture] = {kNothing, kNothing, kNothing, kNothing, kNothing, kNothing,
                                               kNothing, kNothing, kNothing, kNothing, kNothing, kNothing,
                                               kNothing, kNothing, kNothing, kNothing};
  // Starts at 0, not kNothing, because 0 is a new context's own binding, so a first bind of 0
  // sends nothing.
  GLuint vao = 0;
  bool position = false, color = false, texCoords = false;
};

StateCache gState;

void toggleAttrib(bool want, bool& cached, GLuint index) {
  // Each attribute's enable is sent only when it flips; the flag test arrives here as a bool.
  if (want == cached) return;
  if (want) glEnableVertexAttribArray(index);
  else glDisableVertexAttribArray(index);
  cached = want;
}

}  // namespace

void glStateUseProgram(GLuint program) {
  if (program != gState.currentProgram) {
    gState.currentProgram = program;
    glUseProgram(program);
  }
}

void glStateDeleteProgram(GLuint program) {
  // Without this, a new program given the deleted name would never reach glUseProgram.
  if (program == gState.currentProgram) gState.currentProgram = kNothing;
  glDeleteProgram(program);
}

void glStateSetBlending(GLenum sfactor, GLenum dfactor) {
  // GL_ONE with GL_ZERO copies the source unchanged, the same as no blending, so blending is
  // switched off instead of setting factors.
  if (sfactor == GL_ONE && dfactor == GL_ZERO) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(sfactor, dfactor);
  }
}

void glStateBlendFunc(GLenum sfactor, GLenum dfactor) {
  if (sfactor != gState.blendSrc || dfactor != gState.blendDst) {
    gState.blendSrc = sfactor;
    gState.blendDst = dfactor;
    glStateSetBlending(sfactor, dfactor);
  }
}

void glStateBindTexture2D(GLuint textureId) { glStateBindTexture2DN(0, textureId); }

void glStateBindTexture2DN(GLuint textureUnit, GLuint textureId) {
  // Units 16 and above are ignored with no GL call.
  if (textureUnit >= kCCMaxActiveTexture) return;
  if (gState.boundTextures[textureUnit] != textureId) {
    gState.boundTextures[textureUnit] = textureId;
    // The active unit is not cached, so it is switched on every bind that goes to GL.
    glActiveTexture(GL_TEXTURE0 + textureUnit);
    glBindTexture(GL_TEXTURE_2D, textureId);
  }
}

void glStateDeleteTexture(GLuint textureId) {
  // A texture bound on several units is forgotten on each of them.
  for (GLuint& bound : gState.boundTextures)
    if (bound == textureId) bound = kNothing;
  glDeleteTextures(1, &textureId);
}

void glStateBindVertexArray(GLuint vaoId) {
  if (vaoId != gState.vao) {
    gState.vao = vaoId;
    // The extension entry point is tested before the call; the cached value changes either way.
    if (glBindVertexArrayOES) glBindVertexArrayOES(vaoId);
  }
}

void glStateEnableVertexAttribs(unsigned flags) {
  // Attribute enables belong to the bound vertex array object; leave it first.
  if (gState.vao) glStateBindVertexArray(0);
  toggleAttrib(flags & kCCVertexAttribFlag_Position, gState.position, kCCVertexAttrib_Position);
  toggleAttrib(flags & kCCVertexAttribFlag_Color, gState.color, kCCVertexAttrib_Color);
  toggleAttrib(flags & kCCVertexAttribFlag_TexCoords, gState.texCoords, kCCVertexAttrib_TexCoords);
}

void glStateEnableServerState(unsigned) {}

void glStateSetProjectionMatrixDirty() {}

void glStateInvalidateCache() {
  // The stacks are made again on their next use.
  matrixFreeAll();
  gState.position = gState.color = gState.texCoords = false;
  gState.currentProgram = kNothing;
  for (GLuint& bound : gState.boundTextures) bound = kNothing;
  gState.blendSrc = gState.blendDst = kNothing;
}

}  // namespace cb

namespace cb {

void glStateResetForNewContext() {
  glStateInvalidateCache();
  gState.vao = 0;
}

}  // namespace cb
