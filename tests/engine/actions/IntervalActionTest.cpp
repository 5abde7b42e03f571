/*
 * Checks the interval actions: how step and update turn elapsed time into progress, sequences,
 * spawns, repeats, each property action at 0, half and full progress, jumps, blink, reverses,
 * copies, reverse time and targeted actions. Probes come from a fixture helper that sets every
 * property away from its default, so an action that touches the wrong property changes the
 * snapshot `stateOf` takes. Driving helpers start an action and step it. The first step after a
 * start always reports progress 0, whatever dt it carries. The fixture drains the autorelease pool
 * after each test and expects no Probe to remain alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/engine/actions/ActionProbe.h"

using namespace cb;
using namespace cb::test;

namespace {

using Log = std::vector<std::string>;

class IntervalActionTest : public testing::Test {
 protected:
  void TearDown() override {
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Probe::alive, 0);
  }
  // Every value differs from a fresh node's default, so a stray write to any property shows up in
  // later comparisons.
  Probe* probe() {
    Probe* p = Probe::make();
    p->setPosition(CGPointMake(5, 7));
    p->setRotation(10);
    p->setScale(1.5f);
    p->setSkewX(3);
    p->setSkewY(4);
    p->setColor(ccc3(10, 20, 30));
    p->setOpacity(255);
    return p;
  }
};

// Every visible property of a probe, for comparing end states.
std::vector<float> stateOf(Probe* p) {
  // A fixed-order snapshot. Rotation and scale are read per axis, and visible becomes 0 or 1, so
  // one float vector can compare whole end states.
  return {p->position().x, p->position().y, p->rotationX(), p->rotationY(), p->scaleX(),  p->scaleY(),
          p->skewX(),      p->skewY(),      float(p->opacity()), float(p->color().r), float(p->color().g),
          float(p->color().b), float(p->visible())};
}

// Checks the sizes first so the indexed loop stays in range, then reports the index of any value
// that differs beyond the tolerance.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", value " << i;
  }
}

// Fills a bezier config from its two control points and end point, in that order.
ccBezierConfig bezier(CGPoint cp1, CGPoint cp2, CGPoint end) {
  ccBezierConfig c;
  c.controlPoint_1 = cp1;
  c.controlPoint_2 = cp2;
  c.endPosition = end;
  return c;
}

}  // namespace

// ---- timing -----------------------------------------------------------------------

TEST_F(IntervalActionTest, FirstStepShowsZeroAndTheLastReachesOne) {
  // A 1 s Recorder stepped three times by 0.5 s. The first step reports 0 and is not done. The
  // second reaches 0.5. The third reaches 1 and is done.
  Log log;
  Recorder* r = Recorder::make("r", 1, &log);
  r->startWithTarget(probe());
  r->step(0.5f);  // the first tick drops its dt
  EXPECT_FALSE(r->isDone());
  r->step(0.5f);
  EXPECT_FALSE(r->isDone());
  r->step(0.5f);
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->values, (std::vector<float>{0, 0.5f, 1}));
  // A zero duration becomes the float epsilon instead of dividing by zero.
  EXPECT_EQ(Recorder::make("z", 0, &log)->duration(), kCCActionIntervalMinDuration);
}

// ---- sequences --------------------------------------------------------------------

TEST_F(IntervalActionTest, SequenceRunsTheFirstToItsEndBeforeTheSecond) {
  // Each case builds a sequence over recorders writing into one log, drives it, and compares the
  // whole log in order.
  struct Case {
    const char* what;
    std::function<CCFiniteTimeAction*(Log*)> build;
    std::function<void(CCAction*, Object*)> drive;
    Log expected;
  } cases[] = {
      {"two 1 s actions, steps 0 and 1.5",
       [](Log* l) { return CCSequence::actionOne(Recorder::make("a", 1, l), Recorder::make("b", 1, l)); },
       [](CCAction* s, Object* t) { stepAction(s, t, {0, 1.5f}); },
       {"a start", "a update 0", "a update 1", "a stop", "b start", "b update 0.5"}},
      {"an instant first runs completely in the first step",
       [](Log* l) { return CCSequence::actionOne(InstantRecorder::make("i", l), Recorder::make("b", 1, l)); },
       [](CCAction* s, Object* t) { stepAction(s, t, {0}); },
       {"i start", "i run", "i stop", "b start", "b update 0"}},
      {"an instant last runs at the end",
       [](Log* l) { return CCSequence::actionOne(Recorder::make("a", 1, l), InstantRecorder::make("i", l)); },
       [](CCAction* s, Object* t) { stepAction(s, t, {0, 0.5f, 0.5f}); },
       {"a start", "a update 0", "a update 0.5", "a update 1", "a stop", "i start", "i run"}},
      {"a jump past the first action still finishes it",
       [](Log* l) { return CCSequence::actionOne(Recorder::make("a", 1, l), Recorder::make("b", 1, l)); },
       [](CCAction* s, Object* t) {
         s->startWithTarget(t);
         // An update of 0.75 on a 2 s sequence is 1.5 s in, past the 1 s first member. That member
         // must still get update 1 and stop before the second starts at 0.5.
         s->update(0.75f);
       },
       {"a start", "a update 1", "a stop", "b start", "b update 0.5"}},
      {"stop stops the running member",
       [](Log* l) { return CCSequence::actionOne(Recorder::make("a", 1, l), Recorder::make("b", 1, l)); },
       [](CCAction* s, Object* t) {
         stepAction(s, t, {0});
         // Only the first member has started, so stop must reach it alone.
         s->stop();
       },
       {"a start", "a update 0", "a stop"}},
  };
  for (const Case& c : cases) {
    Log log;
    CCFiniteTimeAction* seq = c.build(&log);
    ASSERT_NE(seq, nullptr) << c.what;
    // Every case runs on a fresh fixture probe.
    c.drive(seq, probe());
    EXPECT_EQ(log, c.expected) << c.what;
  }
}

// Sequence lists chain from the left. A single action returns itself. A leading null, an empty
// list or a null partner gives null. A null inside a list ends it there.
TEST_F(IntervalActionTest, SequenceListsFoldFromTheLeft) {
  Log log;
  Recorder* a = Recorder::make("a", 1, &log);
  Recorder* b = Recorder::make("b", 2, &log);
  Recorder* c = Recorder::make("c", 3, &log);
  EXPECT_EQ(CCSequence::actions({a}), a) << "one action comes back itself";
  EXPECT_EQ(CCSequence::actions({nullptr, a}), nullptr);
  EXPECT_EQ(CCSequence::actions({}), nullptr);
  EXPECT_EQ(CCSequence::actionOne(a, nullptr), nullptr);

  // The durations add up: 1 + 2 + 3 = 6.
  CCFiniteTimeAction* abc = CCSequence::actions({a, b, c});
  ASSERT_NE(abc, nullptr);
  EXPECT_FLOAT_EQ(abc->duration(), 6);
  // The null after b stops the list, leaving a and b for 1 + 2 = 3.
  EXPECT_FLOAT_EQ(CCSequence::actions({a, b, nullptr, c})->duration(), 3) << "a null ends the list";
  EXPECT_FLOAT_EQ(CCSequence::actionWithArray(Array::arrayWithObjects({a, b, c}))->duration(), 6);
  // An element that is no finite-time action makes the array form return null.
  EXPECT_EQ(CCSequence::actionWithArray(Array::arrayWithObjects({a, Array::array()})), nullptr)
      << "an element that is no action";
  EXPECT_EQ(CCSequence::actionWithArray(Array::array()), nullptr);

  // Steps of 0.5 s advance each member by 0.5 divided by its duration. The 3 s member therefore
  // logs sixths: 0.1667, 0.3333 and so on.
  runToEnd(abc, probe(), 0.5f);
  EXPECT_EQ(log, (Log{"a start", "a update 0", "a update 0.5", "a update 1", "a stop", "b start", "b update 0",
                      "b update 0.25", "b update 0.5", "b update 0.75", "b update 1", "b stop", "c start",
                      "c update 0", "c update 0.1667", "c update 0.3333", "c update 0.5", "c update 0.6667",
                      "c update 0.8333", "c update 1", "c stop"}));
}

// ---- spawns -------------------------------------------------------------------------

TEST_F(IntervalActionTest, SpawnPadsTheShorterActionWithADelay) {
  // The short action is padded to the longer one whichever side it is on, so both orders must
  // behave the same.
  for (bool longFirst : {true, false}) {
    Log log;
    Recorder* longer = Recorder::make("long", 2, &log);
    Recorder* shorter = Recorder::make("short", 1, &log);
    CCSpawn* spawn = longFirst ? CCSpawn::actionOne(longer, shorter) : CCSpawn::actionOne(shorter, longer);
    ASSERT_NE(spawn, nullptr);
    // The spawn lasts as long as its longer member.
    EXPECT_FLOAT_EQ(spawn->duration(), 2);
    stepAction(spawn, probe(), {0, 1.5f});  // t = 0.75
    // After 1.5 s of a 2 s spawn the longer member is at 0.75. The 1 s member has already received
    // 1 and stopped exactly once.
    EXPECT_EQ(longer->values.back(), 0.75f) << longFirst;
    EXPECT_EQ(shorter->values, (std::vector<float>{0, 1})) << "finished by t = 0.75, " << longFirst;
    EXPECT_EQ(countOf(log, "short stop"), 1) << longFirst;
    // Stopping the spawn stops the member still running, once.
    spawn->stop();
    EXPECT_EQ(countOf(log, "long stop"), 1) << longFirst;
  }
  Log log;
  CCFiniteTimeAction* three = CCSpawn::actions(
      {Recorder::make("a", 1, &log), Recorder::make("b", 3, &log), Recorder::make("c", 2, &log)});
  ASSERT_NE(three, nullptr);
  // Three members take the longest duration, 3.
  EXPECT_FLOAT_EQ(three->duration(), 3);
}

// ---- repeats ------------------------------------------------------------------------

TEST_F(IntervalActionTest, RepeatOfAMoveEndsExactlyAtTheLastEndPoint) {
  Log log;
  Recorder* r = Recorder::make("r", 1, &log);
  // Two passes of a 1 s Recorder stepped by 0.25 s, so each step is an eighth of the repeat.
  runToEnd(CCRepeat::actionWithAction(r, 2), probe(), 0.25f);
  // Steps reach t = k / 8 of the repeat: the first pass is complete at 0.5 and
  // is finished on the next step, the second ends with update 1.
  EXPECT_EQ(r->values, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 1, 0.25f, 0.5f, 0.75f, 1}));

  Probe* p = probe();
  p->setPosition(CGPointZero);
  runToEnd(CCRepeat::actionWithAction(CCMoveBy::actionWithDuration(1, CGPointMake(10, 0)), 2), p, 0.25f);
  // Two passes of a 10-point move end exactly at 20, with no drift.
  EXPECT_EQ(p->position(), CGPointMake(20, 0));
}

// Rounding can leave the last pass boundary just below 1 (12 passes do); the
// repeat still runs exactly n passes.
TEST_F(IntervalActionTest, RepeatRunsExactlyTheRequestedPasses) {
  // 12 is the count whose pass boundary rounds just below 1, per the comment above. The other
  // counts cover small, odd and prime values.
  for (unsigned n : {2u, 3u, 7u, 12u, 19u}) {
    Probe* p = probe();
    p->setPosition(CGPointZero);
    // Each pass is a 0.5 s move of 10 points, so n passes must end at 10·n.
    CCRepeat* repeat = CCRepeat::actionWithAction(CCMoveBy::actionWithDuration(0.5f, CGPointMake(10, 0)), n);
    runToEnd(repeat, p);
    EXPECT_NEAR(p->position().x, 10.0f * n, 1e-3f) << n << " passes";
    EXPECT_TRUE(repeat->isDone());
  }
}

// A repeat of an instant action does nothing on its first tick and is not done. On the next step
// of any positive dt it runs the instant action n times and is done. A copy made before running
// behaves the same.
TEST_F(IntervalActionTest, RepeatOfAnInstantRunsItNTimesInTheFirstFullStep) {
  for (unsigned n : {1u, 2u, 3u, 5u}) {
    Log log;
    CCRepeat* repeat = CCRepeat::actionWithAction(InstantRecorder::make("i", &log), n);
    Ref<CCRepeat> copy = adopt(repeat->copy());
    for (CCRepeat* r : {repeat, copy.get()}) {
      log.clear();
      r->startWithTarget(probe());
      r->step(1.0f / 60);  // the zero first tick
      EXPECT_EQ(countOf(log, "i run"), 0) << n;
      EXPECT_FALSE(r->isDone()) << n;
      r->step(1.0f / 60);
      EXPECT_EQ(countOf(log, "i run"), int(n)) << n << (r == repeat ? "" : " (copy)");
      EXPECT_TRUE(r->isDone()) << n;
    }
  }
}

// The step that crosses into a new pass hands the inner action its progress
// on its own scale.
TEST_F(IntervalActionTest, RepeatCrossingIntoANewPassKeepsTheInnerProgress) {
  Log log;
  Recorder* r = Recorder::make("r", 1, &log);
  // Steps of 0, 0.5 and 0.6 s on a 2 s repeat reach 1.1 s, which is t = 0.55. That crosses the
  // first pass, which must end with 1, and then gives 0.1 to the second pass.
  stepAction(CCRepeat::actionWithAction(r, 2), probe(), {0, 0.5f, 0.6f});
  ASSERT_EQ(r->values.size(), 4u);
  EXPECT_EQ(r->values[2], 1.0f) << "the first pass ends";
  EXPECT_NEAR(r->values[3], 0.1f, 1e-5f) << "0.1 s into the second pass";
}

// ---- property actions -----------------------------------------------------------------

TEST_F(IntervalActionTest, PropertyActionsAtStartMiddleAndEnd) {
  using Read = std::function<std::vector<float>(Probe*)>;
  // Each reader picks out the properties one action changes, as a float vector that can be
  // compared exactly.
  const Read pos = [](Probe* p) { return std::vector<float>{p->position().x, p->position().y}; };
  const Read rot = [](Probe* p) { return std::vector<float>{p->rotationX(), p->rotationY()}; };
  const Read scale = [](Probe* p) { return std::vector<float>{p->scaleX(), p->scaleY()}; };
  const Read skew = [](Probe* p) { return std::vector<float>{p->skewX(), p->skewY()}; };
  const Read opacity = [](Probe* p) { return std::vector<float>{float(p->opacity())}; };
  const Read color = [](Probe* p) {
    return std::vector<float>{float(p->color().r), float(p->color().g), float(p->color().b)};
  };
  // Worked rows: RotateTo from 350 to 10 takes the shorter +20 turn and ends at 370. From 730 the
  // start is reduced to 10 first. From −300 to −90 the difference of 210 becomes −150. TintBy
  // wraps each channel as a byte: 200 + 100 = 300 becomes 44, and 10 − 20 becomes 246. ScaleBy (2,
  // 0.5) from 3 ends at 6 and 1.5.
  struct Case {
    const char* what;
    std::function<void(Probe*)> setup;
    std::function<CCActionInterval*()> build;
    Read read;
    std::vector<float> at0, atHalf, at1;
  } cases[] = {
      {"MoveTo", [](Probe* p) { p->setPosition(CGPointMake(10, 10)); },
       [] { return CCMoveTo::actionWithDuration(1, CGPointMake(100, 50)); }, pos, {10, 10}, {55, 30}, {100, 50}},
      {"MoveBy", [](Probe* p) { p->setPosition(CGPointMake(10, 10)); },
       [] { return CCMoveBy::actionWithDuration(1, CGPointMake(100, 50)); }, pos, {10, 10}, {60, 35}, {110, 60}},
      {"RotateTo", [](Probe* p) { p->setRotation(0); }, [] { return CCRotateTo::actionWithDuration(1, 90); }, rot,
       {0, 0}, {45, 45}, {90, 90}},
      {"RotateTo 10 from 350 turns +20 through 360", [](Probe* p) { p->setRotation(350); },
       [] { return CCRotateTo::actionWithDuration(1, 10); }, rot, {350, 350}, {360, 360}, {370, 370}},
      {"RotateTo 0 from 730 turns -10", [](Probe* p) { p->setRotation(730); },
       [] { return CCRotateTo::actionWithDuration(1, 0); }, rot, {10, 10}, {5, 5}, {0, 0}},
      {"RotateTo -90 from -300 turns -150", [](Probe* p) { p->setRotation(-300); },
       [] { return CCRotateTo::actionWithDuration(1, -90); }, rot, {-300, -300}, {-375, -375}, {-450, -450}},
      {"RotateTo per axis", [](Probe* p) { p->setRotation(0); },
       [] { return CCRotateTo::actionWithDuration(1, 90, -90); }, rot, {0, 0}, {45, -45}, {90, -90}},
      {"RotateBy", [](Probe* p) { p->setRotation(30); }, [] { return CCRotateBy::actionWithDuration(1, 90); }, rot,
       {30, 30}, {75, 75}, {120, 120}},
      {"ScaleTo", [](Probe* p) { p->setScale(1); }, [] { return CCScaleTo::actionWithDuration(1, 2); }, scale,
       {1, 1}, {1.5f, 1.5f}, {2, 2}},
      {"ScaleBy", [](Probe* p) { p->setScale(3); }, [] { return CCScaleBy::actionWithDuration(1, 2, 0.5f); }, scale,
       {3, 3}, {4.5f, 2.25f}, {6, 1.5f}},
      {"SkewTo reduces a start skewX of 200 to 20", [](Probe* p) { p->setSkewX(200), p->setSkewY(0); },
       [] { return CCSkewTo::actionWithDuration(1, 30, 40); }, skew, {20, 0}, {25, 20}, {30, 40}},
      {"SkewBy", [](Probe* p) { p->setSkewX(10), p->setSkewY(-10); },
       [] { return CCSkewBy::actionWithDuration(1, 30, 20); }, skew, {10, -10}, {25, 0}, {40, 10}},
      {"JumpBy", [](Probe* p) { p->setPosition(CGPointMake(0, 0)); },
       [] { return CCJumpBy::actionWithDuration(1, CGPointMake(100, 30), 50, 1); }, pos, {0, 0}, {50, 65},
       {100, 30}},
      {"BezierBy", [](Probe* p) { p->setPosition(CGPointMake(10, 0)); },
       [] {
         // Halfway along this cubic from the origin, x = 0.375·100 + 0.125·100 = 50 and y =
         // 0.75·100 = 75. Added to the start at (10, 0), that gives (60, 75).
         return CCBezierBy::actionWithDuration(1,
                                               bezier(CGPointMake(0, 100), CGPointMake(100, 100), CGPointMake(100, 0)));
       },
       pos, {10, 0}, {60, 75}, {110, 0}},
      {"BezierTo", [](Probe* p) { p->setPosition(CGPointMake(10, 0)); },
       [] {
         // These are the BezierBy points shifted by the start at (10, 0), so the absolute form
         // must trace the same path.
         return CCBezierTo::actionWithDuration(1,
                                               bezier(CGPointMake(10, 100), CGPointMake(110, 100), CGPointMake(110, 0)));
       },
       pos, {10, 0}, {60, 75}, {110, 0}},
      {"FadeIn", [](Probe*) {}, [] { return CCFadeIn::actionWithDuration(1); }, opacity, {0}, {127}, {255}},
      {"FadeOut", [](Probe*) {}, [] { return CCFadeOut::actionWithDuration(1); }, opacity, {255}, {127}, {0}},
      {"FadeTo", [](Probe* p) { p->setOpacity(255); }, [] { return CCFadeTo::actionWithDuration(1, 55); }, opacity,
       {255}, {155}, {55}},
      {"TintTo", [](Probe* p) { p->setColor(ccc3(200, 0, 50)); },
       [] { return CCTintTo::actionWithDuration(1, 0, 100, 51); }, color, {200, 0, 50}, {100, 50, 50}, {0, 100, 51}},
      {"TintBy wraps each channel as a byte", [](Probe* p) { p->setColor(ccc3(200, 10, 50)); },
       [] { return CCTintBy::actionWithDuration(1, 100, -20, 0); }, color, {200, 10, 50}, {250, 0, 50},
       {44, 246, 50}},
      {"DelayTime changes nothing", [](Probe* p) { p->setPosition(CGPointMake(1, 2)); },
       [] { return CCDelayTime::actionWithDuration(1); }, pos, {1, 2}, {1, 2}, {1, 2}},
  };
  // JumpBy halfway gives x 50 and y 30·0.5 + 4·50·0.5·0.5 = 65. FadeIn halfway is 127, not 127.5,
  // because opacity is a whole byte.
  for (const Case& c : cases) {
    Probe* p = probe();
    c.setup(p);
    CCActionInterval* action = c.build();
    ASSERT_NE(action, nullptr) << c.what;
    // Starts the action and spends the first tick, which reports progress 0.
    stepAction(action, p, {0});
    EXPECT_EQ(c.read(p), c.at0) << c.what << " at 0";
    // Two 0.5 s steps reach half and then full progress of these 1 s actions. The values must
    // match exactly, not approximately.
    action->step(0.5f);
    EXPECT_EQ(c.read(p), c.atHalf) << c.what << " at 0.5";
    action->step(0.5f);
    EXPECT_EQ(c.read(p), c.at1) << c.what << " at 1";
    EXPECT_TRUE(action->isDone()) << c.what;
  }
}

// With two jumps in 1 s, each arc lasts 0.5 s. At t = 0.25 the probe is halfway through the first
// arc, at its 50-point peak above the straight line. At t = 0.5 it is on that line at y = 15.
TEST_F(IntervalActionTest, JumpArcsPeakBetweenLandings) {
  Probe* p = probe();
  p->setPosition(CGPointZero);
  CCJumpBy* jump = CCJumpBy::actionWithDuration(1, CGPointMake(100, 30), 50, 2);
  stepAction(jump, p, {0, 0.25f});
  EXPECT_EQ(p->position(), CGPointMake(25, 50 + 30 * 0.25f)) << "top of the first arc";
  jump->step(0.25f);
  EXPECT_EQ(p->position(), CGPointMake(50, 30 * 0.5f)) << "landing between the arcs";
}

TEST_F(IntervalActionTest, BlinkTogglesInSlicesAndLeavesTheLastState) {
  Probe* p = probe();
  // Two blinks in 1 s make each slice 0.5 s long.
  CCBlink* blink = CCBlink::actionWithDuration(1, 2);
  blink->startWithTarget(p);
  const struct {
    float dt;  // steps reach t = 0, 0.25, 0.375, 0.625, 0.875, 1
    bool visible;
  } steps[] = {{0, false}, {0.25f, false}, {0.125f, true}, {0.25f, false}, {0.25f, true}, {0.125f, true}};
  for (const auto& s : steps) {
    blink->step(s.dt);
    EXPECT_EQ(p->visible(), s.visible) << "elapsed " << blink->elapsed();
  }
  EXPECT_TRUE(blink->isDone());
  p->setVisible(false);
  // Once the blink is done, a further update must not touch visibility, so the false set just
  // before it remains.
  blink->update(1);
  EXPECT_FALSE(p->visible()) << "an update after the end sets nothing";
}

// ---- restarts, reverses and copies ----------------------------------------------------

TEST_F(IntervalActionTest, RestartedJumpToAndBezierToFollowTheirAbsolutePoints) {
  // The same instance is rerun from three different starts. Each run must end at the absolute
  // point, not at a point offset by an earlier start.
  struct Case {
    const char* what;
    CCActionInterval* action;
  } cases[] = {
      {"JumpTo", CCJumpTo::actionWithDuration(1, CGPointMake(100, 40), 30, 2)},
      {"BezierTo",
       CCBezierTo::actionWithDuration(1, bezier(CGPointMake(0, 80), CGPointMake(100, 80), CGPointMake(100, 40)))},
  };
  for (const Case& c : cases) {
    for (CGPoint start : {CGPointMake(0, 0), CGPointMake(-50, 60), CGPointMake(300, -20)}) {
      Probe* p = probe();
      p->setPosition(start);
      runToEnd(c.action, p);
      EXPECT_NEAR(p->position().x, 100, 1e-3f) << c.what << " from " << start.x;
      EXPECT_NEAR(p->position().y, 40, 1e-3f) << c.what << " from " << start.x;
    }
    // A copy of an instance that has already run must also end at the absolute point from the
    // fixture's start position.
    Ref<CCActionInterval> copy = adopt(c.action->copy());
    Probe* p = probe();
    runToEnd(copy, p);
    EXPECT_NEAR(p->position().x, 100, 1e-3f) << c.what << " copy of a started action";
  }
}

TEST_F(IntervalActionTest, ReverseOfAbsoluteActionsIsNull) {
  CCActionInterval* absolute[] = {
      CCMoveTo::actionWithDuration(1, CGPointZero), CCScaleTo::actionWithDuration(1, 2),
      CCRotateTo::actionWithDuration(1, 90),        CCFadeTo::actionWithDuration(1, 10),
      CCTintTo::actionWithDuration(1, 1, 2, 3),     CCSkewTo::actionWithDuration(1, 10, 10),
  };
  // Each "to" action has no reverse.
  for (CCActionInterval* a : absolute) {
    EXPECT_EQ(a->reverse(), nullptr) << a->className();
    // A composite over one of them has no reverse either.
    EXPECT_EQ(CCSequence::actionOne(CCDelayTime::actionWithDuration(1), a)->reverse(), nullptr) << a->className();
  }
}

// Running an action and then its reverse brings the target back.
TEST_F(IntervalActionTest, ReverseUndoesTheAction) {
  struct Case {
    const char* what;
    std::function<CCFiniteTimeAction*()> build;
  } cases[] = {
      {"MoveBy", [] { return CCMoveBy::actionWithDuration(1, CGPointMake(40, -30)); }},
      {"RotateBy", [] { return CCRotateBy::actionWithDuration(1, 120, -45); }},
      {"ScaleBy", [] { return CCScaleBy::actionWithDuration(1, 2, 4); }},
      {"SkewBy", [] { return CCSkewBy::actionWithDuration(1, 25, -15); }},
      {"JumpBy", [] { return CCJumpBy::actionWithDuration(1, CGPointMake(60, 20), 40, 3); }},
      {"BezierBy",
       [] {
         return CCBezierBy::actionWithDuration(1, bezier(CGPointMake(0, 50), CGPointMake(80, 50), CGPointMake(80, 10)));
       }},
      {"TintBy", [] { return CCTintBy::actionWithDuration(1, 50, -10, 100); }},
      {"sequence of a move and a fade",
       [] {
         return CCSequence::actionOne(CCMoveBy::actionWithDuration(1, CGPointMake(50, 20)),
                                      CCFadeOut::actionWithDuration(0.5f));
       }},
      {"spawn of different durations",
       [] {
         return CCSpawn::actionOne(CCMoveBy::actionWithDuration(2, CGPointMake(-30, 30)),
                                   CCRotateBy::actionWithDuration(1, 90));
       }},
      {"repeat", [] { return CCRepeat::actionWithAction(CCMoveBy::actionWithDuration(0.5f, CGPointMake(5, 5)), 3); }},
      {"delay", [] { return CCDelayTime::actionWithDuration(1); }},
      {"blink", [] { return CCBlink::actionWithDuration(1, 3); }},
  };
  for (const Case& c : cases) {
    Probe* p = probe();
    // The whole state is taken before the run, so the reverse must restore every property, not
    // just the one it changes.
    const std::vector<float> before = stateOf(p);
    CCFiniteTimeAction* action = c.build();
    runToEnd(action, p);
    CCFiniteTimeAction* back = action->reverse();
    ASSERT_NE(back, nullptr) << c.what;
    // Each reverse lasts as long as the action it undoes.
    EXPECT_FLOAT_EQ(back->duration(), action->duration()) << c.what;
    runToEnd(back, p);
    // The 1e-3 margin allows float rounding across a forward and a backward run.
    expectNear(stateOf(p), before, 1e-3f, c.what);
  }
}

// A fade reverses to the opposite fade. The absolute jump and bezier reverse to their own class,
// and so does blink. Reversing a reverse-time over a move gives the move's own reverse class. Over
// a place, it gives another reverse-time.
TEST_F(IntervalActionTest, ReversesKeepTheirFamily) {
  struct Case {
    CCFiniteTimeAction* action;
    const char* reverseClass;
  } cases[] = {
      {CCFadeIn::actionWithDuration(1), "CCFadeOut"},
      {CCFadeOut::actionWithDuration(1), "CCFadeIn"},
      {CCJumpTo::actionWithDuration(1, CGPointMake(1, 1), 1, 1), "CCJumpTo"},
      {CCBezierTo::actionWithDuration(1, bezier({}, {}, CGPointMake(1, 1))), "CCBezierTo"},
      {CCBlink::actionWithDuration(1, 2), "CCBlink"},
      {CCReverseTime::actionWithAction(CCMoveBy::actionWithDuration(1, CGPointMake(1, 1))), "CCMoveBy"},
      {CCReverseTime::actionWithAction(CCPlace::actionWithPosition(CGPointZero)), "CCReverseTime"},
  };
  for (const Case& c : cases) {
    CCFiniteTimeAction* r = c.action->reverse();
    ASSERT_NE(r, nullptr) << c.action->className();
    EXPECT_STREQ(r->className(), c.reverseClass) << c.action->className();
  }
}

// A copy of an action that has run rebuilds it from its configuration: it
// does the same on a fresh target as the original did.
TEST_F(IntervalActionTest, CopiesOfRunActionsDoTheSame) {
  Log log;
  const std::function<CCActionInterval*()> builders[] = {
      [] { return CCMoveTo::actionWithDuration(1, CGPointMake(40, -30)); },
      [] { return CCMoveBy::actionWithDuration(1, CGPointMake(40, -30)); },
      [] { return CCRotateTo::actionWithDuration(1, 200, 100); },
      [] { return CCRotateBy::actionWithDuration(1, 120, -45); },
      [] { return CCScaleTo::actionWithDuration(1, 2, 3); },
      [] { return CCScaleBy::actionWithDuration(1, 2, 4); },
      [] { return CCSkewTo::actionWithDuration(1, 25, -15); },
      [] { return CCSkewBy::actionWithDuration(1, 25, -15); },
      [] { return CCJumpBy::actionWithDuration(1, CGPointMake(60, 20), 40, 3); },
      [] { return CCJumpTo::actionWithDuration(1, CGPointMake(60, 20), 40, 3); },
      [] { return CCBezierBy::actionWithDuration(1, bezier(CGPointMake(0, 50), CGPointMake(8, 5), CGPointMake(80, 10))); },
      [] { return CCBezierTo::actionWithDuration(1, bezier(CGPointMake(0, 50), CGPointMake(8, 5), CGPointMake(80, 10))); },
      [] { return CCBlink::actionWithDuration(1, 3); },
      [] { return CCFadeIn::actionWithDuration(1); },
      [] { return CCFadeOut::actionWithDuration(1); },
      [] { return CCFadeTo::actionWithDuration(1, 99); },
      [] { return CCTintTo::actionWithDuration(1, 9, 99, 199); },
      [] { return CCTintBy::actionWithDuration(1, 50, -10, 100); },
      [] { return CCDelayTime::actionWithDuration(1); },
      [] {
        return CCSequence::actionOne(CCMoveBy::actionWithDuration(1, CGPointMake(50, 20)),
                                     CCFadeOut::actionWithDuration(0.5f));
      },
      [] { return CCSpawn::actionOne(CCSkewBy::actionWithDuration(2, 5, 5), CCRotateBy::actionWithDuration(1, 90)); },
      [] { return CCRepeat::actionWithAction(CCScaleBy::actionWithDuration(0.5f, 1.1f), 3); },
      [] { return CCReverseTime::actionWithAction(CCMoveBy::actionWithDuration(1, CGPointMake(9, 9))); },
  };
  for (const auto& build : builders) {
    CCActionInterval* original = build();
    ASSERT_NE(original, nullptr);
    Probe* a = probe();
    // The original runs before it is copied, so the copy must come from its configuration rather
    // than from state left by the run.
    runToEnd(original, a);
    Ref<CCActionInterval> copy = adopt(original->copy());
    ASSERT_NE(copy, nullptr) << original->className();
    // The copy is a separate instance of the same class and duration.
    EXPECT_NE(copy.get(), original);
    EXPECT_STREQ(copy->className(), original->className());
    EXPECT_EQ(copy->duration(), original->duration()) << original->className();
    Probe* b = probe();
    runToEnd(copy, b);
    EXPECT_EQ(stateOf(b), stateOf(a)) << original->className();
    // The display frame is compared as well as the snapshot properties.
    EXPECT_EQ(b->displayFrame(), a->displayFrame()) << original->className();
    // Every action tolerates a missing target or one that is no node.
    runToEnd(autoreleased(original->copy()), nullptr);
    Ref<Object> plain = adopt(new Object());
    runToEnd(autoreleased(original->copy()), plain);
  }
}

// ---- reverse time and targeted actions ------------------------------------------------

TEST_F(IntervalActionTest, ReverseTimeRunsTheInnerActionBackwards) {
  Log log;
  Recorder* r = Recorder::make("r", 1, &log);
  // Reverse time feeds the inner action 1 − t. In 0.5 s steps on a 1 s action that is 1, 0.5 and
  // then 0, between the inner start and stop.
  runToEnd(CCReverseTime::actionWithAction(r), probe(), 0.5f);
  EXPECT_EQ(log, (Log{"r start", "r update 1", "r update 0.5", "r update 0", "r stop"}));
}

// A targeted action ignores the target it runs on and moves its own target. Its copy keeps that
// target as well.
TEST_F(IntervalActionTest, TargetedActionRunsOnItsOwnTarget) {
  Probe* runner = probe();
  Probe* forced = probe();
  runner->setPosition(CGPointZero);
  forced->setPosition(CGPointZero);
  CCTargetedAction* targeted =
      CCTargetedAction::actionWithTarget(forced, CCMoveBy::actionWithDuration(1, CGPointMake(10, 0)));
  // Copied before it ever ran: the copy still knows its target.
  Ref<CCTargetedAction> early = adopt(targeted->copy());
  runToEnd(targeted, runner);
  // The target the action ran on stays at the origin.
  EXPECT_EQ(runner->position(), CGPointZero);
  EXPECT_EQ(forced->position(), CGPointMake(10, 0));
  // After the run the action still reports its own target, so stop did not clear it.
  EXPECT_EQ(targeted->target(), forced) << "stop only stops the inner action";
  EXPECT_EQ(early->forcedTarget(), forced);
  // Running the early copy moves the same target by another 10, to (20, 0).
  runToEnd(early, runner);
  EXPECT_EQ(forced->position(), CGPointMake(20, 0));
}
