/*
 * A thread-local flag decides whether binds and deletes use the GL state cache or plain GL. A
 * scope object sets the flag and restores the earlier value on exit, so scopes may nest.
 */
#include "engine/render/TextureGL.h"

#include "engine/gl/ccGLStateCache.h"

namespace cb::detail {

namespace {
thread_local bool tOwnContext = false;
}

OwnGLContextScope::OwnGLContextScope() : previous_(tOwnContext) { tOwnContext = true; }
OwnGLContextScope::~OwnGLContextScope() { tOwnContext = previous_; }

bool onOwnGLContext() { return tOwnContext; }

void bindTexture2D(GLuint name) {
  if (tOwnContext) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
  } else {
    glStateBindTexture2D(name);
  }
}

void deleteTexture(GLuint name) {
  if (tOwnContext) {
    glDeleteTextures(1, &name);
  } else {
    glStateDeleteTexture(name);
  }
}

}  // namespace cb::detail
