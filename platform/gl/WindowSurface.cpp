/*
 * Puts the game in a resizable SDL2 window with a GLES2 context: the engine draws into its own
 * framebuffer at the game's fixed pixel size, and present() clears the window black and blits that
 * picture into a centred letterbox. Input goes the other way through the same letterbox:
 * pollEvents turns SDL mouse, finger, key and window events into InputEvents in game points, with
 * the mouse routed through MousePointers as two fingers. open() must succeed before any other
 * method is used; createWindowSurface returns nullptr otherwise.
 */
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>

#include "platform/gl/Letterbox.h"
#include "platform/gl/MousePointers.h"
#include "platform/gl/Surface.h"

namespace cb::platform {

namespace {

using BlitFramebufferFn = void(GL_APIENTRY*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                             GLenum);

// Adapts SDL's GL function lookup to the loader signature gl::loadExtensions takes.
void* sdlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }

// The window library's key code in the surface's own terms: its printable
// and control keys are already characters.
int keyOf(SDL_Keycode sym) {
  // Arrow, back and F11 keys get the surface's own codes; any other key keeps SDL's code, which
  // for printable and control keys is the character itself, so 'a' stays 97 and Return stays 13.
  switch (sym) {
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_AC_BACK: return kKeyBack;
    case SDLK_F11: return kKeyF11;
    default: break;
  }
  // Keys with no character carry SDL's scancode bit and are unknown; codes at or past kKeyLeft are
  // refused too, so no character can pass for a special key.
  if (sym <= 0 || (sym & SDLK_SCANCODE_MASK) || sym >= kKeyLeft) return kKeyUnknown;
  return sym;
}

// Owns one SDL GL context, deleted with this object; the window is borrowed and must outlive it.
// isCurrent checks the context current on the calling thread.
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
    // The context goes before the window it was made on; the video subsystem is ended last.
    context_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(const SurfaceOptions& o, std::string* error) {
    width_ = o.width;
    height_ = o.height;
    scale_ = o.scale;
    // Each failure returns false with SDL's error text after the message; the caller then discards
    // the surface, whose destructor releases what was made so far.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(error, "cannot start SDL video: ");
    // GL attributes take effect when the window and context are created, so they are set before
    // both; sharing with the current context lets createSharedContext make contexts that see this
    // one's objects.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    // The window opens at the game's size in pixels: 480 × 320 points at scale 2 is 960 × 640.
    window_ =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(o.width * o.scale), static_cast<int>(o.height * o.scale),
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) return fail(error, "cannot open a window: ");
    SDL_GLContext ctx = SDL_GL_CreateContext(window_);
    if (!ctx) return fail(error, "cannot create an OpenGL ES context: ");
    context_ = std::make_unique<SdlContext>(window_, ctx);
    // The context must be current before the swap interval is set and GL functions are loaded.
    if (!context_->makeCurrent()) return fail(error, "cannot activate the OpenGL ES context: ");
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    gl::loadExtensions(sdlLoader);
    // The engine draws into its own framebuffer; a frame reaches the window
    // by a blit, which needs GLES 3 (or the NV/ANGLE extension).
    blit_ = reinterpret_cast<BlitFramebufferFn>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
    // The core name is tried first, then the two extension names; without any of them the window
    // cannot show frames and open() fails.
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

  // Call this with context() current on this thread; the new context is left not current here, for
  // its user, such as a loader thread, to make current.
  std::unique_ptr<GLContext> createSharedContext() override {
    // SDL shares with the context current on this thread.
    SDL_GLContext ctx = SDL_GL_CreateContext(window_);
    if (!ctx) return nullptr;
    context_->makeCurrent();  // creating made the new one current here
    return std::make_unique<SdlContext>(window_, ctx);
  }

  // The picture keeps the game's own size whatever the window's: present()
  // scales it into the window.
  bool allocateColorStorage(GLuint colorRenderbuffer, int* width, int* height) override {
    // The size comes from points × scale, rounded, and never from the window: 480 × 320 at scale
    // 1.5 is 720 × 480 whatever the window shows.
    const int w = static_cast<int>(std::lround(width_ * scale_)), h = static_cast<int>(std::lround(height_ * scale_));
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    // The sizes GL actually gave are reported and kept for present(), which blits from them.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, height);
    pixelW_ = *width;
    pixelH_ = *height;
    return glGetError() == GL_NO_ERROR;
  }

