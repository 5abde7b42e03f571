/*
 * Reaches the X window behind an SDL window to read its shown pixels with XGetImage and to inject
 * pointer and key input with XTest, and runs openbox as a child process. XWindow takes the display
 * and window from SDL's window-manager info once, in its constructor. With a null or non-X11
 * window the display stays null, so callers check valid() before any other call. Each input call
 * syncs, so the server has the event before the call returns. WindowManager spawns on
 * construction, and terminates and reaps on destruction; waitReady opens its own connection to
 * poll for the manager.
 */
#include "tests/app/XDisplay.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace cb::test {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

KeySym symOf(XKey key) {
  switch (key) {
    case XKey::Space: return XK_space;
    case XKey::Up: return XK_Up;
    case XKey::X: return XK_x;
    case XKey::P: return XK_p;
    case XKey::Escape: return XK_Escape;
    case XKey::F11: return XK_F11;
  }
  // The switch lists every XKey, so this is reached only for a value outside the enum, and gives
  // NoSymbol.
  return NoSymbol;
}

}  // namespace

const char* keyName(XKey key) { return XKeysymToString(symOf(key)); }

XWindow::XWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
  }
}

void XWindow::size(int* w, int* h) const {
  XWindowAttributes a;
  XGetWindowAttributes(dpy(display_), window_, &a);
  *w = a.width;
  *h = a.height;
}

XWindow::Image XWindow::image() const {
  Image out;
  size(&out.width, &out.height);
  XImage* img = XGetImage(dpy(display_), window_, 0, 0, static_cast<unsigned>(out.width),
                          static_cast<unsigned>(out.height), AllPlanes, ZPixmap);
  // A failed grab gives an empty image with zero width and height, not the size that was just
  // queried.
  if (!img) return {};
  out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.rgb[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return out;
}

void XWindow::button(bool down, int x, int y, unsigned which) {
  Display* d = dpy(display_);
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  // Screen -1 moves the pointer on the current screen, so the press that follows lands at the
  // translated root point.
  XTestFakeMotionEvent(d, -1, rx, ry, 0);
  XTestFakeButtonEvent(d, which, down ? True : False, 0);
  XSync(d, False);
}

void XWindow::key(XKey key, bool down) {
  Display* d = dpy(display_);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, symOf(key)), down ? True : False, 0);
  XSync(d, False);
}

void XWindow::focus() {
  XSetInputFocus(dpy(display_), window_, RevertToParent, CurrentTime);
  XSync(dpy(display_), False);
}

WindowManager::WindowManager() {
  char prog[] = "openbox";
  char* argv[] = {prog, nullptr};
  // A failed spawn leaves pid_ at 0, so started() is false and the destructor neither kills nor
  // waits.
  if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waiting reaps the terminated child so it does not linger as a zombie.
  waitpid(pid_, nullptr, 0);
}

bool WindowManager::waitReady(int polls, int pollMs) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  // Under ICCCM a window manager claims this selection for screen 0, so an owner means a manager
  // is running.
  const Atom owner = XInternAtom(d, "WM_S0", False);
  bool ready = false;
  for (int i = 0; i < polls && !ready; ++i) {
    ready = XGetSelectionOwner(d, owner) != None;
    if (!ready) SDL_Delay(static_cast<Uint32>(pollMs));
  }
  XCloseDisplay(d);
  return ready;
}

}  // namespace cb::test
