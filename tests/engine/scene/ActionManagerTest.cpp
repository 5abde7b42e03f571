/*
 * Tests how the action manager steps actions for each target every frame, and how it holds on to
 * actions and targets. The tests pay most attention to changes made from inside an action's own
 * step or stop: removals, additions, pauses and finishing. Scripted logs each step to a shared
 * list, records the progress values it receives and runs optional hooks. Target and Scripted count
 * their live instances. TearDown releases the manager, drains the autorelease pool and requires
 * both counts to be zero, so a leak or a double release fails the test. The last tests check the
 * timing and copying rules of the interval, instant and root actions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/CCAction.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCActionManager.h"

using namespace cb;

namespace {

// Every Scripted::step appends its name, giving the order actions ran in across targets within a
// frame.
std::vector<std::string> stepLog;

struct Target : Object {
  CB_OBJECT(Target)
 public:
  static int alive;
  Target() { ++alive; }
  ~Target() override { --alive; }
};
int Target::alive = 0;

// An interval action with hooks in its step and stop, that counts itself.
struct Scripted : CCActionInterval {
  CB_OBJECT(Scripted)
 public:
  static int alive;
  Scripted() { ++alive; }
  ~Scripted() override { --alive; }
  // The default duration of 10 is long enough that a few 0.1 s frames never finish the action.
  static Ref<Scripted> make(const std::string& name, float duration = 10) {
    Ref<Scripted> s = adopt(new Scripted());
    s->initWithDuration(duration);
    s->name = name;
    return s;
  }

  std::string name;
  int steps = 0, stops = 0;
  std::vector<float> progress;
  std::function<void(Scripted*)> onStep, onStop;

  // The hook runs after the base step, so by the time the hook removes anything, this frame's
  // progress has already been recorded.
  void step(float dt) override {
    ++steps;
    stepLog.push_back(name);
    CCActionInterval::step(dt);
    if (onStep) onStep(this);
    // ASan reports a use after free here if the manager let go too early.
    name += "";
  }
  // Records each progress value the base step passes on, for checking timing.
  void update(float t) override { progress.push_back(t); }
  void stop() override {
    ++stops;
    CCActionInterval::stop();
    if (onStop) onStop(this);
  }
};
int Scripted::alive = 0;

class ActionManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    stepLog.clear();
    manager = adopt(new CCActionManager());
    manager->init();
  }
  void TearDown() override {
    // The manager goes first, then the pool, so actions made autoreleased, such as repeats, are
    // freed before the live counts are checked.
    manager = nullptr;
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Target::alive, 0);
    EXPECT_EQ(Scripted::alive, 0) << "every action released exactly once";
  }
  Ref<Target> target() { return adopt(new Target()); }

  Ref<CCActionManager> manager;
};

}  // namespace

TEST_F(ActionManagerTest, RemovalInsideStepKeepsTheActionAliveForItsStep) {
  struct Case {
    const char* what;
    std::function<void(CCActionManager*, Scripted*)> inStep;
    std::vector<std::string> secondFrame;
  } cases[] = {
      {"removeAction itself", [](CCActionManager* m, Scripted* a) { m->removeAction(a); }, {"b"}},
      {"removeAllActionsFromTarget", [](CCActionManager* m, Scripted* a) { m->removeAllActionsFromTarget(a->target()); },
       {}},
      {"removeActionByTag of itself", [](CCActionManager* m, Scripted* a) { m->removeActionByTag(5, a->target()); },
       {"b"}},
  };
  for (const Case& c : cases) {
    Ref<Target> t = target();
    {
      Ref<Scripted> a = Scripted::make("a");
      Ref<Scripted> b = Scripted::make("b");
      a->setTag(5);
      // The hook captures c by reference; c outlives the manager updates within this iteration.
      a->onStep = [&](Scripted* self) { c.inStep(manager, self); };
      manager->addAction(a, t, false);
      manager->addAction(b, t, false);
    }  // only the manager holds them now
    stepLog.clear();
    // a removes itself, or everything on the target, during its step; b still runs in the same
    // frame unless it was removed too.
    manager->update(0.1f);
    // The action after the removed one moved into index 0 and still ran.
    std::vector<std::string> expected{"a"};
    expected.insert(expected.end(), c.secondFrame.begin(), c.secondFrame.end());
    EXPECT_EQ(stepLog, expected) << c.what;
    stepLog.clear();
    manager->update(0.1f);
    EXPECT_EQ(stepLog, c.secondFrame) << c.what << ": never stepped again";
    manager->removeAllActionsFromTarget(t);
    // Only the local reference remains, so the manager has let go of the target.
    EXPECT_EQ(t->retainCount(), 1u) << c.what;
  }
}

TEST_F(ActionManagerTest, RemovingOtherTargetsOrEverythingDuringAStep) {
  struct Case {
    const char* what;
    int remover;  // index of the target whose action removes
    std::function<void(CCActionManager*, Target* const*)> inStep;
    std::vector<std::string> frame;
  } cases[] = {
      {"a later target", 0, [](CCActionManager* m, Target* const* t) { m->removeAllActionsFromTarget(t[1]); },
       {"t0", "t2"}},
      {"an earlier target", 2, [](CCActionManager* m, Target* const* t) { m->removeAllActionsFromTarget(t[0]); },
       {"t0", "t1", "t2"}},
      {"everything", 1, [](CCActionManager* m, Target* const*) { m->removeAllActions(); }, {"t0", "t1"}},
  };
  for (const Case& c : cases) {
    Ref<Target> owned[3] = {target(), target(), target()};
    // Raw pointers so the hook can receive the targets as a plain array.
    Target* const raw[3] = {owned[0], owned[1], owned[2]};
    for (int i = 0; i < 3; ++i) {
      Ref<Scripted> a = Scripted::make("t" + std::to_string(i));
      if (i == c.remover) a->onStep = [&](Scripted*) { c.inStep(manager, raw); };
      manager->addAction(a, raw[i], false);
    }
    stepLog.clear();
    manager->update(0.1f);
    EXPECT_EQ(stepLog, c.frame) << c.what;
    manager->removeAllActions();
    for (auto& t : owned) EXPECT_EQ(t->retainCount(), 1u) << c.what;
  }
}

TEST_F(ActionManagerTest, FinishedActionsStopBeforeRemoval) {
  Ref<Target> t = target();
  Ref<Scripted> a = Scripted::make("a", 0.2f);
  manager->addAction(a, t, false);
  EXPECT_EQ(a->target(), t.get());
  manager->update(0.1f);  // first tick: t = 0
  // Second tick: elapsed 0.1 of 0.2, progress 0.5.
  manager->update(0.1f);
  EXPECT_EQ(a->stops, 0);
  manager->update(0.1f);  // reaches the duration
  EXPECT_EQ(a->stops, 1);
  // Progress 1 is delivered before stop is called, and stop clears target while originalTarget is
  // kept.
  EXPECT_EQ(a->progress, (std::vector<float>{0, 0.5f, 1}));
  EXPECT_EQ(a->target(), nullptr);
  EXPECT_EQ(a->originalTarget(), t.get());
  EXPECT_EQ(manager->numberOfRunningActionsInTarget(t), 0u);
  EXPECT_EQ(t->retainCount(), 1u) << "the emptied element let go of its target";
}

TEST_F(ActionManagerTest, ATargetGainingAnActionInTheTurnItsLastEndedKeepsIt) {
  struct Case {
    const char* what;
    bool removeAllFirst;
    std::vector<std::string> frame;
  } cases[] = {
      // Finishing removes the old action after the step: the new one slides to
      // index 0 and runs at once.
      {"finished by time", false, {"last", "next"}},
      // Added after its index was passed: it first runs next frame.
      {"removed all, then added", true, {"last"}},
  };
  for (const Case& c : cases) {
    Ref<Target> t = target();
    Ref<Scripted> last = Scripted::make("last", 0.1f);
    last->onStep = [&](Scripted* self) {
      // Only on the second step, the one that reaches the 0.1 duration.
      if (self->steps != 2) return;
      if (c.removeAllFirst) manager->removeAllActionsFromTarget(t);
      manager->addAction(Scripted::make("next"), t, false);
    };
    manager->addAction(last, t, false);
    manager->update(0.1f);
    stepLog.clear();
    manager->update(0.1f);
    EXPECT_EQ(stepLog, c.frame) << c.what;
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(t), 1u) << c.what;
    // The action removed with all of its target's actions is not stopped; the one that finished by
    // time is stopped once.
    EXPECT_EQ(last->stops, c.removeAllFirst ? 0 : 1) << c.what;
    stepLog.clear();
    manager->update(0.1f);
    EXPECT_EQ(stepLog, (std::vector<std::string>{"next"})) << c.what;
    manager->removeAllActions();
  }
}

TEST_F(ActionManagerTest, AnActionRemovingItselfInStopIsReleasedOnce) {
  Ref<Target> t = target();
  Ref<Scripted> a = Scripted::make("a", kCCActionIntervalMinDuration);
  a->onStop = [&](Scripted* self) { manager->removeAction(self); };
  manager->addAction(a, t, false);
  // The manager now holds the only reference. Stop runs while the manager is already removing the
  // action, and the hook removes it again; the live count shows it is released exactly once.
  a = nullptr;
  manager->update(0.1f);
  manager->update(0.1f);
  EXPECT_EQ(Scripted::alive, 0) << "neither leaked nor freed twice";
}

TEST_F(ActionManagerTest, PausedTargets) {
  Ref<Target> fresh = target();
  Ref<Target> running = target();
  Ref<Scripted> a = Scripted::make("a");
  Ref<Scripted> b = Scripted::make("b");
  Ref<Scripted> c = Scripted::make("c");
  manager->addAction(a, fresh, true);
  // A paused target still has its action started at once.
  EXPECT_EQ(a->target(), fresh.get()) << "started even when paused";
  manager->addAction(b, running, false);
  manager->addAction(c, running, true);  // an existing element keeps its flag
  manager->update(0.1f);
  // a is paused and does not run; c runs because running's element was created unpaused.
  EXPECT_EQ(stepLog, (std::vector<std::string>{"b", "c"}));

  manager->resumeTarget(fresh);
  // Pauses every target with actions and returns the two that were running: fresh, resumed above,
  // and running.
  Set* paused = manager->pauseAllRunningActions();
  EXPECT_EQ(paused->count(), 2u);
  manager->pauseTarget(fresh);
  stepLog.clear();
  manager->update(0.1f);
  EXPECT_TRUE(stepLog.empty());
  manager->resumeTargets(paused);
  manager->update(0.1f);
  // Resuming the returned set restores both targets, stepped in the order their elements were
  // added.
  EXPECT_EQ(stepLog, (std::vector<std::string>{"a", "b", "c"}));
  manager->removeAllActions();
}

TEST_F(ActionManagerTest, TagsCountsAndDuplicates) {
  Ref<Target> t = target();
  Ref<Target> other = target();
  // Queries and removals on a target without actions, and null actions or targets, must do
  // nothing.
  EXPECT_EQ(manager->getActionByTag(1, other), nullptr);
  EXPECT_EQ(manager->numberOfRunningActionsInTarget(other), 0u);
  manager->removeActionByTag(1, other);
  manager->removeAction(nullptr);
  manager->addAction(nullptr, t, false);
  manager->addAction(Scripted::make("nil target"), nullptr, false);

  Ref<Scripted> a = Scripted::make("a");
  Ref<Scripted> b = Scripted::make("b");
  a->setTag(3);
  b->setTag(3);
  manager->addAction(a, t, false);
  manager->addAction(b, t, false);
  // Duplicate tags: lookup finds the first added, and removal by tag removes only that one.
  EXPECT_EQ(manager->getActionByTag(3, t), a.get());
  manager->removeActionByTag(3, t);
  EXPECT_EQ(manager->numberOfRunningActionsInTarget(t), 1u) << "only the first with the tag";
  EXPECT_EQ(manager->getActionByTag(3, t), b.get());

  manager->addAction(b, t, false);  // the same action twice is stepped twice
  stepLog.clear();
  manager->update(0.1f);
  EXPECT_EQ(stepLog, (std::vector<std::string>{"b", "b"}));
  manager->removeAllActions();
  EXPECT_EQ(manager->numberOfRunningActionsInTarget(t), 0u);
}

// A target's record is kept for reuse once its last action is gone: the next
// target to get one must start afresh, in the walk's last place, and the old
// target must be let go, however its actions ended.
TEST_F(ActionManagerTest, AReusedRecordStartsLikeANewOne) {
  struct Case {
    const char* what;
    float duration;
    std::function<void(CCActionManager*, Target*, Scripted*)> end;
  } cases[] = {
      {"removed by the caller", 10, [](CCActionManager* m, Target* t, Scripted*) { m->removeAllActionsFromTarget(t); }},
      {"removed by itself in its step", 10,
       [](CCActionManager* m, Target*, Scripted* a) {
         a->onStep = [m](Scripted* self) { m->removeAction(self); };
         // Resume the paused target so the removing step actually runs.
         m->resumeTarget(a->originalTarget());
         m->update(0.1f);
       }},
      {"finished by time", 0.1f,
       [](CCActionManager* m, Target*, Scripted* a) {
         m->resumeTarget(a->originalTarget());
         m->update(0.1f);
         m->update(0.1f);
       }},
  };
  for (const Case& c : cases) {
    Ref<Target> first = target();
    Ref<Target> other = target();
    Ref<Target> next = target();
    Ref<Scripted> old = Scripted::make("old", c.duration);
    old->setTag(7);
    // Starts paused, so a reused record that kept the flag would stop "again" from running.
    manager->addAction(old, first, true);  // paused: the flag must not carry over
    manager->addAction(Scripted::make("other"), other, false);
    c.end(manager, first, old);
    EXPECT_EQ(first->retainCount(), 1u) << c.what << ": the old target is let go";
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(first), 0u) << c.what;

    manager->addAction(Scripted::make("next"), next, false);
    manager->addAction(Scripted::make("again"), first, false);
    stepLog.clear();
    manager->update(0.1f);
    // next's record is added after other's, and first gets a fresh record after next's, so the
    // order follows when targets got actions.
    EXPECT_EQ(stepLog, (std::vector<std::string>{"other", "next", "again"})) << c.what;
    // The old tagged action must not carry over into either new record.
    EXPECT_EQ(manager->getActionByTag(7, next), nullptr) << c.what;
    EXPECT_EQ(manager->getActionByTag(7, first), nullptr) << c.what;
    manager->pauseTarget(next);
    stepLog.clear();
    manager->update(0.1f);
    // Pausing next leaves the record now used by first running.
    EXPECT_EQ(stepLog, (std::vector<std::string>{"other", "again"})) << c.what;
    manager->removeAllActions();
    for (Target* t : {first.get(), other.get(), next.get()}) EXPECT_EQ(t->retainCount(), 1u) << c.what;
  }
}

TEST_F(ActionManagerTest, RepeatForeverCarriesTheOvershoot) {
  Ref<Target> t = target();
  Ref<Scripted> inner = Scripted::make("inner", 1.0f);
  CCRepeatForever* repeat = CCRepeatForever::actionWithAction(inner);
  manager->addAction(repeat, t, false);
  // The inner action's first tick delivers progress 0 whatever the frame time.
  manager->update(1.0f / 60);  // the inner action's first tick
  manager->update(1.25f);
  // 1.25 s against a 1 s inner action: progress reaches 1, the inner action restarts, and the 0.25
  // s overshoot is carried into the new cycle, so elapsed is 0.25.
  EXPECT_FLOAT_EQ(inner->elapsed(), 0.25f);
  EXPECT_FALSE(repeat->isDone());
  EXPECT_EQ(inner->progress.back(), 0.25f);
  EXPECT_EQ(inner->progress, (std::vector<float>{0, 1, 0, 0.25f}));

  Ref<CCRepeatForever> copy = adopt(repeat->copy());
  // A copy gets its own inner action.
  EXPECT_NE(copy->innerAction(), repeat->innerAction());
  CCRepeatForever* reversed = repeat->reverse();
  ASSERT_NE(reversed, nullptr);
  EXPECT_EQ(reversed->innerAction(), nullptr) << "an interval without a reverse gives an empty repeat";
  manager->removeAllActions();
}

TEST(ActionBases, IntervalTiming) {
  // A bare init without a duration must fail.
  EXPECT_EQ(createAutoreleased<CCActionInterval>(), nullptr) << "init without a duration is refused";
  CCActionInterval* zero = CCActionInterval::actionWithDuration(0);
  // A duration of zero is raised to the minimum.
  EXPECT_EQ(zero->duration(), kCCActionIntervalMinDuration);

  Ref<Scripted> s = Scripted::make("s", 2.0f);
  Ref<Target> t = adopt(new Target());
  s->startWithTarget(t);
  struct {
    float dt;
    float t;
    bool done;
  } steps[] = {{5.0f, 0, false}, {0.5f, 0.25f, false}, {1.0f, 0.75f, false}, {1.0f, 1, true}};
  for (auto& st : steps) {
    s->step(st.dt);
    EXPECT_FLOAT_EQ(s->progress.back(), st.t);
    EXPECT_EQ(s->isDone(), st.done);
  }
  // Starting again resets elapsed and the done state.
  s->startWithTarget(t);
  EXPECT_EQ(s->elapsed(), 0);
  EXPECT_FALSE(s->isDone());

  Ref<CCActionInterval> copy = adopt(CCActionInterval::actionWithDuration(3)->copy());
  EXPECT_EQ(copy->duration(), 3);
  EXPECT_EQ(copy->reverse(), nullptr);
}

TEST(ActionBases, InstantAndRoot) {
  struct Counting : CCActionInstant {
    std::vector<float> seen;
    void update(float t) override { seen.push_back(t); }
  };
  Ref<Counting> c = adopt(new Counting());
  ASSERT_TRUE(c->init());
  // Instant actions have zero duration and count as done before any step.
  EXPECT_EQ(c->duration(), 0);
  EXPECT_TRUE(c->isDone());
  // A step delivers progress 1 whatever dt is.
  c->step(0.37f);
  EXPECT_EQ(c->seen, (std::vector<float>{1}));
  EXPECT_NE(c->reverse(), nullptr);

  CCAction* a = CCAction::action();
  // Tag starts invalid; a copy keeps the tag that was set.
  EXPECT_EQ(a->tag(), kCCActionTagInvalid);
  a->setTag(9);
  Ref<CCAction> copy = adopt(a->copy());
  EXPECT_EQ(copy->tag(), 9);
  char expected[64];
  std::snprintf(expected, sizeof expected, "<CCAction = %p | Tag = 9>", static_cast<void*>(a));
  EXPECT_EQ(a->description(), expected);
}
