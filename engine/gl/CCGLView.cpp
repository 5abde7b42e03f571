/*
 * Wraps a platform surface with a GLES2 renderer, presents frames, and turns raw input events into
 * touches for a delegate. viewWithSurface runs initWithSurface, which stores the settings and
 * builds the renderer in setupSurface. On a resize, layoutSubviews resizes the renderer's buffers,
 * and swapBuffers presents them. handleInputEvents keeps one CCTouch per finger id in
 * activeTouches_ from began until ended or cancelled, and forwards each change through the touches
 * methods.
 */
#include "engine/gl/CCGLView.h"

#include "engine/gl/CCConfiguration.h"

namespace cb {

CCGLView* CCGLView::viewWithSurface(std::unique_ptr<platform::Surface> surface) {
  // Defaults to 16-bit colour, no depth buffer, no preserved backbuffer and no multisampling.
  return viewWithSurface(std::move(surface), kEAGLColorFormatRGB565, 0, false, false, 0);
}

CCGLView* CCGLView::viewWithSurface(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat) {
  return viewWithSurface(std::move(surface), pixelFormat, 0, false, false, 0);
}

CCGLView* CCGLView::viewWithSurface(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat,
                                    GLenum depthFormat, bool preserveBackbuffer, bool multiSampling,
                                    unsigned numberOfSamples) {
  return createAutoreleased<CCGLView>([&](CCGLView* v) {
    return v->initWithSurface(std::move(surface), pixelFormat, depthFormat, preserveBackbuffer, multiSampling,
                              numberOfSamples);
  });
}

bool CCGLView::initWithSurface(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat,
                               GLenum depthFormat, bool preserveBackbuffer, bool multiSampling,
                               unsigned numberOfSamples) {
  // A null surface fails init before any setting is stored.
  if (!Object::init() || !surface) return false;
  surface_ = std::move(surface);
  pixelformat_ = pixelFormat;
  depthFormat_ = depthFormat;
  preserveBackbuffer_ = preserveBackbuffer;
  multiSampling_ = multiSampling;
  requestedSamples_ = numberOfSamples;
  contentScaleFactor_ = surface_->scale();
  return setupSurface();
}

GLenum CCGLView::convertPixelFormat(const std::string& pixelFormat) {
  // Any string other than the RGB565 name, an unknown one included, selects RGBA8.
  return pixelFormat == kEAGLColorFormatRGB565 ? kGL_RGB565 : kGL_RGBA8_OES;
}

bool CCGLView::setupSurface() {
  renderer_ = adopt(new CCES2Renderer());
  if (!renderer_->initWithDepthFormat(depthFormat_, convertPixelFormat(pixelformat_), surface_.get(), multiSampling_,
                                      requestedSamples_)) {
    // If the renderer cannot be set up, it is dropped and init fails.
    renderer_ = nullptr;
    return false;
  }
  context_ = renderer_->context();
  // The renderer's answer replaces the requested flag, so multiSampling reports what was actually
  // obtained.
  multiSampling_ = renderer_->multiSampling();
  discardFramebufferSupported_ = CCConfiguration::sharedConfiguration()->supportsDiscardFramebuffer() &&
                                 gl::hasDiscardFramebuffer();
  return true;
}

CCGLView::~CCGLView() {
  // GL objects go with the context they were made in.
  if (context_) context_->makeCurrent();
  renderer_ = nullptr;
}

void CCGLView::layoutSubviews() {
  renderer_->resizeFromLayer(surface_.get());
  size_ = renderer_->backingSize();
  if (resizeHandler_) resizeHandler_(size_);
}

void CCGLView::swapBuffers() {
  lastDiscardCount_ = 0;
  // The depth attachment is discarded only when both the configuration and GL support it,
  // multisampling is off and a depth format was requested. lastDiscardCount_ records 1 in that
  // case and 0 otherwise.
  if (discardFramebufferSupported_ && !multiSampling_ && depthFormat_) {
    const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
    glDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, attachments);
    lastDiscardCount_ = 1;
  }
  surface_->present(renderer_->defaultFrameBuffer(), renderer_->colorRenderBuffer());
}

