// The clock of all game logic: per-frame updates by priority and selector or
// block timers per target. Removals asked for while the scheduler ticks are
// deferred, so a tick never walks freed records, and a steady tick allocates
// nothing.
//
// Main thread only (the director's thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/CCArray.h"
#include "engine/scene/detail/TargetTable.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCScheduler;

// A repeat count that never runs out.
inline constexpr unsigned CCTimerRepeatForever = 4294967294u;

// Fires every interval seconds, optionally after a delay and a limited number
// of times. The first tick after scheduling only starts the clock.
class CCTimer : public Object {
  CB_OBJECT(CCTimer)
 public:
  void setupTimerWithInterval(float seconds, unsigned repeat, float delay);

  float interval() const { return interval_; }
  void setInterval(float interval) { interval_ = interval; }

  // One tick of dt seconds.
  virtual void update(float dt);
  // Calls the client with the accumulated time.
  virtual void trigger() {}
  // Ends the timer after its last counted firing.
  virtual void cancel() {}

  // The scheduler holding the timer, which cancel asks (not retained).
  CCScheduler* scheduler() const { return scheduler_; }
  void setScheduler(CCScheduler* scheduler) { scheduler_ = scheduler; }

 protected:
  float interval_ = 0;
  float elapsed_ = -1;
  bool runForever_ = false;
  bool useDelay_ = false;
  unsigned nTimesExecuted_ = 0;
  unsigned repeat_ = 0;  // firings after the first
  float delay_ = 0;
  CCScheduler* scheduler_ = nullptr;
};

// Calls a method of its target (not retained) that takes the elapsed time.
class CCTimerTargetSelector : public CCTimer {
  CB_OBJECT(CCTimerTargetSelector)
 public:
  // Repeat forever, no delay.
  static CCTimerTargetSelector* timerWithTarget(Object* target, SelFloat selector);
  static CCTimerTargetSelector* timerWithTarget(Object* target, SelFloat selector, float interval);

  bool initWithTarget(Object* target, SelFloat selector);
  bool initWithTarget(Object* target, SelFloat selector, float interval, unsigned repeat, float delay);

  SelFloat selector() const { return selector_; }
  Object* target() const { return target_; }

  void trigger() override;
  void cancel() override;
  std::string description() const override;

 private:
  Object* target_ = nullptr;
  SelFloat selector_;
};

// Calls a block that takes the elapsed time; the key names it within its target.
class CCTimerBlock : public CCTimer {
  CB_OBJECT(CCTimerBlock)
 public:
  using Block = std::function<void(float)>;

  static CCTimerBlock* timerWithInterval(float seconds, const std::string& key, Block block);
  bool initWithInterval(float seconds, unsigned repeat, float delay, const std::string& key, Block block);

  const std::string& key() const { return key_; }
  // The target the block is scheduled for (not retained), which cancel needs.
  Object* target() const { return target_; }
  void setTarget(Object* target) { target_ = target; }

  void trigger() override;
  void cancel() override;
  std::string description() const override;

 private:
  Block block_;
  std::string key_;
  Object* target_ = nullptr;
};

class CCScheduler : public Object {
  CB_OBJECT(CCScheduler)
 public:
  // Older name: the shared director's scheduler.
  static CCScheduler* sharedScheduler();
  using Block = CCTimerBlock::Block;

  ~CCScheduler() override;

  float timeScale() const { return timeScale_; }
  void setTimeScale(float scale) { timeScale_ = scale; }

  // The tick: per-frame updates (negative, zero, positive priorities), then timers.
  void update(float dt);

  // A selector timer; an existing timer of the same selector only takes the new interval.
  void scheduleSelector(SelFloat selector, Object* target, float interval, bool paused, unsigned repeat,
                        float delay);
  void scheduleSelector(SelFloat selector, Object* target, float interval, bool paused);
  // A block timer; an existing block timer with the same key only takes the new interval.
  void scheduleBlockForKey(const std::string& key, Object* target, float interval, bool paused, unsigned repeat,
                           float delay, Block block);

  // The target's update(float) every frame, ordered by priority (equal
  // priorities in scheduling order). A target that already has one only
  // revives it.
  template <class T>
  void scheduleUpdateForTarget(T* target, int priority, bool paused) {
    scheduleUpdateForTarget(static_cast<Object*>(target), SelFloat(&T::update, "update:"), priority, paused);
  }
  void scheduleUpdateForTarget(Object* target, SelFloat update, int priority, bool paused);

  void unscheduleSelector(SelFloat selector, Object* target);
  void unscheduleBlockForKey(const std::string& key, Object* target);
  void unscheduleUpdateForTarget(Object* target);
  // Every timer of the target, then its update.
  void unscheduleAllSelectorsForTarget(Object* target);
  // Every timer, and the updates whose priority is at least minPriority.
  void unscheduleAllSelectorsWithMinPriority(int minPriority);
  void unscheduleAllSelectors();

  void pauseTarget(Object* target);
  void resumeTarget(Object* target);
  // The pause flag of the target's timers; false without timers.
  bool isTargetPaused(Object* target) const;
  // Pauses every target with timers and every update of at least minPriority;
  // returns those targets (autoreleased).
  Set* pauseAllTargetsWithMinPriority(int minPriority);
  Set* pauseAllTargets();
  void resumeTargets(Set* targets);

  std::string description() const override;

 private:
  struct UpdateEntry;
  struct UpdateList {
    UpdateEntry* head = nullptr;
    UpdateEntry* tail = nullptr;
  };
  // One per-frame update: its place in a priority list and its entry in the
  // target table, in one allocation.
  struct UpdateEntry : detail::TableLink<UpdateEntry> {
    UpdateEntry* prev = nullptr;
    UpdateEntry* next = nullptr;
    UpdateList* list = nullptr;
    SelFloat updateImp;
    Ref<Object> target;
    int priority = 0;
    bool paused = false;
    bool pendingRemoval = false;
  };
  // All timers of one target.
  struct TimerEntry : detail::TableLink<TimerEntry> {
    ~TimerEntry() { objectArrayFree(timerList); }
    ccArray* timerList = nullptr;
    Ref<Object> target;
    uint32_t tickIndex = 0;
    CCTimer* tickingTimer = nullptr;
    bool tickingTimerHeld = false;
    bool paused = false;
  };

  template <class Match>
  void unscheduleTimer(Object* target, Match&& matches);
  TimerEntry* timerEntryForScheduling(Object* target, bool paused);
  void removeTimerAtIndex(TimerEntry* entry, uint32_t index);
  void unscheduleTimersForTarget(TimerEntry* entry);
  void removeTimerEntry(TimerEntry* entry);
  void removeUpdateEntry(UpdateEntry* entry);
  void walkUpdates(float dt);

  float timeScale_ = 1.0f;
  UpdateList updatesNeg_, updates0_, updatesPos_;
  detail::TargetTable<UpdateEntry> hashForUpdates_;
  detail::TargetTable<TimerEntry> hashForTimers_;
  TimerEntry* currentTarget_ = nullptr;
  bool currentTargetSalvaged_ = false;
  bool updateHashLocked_ = false;
};

}  // namespace cb
