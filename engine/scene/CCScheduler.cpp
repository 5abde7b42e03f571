/*
 * Schedules timed callbacks and per-frame updates for each target and runs them from update. Each
 * target's timers, selector or keyed block, sit in a TimerEntry in hashForTimers_. Per-frame
 * updates are UpdateEntry records found through hashForUpdates_ and linked into three lists by the
 * sign of their priority. update walks the updates, then each unpaused target's timers, then
 * sweeps deferred removals. While it runs, a removed update entry is only flagged, and an emptied
 * timer entry that is being ticked is kept until its loop ends, so no walk follows a freed record.
 * CCTimer subclasses fire through trigger and unschedule themselves through cancel once their
 * repeat count is spent.
 */
#include "engine/scene/CCScheduler.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "engine/scene/CCDirector.h"
#include "engine/scene/detail/WalkedList.h"

namespace cb {

namespace {

// The scheduler a timer cancels itself through: its own, or the director's
// for a timer made outside any scheduler.
CCScheduler* schedulerForCancel(const CCTimer* timer) {
  return timer->scheduler() ? timer->scheduler() : CCDirector::sharedDirector()->scheduler();
}

}  // namespace

// ---- timers ------------------------------------------------------------------

void CCTimer::setupTimerWithInterval(float seconds, unsigned repeat, float delay) {
  // -1 marks a timer that has not started yet, and update treats its first tick specially. Only a
  // delay above zero turns on the delay phase, so a delay of 0 or less fires on the interval from
  // the start.
  elapsed_ = -1;
  interval_ = seconds;
  delay_ = delay;
  useDelay_ = delay > 0;
  repeat_ = repeat;
  runForever_ = repeat == CCTimerRepeatForever;
}

void CCTimer::update(float dt) {
  if (elapsed_ == -1) {
    // The first tick after scheduling only starts the clock.
    elapsed_ = 0;
    nTimesExecuted_ = 0;
    return;
  }
  // Example, interval 0.5, repeating forever with no delay, ticks of 0.2: the first tick only sets
  // elapsed to 0, then 0.2, 0.4, and 0.6 fires and resets to 0, so the overshoot of 0.1 is
  // dropped.
  if (runForever_ && !useDelay_) {
    elapsed_ += dt;
    if (elapsed_ >= interval_) {
      trigger();
      elapsed_ = 0;
    }
    return;
  }
  // Delayed or finite timers count their firings. Example, delay 2, repeat 0, ticks of 0.5: the
  // first tick starts the clock, then 0.5, 1.0, 1.5, and 2.0 fires; nTimesExecuted becomes 1,
  // which exceeds 0, so the timer cancels. Repeat 0 means one firing and repeat n means n + 1.
  elapsed_ += dt;
  if (useDelay_) {
    if (elapsed_ >= delay_) {
      trigger();
      // Subtracting rather than zeroing carries the overshoot past the delay into the first
      // interval.
      elapsed_ -= delay_;
      nTimesExecuted_ += 1;
      useDelay_ = false;
    }
  } else if (elapsed_ >= interval_) {
    trigger();
    elapsed_ = 0;
    nTimesExecuted_ += 1;
  }
  if (nTimesExecuted_ > repeat_) cancel();
}

CCTimerTargetSelector* CCTimerTargetSelector::timerWithTarget(Object* target, SelFloat selector) {
  // An interval of 0 fires on every tick after the first, since elapsed always reaches 0.
  return timerWithTarget(target, selector, 0);
}

CCTimerTargetSelector* CCTimerTargetSelector::timerWithTarget(Object* target, SelFloat selector, float interval) {
  return createAutoreleased<CCTimerTargetSelector>([&](CCTimerTargetSelector* t) {
    return t->initWithTarget(target, selector, interval, CCTimerRepeatForever, 0);
  });
}

bool CCTimerTargetSelector::initWithTarget(Object* target, SelFloat selector) {
  return initWithTarget(target, selector, 0, CCTimerRepeatForever, 0);
}

bool CCTimerTargetSelector::initWithTarget(Object* target, SelFloat selector, float interval, unsigned repeat,
                                           float delay) {
  if (!CCTimer::init()) return false;
  target_ = target;
  selector_ = selector;
  setupTimerWithInterval(interval, repeat, delay);
  return true;
}

void CCTimerTargetSelector::trigger() {
  // The selector receives elapsed_, the time accumulated since the last firing, because update
  // resets it only after trigger returns.
  if (target_ && selector_) selector_(target_, elapsed_);
}

// unscheduleSelector takes the matching timer out of the target's entry, which can happen while
// this very timer is ticking.
void CCTimerTargetSelector::cancel() { schedulerForCancel(this)->unscheduleSelector(selector_, target_); }

std::string CCTimerTargetSelector::description() const {
  // snprintf cuts output that is longer than the buffer.
  char buf[192];
  std::snprintf(buf, sizeof buf, "<%s = %p | target:%s selector:(%s)>", className(), static_cast<const void*>(this),
                target_ ? target_->className() : "(null)", selector_.name());
  return buf;
}

CCTimerBlock* CCTimerBlock::timerWithInterval(float seconds, const std::string& key, Block block) {
  return createAutoreleased<CCTimerBlock>([&](CCTimerBlock* t) {
    return t->initWithInterval(seconds, CCTimerRepeatForever, 0, key, std::move(block));
  });
}

bool CCTimerBlock::initWithInterval(float seconds, unsigned repeat, float delay, const std::string& key, Block block) {
  if (!CCTimer::init()) return false;
  block_ = std::move(block);
  key_ = key;
  setupTimerWithInterval(seconds, repeat, delay);
  return true;
}

void CCTimerBlock::trigger() {
  if (block_) block_(elapsed_);
}

// A finite block timer removes itself after its last firing, as selector timers do.
void CCTimerBlock::cancel() {
  // A timer made by timerWithInterval has no target, so its cancel does nothing;
  // scheduleBlockForKey sets the target.
  if (target_) schedulerForCancel(this)->unscheduleBlockForKey(key_, target_);
}

std::string CCTimerBlock::description() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%s = %p | block>", className(), static_cast<const void*>(this));
  return buf;
}

