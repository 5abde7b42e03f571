// Owns the frame's GL objects: the default framebuffer with its colour and
// depth renderbuffers, and the multisample pair where multisampling works.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/gl/Surface.h"

namespace cb {

inline constexpr GLenum kGL_RGBA8_OES = 0x8058;          // 32856
inline constexpr GLenum kGL_RGB565 = 0x8D62;             // 36194
inline constexpr GLenum kGL_DEPTH_COMPONENT24_OES = 0x81A6;  // 33190

class CCES2Renderer : public Object {
  CB_OBJECT(CCES2Renderer)
 public:
  ~CCES2Renderer() override;

  // The surface plays the drawable layer; its context becomes current. Fails
  // when the context cannot be activated.
  bool initWithDepthFormat(GLenum depthFormat, GLenum pixelFormat, platform::Surface* layer, bool multiSampling,
                           unsigned numberOfSamples);
  bool resizeFromLayer(platform::Surface* layer);

  CGSize backingSize() const { return {static_cast<float>(backingWidth_), static_cast<float>(backingHeight_)}; }
  GLuint colorRenderBuffer() const { return colorRenderbuffer_; }
  GLuint defaultFrameBuffer() const { return defaultFramebuffer_; }
  GLuint msaaFrameBuffer() const { return msaaFramebuffer_; }
  GLuint msaaColorBuffer() const { return msaaColorbuffer_; }
  GLuint depthBuffer() const { return depthBuffer_; }
  platform::GLContext* context() const { return context_; }
  bool multiSampling() const { return multiSampling_; }
  unsigned samplesToUse() const { return samplesToUse_; }
  GLenum depthFormat() const { return depthFormat_; }
  GLenum pixelFormat() const { return pixelFormat_; }

  std::string description() const override;

 private:
  GLint backingWidth_ = 0, backingHeight_ = 0;
  unsigned samplesToUse_ = 0;
  bool multiSampling_ = false;
  GLenum depthFormat_ = 0, pixelFormat_ = 0;
  GLuint defaultFramebuffer_ = 0, colorRenderbuffer_ = 0, depthBuffer_ = 0, msaaFramebuffer_ = 0,
         msaaColorbuffer_ = 0;
  platform::GLContext* context_ = nullptr;  // the surface's
};

// Prints "OpenGL error 0x%04X in %s %d" when GL has an error pending.
void printGLError(const char* where, int line);

}  // namespace cb
