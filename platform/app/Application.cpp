#include "platform/app/Application.h"

#include <time.h>

#include <cmath>

namespace cb::app {

const char* appEventName(AppEvent event) {
  switch (event) {
    case AppEvent::FocusLost: return "focus lost";
    case AppEvent::FocusGained: return "focus gained";
    case AppEvent::Hidden: return "hidden";
    case AppEvent::Shown: return "shown";
    case AppEvent::Quit: return "quit";
    case AppEvent::LowMemory: return "low memory";
    case AppEvent::TimeChanged: return "time changed";
  }
  return "?";
}

Application& Application::shared() {
  static Application app;
  return app;
}

void Application::handleEvent(AppEvent event) {
  if (state_ == ApplicationState::Terminated) return;
  ApplicationDelegate* d = delegate_;
  switch (event) {
    case AppEvent::FocusLost:
      if (state_ != ApplicationState::Active) return;
      state_ = ApplicationState::Inactive;
      if (d) d->applicationWillResignActive();
      return;
    case AppEvent::FocusGained:
      if (state_ != ApplicationState::Inactive) return;
      state_ = ApplicationState::Active;
      if (d) d->applicationDidBecomeActive();
      return;
    case AppEvent::Hidden:
      if (state_ == ApplicationState::Background) return;
      if (state_ == ApplicationState::Active) {
        state_ = ApplicationState::Inactive;
        if (d) d->applicationWillResignActive();
      }
      state_ = ApplicationState::Background;
      if (d) d->applicationDidEnterBackground();
      return;
    case AppEvent::Shown:
      if (state_ != ApplicationState::Background) return;
      state_ = ApplicationState::Inactive;
      if (d) d->applicationWillEnterForeground();
      state_ = ApplicationState::Active;
      if (d) d->applicationDidBecomeActive();
      return;
    case AppEvent::Quit:
      state_ = ApplicationState::Terminated;
      if (d) d->applicationWillTerminate();
      return;
    case AppEvent::LowMemory:
      if (d) d->applicationDidReceiveMemoryWarning();
      return;
    case AppEvent::TimeChanged:
      if (d) d->applicationSignificantTimeChange();
      return;
  }
}

bool Application::handleInputEvent(const platform::InputEvent& event) {
  using Type = platform::InputEvent::Type;
  switch (event.type) {
    case Type::FocusLost: handleEvent(AppEvent::FocusLost); return true;
    case Type::FocusGained: handleEvent(AppEvent::FocusGained); return true;
    case Type::Hidden: handleEvent(AppEvent::Hidden); return true;
    case Type::Shown: handleEvent(AppEvent::Shown); return true;
    case Type::LowMemory: handleEvent(AppEvent::LowMemory); return true;
    case Type::Quit: handleEvent(AppEvent::Quit); return true;
    default: return false;
  }
}

void Application::setIdleTimerDisabled(bool disabled) {
  idleTimerDisabled_ = disabled;
  if (screenSaverControl_) screenSaverControl_(!disabled);
}

void Application::setScreenSaverControl(std::function<void(bool enabled)> control) {
  screenSaverControl_ = std::move(control);
  if (screenSaverControl_) screenSaverControl_(!idleTimerDisabled_);
}

void Application::reset() {
  delegate_ = nullptr;
  state_ = ApplicationState::Active;
  idleTimerDisabled_ = false;
  screenSaverControl_ = nullptr;
  keyWindow_ = nullptr;
}

bool WallClockJumpDetector::check(double wallNow, double monotonicNow) {
  double offset = wallNow - monotonicNow;
  if (!started_) {
    started_ = true;
    offset_ = offset;
    return false;
  }
  bool jumped = std::fabs(offset - offset_) > kThreshold;
  offset_ = offset;
  return jumped;
}

bool WallClockJumpDetector::checkSystemClocks() {
  timespec real{}, mono{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  return check(real.tv_sec + real.tv_nsec * 1e-9, mono.tv_sec + mono.tv_nsec * 1e-9);
}

}  // namespace cb::app
