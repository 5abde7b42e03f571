/*
 * Turns platform events into state changes of the application. Each step tells the delegate first
 * and then posts the matching notification. handleInputEvent maps the window backend's events onto
 * handleEvent. finishLaunching posts its notification at most once. The idle timer setting is
 * pushed to whatever screen saver switch is installed. WallClockJumpDetector compares the gap
 * between the wall clock and the monotonic clock from one check to the next.
 */
#include "platform/app/Application.h"

#include <time.h>

#include <cmath>

#include "platform/foundation/NotificationCenter.h"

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
  // Reached only for a value that is none of the listed enumerators.
  return "?";
}

Application& Application::shared() {
  static Application app;
  return app;
}

namespace {

// The delegate first, then everyone else who follows the life cycle (the
// analytics agent, the audio manager).
void tell(ApplicationDelegate* d, void (ApplicationDelegate::*call)(), const char* notification) {
  // A null delegate is skipped, but the notification is still posted.
  if (d) (d->*call)();
  NotificationCenter::defaultCenter().postNotificationName(notification, nullptr);
}

}  // namespace

void Application::handleEvent(AppEvent event) {
  // Terminated is final: no later event, not even another Quit, changes the state or tells anyone.
  if (state_ == ApplicationState::Terminated) return;
  ApplicationDelegate* d = delegate_;
  using D = ApplicationDelegate;
  switch (event) {
    case AppEvent::FocusLost:
      // Losing focus only counts while active; in the background or already inactive it is
      // ignored.
      if (state_ != ApplicationState::Active) return;
      state_ = ApplicationState::Inactive;
      tell(d, &D::applicationWillResignActive, kAppWillResignActiveNotification);
      return;
    case AppEvent::FocusGained:
      if (state_ != ApplicationState::Inactive) return;
      state_ = ApplicationState::Active;
      tell(d, &D::applicationDidBecomeActive, kAppDidBecomeActiveNotification);
      return;
    case AppEvent::Hidden:
      if (state_ == ApplicationState::Background) return;
      // From Active, hiding passes through Inactive first, so the delegate hears the resign call
      // before the background call. From Inactive only the background call follows.
      if (state_ == ApplicationState::Active) {
        state_ = ApplicationState::Inactive;
        tell(d, &D::applicationWillResignActive, kAppWillResignActiveNotification);
      }
      state_ = ApplicationState::Background;
      tell(d, &D::applicationDidEnterBackground, kAppDidEnterBackgroundNotification);
      return;
    case AppEvent::Shown:
      if (state_ != ApplicationState::Background) return;
      // Showing passes through Inactive and then Active, giving the foreground call and then the
      // active call in that order.
      state_ = ApplicationState::Inactive;
      tell(d, &D::applicationWillEnterForeground, kAppWillEnterForegroundNotification);
      state_ = ApplicationState::Active;
      tell(d, &D::applicationDidBecomeActive, kAppDidBecomeActiveNotification);
      return;
    case AppEvent::Quit:
      // The state is set before anyone is told, so an event raised from inside a terminate handler
      // is dropped by the check at the top.
      state_ = ApplicationState::Terminated;
      tell(d, &D::applicationWillTerminate, kAppWillTerminateNotification);
      return;
    case AppEvent::LowMemory:
      // Memory warnings and time changes leave the state as it is.
      tell(d, &D::applicationDidReceiveMemoryWarning, kAppDidReceiveMemoryWarningNotification);
      return;
    case AppEvent::TimeChanged:
      tell(d, &D::applicationSignificantTimeChange, kAppSignificantTimeChangeNotification);
      return;
  }
}

void Application::finishLaunching() {
  if (finishedLaunching_ || state_ == ApplicationState::Terminated) return;
  finishedLaunching_ = true;
  NotificationCenter::defaultCenter().postNotificationName(kAppDidFinishLaunchingNotification, nullptr);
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
  // The switch takes "enabled", the inverse of disabled: disabling the idle timer turns the screen
  // saver off.
  if (screenSaverControl_) screenSaverControl_(!disabled);
}

void Application::setScreenSaverControl(std::function<void(bool enabled)> control) {
  screenSaverControl_ = std::move(control);
  // A newly installed switch is set to the current value at once, so a setting made before the
  // backend existed still takes effect.
  if (screenSaverControl_) screenSaverControl_(!idleTimerDisabled_);
}

void Application::reset() {
  delegate_ = nullptr;
  state_ = ApplicationState::Active;
  finishedLaunching_ = false;
  idleTimerDisabled_ = false;
  screenSaverControl_ = nullptr;
  keyWindow_ = nullptr;
}

bool WallClockJumpDetector::check(double wallNow, double monotonicNow) {
  // This difference stays constant while both clocks run at the same pace; only a step of the wall
  // clock changes it.
  double offset = wallNow - monotonicNow;
  // The first reading only sets the baseline and never reports a jump.
  if (!started_) {
    started_ = true;
    offset_ = offset;
    return false;
  }
  // Example: offsets of 1000.0 and then 1003.5 differ by 3.5, which is over 2, so this is a jump;
  // 1000.0 and then 1001.0 is not. The baseline moves on every check, so one jump is reported
  // once, and drift under 2 s between checks never adds up to a report.
  bool jumped = std::fabs(offset - offset_) > kThreshold;
  offset_ = offset;
  return jumped;
}

bool WallClockJumpDetector::checkSystemClocks() {
  timespec real{}, mono{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  // Each clock's seconds and nanoseconds are joined into one count of seconds before comparing.
  return check(real.tv_sec + real.tv_nsec * 1e-9, mono.tv_sec + mono.tv_nsec * 1e-9);
}

}  // namespace cb::app
