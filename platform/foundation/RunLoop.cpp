/*
 * Keeps a queue of tasks and a list of timers behind one mutex, filled from any thread and drained
 * by runDue on the thread that runs the loop. perform, addTimer and wakeUp each bump
 * wakeGeneration_ under the lock and then call notifyWork, which wakes a runOnce blocked on cv_
 * and calls the backend's wake handler. runOnce runs what is due and, if nothing was, sleeps until
 * maxWait, the earliest timer or a wake, then runs once more. The runUntil forms just repeat
 * runOnce, and delayed performs are one-shot timers marked as perform requests, which
 * cancelMatching takes out and invalidates.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {
// runUntil(predicate) looks at its predicate at least this often, in case
// something other than this loop's work makes it true.
constexpr double kPredicatePollInterval = 0.01;
}  // namespace

RunLoop::RunLoop(WallClock* clock) : clock_(clock) {}

RunLoop::~RunLoop() {
  // Both containers are swapped out under the lock, so task and timer destructors, which may call
  // back into the loop, run unlocked.
  std::vector<Ref<Timer>> timers;
  std::deque<Task> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timers.swap(timers_);
    tasks.swap(tasks_);
  }
  for (auto& t : timers) {
    // Clearing loop_ first keeps invalidate from calling removeTimer on the loop being destroyed.
    t->loop_ = nullptr;
    t->invalidate();
  }
}

RunLoop& RunLoop::main() {
  // Never destroyed: other threads may still queue work while the process exits.
  static RunLoop* loop = new RunLoop(nullptr);
  return *loop;
}

RunLoop& RunLoop::current() {
  if (MainThread::isMainThread()) return main();
  // A non-main thread gets its own loop, made on first use and destroyed when the thread exits.
  thread_local std::unique_ptr<RunLoop> own;
  if (!own) own = std::make_unique<RunLoop>(nullptr);
  return *own;
}

// ---- queuing --------------------------------------------------------------

void RunLoop::perform(Task task) {
  // An empty task is dropped without waking anyone.
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    // The wait in runOnce compares against the generation it read before sleeping, so a perform
    // landing between that read and the sleep still ends the wait.
    ++wakeGeneration_;
  }
  notifyWork();
}

void RunLoop::addTimer(Timer* timer) {
  // A timer that is null, never initialized, invalidated, or already on any loop (this one
  // included) is ignored. The clock is read before locking.
  if (!timer || !timer->valid_ || timer->loop_) return;
  double now = clock().now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timer->loop_ = this;
    // With index_ 0 the first fire time is start_, so a 2-second timer added at now 100 first
    // fires at 102.
    timer->start_ = now + timer->interval_;
    timer->index_ = 0;
    // order_ breaks ties between equal fire times and lets runDue hold back timers added during a
    // pass.
    timer->order_ = nextOrder_++;
    timers_.push_back(Ref<Timer>(timer));
    ++wakeGeneration_;
  }
  notifyWork();
}

void RunLoop::removeTimer(Timer* timer) {
  Ref<Timer> removed;  // released after unlocking: its target's destructor may call back in
  std::lock_guard<std::mutex> lock(mutex_);
  // Matched by identity; a timer already gone, for example taken out by cancelMatching, is a
  // no-op.
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Ref<Timer>& t) { return t.get() == timer; });
  if (it == timers_.end()) return;
  removed = std::move(*it);
  timers_.erase(it);
}

void RunLoop::wakeUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakeGeneration_;
  }
  notifyWork();
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeHandler_ = std::move(handler);
}

void RunLoop::notifyWork() {
  // notify_all runs unlocked; the generation was already bumped under the lock, so a waiter cannot
  // miss it.
  cv_.notify_all();
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handler is copied under the lock and called outside it, so it may call perform or
    // setWakeHandler without deadlocking on the non-recursive mutex.
    handler = wakeHandler_;
  }
  if (handler) handler();
}

// ---- running --------------------------------------------------------------

size_t RunLoop::runDue() {
  size_t ran = 0;

  // Made only when there are tasks: an empty deque already allocates, and
  // most frames have none.
  std::optional<std::deque<Task>> tasks;
  unsigned long long scheduledBefore;  // timers added from here on wait for the next pass
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tasks queued while these run go into the fresh tasks_ and wait for the next pass.
    if (!tasks_.empty()) tasks.emplace().swap(tasks_);
    // Example: if nextOrder_ is 5 here, a timer added by one of the tasks below gets order 5 and
    // fails the `order_ < 5` test, so it waits.
    scheduledBefore = nextOrder_;
  }
  if (tasks) {
    for (Task& queued : *tasks) {
      AutoreleasePool pool;
      Task task = std::move(queued);  // what it captured goes before the pool drains
      task();
      ++ran;
    }
  }

  // One reading of now after the tasks judges every timer against the same instant.
  double now = clock().now();
  std::vector<Ref<Timer>> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Refs are copied under the lock so callbacks run unlocked and each timer stays alive even if
    // a callback removes it.
    for (auto& t : timers_)
      if (!t->firing_ && t->order_ < scheduledBefore && t->fireTime() <= now) due.push_back(t);
  }
  std::sort(due.begin(), due.end(), [](const Ref<Timer>& a, const Ref<Timer>& b) {
    double fa = a->fireTime(), fb = b->fireTime();
    // Example: two timers both due at 10.0 with orders 3 and 1 fire in the order 1, then 3.
    return fa != fb ? fa < fb : a->order_ < b->order_;
  });
  for (Ref<Timer>& t : due) {
    // An earlier callback may have invalidated, rescheduled or entered this one.
    if (!t->valid_ || t->loop_ != this || t->firing_ || t->fireTime() > now) continue;
    {
      AutoreleasePool pool;
      t->callAction();
    }
    ++ran;
    // A callback that invalidated the timer or moved it to another loop leaves nothing more to do
    // here.
    if (!t->valid_ || t->loop_ != this) continue;
    if (t->repeats_) {
      // Reading the clock after the callback means grid points passed during a slow callback are
      // skipped too; the lock keeps index_ consistent for nextTimerTime and runOnce callers on
      // other threads.
      double after = clock().now();
      std::lock_guard<std::mutex> lock(mutex_);
      t->advancePast(after);
    } else {
      // The one-shot timer leaves timers_ through invalidate's removeTimer.
      t->invalidate();
    }
  }
  return ran;
}

size_t RunLoop::runOnce(double maxWait) {
  if (this == &main()) MainThread::markCurrentAsMain();
  size_t ran = runDue();
  // `!(maxWait > 0)` also treats NaN as no wait.
  if (ran > 0 || !(maxWait > 0)) return ran;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned long long generation = wakeGeneration_;
    double now = clock().now();
    double deadline = now + maxWait;
    for (auto& t : timers_)
      if (!t->firing_) deadline = std::min(deadline, t->fireTime());
    // No sleep when tasks are already queued or a timer is already due.
    if (tasks_.empty() && deadline > now) {
      clock().waitUntil(lock, cv_, deadline,
                        [&] { return !tasks_.empty() || wakeGeneration_ != generation; });
    }
  }
  return runDue();
}

void RunLoop::runUntil(double deadline) {
  // Each pass waits at most the time left, so a deadline already passed runs nothing.
  for (double now = clock().now(); now < deadline; now = clock().now()) runOnce(deadline - now);
}

void RunLoop::runUntilDate(const Date* date) {
  if (!date) return;
  WallClock& c = clock();
  // Shifts the date from the reference-date scale to the clock's now() scale: a date 60 seconds
  // past the clock's reference time becomes now() + 60.
  runUntil(c.now() + (date->timeIntervalSinceReferenceDate() - c.timeIntervalSinceReferenceDate()));
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeout) {
  double deadline = clock().now() + timeout;
  while (!done()) {
    double now = clock().now();
    // done() is checked once more at the timeout so a condition that became true at the last
    // moment counts.
    if (now >= deadline) return done();
    // The wait is capped so the predicate is seen at least every kPredicatePollInterval seconds
    // even without loop work.
    runOnce(std::min(deadline - now, kPredicatePollInterval));
  }
  return true;
}

double RunLoop::nextTimerTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  double next = kDistantFuture;
  for (auto& t : timers_)
    if (!t->firing_) next = std::min(next, t->fireTime());
  return next;
}

size_t RunLoop::timerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.size();
}

size_t RunLoop::pendingTaskCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

// ---- delayed performs -----------------------------------------------------

void RunLoop::performSelectorAfterDelay(Object* target, SelObject selector, Object* argument, double delay) {
  // The Ref owns the new timer; addTimer keeps its own, so a timer whose init fails is freed when
  // this returns.
  Ref<Timer> t = adopt(new Timer());
  if (t->initPerformRequest(target, nullptr, selector, argument, delay)) addTimer(t);
}

void RunLoop::performSelectorAfterDelay(Object* target, SelVoid selector, double delay) {
  Ref<Timer> t = adopt(new Timer());
  if (t->initPerformRequest(target, selector, nullptr, nullptr, delay)) addTimer(t);
}

void RunLoop::cancelMatching(const std::function<bool(const Timer*)>& matches) {
  std::vector<Ref<Timer>> cancelled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto keep = std::stable_partition(timers_.begin(), timers_.end(), [&](const Ref<Timer>& t) {
      // Only perform requests are tested, under the lock, so `matches` must not call back into the
      // loop; stable_partition keeps the survivors in order.
      return !(t->isPerformRequest_ && matches(t.get()));
    });
    std::move(keep, timers_.end(), std::back_inserter(cancelled));
    timers_.erase(keep, timers_.end());
  }
  for (auto& t : cancelled) {
    // Invalidated after unlocking, with loop_ cleared first because these timers are already out
    // of timers_.
    t->loop_ = nullptr;
    t->invalidate();
  }
}

void RunLoop::cancelPreviousPerformRequests(Object* target) {
  if (!target) return;
  cancelMatching([&](const Timer* t) { return t->target_.get() == target; });
}

void RunLoop::cancelPreviousPerformRequests(Object* target, SelObject selector, Object* argument) {
  if (!target) return;
  cancelMatching([&](const Timer* t) {
    Object* a = t->userInfo_.get();
    // Same pointer (both null included) or isEqual counts as the same argument.
    bool sameArgument = a == argument || (a && argument && a->isEqual(argument));
    // A non-null selObject_ marks the object-selector kind, so this and the SelVoid overload never
    // match the same request.
    return t->target_.get() == target && t->selObject_ && t->selObject_ == selector && sameArgument;
  });
}

void RunLoop::cancelPreviousPerformRequests(Object* target, SelVoid selector) {
  if (!target) return;
  cancelMatching([&](const Timer* t) {
    return t->target_.get() == target && !t->selObject_ && t->selVoid_ == selector;
  });
}

void performSelectorAfterDelay(Object* target, SelObject selector, Object* argument, double delay) {
  RunLoop::current().performSelectorAfterDelay(target, selector, argument, delay);
}
void performSelectorAfterDelay(Object* target, SelVoid selector, double delay) {
  RunLoop::current().performSelectorAfterDelay(target, selector, delay);
}
void cancelPreviousPerformRequestsWithTarget(Object* target) {
  RunLoop::current().cancelPreviousPerformRequests(target);
}
void cancelPreviousPerformRequestsWithTarget(Object* target, SelObject selector, Object* argument) {
  RunLoop::current().cancelPreviousPerformRequests(target, selector, argument);
}
void cancelPreviousPerformRequestsWithTarget(Object* target, SelVoid selector) {
  RunLoop::current().cancelPreviousPerformRequests(target, selector);
}

}  // namespace cb
