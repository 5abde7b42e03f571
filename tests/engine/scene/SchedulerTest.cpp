/*
 * Tests CCScheduler by scheduling Probe targets as selector timers, block timers and per-frame
 * updates, then driving it with scheduler->update(dt) calls through ticks(). Each Probe records
 * the time values it receives and appends its calls to the shared callLog, so a test can check
 * both the order within a frame and the values passed. Probes are kept alive by the fixture's
 * probes vector. TearDown drops every reference, drains the autorelease pool and then expects no
 * Probe to be alive, so each test must leave the scheduler holding no target. held() measures the
 * retains the scheduler still has on a target.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/CCScheduler.h"

using namespace cb;

namespace {

// Shared by every Probe and cleared in SetUp, so a test reads the calls in the order they
// happened; tests clear it again to look at a single frame.
std::vector<std::string> callLog;

// A scheduler client that logs its calls and runs an optional hook in them.
struct Probe : Object {
  CB_OBJECT(Probe)
 public:
  // Counts the Probes not yet destroyed; TearDown expects it to be back at zero.
  static int alive;
  explicit Probe(std::string n = "p") : name(std::move(n)) { ++alive; }
  ~Probe() override { --alive; }

  std::string name;
  std::vector<float> ticks, tocks, updates;
  // Each hook runs after the call has been logged, so a test can change the scheduler from inside
  // a callback and still see the callback itself in callLog.
  std::function<void(Probe*)> onTick, onTock, onUpdate;

  void tick(float t) {
    ticks.push_back(t);
    callLog.push_back(name + ".tick");
    if (onTick) onTick(this);
  }
  void tock(float t) {
    tocks.push_back(t);
    callLog.push_back(name + ".tock");
    if (onTock) onTock(this);
  }
  void update(float dt) {
    updates.push_back(dt);
    // An update logs the bare name while timers log name.tick or name.tock, so an expected log
    // tells update and timer calls apart.
    callLog.push_back(name);
    if (onUpdate) onUpdate(this);
  }
};
int Probe::alive = 0;

// Built once and reused, so that scheduling and unscheduling name the same timer of a target with
// the same value.
const SelFloat kTick = CB_SEL(Probe, tick);
const SelFloat kTock = CB_SEL(Probe, tock);

class SchedulerTest : public testing::Test {
 protected:
  void SetUp() override {
    callLog.clear();
    // The fixture's Ref is the test's only handle on the scheduler; TearDown releases it before
    // checking that every Probe is gone.
    scheduler = adopt(new CCScheduler());
    scheduler->init();
  }
  void TearDown() override {
    // Scheduler and fixture references go first and the pool is drained last, so that any
    // autoreleased holder of a Probe is freed before alive is checked.
    scheduler = nullptr;
    probes.clear();
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Probe::alive, 0) << "the scheduler released every target";
  }
  Probe* probe(const std::string& name) {
    probes.push_back(adopt(new Probe(name)));
    return probes.back().get();
  }
  // Each call is one frame with delta dt. The first frame after a timer is scheduled only starts
  // its clock, as the expected counts below show.
  void ticks(int n, float dt) {
    for (int i = 0; i < n; ++i) scheduler->update(dt);
  }
  // Retains beyond the test's own reference: what the scheduler still holds.
  static uint32_t held(Probe* p) { return p->retainCount() - 1; }

  Ref<CCScheduler> scheduler;
  std::vector<Ref<Probe>> probes;
};

// Sizes are asserted first so the loop never indexes past either vector; the elements are then
// compared with float tolerance and tagged with their index.
void expectFloats(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << what << " #" << i;
}

}  // namespace

// The cases show that the time passed to a timer is its elapsed time and that the first frame
// fires nothing. With interval 1 at dt 0.6, after the starting frame elapsed goes 0.6 then 1.2,
// fires with 1.2 and is reset to 0, so it fires twice at 1.2. With delay 0.5, interval 1 and dt
// 0.4, elapsed reaches 0.8 and fires; the 0.3 beyond the delay carries over, giving 0.7 and then
// 1.1, which fires. A repeat count of n yields n + 1 calls, and then the timer is removed.
TEST_F(SchedulerTest, TimersFireByIntervalRepeatAndDelay) {
  const float f = 1.0f / 60;
  struct Case {
    const char* what;
    float interval;
    unsigned repeat;
    float delay;
    int tickCount;
    float dt;
    std::vector<float> fired;
    bool removed;
  } cases[] = {
      {"every frame", 0, CCTimerRepeatForever, 0, 4, f, {f, f, f}, false},
      {"interval 1 at 0.6", 1.0f, CCTimerRepeatForever, 0, 5, 0.6f, {1.2f, 1.2f}, false},
      {"once after 2 s", 0, 0, 2.0f, 9, 0.5f, {2.0f}, true},
      {"repeat 2", 0.5f, 2, 0, 10, 0.5f, {0.5f, 0.5f, 0.5f}, true},
      {"delay then interval", 1.0f, 1, 0.5f, 12, 0.25f, {0.5f, 1.0f}, true},
      {"delay carries over", 1.0f, CCTimerRepeatForever, 0.5f, 7, 0.4f, {0.8f, 1.1f}, false},
  };
  for (const Case& c : cases) {
    Probe* p = probe(c.what);
    // Arguments are selector, target, interval, paused, repeat and delay.
    scheduler->scheduleSelector(kTick, p, c.interval, false, c.repeat, c.delay);
    ticks(c.tickCount, c.dt);
    expectFloats(p->ticks, c.fired, c.what);
    EXPECT_EQ(held(p), c.removed ? 0u : 1u) << c.what;
    // Clears the case's timer so the next case and TearDown start with nothing held.
    scheduler->unscheduleAllSelectorsForTarget(p);
  }
}

// Scheduling the same selector again changes only the interval. The repeat of 0 and the elapsed
// time survive: after 0.5 s at interval 1, one more 0.5 frame reaches 1.0, which passes the new
// 0.25, fires once and ends the timer.
TEST_F(SchedulerTest, ReschedulingOnlyChangesTheInterval) {
  Probe* p = probe("p");
  scheduler->scheduleSelector(kTick, p, 1.0f, false, 0, 0);
  ticks(2, 0.5f);  // start, 0.5
  scheduler->scheduleSelector(kTick, p, 0.25f, false, CCTimerRepeatForever, 0);
  ticks(1, 0.5f);  // 1.0 >= 0.25: fires, and repeat 0 still ends it
  expectFloats(p->ticks, {1.0f}, "rescheduled");
  EXPECT_EQ(held(p), 0u);
}

TEST_F(SchedulerTest, FiniteBlockTimersRemoveThemselves) {
  Probe* p = probe("p");
  std::vector<float> fired;
  Ref<Probe> captured = adopt(new Probe("captured"));
  // The lambda captures the Ref by value, so the block holds an extra retain on captured for as
  // long as the timer keeps the block.
  scheduler->scheduleBlockForKey("k", p, 0.5f, false, 1, 0, [&fired, captured](float t) { fired.push_back(t); });
  // Same key: only the interval changes, the first block stays.
  scheduler->scheduleBlockForKey("k", p, 0.25f, false, 1, 0, [](float) { FAIL() << "replaced block ran"; });
  // Eight frames at 0.25: the first only starts the clock, the next two fire at the kept 0.25
  // interval, and with repeat 1 the timer is then removed.
  ticks(8, 0.25f);
  expectFloats(fired, {0.25f, 0.25f}, "block");
  EXPECT_EQ(held(p), 0u);
  EXPECT_EQ(captured->retainCount(), 1u) << "the removed timer let go of its block";
}

// Updates run in ascending priority, with INT_MIN first. Equal priorities run in the order they
// were scheduled (zeroA before zeroB, pos5 before pos5b), and timers run after every update.
TEST_F(SchedulerTest, UpdatesRunByPriorityThenTimers) {
  struct {
    const char* name;
    int priority;
  } order[] = {{"pos5", 5}, {"zeroA", 0}, {"neg1", -1}, {"pos1", 1}, {"zeroB", 0}, {"min", INT_MIN}, {"pos5b", 5}};
  for (auto& o : order) scheduler->scheduleUpdateForTarget(probe(o.name), o.priority, false);
  // probes[0] is pos5, so its timer logs pos5.tick.
  scheduler->scheduleSelector(kTick, probes[0], 0, false);
  ticks(2, 0.1f);
  // The first 7 entries are the first frame, where all seven updates ran but the timer only
  // started its clock.
  std::vector<std::string> frame(callLog.begin() + 7, callLog.end());
  EXPECT_EQ(frame, (std::vector<std::string>{"min", "neg1", "zeroA", "zeroB", "pos1", "pos5", "pos5b", "pos5.tick"}));
}

TEST_F(SchedulerTest, PauseWithMinPriorityAndResume) {
  Probe* timers = probe("timers");
  Probe* neg = probe("neg");
  Probe* zero = probe("zero");
  Probe* pos = probe("pos");
  scheduler->scheduleSelector(kTick, timers, 0, false);
  scheduler->scheduleUpdateForTarget(neg, -1, false);
  scheduler->scheduleUpdateForTarget(zero, 0, false);
  scheduler->scheduleUpdateForTarget(pos, 1, false);
  ticks(1, 0.1f);

  // The returned set holds timers, zero and pos: every target with timers, plus each update at
  // priority 0 or above. The test keeps it to pass to resumeTargets.
  Set* paused = scheduler->pauseAllTargetsWithMinPriority(0);
  EXPECT_EQ(paused->count(), 3u);
  EXPECT_TRUE(paused->containsObject(timers) && paused->containsObject(zero) && paused->containsObject(pos));
  EXPECT_TRUE(scheduler->isTargetPaused(timers));
  EXPECT_FALSE(scheduler->isTargetPaused(zero)) << "only the timer entry answers";
  callLog.clear();
  ticks(3, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"neg", "neg", "neg"}));

  scheduler->resumeTargets(paused);
  callLog.clear();
  ticks(1, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"neg", "zero", "pos", "timers.tick"}));
  // A paused timer accumulates no time.
  expectFloats(timers->ticks, {0.1f}, "timer after resume");

  scheduler->pauseAllTargets();
  callLog.clear();
  ticks(1, 0.1f);
  EXPECT_TRUE(callLog.empty());
}

// A target first scheduled as paused stays paused when a second timer is added with paused false,
// until resumeTarget clears it.
TEST_F(SchedulerTest, PausedAtSchedulingOnlyForNewTargets) {
  Probe* p = probe("p");
  scheduler->scheduleSelector(kTick, p, 0, true);
  scheduler->scheduleSelector(kTock, p, 0, false);  // the entry keeps its paused flag
  ticks(3, 0.1f);
  EXPECT_TRUE(p->ticks.empty() && p->tocks.empty());
  scheduler->resumeTarget(p);
  // Paused frames did not start the clocks either, so of these two frames the first starts both
  // timers and the second fires each of them once.
  ticks(2, 0.1f);
  EXPECT_EQ(p->ticks.size(), 1u);
  EXPECT_EQ(p->tocks.size(), 1u);
}

// In each case the first timer unschedules something from inside its own call during the second
// frame. The tests expect the rest of that frame to skip removed timers but to keep running a
// timer that removed only itself. heldAfter shows whether the target's entry survived the frame:
// it stays while a timer remains, including the one scheduled again in the last case.
TEST_F(SchedulerTest, CallbacksUnschedulingTimersOfTheirOwnTarget) {
  struct Case {
    const char* what;
    bool withTock;
    std::function<void(CCScheduler*, Probe*)> inTick;  // run once, by the first timer
    std::vector<std::string> frame;
    uint32_t heldAfter;  // 0: the target's entry went at the end of its turn
  } cases[] = {
      {"itself, alone", false, [](CCScheduler* s, Probe* p) { s->unscheduleSelector(kTick, p); }, {"t.tick"}, 0},
      {"itself", true, [](CCScheduler* s, Probe* p) { s->unscheduleSelector(kTick, p); }, {"t.tick", "t.tock"}, 1},
      {"the next timer", true, [](CCScheduler* s, Probe* p) { s->unscheduleSelector(kTock, p); }, {"t.tick"}, 1},
      {"everything", true, [](CCScheduler* s, Probe* p) { s->unscheduleAllSelectorsForTarget(p); }, {"t.tick"}, 0},
      {"everything, then schedules again", true,
       [](CCScheduler* s, Probe* p) {
         s->unscheduleAllSelectorsForTarget(p);
         s->scheduleSelector(kTock, p, 0, false);
       },
       {"t.tick"}, 1},
  };
  for (const Case& c : cases) {
    Probe* p = probe("t");
    // Arming only for the second frame makes the change run once, after both clocks have started.
    bool armed = false;
    p->onTick = [&](Probe* self) {
      if (armed) c.inTick(scheduler, self);
      armed = false;
    };
    scheduler->scheduleSelector(kTick, p, 0, false);
    if (c.withTock) scheduler->scheduleSelector(kTock, p, 0, false);
    ticks(1, 0.1f);  // starts the clocks
    callLog.clear();
    armed = true;
    ticks(1, 0.1f);
    EXPECT_EQ(callLog, c.frame) << c.what;
    EXPECT_EQ(held(p), c.heldAfter) << c.what;
    // Clears the hook as well, since it captures c and armed by reference and both end with this
    // iteration.
    scheduler->unscheduleAllSelectorsForTarget(p);
    p->onTick = nullptr;
  }
}

// The removal must shift no neighbour past the loop. Removing the earlier tick while tock runs
// must still let update2 run in the same frame.
TEST_F(SchedulerTest, RemovalDuringTheLoopSkipsNoTimer) {
  // Three timers; the middle one removes a neighbour during its call.
  struct Case {
    const char* what;
    bool removeEarlier;
    std::vector<std::string> frame;
  } cases[] = {
      {"removes the one after", false, {"t.tick", "t.tock"}},
      {"removes the one before", true, {"t.tick", "t.tock", "t.update2"}},
  };
  // A subclass supplies a third selector for the same target.
  struct Three : Probe {
    using Probe::Probe;
    void update2(float) { callLog.push_back(name + ".update2"); }
  };
  for (const Case& c : cases) {
    Ref<Three> p = adopt(new Three("t"));
    const SelFloat third = CB_SEL(Three, update2);
    bool armed = false;
    p->onTock = [&](Probe* self) {
      if (!armed) return;
      if (c.removeEarlier) scheduler->unscheduleSelector(kTick, self);
      else scheduler->unscheduleSelector(third, self);
      armed = false;
    };
    scheduler->scheduleSelector(kTick, p, 0, false);
    scheduler->scheduleSelector(kTock, p, 0, false);
    scheduler->scheduleSelector(third, p, 0, false);
    ticks(1, 0.1f);
    callLog.clear();
    armed = true;
    ticks(1, 0.1f);
    EXPECT_EQ(callLog, c.frame) << c.what;
    scheduler->unscheduleAllSelectorsForTarget(p);
    // After unscheduling everything, p's own Ref is the only retain left.
    EXPECT_EQ(p->retainCount(), 1u);
  }
}

// a unschedules itself and c during its own update. c is skipped for the rest of the frame. Both
// entries keep their retain until the frame is over and release it afterwards.
TEST_F(SchedulerTest, UpdatesUnscheduledDuringTheTickAreSkippedAndFreedAfterIt) {
  Probe* a = probe("a");
  Probe* b = probe("b");
  Probe* c = probe("c");
  for (Probe* p : {a, b, c}) scheduler->scheduleUpdateForTarget(p, 0, false);
  a->onUpdate = [&](Probe* self) {
    scheduler->unscheduleUpdateForTarget(self);
    scheduler->unscheduleUpdateForTarget(c);
    EXPECT_EQ(held(self), 1u) << "still held while the tick runs";
  };
  ticks(1, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(held(a), 0u);
  EXPECT_EQ(held(c), 0u);
  callLog.clear();
  ticks(1, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"b"}));
  // Releases b so that TearDown finds no target held.
  scheduler->unscheduleAllSelectors();
}

// Within the same frame, b is unscheduled and then scheduled again at priority 7. b keeps its
// place between a and c in both frames, so the old entry and its priority 0 survive.
TEST_F(SchedulerTest, UnscheduleThenRescheduleInOneTickKeepsTheOldEntry) {
  Probe* a = probe("a");
  Probe* b = probe("b");
  Probe* c = probe("c");
  for (Probe* p : {a, b, c}) scheduler->scheduleUpdateForTarget(p, 0, false);
  a->onUpdate = [&](Probe*) {
    scheduler->unscheduleUpdateForTarget(b);
    scheduler->scheduleUpdateForTarget(b, 7, false);
  };
  ticks(2, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
  // An update scheduled during the walk lands in a later list and runs at once.
  Probe* late = probe("late");
  a->onUpdate = [&](Probe*) { scheduler->scheduleUpdateForTarget(late, 1, false); };
  callLog.clear();
  ticks(1, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"a", "b", "c", "late"}));
  scheduler->unscheduleAllSelectors();
}

// A minimum priority of 1 removes pos's update and every timer, including neg's. The updates of
// neg and zero at priorities below 1 remain, so neg is still held once, by its update.
TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerUpdates) {
  Probe* neg = probe("neg");
  Probe* zero = probe("zero");
  Probe* pos = probe("pos");
  Probe* timers = probe("timers");
  scheduler->scheduleUpdateForTarget(neg, -1, false);
  scheduler->scheduleUpdateForTarget(zero, 0, false);
  scheduler->scheduleUpdateForTarget(pos, 1, false);
  scheduler->scheduleSelector(kTick, timers, 0, false);
  scheduler->scheduleSelector(kTick, neg, 0, false);
  scheduler->unscheduleAllSelectorsWithMinPriority(1);
  ticks(2, 0.1f);
  EXPECT_EQ(callLog, (std::vector<std::string>{"neg", "zero", "neg", "zero"}));
  EXPECT_EQ(held(pos), 0u);
  EXPECT_EQ(held(timers), 0u);
  EXPECT_EQ(held(neg), 1u) << "its timer went, its update stayed";
  scheduler->unscheduleAllSelectors();
  EXPECT_EQ(held(neg) + held(zero), 0u);
}

// Both the update and the firing timer receive 0.2 × 0.5 = 0.1. The timer fires only in the second
// frame, because the first frame starts its clock.
TEST_F(SchedulerTest, TimeScaleScalesEveryDelta) {
  Probe* p = probe("p");
  scheduler->setTimeScale(0.5f);
  scheduler->scheduleUpdateForTarget(p, 0, false);
  scheduler->scheduleSelector(kTick, p, 0, false);
  ticks(2, 0.2f);
  expectFloats(p->updates, {0.1f, 0.1f}, "updates");
  expectFloats(p->ticks, {0.1f}, "timer");
  scheduler->unscheduleAllSelectorsForTarget(p);
}

// first's timer fires only in the second frame, and there it schedules second. second's first
// update in that same frame starts its clock, so second fires in the third frame. first scheduling
// it again in that frame only resets its interval.
TEST_F(SchedulerTest, TargetsScheduledDuringTheTickStartInIt) {
  Probe* first = probe("first");
  Probe* second = probe("second");
  first->onTick = [&](Probe*) { scheduler->scheduleSelector(kTick, second, 0, false); };
  scheduler->scheduleSelector(kTick, first, 0, false);
  ticks(2, 0.1f);
  EXPECT_TRUE(second->ticks.empty()) << "its first tick only starts the clock";
  ticks(1, 0.1f);
  EXPECT_EQ(second->ticks.size(), 1u);
  scheduler->unscheduleAllSelectors();
}

// A timer built directly, outside any scheduler, is driven by its own update calls: the first call
// starts it, and the 1.0 call reaches the interval and fires.
TEST_F(SchedulerTest, DescriptionsAndStandaloneTimers) {
  Probe* p = probe("p");
  CCTimerTargetSelector* t = CCTimerTargetSelector::timerWithTarget(p, kTick, 1.0f);
  EXPECT_NE(t->description().find("target:Probe selector:(tick)"), std::string::npos) << t->description();
  EXPECT_NE(scheduler->description().find("timeScale = 1.00 >"), std::string::npos);
  // Nothing in the test keeps this timer. For TearDown's alive check to pass, the timer and its
  // hold on p must be gone once the pool is drained.
  t->update(0);    // starts
  t->update(1.0f); // fires
  expectFloats(p->ticks, {1.0f}, "standalone");
}
