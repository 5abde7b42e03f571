/*
 * Implements actions that run over a duration. The base class turns the seconds passed to step
 * into a progress t, clamped to 0..1, and hands it to update. The composites (sequence, repeat,
 * spawn, reverse, targeted, repeat-forever) own their inner actions and start, update and stop
 * them directly. Sequences and spawns join two actions at a time, so a longer list folds from the
 * left into nested pairs. startWithTarget must run before update, because it sets the state that
 * update reads, such as split_, last_, total_ and nextDt_. Copies call the same initialisers
 * again, passing copies of the inner actions.
 */
#include "engine/actions/CCActionInterval.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/detail/ActionSupport.h"

namespace cb {

using detail::newAction;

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
  // A failed initialiser makes the copy nullptr.
  if (!c->initWithDuration(duration_)) return nullptr;
  return c.detach();
}

bool CCActionInterval::isDone() const { return elapsed_ >= duration_; }

void CCActionInterval::startWithTarget(Object* target) {
  CCFiniteTimeAction::startWithTarget(target);
  elapsed_ = 0;
  firstTick_ = true;
}

void CCActionInterval::step(float dt) {
  if (firstTick_) {
    firstTick_ = false;
    // The first step discards its dt, so the first update after a start always gets t = 0.
    elapsed_ = 0;
  } else {
    elapsed_ += dt;
  }
  // Example: with duration 2 and elapsed 3, the ratio is 1.5, and update receives 1. The inner max
  // repeats the zero-duration guard.
  update(std::max(0.0f, std::min(1.0f, elapsed_ / std::max(duration_, kCCActionIntervalMinDuration))));
}

CCActionInterval* CCActionInterval::reverse() const { return nullptr; }

// ---- list forms of sequences and spawns ------------------------------------

namespace {

// Folds actions from the left with Composite::actionOne. A null ends the list;
// an empty list or a null first action gives nullptr.
template <class Composite>
CCFiniteTimeAction* foldActions(const std::vector<CCFiniteTimeAction*>& actions) {
  CCFiniteTimeAction* result = nullptr;
  for (CCFiniteTimeAction* action : actions) {
    if (!action) break;
    // Example: [a, b, c] becomes actionOne(actionOne(a, b), c), so the first pair nests innermost.
    result = result ? Composite::actionOne(result, action) : action;
    // If any pair fails to build, the whole fold answers nullptr instead of a partial chain.
    if (!result) return nullptr;
  }
  return result;
}

// Every element must be an action; anything else gives nullptr.
template <class Composite>
CCFiniteTimeAction* foldArray(Array* array) {
  if (!array) return nullptr;
  std::vector<CCFiniteTimeAction*> actions;
  for (const Ref<Object>& object : *array) {
    auto* action = dynamic_cast<CCFiniteTimeAction*>(object.get());
    // One element that is not a finite-time action rejects the whole array, even if the rest are
    // valid.
    if (!action) return nullptr;
    actions.push_back(action);
  }
  return foldActions<Composite>(actions);
}

}  // namespace

// ---- CCSequence ------------------------------------------------------------------

CCSequence* CCSequence::actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
  return createAutoreleased<CCSequence>([&](CCSequence* s) { return s->initOne(one, two); });
}

CCFiniteTimeAction* CCSequence::actions(std::initializer_list<CCFiniteTimeAction*> actions) {
  return foldActions<CCSequence>(std::vector<CCFiniteTimeAction*>(actions));
}

CCFiniteTimeAction* CCSequence::actionWithArray(Array* actions) { return foldArray<CCSequence>(actions); }

bool CCSequence::initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
  if (!one || !two) return false;
  // The sequence lasts as long as both actions together.
  if (!CCActionInterval::initWithDuration(one->duration() + two->duration())) return false;
  actions_[0] = one;
  actions_[1] = two;
  return true;
}

CCSequence* CCSequence::copy() const {
  return newAction<CCSequence>([&](CCSequence* s) {
    return s->initOne(autoreleased(actions_[0]->copy()), autoreleased(actions_[1]->copy()));
  });
}

