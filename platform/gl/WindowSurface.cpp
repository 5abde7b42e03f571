#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/gl/MousePointers.h"
#include "platform/gl/Surface.h"

namespace cb::platform {

namespace {

using BlitFramebufferFn = void(GL_APIENTRY*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                             GLenum);

void* sdlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }

// The window library's key code in the surface's own terms: its printable
// and control keys are already characters.
int keyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_AC_BACK: return kKeyBack;
    default: break;
  }
  if (sym <= 0 || (sym & SDLK_SCANCODE_MASK) || sym >= kKeyLeft) return kKeyUnknown;
  return sym;
}

class SdlContext : public GLContext {
 public:
  SdlContext(SDL_Window* window, SDL_GLContext ctx) : window_(window), ctx_(ctx) {}
  ~SdlContext() override { SDL_GL_DeleteContext(ctx_); }
  bool makeCurrent() override { return SDL_GL_MakeCurrent(window_, ctx_) == 0; }
  void clearCurrent() override { SDL_GL_MakeCurrent(window_, nullptr); }
  bool isCurrent() const override { return SDL_GL_GetCurrentContext() == ctx_; }

 private:
  SDL_Window* window_;
  SDL_GLContext ctx_;
};

class WindowSurface : public Surface {
 public:
  ~WindowSurface() override {
    context_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(const SurfaceOptions& o, std::string* error) {
    width_ = o.width;
    height_ = o.height;
    scale_ = o.scale;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(error, "cannot start SDL video: ");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(o.width * o.scale), static_cast<int>(o.height * o.scale),
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window_) return fail(error, "cannot open a window: ");
    SDL_GLContext ctx = SDL_GL_CreateContext(window_);
    if (!ctx) return fail(error, "cannot create an OpenGL ES context: ");
    context_ = std::make_unique<SdlContext>(window_, ctx);
    if (!context_->makeCurrent()) return fail(error, "cannot activate the OpenGL ES context: ");
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    gl::loadExtensions(sdlLoader);
    // The engine draws into its own framebuffer; a frame reaches the window
    // by a blit, which needs GLES 3 (or the NV/ANGLE extension).
    blit_ = reinterpret_cast<BlitFramebufferFn>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
    if (!blit_) blit_ = reinterpret_cast<BlitFramebufferFn>(SDL_GL_GetProcAddress("glBlitFramebufferANGLE"));
    if (!blit_) blit_ = reinterpret_cast<BlitFramebufferFn>(SDL_GL_GetProcAddress("glBlitFramebufferNV"));
    if (!blit_) {
      if (error) *error = "the window's OpenGL ES implementation cannot blit framebuffers";
      return false;
    }
    return true;
  }

  bool isHeadless() const override { return false; }
  float pointWidth() const override { return width_; }
  float pointHeight() const override { return height_; }
  float scale() const override { return scale_; }
  GLContext& context() override { return *context_; }

  std::unique_ptr<GLContext> createSharedContext() override {
    // SDL shares with the context current on this thread.
    SDL_GLContext ctx = SDL_GL_CreateContext(window_);
    if (!ctx) return nullptr;
    context_->makeCurrent();  // creating made the new one current here
    return std::make_unique<SdlContext>(window_, ctx);
  }

  bool allocateColorStorage(GLuint colorRenderbuffer, int* width, int* height) override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, height);
    pixelW_ = *width;
    pixelH_ = *height;
    return glGetError() == GL_NO_ERROR;
  }

  bool present(GLuint framebuffer, GLuint) override {
    constexpr GLenum kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
    glBindFramebuffer(kReadFramebuffer, framebuffer);
    glBindFramebuffer(kDrawFramebuffer, 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    blit_(0, 0, pixelW_, pixelH_, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ++presented_;
    return true;
  }

  void pollEvents(std::vector<InputEvent>& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      InputEvent ev{};
      ev.timestamp = e.common.timestamp / 1000.0;
      switch (e.type) {
        case SDL_QUIT: ev.type = InputEvent::Type::Quit; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.which == SDL_TOUCH_MOUSEID) continue;
          if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) continue;
          mouse_.button(e.button.button == SDL_BUTTON_LEFT ? MousePointers::Button::Left : MousePointers::Button::Right,
                        e.type == SDL_MOUSEBUTTONDOWN, e.button.x / windowScaleX(), e.button.y / windowScaleY(),
                        ev.timestamp, out);
          continue;
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
          mouse_.motion(e.motion.x / windowScaleX(), e.motion.y / windowScaleY(), ev.timestamp, out);
          continue;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
          ev.type = e.type == SDL_FINGERDOWN   ? InputEvent::Type::TouchBegan
                    : e.type == SDL_FINGERUP   ? InputEvent::Type::TouchEnded
                                               : InputEvent::Type::TouchMoved;
          ev.touchId = static_cast<intptr_t>(e.tfinger.fingerId) + kFingerTouchBase;
          ev.x = e.tfinger.x * width_;
          ev.y = e.tfinger.y * height_;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (e.key.repeat) continue;
          ev.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
          ev.key = keyOf(e.key.keysym.sym);
          break;
        case SDL_APP_LOWMEMORY: ev.type = InputEvent::Type::LowMemory; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Buttons released outside the window never come back.
            mouse_.cancelAll(out);
            ev.type = InputEvent::Type::FocusLost;
            break;
          }
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            ev.type = InputEvent::Type::FocusGained;
            break;
          }
          if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
            ev.type = InputEvent::Type::Hidden;
            break;
          }
          if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
            ev.type = InputEvent::Type::Shown;
            break;
          }
          if (e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) continue;
          ev.type = InputEvent::Type::Resized;
          width_ = e.window.data1 / scale_;
          height_ = e.window.data2 / scale_;
          ev.x = width_;
          ev.y = height_;
          break;
        default: continue;
      }
      out.push_back(ev);
    }
  }

  void setScreenSaverEnabled(bool enabled) override {
    if (enabled) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
  }

  void resize(float w, float h) override {
    width_ = w;
    height_ = h;
    SDL_SetWindowSize(window_, static_cast<int>(w * scale_), static_cast<int>(h * scale_));
  }

 private:
  static constexpr intptr_t kFingerTouchBase = 1000;

  bool fail(std::string* error, const char* what) {
    if (error) *error = std::string(what) + SDL_GetError();
    return false;
  }
  float windowScaleX() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w > 0 ? w / width_ : 1.0f;
  }
  float windowScaleY() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h > 0 ? h / height_ : 1.0f;
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<SdlContext> context_;
  BlitFramebufferFn blit_ = nullptr;
  float width_ = 0, height_ = 0, scale_ = 1;
  int pixelW_ = 0, pixelH_ = 0;
  MousePointers mouse_;
};

}  // namespace

std::unique_ptr<Surface> createWindowSurface(const SurfaceOptions& options, std::string* error) {
  auto s = std::make_unique<WindowSurface>();
  if (!s->open(options, error)) return nullptr;
  return s;
}

bool displayAvailable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return true;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace cb::platform
