/*
 * Tests RunLoop timers, delayed selector performs, queued tasks and main-thread dispatch against a
 * ManualWallClock, so time moves only when the loop or the test moves it. Recorder logs each call
 * and counts its live instances. The fixture's TearDown requires that count to be zero, so every
 * fixture test also checks that loops, timers and performs release what they retained. Later tests
 * use the process main loop, a real clock for cross-thread wake-ups, and per-thread scheduling
 * priority.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Values.h"

using namespace cb;

namespace {

// Records every message it receives, and counts live instances so tests see
// exactly when timers and performs let go of it.
struct Recorder : Object {
  CB_OBJECT(Recorder)
 public:
  // Incremented by the constructor and decremented by the destructor; TearDown and several tests
  // read it to see exactly when the last owner let go.
  static int alive;
  Recorder() { ++alive; }
  ~Recorder() override { --alive; }

  // Not owned, and must be set before poke, note or the timer methods run; makeRecorder does this.
  std::vector<std::string>* log = nullptr;
  std::string name;
  // Not owned; it only lets a test compare which timer last invoked onTimer.
  Timer* lastTimer = nullptr;

  void poke() { log->push_back(name + ".poke"); }
  void note(Object* arg) {
    // A null or non-String argument logs "nil", as the no-argument main-thread perform below
    // shows.
    auto* s = dynamic_cast<String*>(arg);
    log->push_back(name + ".note(" + (s ? s->str() : std::string("nil")) + ")");
  }
  void onTimer(Object* timer) {
    lastTimer = static_cast<Timer*>(timer);
    log->push_back(name + ".timer");
  }
  void stopTimer(Object* timer) {
    log->push_back(name + ".stop");
    static_cast<Timer*>(timer)->invalidate();
    // The timer held the last reference: this object must live to the end of the call.
    log->push_back(name + ".still here");
  }
};
int Recorder::alive = 0;

Ref<Recorder> makeRecorder(std::vector<std::string>& log, const std::string& name) {
  // The returned Ref is the sole owner, which is why retain counts in the tests start from 1.
  Ref<Recorder> r = adopt(new Recorder());
  r->log = &log;
  r->name = name;
  return r;
}

class RunLoopTest : public ::testing::Test {
 protected:
  // Any Recorder leaked by a timer, perform or loop fails the test here.
  void TearDown() override { EXPECT_EQ(Recorder::alive, 0); }
  ManualWallClock clock;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(RunLoopTest, TimersFireInOrderOfFireTimeThenSchedulingOrder) {
  RunLoop loop(&clock);
  std::vector<std::pair<std::string, double>> fired;
  struct Row {
    const char* name;
    double interval;
    bool repeats;
  } rows[] = {{"A", 1.0, true}, {"B", 2.5, false}, {"C", 0.5, true}};
  for (auto& r : rows) {
    std::string name = r.name;
    // The name is copied into the lambda because the loop's string dies each iteration; fired and
    // clock are captured by reference.
    loop.addTimer(Timer::timerWithTimeInterval(r.interval, r.repeats,
                                               [&, name](Timer*) { fired.emplace_back(name, clock.now()); }));
  }
  loop.runUntil(3.0);  // a manual clock jumps from one due time to the next
  // Ties break by scheduling order: at 1.0, A (added first) fires before C, and at 2.5, B fires
  // before C.
  std::vector<std::pair<std::string, double>> expected = {{"C", 0.5}, {"A", 1.0}, {"C", 1.0}, {"C", 1.5},
                                                          {"A", 2.0}, {"C", 2.0}, {"B", 2.5}, {"C", 2.5},
                                                          {"A", 3.0}, {"C", 3.0}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(loop.timerCount(), 2u);  // the one-shot is gone
}

TEST_F(RunLoopTest, RepeatingTimerAfterAStallFiresOnceAndStaysOnItsGrid) {
  RunLoop loop(&clock);
  int count = 0;
  Timer* t = Timer::timerWithTimeInterval(1.0, true, [&](Timer*) { ++count; });
  loop.addTimer(t);

  // The timer was due at 1.0; after jumping to 10.3, one pass fires it once instead of catching up
  // nine times, and moves it to the next grid point after now, 11.0.
  clock.advance(10.3);
  EXPECT_EQ(loop.runOnce(), 1u);
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(t->fireTime(), 11.0);
  // Nothing is due at 10.3, so this pass does no work.
  EXPECT_EQ(loop.runOnce(), 0u);

  clock.set(11.0);
  loop.runOnce();
  EXPECT_EQ(count, 2);
  t->invalidate();
}

TEST_F(RunLoopTest, SlowCallbacksDoNotMakeARepeatingTimerDrift) {
  RunLoop loop(&clock);
  std::vector<double> due;
  // Each firing advances the clock by 0.03, yet the recorded due times stay on multiples of 0.1,
  // because the next fire time follows the previous one and not the callback's end.
  loop.addTimer(Timer::timerWithTimeInterval(0.1, true, [&](Timer* t) {
    due.push_back(t->fireTime());
    clock.advance(0.03);  // the callback takes a while
  }));
  // Due times run from 0.1 to 100.0, which gives 1000 firings; the 1e-9 tolerance absorbs
  // floating-point accumulation.
  loop.runUntil(100.05);
  ASSERT_EQ(due.size(), 1000u);
  for (size_t i = 0; i < due.size(); ++i) ASSERT_NEAR(due[i], 0.1 * static_cast<double>(i + 1), 1e-9) << i;
}

TEST_F(RunLoopTest, InvalidateInsideTheCallbackStopsTheTimer) {
  RunLoop loop(&clock);
  int count = 0;
  Ref<Timer> t(Timer::timerWithTimeInterval(0.5, true, [&](Timer* self) {
    // The third firing, at 1.5, invalidates its own timer, and the loop then drops it.
    if (++count == 3) self->invalidate();
  }));
  loop.addTimer(t);
  loop.runUntil(10.0);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(t->isValid());
  EXPECT_EQ(loop.timerCount(), 0u);

  // A target owned only by its timer survives invalidating it mid-call.
  Ref<Recorder> r = makeRecorder(log, "r");
  loop.addTimer(Timer::timerWithTimeInterval(0.5, r, CB_SEL(Recorder, stopTimer), nullptr, true));
  // After this reset, the timer is r's only owner, so stopTimer runs on an object whose last
  // reference it releases.
  r = nullptr;
  loop.runUntil(20.0);
  EXPECT_EQ(log, (std::vector<std::string>{"r.stop", "r.still here"}));
  EXPECT_EQ(Recorder::alive, 0);
}

TEST_F(RunLoopTest, TimersRetainTargetAndUserInfoUntilInvalidated) {
  RunLoop loop(&clock);
  Ref<Recorder> r = makeRecorder(log, "r");
  Ref<String> info(String::string("info"));
  const uint32_t infoBase = info->retainCount();  // includes the test's autorelease pool
  {
    // Draining this pool releases the autoreleased timer, so afterwards the loop holds the only
    // reference to it.
    AutoreleasePool pool;
    Timer* once = Timer::timerWithTimeInterval(1.0, r, CB_SEL(Recorder, onTimer), info, false);
    loop.addTimer(once);
  }
  // One reference is the test's own and one is the timer's.
  EXPECT_EQ(r->retainCount(), 2u);
  EXPECT_EQ(info->retainCount(), infoBase + 1);
  loop.runUntil(1.0);
  EXPECT_EQ(log, std::vector<std::string>{"r.timer"});
  EXPECT_EQ(r->retainCount(), 1u);  // a one-shot lets go after firing
  EXPECT_EQ(info->retainCount(), infoBase);

  // fire(): a repeating timer keeps its schedule, a one-shot ends.
  Ref<Timer> rep(Timer::timerWithTimeInterval(2.0, r, CB_SEL(Recorder, poke), nullptr, true));
  loop.addTimer(rep);
  double next = rep->fireTime();
  // A manual fire calls the target at once and leaves a repeating timer's next fire time
  // unchanged.
  rep->fire();
  EXPECT_TRUE(rep->isValid());
  EXPECT_EQ(rep->fireTime(), next);
  Ref<Timer> single(Timer::timerWithTimeInterval(2.0, r, CB_SEL(Recorder, onTimer), info, false));
  loop.addTimer(single);
  // Firing a one-shot by hand ends it, and the loop drops it, leaving only rep.
  single->fire();
  EXPECT_EQ(r->lastTimer, single.get());
  EXPECT_FALSE(single->isValid());
  EXPECT_EQ(loop.timerCount(), 1u);
  rep->invalidate();
  EXPECT_EQ(r->retainCount(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"r.timer", "r.poke", "r.timer"}));

  // Refused: no target or selector, an invalid timer, a timer scheduled twice.
  EXPECT_EQ(Timer::timerWithTimeInterval(1.0, nullptr, CB_SEL(Recorder, poke), nullptr, false), nullptr);
  EXPECT_EQ(Timer::timerWithTimeInterval(1.0, r, SelVoid(), nullptr, false), nullptr);
  // rep was invalidated above, so the loop refuses it.
  loop.addTimer(rep);
  EXPECT_EQ(loop.timerCount(), 0u);
  RunLoop other(&clock);
  Timer* twice = Timer::timerWithTimeInterval(1.0, true, [](Timer*) {});
  loop.addTimer(twice);
  // twice is already scheduled on loop, so other refuses it.
  other.addTimer(twice);
  EXPECT_EQ(other.timerCount(), 0u);
  twice->invalidate();
}

TEST_F(RunLoopTest, NonPositiveIntervalsBecomeTheMinimum) {
  // NaN is clamped to the minimum as well as zero and negative values.
  for (double interval : {0.0, -3.0, std::nan("")}) {
    Timer* t = Timer::timerWithTimeInterval(interval, false, [](Timer*) {});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->timeInterval(), Timer::kMinimumInterval);
  }
}

TEST_F(RunLoopTest, DelayedPerformsRunInDueOrderAndCancelOnlyWhatMatches) {
  RunLoop loop(&clock);
  Ref<Recorder> a = makeRecorder(log, "a");
  Ref<Recorder> b = makeRecorder(log, "b");
  Ref<String> x(String::string("x"));
  const uint32_t xBase = x->retainCount();
  loop.performSelectorAfterDelay(a, CB_SEL(Recorder, note), x, 1.0);
  loop.performSelectorAfterDelay(a, CB_SEL(Recorder, note), String::string("y"), 1.0);
  loop.performSelectorAfterDelay(b, CB_SEL(Recorder, note), String::string("x"), 0.5);
  loop.performSelectorAfterDelay(a, CB_SEL(Recorder, poke), 2.0);
  // The pending perform holds one reference to x.
  EXPECT_EQ(x->retainCount(), xBase + 1);

  // Selector and an equal (not identical) argument: only a.note(x) goes.
  loop.cancelPreviousPerformRequests(a, CB_SEL(Recorder, note), String::string("x"));
  // Cancelling a perform releases its argument.
  EXPECT_EQ(x->retainCount(), xBase);
  // By 1.5, b's perform at 0.5 and a.note(y) at 1.0 have run; a.poke, due at 2.0, is still
  // pending.
  loop.runUntil(1.5);
  EXPECT_EQ(log, (std::vector<std::string>{"b.note(x)", "a.note(y)"}));

  // By target: a's remaining perform goes, b's stays.
  loop.performSelectorAfterDelay(b, CB_SEL(Recorder, poke), 1.0);
  // The test's reference plus the pending a.poke.
  EXPECT_EQ(a->retainCount(), 2u);
  loop.cancelPreviousPerformRequests(a);
  EXPECT_EQ(a->retainCount(), 1u);
  // b.poke was queued at 1.5 with a 1.0 delay, so it runs at 2.5.
  loop.runUntil(5.0);
  EXPECT_EQ(log, (std::vector<std::string>{"b.note(x)", "a.note(y)", "b.poke"}));
  EXPECT_EQ(b->retainCount(), 1u);
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(RunLoopTest, PerformsKeepTheirTargetAliveAndZeroDelayWaitsForTheNextPass) {
  RunLoop loop(&clock);
  Ref<Recorder> r = makeRecorder(log, "r");
  // The lambda's copy of r keeps the Recorder alive while the task waits.
  loop.perform([&, r] {
    // A zero delay does not run in the current pass; it waits for the next runOnce.
    loop.performSelectorAfterDelay(r, CB_SEL(Recorder, poke), 0.0);
    log.push_back("task");
  });
  r = nullptr;  // only the pending task holds it now
  EXPECT_EQ(Recorder::alive, 1);
  EXPECT_EQ(loop.runOnce(), 1u);
  EXPECT_EQ(log, std::vector<std::string>{"task"});
  EXPECT_EQ(Recorder::alive, 1);  // the delayed perform holds it
  EXPECT_EQ(loop.runOnce(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"task", "r.poke"}));
  EXPECT_EQ(Recorder::alive, 0);
}

TEST_F(RunLoopTest, EachTaskAndFiringDrainsItsOwnAutoreleasePool) {
  RunLoop loop(&clock);
  std::vector<int> aliveSeen;
  // The Recorder goes into the current autorelease pool. Seeing a count of 1 each time shows the
  // previous task's pool was drained before the next task began.
  auto makeGarbage = [&] {
    createAutoreleased<Recorder>();
    aliveSeen.push_back(Recorder::alive);
  };
  loop.perform(makeGarbage);
  loop.perform(makeGarbage);
  // A zero interval is raised to the minimum; advancing the clock by 1.0 makes the timer due.
  loop.addTimer(Timer::timerWithTimeInterval(0.0, false, [&](Timer*) { makeGarbage(); }));
  clock.advance(1.0);
  // Two tasks and one timer firing make 3 units of work.
  EXPECT_EQ(loop.runOnce(), 3u);
  EXPECT_EQ(aliveSeen, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Recorder::alive, 0);
}

TEST_F(RunLoopTest, TasksQueuedDuringAPassRunOnTheNext) {
  RunLoop loop(&clock);
  std::vector<int> order;
  loop.perform([&] {
    order.push_back(1);
    // This task is queued while a pass is running, so it waits for the next pass.
    loop.perform([&] { order.push_back(3); });
  });
  loop.perform([&] { order.push_back(2); });
  EXPECT_EQ(loop.runOnce(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(loop.pendingTaskCount(), 1u);
  loop.runOnce();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, RunUntilDateAndDestructionReleaseEverything) {
  // Date 1000 lines up with clock time 0, so the date 1002.5 is reached when now() is 2.5.
  clock.setDate(1000.0);
  Ref<Recorder> r = makeRecorder(log, "r");
  {
    RunLoop loop(&clock);
    loop.runUntilDate(Date::dateWithTimeIntervalSinceReferenceDate(1002.5));
    EXPECT_DOUBLE_EQ(clock.now(), 2.5);
    loop.performSelectorAfterDelay(r, CB_SEL(Recorder, poke), 5.0);
    loop.addTimer(Timer::timerWithTimeInterval(1.0, r, CB_SEL(Recorder, poke), nullptr, true));
    loop.perform([r] { r->poke(); });
    // The test's Ref, the delayed perform, the timer, and the task's captured copy.
    EXPECT_EQ(r->retainCount(), 4u);
  }
  // Destroying the loop releases all three without running any of them, so nothing is logged.
  EXPECT_EQ(r->retainCount(), 1u);
  EXPECT_TRUE(log.empty());
}

TEST(MainThread, WaitingPerformFromAnotherThreadRunsOnTheMainLoop) {
  ASSERT_TRUE(MainThread::isMainThread());  // the test main marked it
  std::atomic<bool> finished{false};
  std::thread::id ranOn;
  int value = 0;
  std::thread worker([&] {
    EXPECT_FALSE(MainThread::isMainThread());
    // Passing true makes the worker block until the main loop has run the block.
    performOnMainThread(
        [&] {
          ranOn = std::this_thread::get_id();
          value = 42;
        },
        true);
    EXPECT_EQ(value, 42);  // returned only after it ran
    finished = true;
  });
  // Runs the main loop until the predicate holds or 10 seconds pass, and reports whether the
  // predicate was met.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return finished.load(); }, 10.0));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThread, SelectorPerformsKeepTargetAndArgumentUntilTheCall) {
  std::vector<std::string> log;
  Ref<Recorder> r = makeRecorder(log, "r");
  std::thread worker([&] {
    // The String is autoreleased into this pool, which drains when the thread ends, so the queued
    // perform must hold its own reference.
    AutoreleasePool pool;
    performSelectorOnMainThread(r, CB_SEL(Recorder, note), String::string("from worker"), false);
  });
  worker.join();
  // Once this reset is done, the queued perform is the Recorder's only owner.
  r = nullptr;
  EXPECT_EQ(Recorder::alive, 1);
  RunLoop::main().runOnce();
  EXPECT_EQ(log, std::vector<std::string>{"r.note(from worker)"});
  EXPECT_EQ(Recorder::alive, 0);
}

TEST(MainThread, OnTheMainThreadWaitRunsInlineAndNoWaitQueues) {
  std::vector<std::string> log;
  Ref<Recorder> r = makeRecorder(log, "r");
  // On the main thread, waiting means the call runs inline before returning.
  performSelectorOnMainThread(r, CB_SEL(Recorder, poke), true);
  EXPECT_EQ(log, std::vector<std::string>{"r.poke"});
  performSelectorOnMainThread(r, CB_SEL(Recorder, note), nullptr, false);
  MainThread::async([&] { log.push_back("async"); });
  // The no-wait perform and async are only queued, and they run in queue order on the next pass.
  EXPECT_EQ(log.size(), 1u);
  RunLoop::main().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"r.poke", "r.note(nil)", "async"}));
}

TEST(MainThread, WorkFromAnotherThreadWakesAWaitingLoop) {
  std::atomic<int> wakes{0};
  RunLoop loop(&WallClock::real());
  // The handler counts each time another thread's work wakes this loop.
  loop.setWakeHandler([&] { ++wakes; });
  bool ran = false;
  std::thread worker([&] { loop.perform([&] { ran = true; }); });
  // Without the wake-up this would sleep for the whole minute.
  double before = WallClock::real().now();
  while (!ran) loop.runOnce(60.0);
  worker.join();
  EXPECT_LT(WallClock::real().now() - before, 5.0);
  EXPECT_GE(wakes.load(), 1);
}

// A background thread's lower priority is its own: the thread that started
// it keeps its priority.
TEST(ThreadPriority, LoweringATaskThreadLeavesTheOthersAlone) {
  // On Linux, PRIO_PROCESS with a thread id reads that one thread's nice value.
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  int lowered = before;
  std::thread worker([&] {
    cb::lowerCurrentThreadPriority();
    lowered = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  worker.join();
  EXPECT_GE(lowered, 10);  // or lower still, as it was
  EXPECT_GE(lowered, before);
  // The calling thread keeps the priority it had before starting the worker.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), before);
}