void CCSequence::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  // split_ is the point in the sequence's 0..1 time where the second action takes over. Example: 1
  // s then 3 s gives a duration of 4 and a split of 0.25.
  split_ = actions_[0]->duration() / std::max(duration_, kCCActionIntervalMinDuration);
  // -1 means neither inner action has been started yet, so the first update starts one.
  last_ = -1;
}

void CCSequence::stop() {
  // Only the action currently running is stopped; the other is either finished or never started.
  if (last_ != -1) actions_[last_]->stop();
  CCActionInterval::stop();
}

void CCSequence::update(float t) {
  int found;
  float newT;
  if (t < split_) {
    found = 0;
    // Rescales t to the first action's own 0..1 range. A split of 0 means the first action has no
    // time, so it is treated as complete.
    newT = split_ != 0 ? t / split_ : 1.0f;
  } else {
    found = 1;
    // Example: a split of 0.25 and t = 0.625 give (0.625 − 0.25) / 0.75 = 0.5 for the second
    // action.
    newT = split_ == 1 ? 1.0f : (t - split_) / (1 - split_);
    // The first action must have finished before the second runs, also when
    // one large step jumped over it.
    if (last_ == -1) {
      actions_[0]->startWithTarget(target_);
      actions_[0]->update(1.0f);
      actions_[0]->stop();
    } else if (last_ == 0) {
      actions_[0]->update(1.0f);
      actions_[0]->stop();
    }
  }
  // Once the current inner action reports done, repeated updates to it are skipped.
  if (found == last_ && actions_[found]->isDone()) return;
  // The second action starts only on the update that switches to it.
  if (found != last_) actions_[found]->startWithTarget(target_);
  actions_[found]->update(newT);
  last_ = found;
}

// Reversing both swaps their order, so the second action's reverse plays first.
CCSequence* CCSequence::reverse() const { return actionOne(actions_[1]->reverse(), actions_[0]->reverse()); }

// ---- CCRepeat --------------------------------------------------------------------

CCRepeat* CCRepeat::actionWithAction(CCFiniteTimeAction* action, unsigned times) {
  return createAutoreleased<CCRepeat>([&](CCRepeat* r) { return r->initWithAction(action, times); });
}

bool CCRepeat::initWithAction(CCFiniteTimeAction* action, unsigned times) {
  if (!action) return false;
  // Example: a 1 s inner action repeated 3 times gives a duration of 3. Zero times gives a
  // duration of 0, which becomes the minimum duration.
  if (!CCActionInterval::initWithDuration(action->duration() * float(times))) return false;
  times_ = times;
  innerAction_ = action;
  // Instant inner actions only ever get update(1) at pass boundaries, never partial progress.
  isActionInstant_ = action->isKindOf<CCActionInstant>();
  total_ = 0;
  innerFinished_ = false;
  return true;
}

CCRepeat* CCRepeat::copy() const {
  return newAction<CCRepeat>([&](CCRepeat* r) { return r->initWithAction(autoreleased(innerAction_->copy()), times_); });
}

void CCRepeat::startWithTarget(Object* target) {
  total_ = 0;
  innerFinished_ = false;
  // nextDt_ is the t at which the current pass ends. Example: 1 s × 3 gives 1/3 for the first
  // boundary.
  nextDt_ = innerAction_->duration() / duration_;
  CCActionInterval::startWithTarget(target);
  innerAction_->startWithTarget(target);
}

void CCRepeat::stop() {
  innerAction_->stop();
  CCActionInterval::stop();
}

