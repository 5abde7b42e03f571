// Run-loop timers: fire once after an interval or repeatedly every interval.
//
// A repeating timer fires on a fixed grid (first fire time + n × interval)
// so no drift builds up; when the loop comes late it fires once for all the
// grid points it missed, then goes on at the next grid point after now.
// A timer retains its target, selector argument and user info until it is
// invalidated; a one-shot timer invalidates itself after firing.
// Timers are used on the thread of the run loop they are scheduled in.
#pragma once

#include <functional>

#include "platform/foundation/Object.h"

namespace cb {

class RunLoop;

class Timer : public Object {
  CB_OBJECT(Timer)
 public:
  using Block = std::function<void(Timer*)>;
  // Intervals at or below zero become this (a tenth of a millisecond).
  static constexpr double kMinimumInterval = 0.0001;

  ~Timer() override;

  // Made and added to the current run loop (RunLoop::current()).
  static Timer* scheduledTimerWithTimeInterval(double seconds, Object* target, SelVoid selector, Object* userInfo,
                                               bool repeats);
  // The selector receives the timer.
  static Timer* scheduledTimerWithTimeInterval(double seconds, Object* target, SelObject selector, Object* userInfo,
                                               bool repeats);
  static Timer* scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block);

  // Made but not scheduled; RunLoop::addTimer starts the interval.
  static Timer* timerWithTimeInterval(double seconds, Object* target, SelVoid selector, Object* userInfo,
                                      bool repeats);
  static Timer* timerWithTimeInterval(double seconds, Object* target, SelObject selector, Object* userInfo,
                                      bool repeats);
  static Timer* timerWithTimeInterval(double seconds, bool repeats, Block block);

  bool initWithTimeInterval(double seconds, Object* target, SelVoid selector, Object* userInfo, bool repeats);
  bool initWithTimeInterval(double seconds, Object* target, SelObject selector, Object* userInfo, bool repeats);
  bool initWithTimeInterval(double seconds, bool repeats, Block block);

  // Calls the action now. A one-shot timer is invalidated afterwards; a
  // repeating one keeps its schedule. Nothing for an invalid timer.
  void fire();
  // Stops the timer for good, removes it from its run loop and releases
  // target, argument and user info. Safe inside the timer's own callback.
  void invalidate();

  bool isValid() const { return valid_; }
  bool repeats() const { return repeats_; }
  double timeInterval() const { return interval_; }
  Object* userInfo() const { return userInfo_.get(); }
  // When the timer fires next, on its run loop's clock; inside the callback,
  // when the current firing was due. Meaningless before it is scheduled.
  double fireTime() const;

  std::string description() const override;

 private:
  friend class RunLoop;

  bool initCommon(double seconds, Object* target, Object* userInfo, bool repeats);
  bool initPerformRequest(Object* target, SelVoid selVoid, SelObject selObject, Object* argument, double delay);
  // Runs the action once with everything it uses kept alive for the call.
  void callAction();
  // After a due firing of a repeating timer: move to the first grid point after `now`.
  void advancePast(double now);

  Ref<Object> target_;
  SelVoid selVoid_;
  SelObject selObject_;  // receives the timer, or the argument of a delayed perform
  Block block_;
  Ref<Object> userInfo_;  // the user info, or a delayed perform's argument
  bool isPerformRequest_ = false;
  double interval_ = 0;
  bool repeats_ = false;
  bool valid_ = false;
  bool firing_ = false;

  RunLoop* loop_ = nullptr;  // not owned; the loop holds the timer
  double start_ = 0;         // first fire time
  long long index_ = 0;      // grid point of the next firing
  unsigned long long order_ = 0;  // ties between equal fire times go by scheduling order
};

}  // namespace cb
