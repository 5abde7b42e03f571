#include "platform/foundation/Clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Values.h"

namespace cb {

double threadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ---- wall clocks ----------------------------------------------------------

namespace {
std::atomic<WallClock*> gCurrentClock{nullptr};
}

WallClock& WallClock::real() {
  // Never destroyed: objects torn down at exit (a music player stopped by its
  // static manager) may still ask for the time.
  alignas(RealWallClock) static unsigned char storage[sizeof(RealWallClock)];
  static RealWallClock* clock = ::new (storage) RealWallClock();
  return *clock;
}

WallClock& WallClock::current() {
  WallClock* c = gCurrentClock.load(std::memory_order_acquire);
  return c ? *c : real();
}

void WallClock::setCurrent(WallClock* clock) { gCurrentClock.store(clock, std::memory_order_release); }

double RealWallClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealWallClock::timeIntervalSinceReferenceDate() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() - Date::kTimeIntervalSince1970;
}

void RealWallClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                              const std::function<bool()>& wake) {
  using namespace std::chrono;
  // Past this many seconds ahead the steady clock's nanosecond count would
  // overflow (and the wait end at once); nobody waits that long anyway.
  constexpr double kLongestTimedWait = 1.0e9;
  if (!std::isfinite(deadline) || deadline - now() > kLongestTimedWait) {
    cv.wait(lock, wake);
    return;
  }
  auto until = steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(std::max(deadline, 0.0))));
  cv.wait_until(lock, until, wake);
}

ManualWallClock::ManualWallClock(double start, double referenceDate) : now_(start), dateOrigin_(referenceDate - start) {}

double ManualWallClock::timeIntervalSinceReferenceDate() const {
  if (realDates_.load()) return WallClock::real().timeIntervalSinceReferenceDate();
  return dateOrigin_.load() + now_.load();
}

void ManualWallClock::set(double t) {
  double cur = now_.load();
  while (t > cur && !now_.compare_exchange_weak(cur, t)) {
  }
}

void ManualWallClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                                const std::function<bool()>& wake) {
  if (wake()) return;
  if (std::isfinite(deadline)) {
    set(deadline);
    return;
  }
  cv.wait(lock, wake);
}

// ---- frame clocks ---------------------------------------------------------

void FrameClock::start(int frameInterval, Handler handler) {
  if (running_) {
    running_ = false;
    didStop();
  }
  frameInterval_ = std::max(frameInterval, 1);
  handler_ = std::move(handler);
  running_ = true;
  didStart();
}

void FrameClock::stop() {
  if (!running_) return;
  running_ = false;
  didStop();
  handler_ = nullptr;
}

void FrameClock::tick(double timestamp) {
  Handler handler = handler_;
  if (handler) handler(timestamp);
}

RealFrameClock::RealFrameClock(RunLoop& loop) : loop_(loop) {}

RealFrameClock::~RealFrameClock() {
  if (timer_) timer_->invalidate();
}

void RealFrameClock::didStart() {
  // A repeating timer on the loop's clock is a display link: a fixed grid
  // and no burst after a stall. A late frame is stamped with the last
  // boundary passed, as a display reports the refresh it just showed.
  timer_ = Timer::timerWithTimeInterval(framePeriod(), true, [this](Timer* t) {
    double due = t->fireTime();
    double missed = std::floor((loop_.clock().now() - due) / t->timeInterval());
    tick(missed > 0 ? due + missed * t->timeInterval() : due);
  });
  loop_.addTimer(timer_);
}

void RealFrameClock::didStop() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

ManualFrameClock::ManualFrameClock(ManualWallClock* wall) : wall_(wall) {}

void ManualFrameClock::didStart() {
  period_ = framePeriod();
  origin_ = wall_ ? std::max(last_, wall_->now()) : last_;
  frames_ = 0;
}

bool ManualFrameClock::step() {
  if (!isRunning()) return false;
  ++frames_;
  last_ = origin_ + static_cast<double>(frames_) * period_;
  if (wall_) wall_->set(last_);
  tick(last_);
  return true;
}

int ManualFrameClock::step(int frames) {
  int ran = 0;
  while (ran < frames && step()) ++ran;
  return ran;
}

}  // namespace cb
