/*
 * Makes timers of three kinds (void selector, object selector, block) through initCommon, and the
 * scheduled factories add them to RunLoop::current(). Firing times lie on a grid, start_ + index_
 * × interval_, set by RunLoop::addTimer and moved forward by advancePast after each due firing.
 * RunLoop drives callAction, advancePast and invalidate; invalidate detaches the timer from its
 * loop and releases what it retains.
 */
#include "platform/foundation/Timer.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/RunLoop.h"

namespace cb {

Timer::~Timer() = default;

// ---- making ---------------------------------------------------------------

Timer* Timer::timerWithTimeInterval(double seconds, Object* target, SelVoid selector, Object* userInfo,
                                    bool repeats) {
  return createAutoreleased<Timer>(
      [&](Timer* t) { return t->initWithTimeInterval(seconds, target, selector, userInfo, repeats); });
}

Timer* Timer::timerWithTimeInterval(double seconds, Object* target, SelObject selector, Object* userInfo,
                                    bool repeats) {
  return createAutoreleased<Timer>(
      [&](Timer* t) { return t->initWithTimeInterval(seconds, target, selector, userInfo, repeats); });
}

Timer* Timer::timerWithTimeInterval(double seconds, bool repeats, Block block) {
  return createAutoreleased<Timer>([&](Timer* t) { return t->initWithTimeInterval(seconds, repeats, block); });
}

namespace {
Timer* scheduled(Timer* t) {
  // A null result from the factory is returned unscheduled.
  if (t) RunLoop::current().addTimer(t);
  return t;
}
}  // namespace

Timer* Timer::scheduledTimerWithTimeInterval(double seconds, Object* target, SelVoid selector, Object* userInfo,
                                             bool repeats) {
  return scheduled(timerWithTimeInterval(seconds, target, selector, userInfo, repeats));
}

Timer* Timer::scheduledTimerWithTimeInterval(double seconds, Object* target, SelObject selector, Object* userInfo,
                                             bool repeats) {
  return scheduled(timerWithTimeInterval(seconds, target, selector, userInfo, repeats));
}

Timer* Timer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block) {
  return scheduled(timerWithTimeInterval(seconds, repeats, std::move(block)));
}

bool Timer::initCommon(double seconds, Object* target, Object* userInfo, bool repeats) {
  if (loop_) return false;  // a scheduled timer cannot be made again
  // Example: 0, -1 or NaN all give 0.0001.
  interval_ = seconds > 0 ? seconds : kMinimumInterval;  // NaN too
  target_ = target;
  userInfo_ = userInfo;
  repeats_ = repeats;
  selVoid_ = nullptr;
  selObject_ = nullptr;
  // Every action field is reset, so re-initializing an unscheduled timer drops its previous
  // action.
  block_ = nullptr;
  isPerformRequest_ = false;
  // addTimer refuses timers with valid_ false, that is never initialized or already invalidated.
  valid_ = true;
  return true;
}

bool Timer::initWithTimeInterval(double seconds, Object* target, SelVoid selector, Object* userInfo, bool repeats) {
  if (!target || !selector || !initCommon(seconds, target, userInfo, repeats)) return false;
  selVoid_ = selector;
  return true;
}

bool Timer::initWithTimeInterval(double seconds, Object* target, SelObject selector, Object* userInfo,
                                 bool repeats) {
  if (!target || !selector || !initCommon(seconds, target, userInfo, repeats)) return false;
  selObject_ = selector;
  return true;
}

bool Timer::initWithTimeInterval(double seconds, bool repeats, Block block) {
  if (!block || !initCommon(seconds, nullptr, nullptr, repeats)) return false;
  block_ = std::move(block);
  return true;
}

bool Timer::initPerformRequest(Object* target, SelVoid selVoid, SelObject selObject, Object* argument,
                               double delay) {
  if (!target || (!selVoid && !selObject) || !initCommon(delay, target, argument, false)) return false;
  // A delayed perform may be due at once: it then runs on the next pass.
  interval_ = delay > 0 ? delay : 0;
  selVoid_ = selVoid;
  selObject_ = selObject;
  isPerformRequest_ = true;
  return true;
}

// ---- firing ---------------------------------------------------------------

double Timer::fireTime() const {
  // 0 × infinity would be NaN for a timer that never fires.
  return index_ == 0 ? start_ : start_ + static_cast<double>(index_) * interval_;
}

void Timer::callAction() {
  // Invalidating from the callback drops the timer's references (and maybe
  // the loop's, the last one on the timer): hold everything for the call.
  Ref<Timer> self(this);
  Ref<Object> target = target_;
  Ref<Object> argument = userInfo_;
  Block block = block_;
  SelVoid selVoid = selVoid_;
  SelObject selObject = selObject_;
  // The previous flag is restored rather than cleared, so a fire() from inside the timer's own
  // callback leaves firing_ true for the outer call; runDue and runOnce skip a firing timer.
  bool wasFiring = firing_;
  firing_ = true;
  if (block) {
    block(this);
  } else if (selObject) {
    // An object selector gets the argument for a delayed perform and the timer itself otherwise.
    selObject(target.get(), isPerformRequest_ ? argument.get() : this);
  } else if (selVoid) {
    selVoid(target.get());
  }
  firing_ = wasFiring;
}

void Timer::fire() {
  // A manual firing never moves a repeating timer along its grid.
  if (!valid_) return;
  Ref<Timer> self(this);
  callAction();
  if (!repeats_) invalidate();
}

void Timer::advancePast(double now) {
  // Example: start 10, interval 2, index 0, now 17.3: behind = floor(7.3 / 2) + 1 = 4, which beats
  // next = 1, so index becomes 4 and the next fire time is 18; the points 12, 14 and 16 are
  // skipped.
  double behind = std::floor((now - start_) / interval_) + 1;
  long long next = index_ + 1;
  // Far behind: jump straight to the grid point after now (clamped to stay an integer).
  if (behind > static_cast<double>(next)) next = behind < 0x1p62 ? static_cast<long long>(behind) : (1LL << 62);
  while (start_ + static_cast<double>(next) * interval_ <= now && next < (1LL << 62)) ++next;
  index_ = next;
}

void Timer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  Ref<Timer> self(this);  // the loop may hold the last reference
  if (RunLoop* loop = loop_) {
    // loop_ is cleared before removeTimer so code reached from it, and runDue's `loop_ != this`
    // check, already see the timer detached.
    loop_ = nullptr;
    loop->removeTimer(this);
  }
  // Released only after removal, with `self` still keeping the timer alive.
  target_ = nullptr;
  userInfo_ = nullptr;
  block_ = nullptr;
}

std::string Timer::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<Timer: %p interval %g%s%s>", static_cast<const void*>(this), interval_,
                repeats_ ? " repeats" : "", valid_ ? "" : " invalid");
  return buf;
}

}  // namespace cb
