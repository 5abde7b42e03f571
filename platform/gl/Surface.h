// The drawing surface the engine's GL view sits on: a GLES2 context plus the
// storage its colour buffer lives in, and the way a finished frame is shown.
// Two backends: headless (EGL on Mesa's surfaceless platform; frames stay in
// an offscreen framebuffer that tests read back) and a desktop window (SDL2).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/GL.h"

namespace cb::platform {

// A GL context that can be made current on some thread (used by loaders that
// upload on their own thread, sharing objects with the main context).
class GLContext {
 public:
  virtual ~GLContext() = default;
  virtual bool makeCurrent() = 0;
  virtual void clearCurrent() = 0;
  virtual bool isCurrent() const = 0;
};

// Keys of key events: a printable key is its character (lower case), the
// others have the codes below; a key without one is kKeyUnknown.
enum : int {
  kKeyUnknown = 0,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyReturn = 13,
  kKeyEscape = 27,
  kKeyLeft = 0x110000,  // past the last Unicode character
  kKeyRight,
  kKeyUp,
  kKeyDown,
  kKeyBack,  // a device's back button
  kKeyF11,
};

// Input the window backend reports; coordinates are view points with the
// origin at the top left, as the platform's views report touches.
struct InputEvent {
  enum class Type {
    TouchBegan, TouchMoved, TouchEnded, TouchCancelled, KeyDown, KeyUp, Resized, Quit,
    // The window's life: keyboard focus, minimised or hidden, shown again,
    // and the system asking for memory back.
    FocusLost, FocusGained, Hidden, Shown, LowMemory,
  };
  Type type;
  intptr_t touchId = 0;  // stable for one finger (or the mouse) from began to ended
  float x = 0, y = 0;
  double timestamp = 0;  // seconds
  int key = kKeyUnknown;  // for key events: a character or a kKey code
};

class Surface {
 public:
  virtual ~Surface() = default;

  virtual bool isHeadless() const = 0;
  // Size of the view in points and the pixels per point it is drawn at.
  virtual float pointWidth() const = 0;
  virtual float pointHeight() const = 0;
  virtual float scale() const = 0;

  virtual GLContext& context() = 0;
  // A new context sharing objects with context(); nullptr when impossible.
  virtual std::unique_ptr<GLContext> createSharedContext() = 0;

  // Gives the bound colour renderbuffer its storage, sized to the surface in
  // pixels, and reports that size (the renderer's "storage from the layer").
  virtual bool allocateColorStorage(GLuint colorRenderbuffer, int* width, int* height) = 0;
  // Shows the frame held in the framebuffer; headless only counts it.
  virtual bool present(GLuint framebuffer, GLuint colorRenderbuffer) = 0;
  uint64_t presentedFrames() const { return presented_; }

  // Collects pending input (window backend); headless returns nothing.
  virtual void pollEvents(std::vector<InputEvent>& out) { (void)out; }
  // The screen saver of the desktop (window backend; headless has none).
  virtual void setScreenSaverEnabled(bool enabled) { (void)enabled; }
  // Desktop full screen at the monitor's size (window backend; headless
  // has none). The picture keeps its size and is scaled into the screen.
  virtual bool setFullscreen(bool on) {
    (void)on;
    return false;
  }
  virtual bool isFullscreen() const { return false; }
  // Changes the size (headless: the next allocateColorStorage uses it).
  virtual void resize(float pointWidth, float pointHeight) = 0;

 protected:
  uint64_t presented_ = 0;
};

struct SurfaceOptions {
  float width = 480;   // points
  float height = 320;  // points
  float scale = 1;     // pixels per point
  std::string title = "Cinderbramble";
  bool vsync = true;
  bool fullscreen = false;  // a window that starts in desktop full screen
};

std::unique_ptr<Surface> createHeadlessSurface(const SurfaceOptions& options, std::string* error);
// Starts loading the GL driver for headless surfaces on a thread of its own,
// so the caller's other start-up work runs meanwhile; the next headless
// surface waits for it. With `warmUp`, that surface's context is made there
// too and `warmUp` runs with it current (to compile programs ahead); nothing
// else may use GL meanwhile. Call before starting threads that read the
// environment.
void prepareHeadlessDisplay(std::function<void()> warmUp = {});
std::unique_ptr<Surface> createWindowSurface(const SurfaceOptions& options, std::string* error);

// True when a window can be opened (a display is configured).
bool displayAvailable();

// A message box of the desktop with `text`, over no window; returns once the
// player closes it. False when none can be shown.
bool showMessageBox(const std::string& title, const std::string& text);

// Reads back the pixels of the bound framebuffer as RGBA8, bottom row first.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);

}  // namespace cb::platform
