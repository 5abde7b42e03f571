// The X server side of a test window, kept apart from the X headers (their
// macros clash with the test framework's names): the window's pixels as
// shown, pointer and key input made by the server itself (XTest), and a
// window manager on the display.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace cb::test {

enum class XKey { Space, Up, X, P, Escape, F11 };
const char* keyName(XKey key);

class XWindow {
 public:
  explicit XWindow(SDL_Window* window);
  bool valid() const { return display_ != nullptr; }

  void size(int* w, int* h) const;

  // The window's pixels as shown, 0xRRGGBB, top row first.
  struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const {
      return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
  };
  Image image() const;

  // A mouse button (1 left, 3 right) pressed or released at a point of the window.
  void button(bool down, int x, int y, unsigned which = 1);
  void key(XKey key, bool down);
  void focus();

 private:
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
};

// A window manager (openbox) on the display, ended with the object.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool started() const { return pid_ > 0; }
  // True once a manager owns the screen.
  bool waitReady(int polls, int pollMs);

 private:
  pid_t pid_ = 0;
};

}  // namespace cb::test
