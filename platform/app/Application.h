// The application object: the life-cycle events of the process (from the
// window backend, or sent by tests and headless runs through the same path),
// the delegate that answers them, the idle timer and the key window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/gl/Surface.h"

namespace cb::app {

class Window;

// What the application tells its delegate; every method is optional.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillResignActive() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationDidBecomeActive() {}
  virtual void applicationWillTerminate() {}
  virtual void applicationDidReceiveMemoryWarning() {}
  virtual void applicationSignificantTimeChange() {}
};

// Raw events of the platform, before the application turns them into the
// delegate's life-cycle calls.
enum class AppEvent {
  FocusLost,
  FocusGained,
  Hidden,  // minimised or hidden
  Shown,   // restored or shown
  Quit,
  LowMemory,
  TimeChanged,  // the wall clock jumped
};

const char* appEventName(AppEvent event);

enum class ApplicationState { Active, Inactive, Background, Terminated };

class Application {
 public:
  static Application& shared();

  ApplicationDelegate* delegate() const { return delegate_; }
  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationState state() const { return state_; }

  // Turns one platform event into the delegate's calls, following the
  // state: losing focus resigns active; hiding resigns (when active) and
  // enters the background; showing again enters the foreground and becomes
  // active; quitting terminates once.
  void handleEvent(AppEvent event);
  // Launching is over (the host calls it once the game has started): tells
  // the delegate's followers once.
  void finishLaunching();
  bool hasFinishedLaunching() const { return finishedLaunching_; }
  // The window backend's events that concern the application; the rest is
  // ignored. Returns true when the event was one of them.
  bool handleInputEvent(const platform::InputEvent& event);

  // The idle timer: while disabled the screen saver stays off. The control
  // is the backend's switch (SDL in a window; nothing headless).
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled);
  void setScreenSaverControl(std::function<void(bool enabled)> control);

  Window* keyWindow() const { return keyWindow_; }
  void setKeyWindow(Window* window) { keyWindow_ = window; }

  // Back to a fresh process state (tests).
  void reset();

 private:
  ApplicationDelegate* delegate_ = nullptr;
  ApplicationState state_ = ApplicationState::Active;
  bool finishedLaunching_ = false;
  bool idleTimerDisabled_ = false;
  std::function<void(bool)> screenSaverControl_;
  Window* keyWindow_ = nullptr;
};

// Notices jumps of the wall clock against the monotonic clock (the user or
// the network time service set the time), which the application reports as
// a significant time change.
class WallClockJumpDetector {
 public:
  static constexpr double kThreshold = 2.0;  // seconds of disagreement that count as a jump

  // Both readings in seconds; true when the wall clock moved by more than
  // the threshold away from the monotonic clock since the last check.
  bool check(double wallNow, double monotonicNow);
  // The process clocks (CLOCK_REALTIME against CLOCK_MONOTONIC).
  bool checkSystemClocks();

 private:
  bool started_ = false;
  double offset_ = 0;
};

}  // namespace cb::app
