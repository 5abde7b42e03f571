/*
 * Creates the default framebuffer and its colour renderbuffer on the surface's context, then on
 * each resize lets the surface allocate the colour storage, adds a same-sized depth renderbuffer
 * when a depth format was given, and reports whether the framebuffer is complete.
 * initWithDepthFormat must run first: resizeFromLayer binds its ids and relies on its framebuffer
 * still being bound.
 */
#include "engine/gl/CCES2Renderer.h"

#include <cstdio>

namespace cb {

void printGLError(const char* where, int line) {
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) std::printf("OpenGL error 0x%04X in %s %d\n", err, where, line);
}

bool CCES2Renderer::initWithDepthFormat(GLenum depthFormat, GLenum pixelFormat, platform::Surface* layer,
                                        bool multiSampling, unsigned numberOfSamples) {
  if (!Object::init() || !layer) return false;
  context_ = &layer->context();
  // The GL objects below are created in whichever context is current, so this one must be current
  // first.
  if (!context_->makeCurrent()) return false;
  depthFormat_ = depthFormat;
  pixelFormat_ = pixelFormat;
  // Multisample resolve needs an extension that GLES2 on Linux does not
  // offer; without it the renderer draws single-sampled.
  (void)multiSampling;
  (void)numberOfSamples;
  // The multisample ids stay 0, so the destructor skips them.
  multiSampling_ = false;
  samplesToUse_ = 0;

  glGenFramebuffers(1, &defaultFramebuffer_);
  glGenRenderbuffers(1, &colorRenderbuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
  // This framebuffer stays bound; resizeFromLayer attaches the depth buffer to it without binding
  // it again.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);
  return true;
}

bool CCES2Renderer::resizeFromLayer(platform::Surface* layer) {
  glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
  // The surface sizes the bound colour renderbuffer and writes its size into the backing fields,
  // which the depth storage then reuses; a failure is only logged and the completeness check
  // decides the result.
  if (!layer->allocateColorStorage(colorRenderbuffer_, &backingWidth_, &backingHeight_)) {
    printGLError("-[CCES2Renderer resizeFromLayer:]", __LINE__);
  }
  printGLError("-[CCES2Renderer resizeFromLayer:]", __LINE__);

  if (depthFormat_) {
    // Created at the first resize only; later resizes give the same id new storage.
    if (!depthBuffer_) glGenRenderbuffers(1, &depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, backingWidth_, backingHeight_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
  }
  printGLError("-[CCES2Renderer resizeFromLayer:]", __LINE__);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

CCES2Renderer::~CCES2Renderer() {
  // Objects are deleted only while the context is current; otherwise nothing is deleted.
  if (context_ && context_->isCurrent()) {
    if (defaultFramebuffer_) glDeleteFramebuffers(1, &defaultFramebuffer_);
    if (colorRenderbuffer_) glDeleteRenderbuffers(1, &colorRenderbuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    if (msaaFramebuffer_) glDeleteFramebuffers(1, &msaaFramebuffer_);
    if (msaaColorbuffer_) glDeleteRenderbuffers(1, &msaaColorbuffer_);
  }
}

std::string CCES2Renderer::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | size = %ix%i>", className(), static_cast<const void*>(this),
                backingWidth_, backingHeight_);
  return buf;
}

}  // namespace cb