void CCRepeat::update(float t) {
  CCFiniteTimeAction* inner = innerAction_.get();
  // slice is one pass's share of the repeat's 0..1 time.
  const float slice = inner->duration() / duration_;
  if (t >= nextDt_) {
    // Catch up on every pass this step went past.
    while (t > nextDt_ && total_ < times_) {
      inner->update(1.0f);
      ++total_;
      inner->stop();
      // After the last pass the inner action stays stopped: rounding can leave
      // the last boundary just below 1, and a restart would run one pass more.
      if (total_ == times_) {
        innerFinished_ = true;
        break;
      }
      inner->startWithTarget(target_);
      nextDt_ += slice;
    }
    // This counts the final pass when t reaches 1 but the loop's strict > did not pass the last
    // boundary. Example: after two passes nextDt_ is 1, and t = 1 lifts total_ to 3.
    if (t >= 1.0f && total_ < times_) ++total_;
    if (!isActionInstant_ && !innerFinished_) {
      if (total_ == times_) {
        inner->update(1.0f);
        inner->stop();
        innerFinished_ = true;
      } else {
        // Progress within the new pass, on the inner action's own 0..1 scale.
        const float local = t - (nextDt_ - slice);
        // Example: slice 1/3, nextDt_ 2/3 and t = 0.5 give local ≈ 0.167, so the inner action gets
        // 0.5.
        inner->update(slice > 0 ? local / slice : local);
      }
    }
  } else {
    // Before the first boundary, t maps into pass progress. Example: t = 0.2 with 3 times gives
    // fmod(0.6, 1) = 0.6.
    inner->update(std::fmod(t * float(times_), 1.0f));
  }
}

// Completion depends on the pass count, not on elapsed time.
bool CCRepeat::isDone() const { return total_ == times_; }

CCRepeat* CCRepeat::reverse() const { return actionWithAction(innerAction_->reverse(), times_); }

// ---- CCSpawn ---------------------------------------------------------------------

CCSpawn* CCSpawn::actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
  return createAutoreleased<CCSpawn>([&](CCSpawn* s) { return s->initOne(one, two); });
}

CCFiniteTimeAction* CCSpawn::actions(std::initializer_list<CCFiniteTimeAction*> actions) {
  return foldActions<CCSpawn>(std::vector<CCFiniteTimeAction*>(actions));
}

CCFiniteTimeAction* CCSpawn::actionWithArray(Array* actions) { return foldArray<CCSpawn>(actions); }

bool CCSpawn::initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
  if (!one || !two) return false;
  const float d1 = one->duration();
  const float d2 = two->duration();
  // A spawn lasts as long as its longer action.
  if (!CCActionInterval::initWithDuration(std::max(d1, d2))) return false;
  // Pad the shorter one so that one t drives both over the whole duration.
  Ref<CCFiniteTimeAction> first(one);
  Ref<CCFiniteTimeAction> second(two);
  if (d1 > d2) {
    // Example: durations 3 and 1 turn the second action into a sequence of itself followed by a 2
    // s delay.
    second = CCSequence::actionOne(two, CCDelayTime::actionWithDuration(d1 - d2));
  } else if (d1 < d2) {
    first = CCSequence::actionOne(one, CCDelayTime::actionWithDuration(d2 - d1));
  }
  // Padding builds a sequence, which can fail and leave a null reference.
  if (!first || !second) return false;
  one_ = first;
  two_ = second;
  return true;
}

CCSpawn* CCSpawn::copy() const {
  return newAction<CCSpawn>(
      [&](CCSpawn* s) { return s->initOne(autoreleased(one_->copy()), autoreleased(two_->copy())); });
}

void CCSpawn::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  one_->startWithTarget(target);
  two_->startWithTarget(target);
}

void CCSpawn::stop() {
  one_->stop();
  two_->stop();
  CCActionInterval::stop();
}

// Both actions receive the same t, which is why the shorter one was padded.
void CCSpawn::update(float t) {
  one_->update(t);
  two_->update(t);
}

// A padded action is a sequence, so its reverse puts the delay first, and the shorter action then
// plays at the end.
CCSpawn* CCSpawn::reverse() const { return actionOne(one_->reverse(), two_->reverse()); }

// ---- CCReverseTime ---------------------------------------------------------------

CCReverseTime* CCReverseTime::actionWithAction(CCFiniteTimeAction* action) {
  return createAutoreleased<CCReverseTime>([&](CCReverseTime* r) { return r->initWithAction(action); });
}

bool CCReverseTime::initWithAction(CCFiniteTimeAction* action) {
  if (!action) return false;
  if (!CCActionInterval::initWithDuration(action->duration())) return false;
  other_ = action;
  return true;
}

CCReverseTime* CCReverseTime::copy() const {
  return newAction<CCReverseTime>([&](CCReverseTime* r) { return r->initWithAction(autoreleased(other_->copy())); });
}

void CCReverseTime::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  other_->startWithTarget(target);
}

void CCReverseTime::stop() {
  other_->stop();
  CCActionInterval::stop();
}

