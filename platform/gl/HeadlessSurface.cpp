#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/gl/Surface.h"

namespace cb::platform {

namespace {

// Only the behaviour of ES 2.0 is wanted, even where Mesa offers more. Set
// on the calling thread before any thread reads the environment.
void requestGles2() {
  static std::once_flag once;
  std::call_once(once, [] { setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0); });
}

// One EGL display for the process: initialising and terminating it per test
// is slow, and Mesa reports false leaks at terminate.
EGLDisplay sharedDisplay(std::string* error) {
  static EGLDisplay display = EGL_NO_DISPLAY;
  static std::once_flag once;
  std::call_once(once, [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return;
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) return;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return;
    display = d;
  });
  if (display == EGL_NO_DISPLAY && error) *error = "no EGL surfaceless display (is Mesa's EGL installed?)";
  return display;
}

class EglContext : public GLContext {
 public:
  EglContext(EGLDisplay display, EGLContext ctx) : display_(display), ctx_(ctx) {}
  ~EglContext() override {
    if (isCurrent()) clearCurrent();
    eglDestroyContext(display_, ctx_);
  }
  bool makeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_) == EGL_TRUE; }
  void clearCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  bool isCurrent() const override { return eglGetCurrentContext() == ctx_; }
  EGLContext handle() const { return ctx_; }

  static std::unique_ptr<EglContext> create(EGLDisplay display, EGLContext share) {
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attribs);
    if (ctx == EGL_NO_CONTEXT) return nullptr;
    return std::make_unique<EglContext>(display, ctx);
  }

 private:
  EGLDisplay display_;
  EGLContext ctx_;
};

void* eglLoader(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

class HeadlessSurface : public Surface {
 public:
  HeadlessSurface(const SurfaceOptions& o, EGLDisplay display, std::unique_ptr<EglContext> ctx)
      : width_(o.width), height_(o.height), scale_(o.scale), display_(display), context_(std::move(ctx)) {}

  bool isHeadless() const override { return true; }
  float pointWidth() const override { return width_; }
  float pointHeight() const override { return height_; }
  float scale() const override { return scale_; }
  GLContext& context() override { return *context_; }

  std::unique_ptr<GLContext> createSharedContext() override {
    return EglContext::create(display_, context_->handle());
  }

  bool allocateColorStorage(GLuint colorRenderbuffer, int* width, int* height) override {
    int w = static_cast<int>(width_ * scale_), h = static_cast<int>(height_ * scale_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    ::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    ::glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, width);
    ::glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, height);
    return ::glGetError() == GL_NO_ERROR;
  }

  // Ends the frame, as a window's buffer swap does. The software rasteriser
  // queues a frame's draws, and keeps everything they use, until the frame is
  // ended: offscreen nothing else ended it, and every frame's work stayed. A
  // flush alone still lets frames pile up ahead of the rasteriser, as a swap
  // does not: the frame is finished before the next one starts.
  bool present(GLuint, GLuint) override {
    ::glFinish();
    ++presented_;
    return true;
  }

  void resize(float w, float h) override {
    width_ = w;
    height_ = h;
  }

 private:
  float width_, height_, scale_;
  EGLDisplay display_;
  std::unique_ptr<EglContext> context_;
};

// An early start: the display initialised, and the first surface's context
// made and warmed up, on a thread of its own. A process that leaves before
// using it waits for the thread rather than ending under it.
struct EarlyStart {
  std::mutex lock;
  std::thread thread;
  std::unique_ptr<EglContext> context;  // for the next surface made
  void join() {
    std::lock_guard<std::mutex> guard(lock);
    if (thread.joinable()) thread.join();
  }
  ~EarlyStart() { join(); }
} gEarly;

void startEarly(std::function<void()> warmUp) {
  EGLDisplay display = sharedDisplay(nullptr);
  if (display == EGL_NO_DISPLAY || !warmUp) return;
  auto ctx = EglContext::create(display, EGL_NO_CONTEXT);
  if (!ctx || !ctx->makeCurrent()) return;
  gl::loadExtensions(eglLoader);
  warmUp();
  ctx->clearCurrent();
  gEarly.context = std::move(ctx);
}

}  // namespace

void prepareHeadlessDisplay(std::function<void()> warmUp) {
  requestGles2();
  std::lock_guard<std::mutex> guard(gEarly.lock);
  if (!gEarly.thread.joinable()) gEarly.thread = std::thread(startEarly, std::move(warmUp));
}

std::unique_ptr<Surface> createHeadlessSurface(const SurfaceOptions& options, std::string* error) {
  requestGles2();
  gEarly.join();
  EGLDisplay display = sharedDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  std::unique_ptr<EglContext> ctx = std::move(gEarly.context);
  if (!ctx) ctx = EglContext::create(display, EGL_NO_CONTEXT);
  if (!ctx || !ctx->makeCurrent()) {
    if (error) *error = "cannot create or activate an OpenGL ES 2.0 context";
    return nullptr;
  }
  gl::loadExtensions(eglLoader);
  return std::make_unique<HeadlessSurface>(options, display, std::move(ctx));
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  ::glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

}  // namespace cb::platform
