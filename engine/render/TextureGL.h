// Texture binds and deletes for code that may run on the texture cache's
// loader thread. That thread draws into a GL context of its own, so it must
// not go through the director thread's GL state cache: the cache is not
// locked, and its bookkeeping describes the director's context only.
#pragma once

#include "platform/gl/GL.h"

namespace cb::detail {

// Marks the calling thread as one with its own GL context while alive.
class OwnGLContextScope {
 public:
  OwnGLContextScope();
  ~OwnGLContextScope();
  OwnGLContextScope(const OwnGLContextScope&) = delete;
  OwnGLContextScope& operator=(const OwnGLContextScope&) = delete;

 private:
  bool previous_;
};

bool onOwnGLContext();

// Through the state cache on the director's thread, plain GL elsewhere.
void bindTexture2D(GLuint name);
void deleteTexture(GLuint name);

}  // namespace cb::detail