// Example: at t = 0.25 the inner action is shown at 0.75, so it runs from its end back to its
// start.
void CCReverseTime::update(float t) { other_->update(1 - t); }

CCActionInterval* CCReverseTime::reverse() const {
  if (auto* interval = dynamic_cast<CCActionInterval*>(other_.get())) return autoreleased(interval->copy());
  return autoreleased(copy());
}

// ---- CCTargetedAction ------------------------------------------------------------

CCTargetedAction* CCTargetedAction::actionWithTarget(Object* target, CCFiniteTimeAction* action) {
  return createAutoreleased<CCTargetedAction>([&](CCTargetedAction* a) { return a->initWithTarget(target, action); });
}

bool CCTargetedAction::initWithTarget(Object* target, CCFiniteTimeAction* action) {
  if (!action) return false;
  if (!CCActionInterval::initWithDuration(action->duration())) return false;
  forcedTarget_ = target;
  action_ = action;
  return true;
}

// The copy keeps the configured target, started or not.
CCTargetedAction* CCTargetedAction::copy() const {
  return newAction<CCTargetedAction>(
      [&](CCTargetedAction* a) { return a->initWithTarget(forcedTarget_, autoreleased(action_->copy())); });
}

void CCTargetedAction::startWithTarget(Object*) {
  // The target passed in is ignored; both this action and the inner one run on forcedTarget_.
  CCActionInterval::startWithTarget(forcedTarget_);
  action_->startWithTarget(forcedTarget_);
}

void CCTargetedAction::stop() { action_->stop(); }

void CCTargetedAction::update(float t) { action_->update(t); }

// ---- CCDelayTime -----------------------------------------------------------------

CCDelayTime* CCDelayTime::actionWithDuration(float duration) {
  return createAutoreleased<CCDelayTime>([&](CCDelayTime* d) { return d->initWithDuration(duration); });
}

CCDelayTime* CCDelayTime::copy() const {
  return newAction<CCDelayTime>([&](CCDelayTime* d) { return d->initWithDuration(duration_); });
}

// Does nothing; the base step still counts time, so the delay ends after its duration.
void CCDelayTime::update(float) {}

CCDelayTime* CCDelayTime::reverse() const { return actionWithDuration(duration_); }

// ---- CCRepeatForever ---------------------------------------------------------

CCRepeatForever* CCRepeatForever::actionWithAction(CCActionInterval* action) {
  return createAutoreleased<CCRepeatForever>([&](CCRepeatForever* r) { return r->initWithAction(action); });
}

bool CCRepeatForever::initWithAction(CCActionInterval* action) {
  // CCAction::init is used instead of initWithDuration, because this action has no duration of its
  // own.
  if (!CCAction::init()) return false;
  setInnerAction(action);
  return true;
}

void CCRepeatForever::setInnerAction(CCActionInterval* action) { innerAction_ = action; }

CCRepeatForever* CCRepeatForever::copy() const {
  Ref<CCRepeatForever> c = adopt(new CCRepeatForever());
  // A null inner action is copied as null.
  CCActionInterval* inner = innerAction_ ? autoreleased(innerAction_->copy()) : nullptr;
  if (!c->initWithAction(inner)) return nullptr;
  return c.detach();
}

void CCRepeatForever::startWithTarget(Object* target) {
  CCAction::startWithTarget(target);
  if (innerAction_) innerAction_->startWithTarget(target);
}

void CCRepeatForever::step(float dt) {
  // With no inner action, stepping does nothing. Because isDone is always false, this action never
  // finishes on its own.
  if (!innerAction_) return;
  innerAction_->step(dt);
  if (innerAction_->isDone()) {
    // Carry the overshoot into the next pass; the zero step is the restarted
    // action's first tick.
    const float diff = innerAction_->elapsed() - innerAction_->duration();
    innerAction_->startWithTarget(target_);
    innerAction_->step(0.0f);
    innerAction_->step(diff);
  }
}

CCRepeatForever* CCRepeatForever::reverse() const {
  // A null inner action gives a repeat-forever with no inner action.
  return actionWithAction(innerAction_ ? innerAction_->reverse() : nullptr);
}

}  // namespace cb
