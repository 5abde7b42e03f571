// Clocks the runtime is driven by: a wall clock (time for intervals and
// dates) and a frame clock (one tick per displayed frame). Both come in a
// real form and a manual form that tests and the headless driver step.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>

#include "platform/foundation/Object.h"

namespace cb {

class RunLoop;
class Timer;

constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

// The calling thread's own CPU time in seconds: what its work cost, however
// long a busy machine kept it waiting.
double threadCPUSeconds();

class WallClock {
 public:
  virtual ~WallClock() = default;

  // Seconds on a monotonic scale, for intervals and timers. Never goes back.
  virtual double now() const = 0;
  // Calendar time: seconds since the reference date (2001-01-01 00:00 UTC).
  virtual double timeIntervalSinceReferenceDate() const = 0;

  // Blocks the caller, who holds `lock` on the mutex guarding what `wake`
  // reads, until now() reaches `deadline` or `wake` returns true after a
  // notification of `cv`. kDistantFuture waits for `wake` only.
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                         const std::function<bool()>& wake) = 0;

  // The process-wide clock: Date::date(), the main run loop and new timers
  // read it. Tests and the headless driver swap in a manual clock before
  // scheduling anything; nullptr restores the real one.
  static WallClock& current();
  static void setCurrent(WallClock* clock);
  static WallClock& real();
};

// Monotonic time for intervals (it does not jump when the system time is
// set), the system's real time for dates.
class RealWallClock : public WallClock {
 public:
  double now() const override;
  double timeIntervalSinceReferenceDate() const override;
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                 const std::function<bool()>& wake) override;
};

// Time moves only when told to. Dates move with it from a settable origin.
// Waiting never sleeps for a deadline: the clock jumps to it at once, as if
// the time had passed while idle; it sleeps (really) only when there is no
// deadline and it has to wait for work sent from another thread.
class ManualWallClock : public WallClock {
 public:
  explicit ManualWallClock(double start = 0.0, double referenceDate = 0.0);

  double now() const override { return now_.load(); }
  double timeIntervalSinceReferenceDate() const override;
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                 const std::function<bool()>& wake) override;

  // Moves the time forward to `t`; earlier values are ignored (the scale is monotonic).
  void set(double t);
  void advance(double seconds) { set(now() + seconds); }
  // Sets the calendar date shown now without moving the monotonic time.
  void setDate(double secondsSinceReferenceDate) { dateOrigin_.store(secondsSinceReferenceDate - now_.load()); }
  // Dates from the real clock while the time still moves only when told to:
  // the headless driver steps its frames, while the dates that saved data and
  // servers see stay true.
  void useRealDates(bool real) { realDates_.store(real); }

 private:
  std::atomic<double> now_;
  std::atomic<double> dateOrigin_;
  std::atomic<bool> realDates_{false};
};

// A source of frame ticks: once every `frameInterval` refreshes of a display
// assumed to refresh 60 times a second, it calls its handler with the
// frame's timestamp in seconds (always > 0).
class FrameClock {
 public:
  using Handler = std::function<void(double timestamp)>;
  static constexpr double kRefreshRate = 60.0;

  virtual ~FrameClock() = default;

  // Replaces a running tick; frameInterval below 1 counts as 1.
  void start(int frameInterval, Handler handler);
  void stop();
  bool isRunning() const { return running_; }
  int frameInterval() const { return frameInterval_; }
  double framePeriod() const { return frameInterval_ / kRefreshRate; }

 protected:
  virtual void didStart() = 0;
  virtual void didStop() = 0;
  // Calls the handler, keeping it alive even if it stops or restarts this clock.
  void tick(double timestamp);

 private:
  Handler handler_;
  int frameInterval_ = 1;
  bool running_ = false;
};

// Paces real time: ticks from a run loop at the frame boundaries of the
// loop's wall clock, so the loop sleeps until the next boundary. A late
// frame skips the boundaries it missed instead of ticking in a burst.
class RealFrameClock : public FrameClock {
 public:
  explicit RealFrameClock(RunLoop& loop);
  ~RealFrameClock() override;

 protected:
  void didStart() override;
  void didStop() override;

 private:
  RunLoop& loop_;
  Ref<Timer> timer_;
};

// Stepped by tests and the headless driver: each step() is one frame of
// exactly framePeriod(). When given a manual wall clock it moves that clock
// to each frame's timestamp, so timers see the same time as the frames.
class ManualFrameClock : public FrameClock {
 public:
  explicit ManualFrameClock(ManualWallClock* wall = nullptr);

  // One frame; false (and nothing happens) when not running.
  bool step();
  // Up to `frames` frames; returns how many ran (stopping the clock from the handler ends early).
  int step(int frames);
  // Timestamp of the last tick; 0 before the first.
  double timestamp() const { return last_; }

 protected:
  void didStart() override;
  void didStop() override {}

 private:
  ManualWallClock* wall_;  // not owned
  double origin_ = 0;      // timestamps are origin_ + n × period, so no error builds up
  double period_ = 1.0 / kRefreshRate;
  long long frames_ = 0;
  double last_ = 0;
};

}  // namespace cb
