// Cache of the GL state the engine switches most often. Every change goes
// through here so calls that would change nothing are never sent.
// Director (GL) thread only; loaders on other contexts use plain GL.
#pragma once

#include "platform/gl/GL.h"

namespace cb {

enum : unsigned {
  kCCVertexAttrib_Position = 0,
  kCCVertexAttrib_Color = 1,
  kCCVertexAttrib_TexCoords = 2,
};

enum : unsigned {
  kCCVertexAttribFlag_None = 0,
  kCCVertexAttribFlag_Position = 1 << 0,
  kCCVertexAttribFlag_Color = 1 << 1,
  kCCVertexAttribFlag_TexCoords = 1 << 2,
  kCCVertexAttribFlag_PosColorTex = kCCVertexAttribFlag_Position | kCCVertexAttribFlag_Color | kCCVertexAttribFlag_TexCoords,
};

inline constexpr int kCCMaxActiveTexture = 16;

void glStateUseProgram(GLuint program);
void glStateDeleteProgram(GLuint program);
void glStateBlendFunc(GLenum sfactor, GLenum dfactor);
void glStateSetBlending(GLenum sfactor, GLenum dfactor);
void glStateBindTexture2D(GLuint textureId);
void glStateBindTexture2DN(GLuint textureUnit, GLuint textureId);
void glStateDeleteTexture(GLuint textureId);
void glStateBindVertexArray(GLuint vaoId);
void glStateEnableVertexAttribs(unsigned flags);
void glStateEnableServerState(unsigned flags);
void glStateSetProjectionMatrixDirty();
void glStateInvalidateCache();
// A new context starts with nothing bound: forget everything, the bound
// vertex array object included.
void glStateResetForNewContext();

}  // namespace cb
