// The engine's view: the surface it draws on, the renderer that owns the
// frame's buffers, presentation of each frame, and the touches it receives.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "engine/gl/CCES2Renderer.h"
#include "engine/touch/CCTouch.h"
#include "engine/touch/CCTouchDelegateProtocol.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/gl/Surface.h"

namespace cb {

inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";

class CCGLView : public Object {
  CB_OBJECT(CCGLView)
 public:
  ~CCGLView() override;

  // The view takes ownership of the surface.
  static CCGLView* viewWithSurface(std::unique_ptr<platform::Surface> surface);
  static CCGLView* viewWithSurface(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat);
  static CCGLView* viewWithSurface(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat,
                                   GLenum depthFormat, bool preserveBackbuffer, bool multiSampling,
                                   unsigned numberOfSamples);

  bool initWithSurface(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat,
                       GLenum depthFormat, bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples);

  static GLenum convertPixelFormat(const std::string& pixelFormat);

  // Resizes the buffers to the surface and reports the new size in pixels to
  // the resize handler (the director sets one on its view).
  void layoutSubviews();
  void setResizeHandler(std::function<void(const CGSize&)> handler) { resizeHandler_ = std::move(handler); }
  void swapBuffers();
  void lockOpenGLContext() {}
  void unlockOpenGLContext() {}

  CGPoint convertPointFromViewToSurface(const CGPoint& p) const;
  CGRect convertRectFromViewToSurface(const CGRect& r) const;

  // Bounds in points, and the surface size in pixels after the last layout.
  CGRect bounds() const;
  CGSize surfaceSize() const { return size_; }
  const std::string& pixelFormat() const { return pixelformat_; }
  GLenum depthFormat() const { return depthFormat_; }
  bool multiSampling() const { return multiSampling_; }
  platform::GLContext* context() const { return context_; }
  CCES2Renderer* renderer() const { return renderer_.get(); }
  platform::Surface* surface() const { return surface_.get(); }
  float contentScaleFactor() const { return contentScaleFactor_; }
  void setContentScaleFactor(float f) { contentScaleFactor_ = f; }

  // Off (the default): a finger that goes down while another is down is
  // ignored until all are lifted.
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

  CCTouchDelegate* touchDelegate() const { return touchDelegate_; }
  void setTouchDelegate(CCTouchDelegate* d) { touchDelegate_ = d; }
  // Passed unchanged to the touch delegate (the director's dispatcher).
  void touchesBegan(Set* touches, CCTouchEvent* event);
  void touchesMoved(Set* touches, CCTouchEvent* event);
  void touchesEnded(Set* touches, CCTouchEvent* event);
  void touchesCancelled(Set* touches, CCTouchEvent* event);

  // Turns the surface's pointer and finger events into touches for the
  // delegate: one touch object per finger from began to ended. Returns
  // false when the user asked to quit.
  bool handleInputEvents(const std::vector<platform::InputEvent>& events);

  // Attachments discarded by the last swapBuffers (tests).
  int lastDiscardCount() const { return lastDiscardCount_; }

 private:
  bool setupSurface();

  std::unique_ptr<platform::Surface> surface_;
  Ref<CCES2Renderer> renderer_;
  platform::GLContext* context_ = nullptr;
  std::string pixelformat_;
  GLenum depthFormat_ = 0;
  bool preserveBackbuffer_ = false;
  CGSize size_;
  bool discardFramebufferSupported_ = false;
  CCTouchDelegate* touchDelegate_ = nullptr;
  std::function<void(const CGSize&)> resizeHandler_;
  unsigned requestedSamples_ = 0;
  bool multiSampling_ = false;
  float contentScaleFactor_ = 1;
  int lastDiscardCount_ = 0;
  bool multipleTouchEnabled_ = false;
  std::map<intptr_t, Ref<CCTouch>> activeTouches_;
};

}  // namespace cb
