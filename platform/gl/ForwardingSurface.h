// A surface that hands every call to another one: the base of wrappers that
// watch one call (a benchmark timing the buffer hand-over, say).
#pragma once

#include <memory>
#include <utility>

#include "platform/gl/Surface.h"

namespace cb::platform {

// Owns the wrapped surface and passes each call straight through, so a subclass overrides only the
// call it watches. The wrapper keeps no size, context or fullscreen state of its own; after
// resize, the sizes read back come from the inner surface.
class ForwardingSurface : public Surface {
 public:
  // inner must be non-null, because every method dereferences it without a check.
  explicit ForwardingSurface(std::unique_ptr<Surface> inner) : inner_(std::move(inner)) {}

  bool isHeadless() const override { return inner_->isHeadless(); }
  float pointWidth() const override { return inner_->pointWidth(); }
  float pointHeight() const override { return inner_->pointHeight(); }
  float scale() const override { return inner_->scale(); }
  GLContext& context() override { return inner_->context(); }
  std::unique_ptr<GLContext> createSharedContext() override { return inner_->createSharedContext(); }
  bool allocateColorStorage(GLuint renderbuffer, int* width, int* height) override {
    return inner_->allocateColorStorage(renderbuffer, width, height);
  }
  bool present(GLuint framebuffer, GLuint renderbuffer) override {
    // Counted before forwarding, so a present the inner surface fails still counts here. An inner
    // surface that keeps its own count, as HeadlessSurface does, also moves its count by one.
    ++presented_;
    return inner_->present(framebuffer, renderbuffer);
  }
  void pollEvents(std::vector<InputEvent>& out) override { inner_->pollEvents(out); }
  void setScreenSaverEnabled(bool enabled) override { inner_->setScreenSaverEnabled(enabled); }
  bool setFullscreen(bool on) override { return inner_->setFullscreen(on); }
  bool isFullscreen() const override { return inner_->isFullscreen(); }
  void resize(float w, float h) override { inner_->resize(w, h); }

 private:
  std::unique_ptr<Surface> inner_;
};

}  // namespace cb::platform