CGRect CCGLView::bounds() const {
  return CGRectMake(0, 0, surface_->pointWidth(), surface_->pointHeight());
}

CGPoint CCGLView::convertPointFromViewToSurface(const CGPoint& p) const {
  CGRect b = bounds();
  // Scales points to pixels with no y flip. For example, bounds of 320x480 points on a 640x960
  // pixel surface map (160, 240) to (320, 480).
  return {(p.x - b.origin.x) / b.size.width * size_.width, (p.y - b.origin.y) / b.size.height * size_.height};
}

CGRect CCGLView::convertRectFromViewToSurface(const CGRect& r) const {
  CGRect b = bounds();
  return CGRectMake((r.origin.x - b.origin.x) / b.size.width * size_.width,
                    (r.origin.y - b.origin.y) / b.size.height * size_.height,
                    r.size.width * size_.width / b.size.width, r.size.height * size_.height / b.size.height);
}

bool CCGLView::handleInputEvents(const std::vector<platform::InputEvent>& events) {
  using Type = platform::InputEvent::Type;
  bool keepRunning = true;
  // Events are handled in order. A Quit only sets the result, so later events in the same batch
  // are still processed.
  for (const auto& e : events) {
    if (e.type == Type::Quit) {
      keepRunning = false;
      continue;
    }
    if (e.type == Type::Resized) {
      layoutSubviews();
      continue;
    }
    if (e.type != Type::TouchBegan && e.type != Type::TouchMoved && e.type != Type::TouchEnded &&
        e.type != Type::TouchCancelled)
      continue;
    CGPoint where = CGPointMake(e.x, e.y);
    Ref<CCTouch> touch;
    auto it = activeTouches_.find(e.touchId);
    if (e.type == Type::TouchBegan) {
      if (it != activeTouches_.end()) continue;  // a finger cannot go down twice
      // With multiple touch off, a second finger is dropped while any touch is active. Its later
      // moves and ends are then skipped, because its id is not in the map.
      if (!multipleTouchEnabled_ && !activeTouches_.empty()) continue;
      touch = CCTouch::touchWithLocation(where, e.timestamp);
      activeTouches_[e.touchId] = touch;
    } else {
      if (it == activeTouches_.end()) continue;  // never seen going down
      touch = it->second;
      CCTouchPhase phase = e.type == Type::TouchMoved   ? CCTouchPhase::Moved
                           : e.type == Type::TouchEnded ? CCTouchPhase::Ended
                                                        : CCTouchPhase::Cancelled;
      touch->update(where, phase, e.timestamp);
      // Ended and cancelled touches leave the map here, but the line below still adds them to the
      // event's set of all touches.
      if (phase != CCTouchPhase::Moved) activeTouches_.erase(it);
    }
    Set* touches = Set::set();
    touches->addObject(touch.get());
    Set* all = Set::set();
    for (auto& [id, t] : activeTouches_) all->addObject(t.get());
    all->addObject(touch.get());
    CCTouchEvent* event = CCTouchEvent::eventWithTouches(all, e.timestamp);
    switch (e.type) {
      case Type::TouchBegan: touchesBegan(touches, event); break;
      case Type::TouchMoved: touchesMoved(touches, event); break;
      case Type::TouchEnded: touchesEnded(touches, event); break;
      default: touchesCancelled(touches, event); break;
    }
  }
  return keepRunning;
}

void CCGLView::touchesBegan(Set* t, CCTouchEvent* e) {
  if (touchDelegate_) touchDelegate_->touchesBegan(t, e);
}
void CCGLView::touchesMoved(Set* t, CCTouchEvent* e) {
  if (touchDelegate_) touchDelegate_->touchesMoved(t, e);
}
void CCGLView::touchesEnded(Set* t, CCTouchEvent* e) {
  if (touchDelegate_) touchDelegate_->touchesEnded(t, e);
}
void CCGLView::touchesCancelled(Set* t, CCTouchEvent* e) {
  if (touchDelegate_) touchDelegate_->touchesCancelled(t, e);
}

}  // namespace cb
