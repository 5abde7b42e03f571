/*
 * Interval timing. The duration is kept positive, a start resets the clock, and each step
 * accumulates dt and calls update with elapsed/duration clamped to [0, 1].
 */
#include "engine/core/CCActionInterval.h"

#include <algorithm>

namespace cb {

CCActionInterval* CCActionInterval::actionWithDuration(float duration) {
  return createAutoreleased<CCActionInterval>([&](CCActionInterval* a) { return a->initWithDuration(duration); });
}

bool CCActionInterval::initWithDuration(float duration) {
  if (!CCFiniteTimeAction::init()) return false;
  // A zero duration would divide by zero in step.
  duration_ = duration == 0 ? kCCActionIntervalMinDuration : duration;
  elapsed_ = 0;
  firstTick_ = true;
  return true;
}

CCActionInterval* CCActionInterval::copy() const {
  Ref<CCActionInterval> c = adopt(new CCActionInterval());
  // Only the duration is copied; the copy starts with a fresh clock and no target.
  if (!c->initWithDuration(duration_)) return nullptr;
  return c.detach();
}

// Done once the accumulated time reaches the duration; overshoot is kept in elapsed_.
bool CCActionInterval::isDone() const { return elapsed_ >= duration_; }

void CCActionInterval::startWithTarget(Object* target) {
  CCFiniteTimeAction::startWithTarget(target);
  elapsed_ = 0;
  firstTick_ = true;
}

void CCActionInterval::step(float dt) {
  if (firstTick_) {
    firstTick_ = false;
    // The first step's dt is discarded so that update sees t = 0.
    elapsed_ = 0;
  } else {
    elapsed_ += dt;
  }
  // For example, with duration 2 and elapsed 3, the ratio 1.5 clamps to 1.
  update(std::max(0.0f, std::min(1.0f, elapsed_ / std::max(duration_, kCCActionIntervalMinDuration))));
}

CCActionInterval* CCActionInterval::reverse() const { return nullptr; }

}  // namespace cb