  bool present(GLuint framebuffer, GLuint) override {
    constexpr GLenum kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
    // Reads from the engine's framebuffer and draws into the window's default framebuffer 0.
    glBindFramebuffer(kReadFramebuffer, framebuffer);
    glBindFramebuffer(kDrawFramebuffer, 0);
    int w = 0, h = 0;
    // The drawable size is in pixels, which on a dense screen can exceed the window size used for
    // input.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // Example: a 960 × 640 picture in a 1920 × 1080 drawable scales by 1.6875 to 1620 × 1080 at x
    // 150, y 0.
    const Letterbox box = Letterbox::fit(static_cast<float>(pixelW_), static_cast<float>(pixelH_),
                                         static_cast<float>(w), static_cast<float>(h));
    // The bars are cleared black; scissoring would clip both the clear and
    // the blit, and the engine's clear colour stays as it was.
    GLfloat clearColor[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL counts rows from the bottom.
    const int left = static_cast<int>(box.x), bottom = h - static_cast<int>(box.y + box.height);
    // Linear filtering smooths the scaling from the picture's size to the letterbox's.
    blit_(0, 0, pixelW_, pixelH_, left, bottom, left + static_cast<int>(box.width),
          bottom + static_cast<int>(box.height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    SDL_GL_SwapWindow(window_);
    // Swapping leaves the window's framebuffer bound; the engine's own is bound again for reading
    // and drawing so the next frame lands where the engine expects.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ++presented_;
    return true;
  }

  void pollEvents(std::vector<InputEvent>& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      InputEvent ev{};
      // SDL stamps events in milliseconds; InputEvent takes seconds.
      ev.timestamp = e.common.timestamp / 1000.0;
      switch (e.type) {
        case SDL_QUIT: ev.type = InputEvent::Type::Quit; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          // Mouse events SDL synthesises from touches are skipped: the same touch also arrives as
          // finger events and would otherwise count twice.
          if (e.button.which == SDL_TOUCH_MOUSEID) continue;
          // Only the left and right buttons become fingers; the middle and any other buttons are
          // ignored.
          if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) continue;
          {
            const At at = mouseToPicture(e.button.x, e.button.y);
            // MousePointers appends its own events to out, so ev is not pushed for mouse input.
            mouse_.button(
                e.button.button == SDL_BUTTON_LEFT ? MousePointers::Button::Left : MousePointers::Button::Right,
                e.type == SDL_MOUSEBUTTONDOWN, at.x, at.y, ev.timestamp, out);
            continue;
          }
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
          {
            const At at = mouseToPicture(e.motion.x, e.motion.y);
            mouse_.motion(at.x, at.y, ev.timestamp, out);
            continue;
          }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
          ev.type = e.type == SDL_FINGERDOWN   ? InputEvent::Type::TouchBegan
                    : e.type == SDL_FINGERUP   ? InputEvent::Type::TouchEnded
                                               : InputEvent::Type::TouchMoved;
          // Finger ids are shifted by 1000, so a finger with an id of 0 or more lands at 1000 or
          // above, apart from the mouse's ids 1 and 2.
          ev.touchId = static_cast<intptr_t>(e.tfinger.fingerId) + kFingerTouchBase;
          {
            // SDL gives finger positions as fractions of the window, 0 to 1, which is what
            // toPicture takes.
            const At at = toPicture(e.tfinger.x, e.tfinger.y);
            ev.x = at.x;
            ev.y = at.y;
            break;
          }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          // Auto-repeats of a held key are dropped: one KeyDown per press.
          if (e.key.repeat) continue;
          ev.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
          ev.key = keyOf(e.key.keysym.sym);
          break;
        case SDL_APP_LOWMEMORY: ev.type = InputEvent::Type::LowMemory; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Buttons released outside the window never come back.
            mouse_.cancelAll(out);
            // The mouse's cancellations are already in out, ahead of FocusLost.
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
          // A new window size changes only where the picture sits (see
          // present): the game's size, its buffers and held fingers stay.
          continue;
        default: continue;
      }
      out.push_back(ev);
    }
  }

  void setScreenSaverEnabled(bool enabled) override {
    if (enabled) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
  }

  bool setFullscreen(bool on) override {
    // On failure the window stays in its current mode and the error is only logged.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      SDL_Log("cannot change to %s: %s", on ? "full screen" : "a window", SDL_GetError());
      return false;
    }
    return true;
  }
  bool isFullscreen() const override {
    // The desktop full-screen flag includes the plain full-screen bit, so all of its bits must be
    // set; exclusive full screen alone does not count.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  }

  void resize(float w, float h) override {
    // The new size in points is used by input mapping at once; the colour storage keeps its old
    // size until allocateColorStorage is called again.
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
  struct At {
    float x = 0, y = 0;
  };
  // A position in the window as a fraction of its size to the game's
  // points, through the same letterbox the picture is drawn in. (Window
  // units, not pixels: on a dense screen the two differ.)
  At toPicture(float fx, float fy) const {
    // Example: a 480 × 320 game in an 800 × 400 window fits as 600 × 400 at x 100; the window's
    // centre, fractions 0.5 and 0.5, maps to 400, 200 and then to the game's 240, 160, and a point
    // over the left bar clamps to x 0.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const float ww = static_cast<float>(w), wh = static_cast<float>(h);
    At at;
    Letterbox::fit(width_, height_, ww, wh).toPicture(fx * ww, fy * wh, width_, height_, &at.x, &at.y);
    return at;
  }
  At mouseToPicture(int wx, int wy) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // A window of no size maps every position to the origin rather than divide by zero.
    if (w <= 0 || h <= 0) return {};
    return toPicture(static_cast<float>(wx) / static_cast<float>(w), static_cast<float>(wy) / static_cast<float>(h));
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
  // On failure the error text was set by open() and the partly built surface is released here.
  if (!s->open(options, error)) return nullptr;
  return s;
}

bool displayAvailable() {
  // A video driver named explicitly counts as available without being tried; otherwise an X11 or
  // Wayland display must be named in the environment.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return true;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool showMessageBox(const std::string& title, const std::string& text) {
  // The box has no parent window; SDL returns 0 on success.
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace cb::platform