// ---- scheduling timers -------------------------------------------------------

CCScheduler::~CCScheduler() { unscheduleAllSelectors(); }

namespace {

// An already scheduled timer of the same kind only takes the new interval.
template <class Timer, class Same>
bool retimeExisting(const ccArray* timers, float interval, Same&& same) {
  for (Object* o : CCArrayRange{timers}) {
    auto* existing = dynamic_cast<Timer*>(o);
    if (existing && same(existing)) {
      existing->setInterval(interval);
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns the target's timer entry. If there is none, it creates one with an empty timer list,
// room for 10, and the given paused flag.
CCScheduler::TimerEntry* CCScheduler::timerEntryForScheduling(Object* target, bool paused) {
  if (TimerEntry* entry = hashForTimers_.find(target)) return entry;  // keeps its own paused flag
  auto record = std::make_unique<TimerEntry>();
  record->target = target;
  record->paused = paused;
  record->timerList = objectArrayCreate(10);
  return hashForTimers_.insert(target, std::move(record));
}

void CCScheduler::scheduleSelector(SelFloat selector, Object* target, float interval, bool paused, unsigned repeat,
                                   float delay) {
  // A null selector or target is ignored. For a selector already scheduled on the target, the new
  // repeat and delay are dropped. The paused argument only matters when the entry is new.
  if (!selector || !target) return;
  TimerEntry* entry = timerEntryForScheduling(target, paused);
  auto sameSelector = [&](CCTimerTargetSelector* t) { return t->selector() == selector; };
  if (retimeExisting<CCTimerTargetSelector>(entry->timerList, interval, sameSelector)) return;
  Ref<CCTimerTargetSelector> timer = adopt(new CCTimerTargetSelector());
  timer->initWithTarget(target, selector, interval, repeat, delay);
  // Recording the scheduler makes cancel come back to this scheduler rather than the director's.
  timer->setScheduler(this);
  objectArrayAppendObjectWithResize(entry->timerList, timer);
}

void CCScheduler::scheduleSelector(SelFloat selector, Object* target, float interval, bool paused) {
  scheduleSelector(selector, target, interval, paused, CCTimerRepeatForever, 0);
}

void CCScheduler::scheduleBlockForKey(const std::string& key, Object* target, float interval, bool paused,
                                      unsigned repeat, float delay, Block block) {
  // A null target or an empty block is ignored. On a duplicate key, the new block is not used.
  if (!target || !block) return;
  TimerEntry* entry = timerEntryForScheduling(target, paused);
  auto sameKey = [&](CCTimerBlock* t) { return t->key() == key; };
  if (retimeExisting<CCTimerBlock>(entry->timerList, interval, sameKey)) return;
  Ref<CCTimerBlock> timer = adopt(new CCTimerBlock());
  timer->initWithInterval(interval, repeat, delay, key, std::move(block));
  // cancel needs the target to find this entry again.
  timer->setTarget(target);
  timer->setScheduler(this);
  objectArrayAppendObjectWithResize(entry->timerList, timer);
}

// ---- removing timers ---------------------------------------------------------

void CCScheduler::removeTimerAtIndex(TimerEntry* entry, uint32_t index) {
  // The entry's tick state is passed along so that removing a timer while it or a sibling ticks
  // keeps the loop in update consistent. That loop releases the ticking timer afterwards when
  // tickingTimerHeld is set.
  detail::removeFromWalkedList(entry->timerList, index, entry->tickingTimer, entry->tickingTimerHeld,
                               entry->tickIndex);
  // An emptied entry that is being ticked cannot be freed, because update still reads its list and
  // successor after the timer returns. It is flagged instead, and update removes it after its loop
  // if it is still empty.
  if (entry->timerList->count == 0) {
    if (entry == currentTarget_) currentTargetSalvaged_ = true;
    else removeTimerEntry(entry);
  }
}

template <class Match>
void CCScheduler::unscheduleTimer(Object* target, Match&& matches) {
  if (!target) return;
  TimerEntry* entry = hashForTimers_.find(target);
  if (!entry) return;
  // Only the first match is removed. Scheduling the same selector or key again only retimes the
  // existing timer, so there is at most one.
  for (uint32_t i = 0; i < entry->timerList->count; ++i) {
    if (matches(static_cast<CCTimer*>(entry->timerList->elements[i]))) {
      removeTimerAtIndex(entry, i);
      return;
    }
  }
}

void CCScheduler::unscheduleSelector(SelFloat selector, Object* target) {
  if (!selector) return;
  unscheduleTimer(target, [&](CCTimer* t) {
    auto* s = dynamic_cast<CCTimerTargetSelector*>(t);
    return s && s->selector() == selector;
  });
}

void CCScheduler::unscheduleBlockForKey(const std::string& key, Object* target) {
  unscheduleTimer(target, [&](CCTimer* t) {
    auto* b = dynamic_cast<CCTimerBlock*>(t);
    return b && b->key() == key;
  });
}

// Ownership moves into gone, which destroys the entry at the end of this scope, so callers must
// not touch entry afterwards.
void CCScheduler::removeTimerEntry(TimerEntry* entry) {
  // Out of the table first; the timers and the target go when `gone` does.
  std::unique_ptr<TimerEntry> gone = hashForTimers_.extract(entry->target.get());
}

void CCScheduler::unscheduleTimersForTarget(TimerEntry* entry) {
  // Empties the whole list with the same tick-state handling as a single removal. The entry is
  // then freed or flagged, as in removeTimerAtIndex.
  detail::removeAllFromWalkedList(entry->timerList, entry->tickingTimer, entry->tickingTimerHeld);
  if (entry == currentTarget_) currentTargetSalvaged_ = true;
  else removeTimerEntry(entry);
}

void CCScheduler::unscheduleAllSelectorsForTarget(Object* target) {
  if (!target) return;
  // Removes both every timer of the target and its per-frame update.
  if (TimerEntry* entry = hashForTimers_.find(target)) unscheduleTimersForTarget(entry);
  unscheduleUpdateForTarget(target);
}

void CCScheduler::unscheduleAllSelectorsWithMinPriority(int minPriority) {
  // Timer entries go for every target whatever minPriority is; only update entries are filtered by
  // priority. The successor is read first because removal can free the current entry.
  for (TimerEntry* e = hashForTimers_.first(); e;) {
    TimerEntry* next = e->tableNext;
    unscheduleTimersForTarget(e);
    e = next;
  }
  auto removeFrom = [&](UpdateList& list) {
    for (UpdateEntry* e = list.head; e;) {
      UpdateEntry* next = e->next;
      if (e->priority >= minPriority) unscheduleUpdateForTarget(e->target.get());
      e = next;
    }
  };
  // A list is walked only if it can hold a priority at or above minPriority. With minPriority 1,
  // only the positive list is walked, and within it only priorities of 1 or more are removed.
  if (minPriority < 0) removeFrom(updatesNeg_);
  if (minPriority <= 0) removeFrom(updates0_);
  removeFrom(updatesPos_);
}

// INT_MIN reaches every list and every entry.
void CCScheduler::unscheduleAllSelectors() { unscheduleAllSelectorsWithMinPriority(INT_MIN); }

// ---- per-frame updates -------------------------------------------------------

void CCScheduler::scheduleUpdateForTarget(Object* target, SelFloat update, int priority, bool paused) {
  if (!target) return;
  // An existing entry also keeps its original update function.
  if (UpdateEntry* existing = hashForUpdates_.find(target)) {
    // Revives an update removed earlier in this tick; priority and pause stay.
    existing->pendingRemoval = false;
    return;
  }
  auto record = std::make_unique<UpdateEntry>();
  record->updateImp = update;
  record->target = target;
  record->priority = priority;
  record->paused = paused;
  UpdateEntry* entry = hashForUpdates_.insert(target, std::move(record));

  // Splitting by sign lets walkUpdates run every negative priority, then zero, then positive.
  UpdateList& list = priority == 0 ? updates0_ : (priority < 0 ? updatesNeg_ : updatesPos_);
  entry->list = &list;
  // Before the first entry of strictly greater priority: equal priorities run
  // in scheduling order. Priority 0 entries all compare equal, so they append.
  UpdateEntry* before = nullptr;
  if (priority != 0) {
    // Example: in a list with priorities 1, 3, 3, 5, a new entry of priority 3 stops at 5, so it
    // follows both 3s.
    for (before = list.head; before && before->priority <= priority; before = before->next) {
    }
  }
  if (before) {
    entry->next = before;
    entry->prev = before->prev;
    if (before->prev) before->prev->next = entry;
    else list.head = entry;
    before->prev = entry;
  } else {
    entry->prev = list.tail;
    if (list.tail) list.tail->next = entry;
    else list.head = entry;
    list.tail = entry;
  }
}

void CCScheduler::removeUpdateEntry(UpdateEntry* entry) {
  // Requires entry to be linked in its list. Moving head or tail when the entry sits at either end
  // leaves an emptied list with null head and tail.
  UpdateList& list = *entry->list;
  if (entry->prev) entry->prev->next = entry->next;
  else list.head = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  else list.tail = entry->prev;
  // The target is released last, when `gone` goes.
  std::unique_ptr<UpdateEntry> gone = hashForUpdates_.extract(entry->target.get());
}

void CCScheduler::unscheduleUpdateForTarget(Object* target) {
  if (!target) return;
  UpdateEntry* entry = hashForUpdates_.find(target);
  if (!entry) return;
  // During update, unlinking could free the record that a walk has saved as its successor. So the
  // entry is only flagged, and the sweep at the end of update unlinks it.
  if (updateHashLocked_) entry->pendingRemoval = true;
  else removeUpdateEntry(entry);
}

// ---- pausing -----------------------------------------------------------------

void CCScheduler::pauseTarget(Object* target) {
  if (!target) return;
  // Both tables are flagged, so the target's timers and its per-frame update stop together.
  if (TimerEntry* t = hashForTimers_.find(target)) t->paused = true;
  if (UpdateEntry* u = hashForUpdates_.find(target)) u->paused = true;
}

void CCScheduler::resumeTarget(Object* target) {
  if (!target) return;
  if (TimerEntry* t = hashForTimers_.find(target)) t->paused = false;
  if (UpdateEntry* u = hashForUpdates_.find(target)) u->paused = false;
}

bool CCScheduler::isTargetPaused(Object* target) const {
  // Only the timer entry is consulted. A null target, an unknown target, or one with only a
  // per-frame update reads as not paused.
  const TimerEntry* t = target ? hashForTimers_.find(target) : nullptr;
  return t ? t->paused : false;
}

Set* CCScheduler::pauseAllTargetsWithMinPriority(int minPriority) {
  Set* paused = Set::set();
  // Every timer entry is paused whatever minPriority is. Update entries are filtered by priority,
  // as in unscheduleAllSelectorsWithMinPriority.
  for (TimerEntry* e = hashForTimers_.first(); e; e = e->tableNext) {
    e->paused = true;
    paused->addObject(e->target.get());
  }
  auto pauseIn = [&](UpdateList& list) {
    for (UpdateEntry* e = list.head; e; e = e->next) {
      if (e->priority >= minPriority) {
        e->paused = true;
        paused->addObject(e->target.get());
      }
    }
  };
  if (minPriority < 0) pauseIn(updatesNeg_);
  if (minPriority <= 0) pauseIn(updates0_);
  pauseIn(updatesPos_);
  // Passing this set to resumeTargets undoes the pause.
  return paused;
}

Set* CCScheduler::pauseAllTargets() { return pauseAllTargetsWithMinPriority(INT_MIN); }

void CCScheduler::resumeTargets(Set* targets) {
  if (!targets) return;
  // Each target has the pause flags of both its timer entry and its update entry cleared.
  for (const Ref<Object>& target : *targets) resumeTarget(target.get());
}

// ---- the tick ----------------------------------------------------------------

void CCScheduler::walkUpdates(float dt) {
  for (UpdateList* list : {&updatesNeg_, &updates0_, &updatesPos_}) {
    for (UpdateEntry* e = list->head; e;) {
      // Removals are deferred while ticking, so the successor stays valid.
      UpdateEntry* next = e->next;
      // Paused or flagged entries are skipped but stay linked.
      if (!e->paused && !e->pendingRemoval) e->updateImp(e->target.get(), dt);
      e = next;
    }
  }
}

void CCScheduler::update(float dt) {
  // The held reference means that a callback dropping the last other reference cannot destroy the
  // scheduler while its loops run.
  Ref<CCScheduler> keepAlive(this);
  updateHashLocked_ = true;
  // Example: a timeScale of 0.5 turns a dt of 0.016 into 0.008 for updates and timers alike.
  if (timeScale_ != 1.0f) dt *= timeScale_;

  walkUpdates(dt);

  for (TimerEntry* e = hashForTimers_.first(); e;) {
    // currentTarget_ tells removeTimerAtIndex and unscheduleTimersForTarget to flag this entry
    // rather than free it.
    currentTarget_ = e;
    currentTargetSalvaged_ = false;
    if (!e->paused) {
      // The count is read on every pass: timers added now tick in this frame.
      for (e->tickIndex = 0; e->tickIndex < e->timerList->count; ++e->tickIndex) {
        // tickIndex and tickingTimer live in the entry because removeTimerAtIndex hands them to
        // the list removal while this loop runs.
        e->tickingTimer = static_cast<CCTimer*>(e->timerList->elements[e->tickIndex]);
        e->tickingTimerHeld = false;
        e->tickingTimer->update(dt);
        if (e->tickingTimerHeld) e->tickingTimer->release();
        e->tickingTimer = nullptr;
      }
    }
    // The successor is read only after the timers ran, so an entry removed by a callback is not
    // followed. An entry refilled during the tick is kept.
    TimerEntry* next = e->tableNext;
    if (currentTargetSalvaged_ && e->timerList->count == 0) removeTimerEntry(e);
    e = next;
  }

  // Sweeps the update entries flagged while the lock was held. Doing this after all the walks
  // keeps every saved successor valid.
  for (UpdateList* list : {&updatesNeg_, &updates0_, &updatesPos_}) {
    for (UpdateEntry* e = list->head; e;) {
      UpdateEntry* next = e->next;
      if (e->pendingRemoval) removeUpdateEntry(e);
      e = next;
    }
  }

  // From here on, unscheduleUpdateForTarget removes entries at once again.
  updateHashLocked_ = false;
  currentTarget_ = nullptr;
}

std::string CCScheduler::description() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%s = %p | timeScale = %0.2f >", className(), static_cast<const void*>(this),
                double(timeScale_));
  return buf;
}

}  // namespace cb

namespace cb {

// This is the scheduler the director owns and ticks.
CCScheduler* CCScheduler::sharedScheduler() { return CCDirector::sharedDirector()->scheduler(); }

}  // namespace cb
