// The run loop: what the window backend and the headless driver pump on the
// main thread. Each pass runs the tasks queued before it (from any thread),
// then the timers and delayed performs that are due, in order of fire time;
// every task and every firing runs inside its own autorelease pool.
// Work queued or scheduled during a pass waits for the next pass, so a task
// that queues a task, or a zero-delay perform, cannot starve the loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"

namespace cb {

class Date;

class RunLoop {
 public:
  using Task = std::function<void()>;

  // A loop on `clock`, or on WallClock::current() (read at every use) when null.
  explicit RunLoop(WallClock* clock = nullptr);
  // Invalidates its timers and drops queued tasks, releasing what they hold.
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main thread's loop; the first thread that runs it becomes the main
  // thread unless MainThread::markCurrentAsMain() chose one before.
  static RunLoop& main();
  // The main loop on the main thread; elsewhere the calling thread's own
  // loop, which runs only if that thread runs it.
  static RunLoop& current();

  WallClock& clock() const { return clock_ ? *clock_ : WallClock::current(); }

  // Queues a task for the next pass. Any thread.
  void perform(Task task);
  // Schedules a valid timer that is not scheduled elsewhere; its first
  // firing is one interval from now.
  void addTimer(Timer* timer);

  // Runs what is due. When nothing was, waits up to `maxWait` seconds (not
  // past the next timer) for work and runs what is due then. Returns how
  // many tasks and firings ran.
  size_t runOnce(double maxWait = 0);
  // Runs until the clock reaches `deadline` (the clock's now() scale).
  void runUntil(double deadline);
  void runUntilDate(const Date* date);
  // Runs until `done` holds or `timeout` seconds have passed; returns done().
  bool runUntil(const std::function<bool()>& done, double timeout);

  // Makes a waiting runOnce() return. Any thread.
  void wakeUp();
  // Called (on the queuing thread) whenever work is queued or the loop is
  // woken, so a backend that blocks in its own event wait can come back.
  void setWakeHandler(std::function<void()> handler);

  // Fire time of the earliest timer, or kDistantFuture.
  double nextTimerTime() const;
  size_t timerCount() const;
  size_t pendingTaskCount() const;

  // Delayed performs: a one-shot timer that sends the selector (with the
  // argument) to the target; target and argument are retained until it
  // runs or is cancelled.
  void performSelectorAfterDelay(Object* target, SelObject selector, Object* argument, double delay);
  void performSelectorAfterDelay(Object* target, SelVoid selector, double delay);
  // Cancels this loop's delayed performs to the target (by identity) ...
  void cancelPreviousPerformRequests(Object* target);
  // ... or only those with this selector and an equal (isEqual) argument.
  void cancelPreviousPerformRequests(Object* target, SelObject selector, Object* argument);
  void cancelPreviousPerformRequests(Object* target, SelVoid selector);

 private:
  friend class Timer;

  void removeTimer(Timer* timer);
  void notifyWork();
  size_t runDue();
  void cancelMatching(const std::function<bool(const Timer*)>& matches);

  WallClock* clock_;  // not owned; null follows WallClock::current()
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  std::vector<Ref<Timer>> timers_;
  unsigned long long nextOrder_ = 0;
  unsigned long long wakeGeneration_ = 0;
  std::function<void()> wakeHandler_;
};

// The platform's object messages, on the current run loop.
void performSelectorAfterDelay(Object* target, SelObject selector, Object* argument, double delay);
void performSelectorAfterDelay(Object* target, SelVoid selector, double delay);
void cancelPreviousPerformRequestsWithTarget(Object* target);
void cancelPreviousPerformRequestsWithTarget(Object* target, SelObject selector, Object* argument);
void cancelPreviousPerformRequestsWithTarget(Object* target, SelVoid selector);

}  // namespace cb
