/*
 * Checks the ease wrappers. Each one passes the time it receives through its curve before handing
 * it to the wrapped action, and also forwards start and stop, reports the inner duration, and
 * builds copies and reverses. Curve outputs are read back from a Recorder, which keeps every
 * update value it receives in `values` and logs each call. The fixture drains the autorelease pool
 * after every test and then requires that no Probe is still alive, so each test must leave its
 * probes unowned once the pool is empty.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInterval.h"
#include "tests/engine/actions/ActionProbe.h"

using namespace cb;
using namespace cb::test;

namespace {

using Log = std::vector<std::string>;
using Wrap = std::function<CCActionEase*(CCActionInterval*)>;

class EaseActionTest : public testing::Test {
 protected:
  // Draining comes first: probes still held by the pool would otherwise count as alive and fail
  // the check.
  void TearDown() override {
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Probe::alive, 0);
  }
};

// Where the curves are given exactly, the expected values are exact floats;
// elsewhere they are the curve to four or five places.
constexpr float kExact = 0;
// A tolerance equal to kExact makes the loop below compare with EXPECT_EQ. Any other tolerance
// makes it use EXPECT_NEAR with that margin.
constexpr float kFourPlaces = 1e-4f;

}  // namespace

// Each case wraps a fresh 2 s Recorder, sends one update at `t`, and compares the single value the
// Recorder received with the expected curve value. For example, ease-in with rate 2 squares 0.5 to
// 0.25. In-out with rate 2 at 0.25 scales to 0.5, squares it and halves it to 0.125. Bounce-out at
// 0.2 gives 7.5625 × 0.04 = 0.3025. Sine-in at 0.5 gives 1 − cos(π/4) ≈ 0.2929.
TEST_F(EaseActionTest, CurvesAtSamplePoints) {
  // One row of the table: a label for failure messages, the factory that wraps the Recorder, the
  // input time, the expected output and the tolerance.
  struct Case {
    const char* what;
    Wrap wrap;
    float t;
    float expected;
    float tolerance;
  } cases[] = {
      {"plain ease", [](CCActionInterval* a) { return CCActionEase::actionWithAction(a); }, 0.3f, 0.3f, kExact},
      {"rate action", [](CCActionInterval* a) { return CCEaseRateAction::actionWithAction(a, 3); }, 0.3f, 0.3f,
       kExact},
      {"in, rate 2", [](CCActionInterval* a) { return CCEaseIn::actionWithAction(a, 2); }, 0.5f, 0.25f, kExact},
      {"out, rate 2", [](CCActionInterval* a) { return CCEaseOut::actionWithAction(a, 2); }, 0.5f, 0.70710677f,
       kExact},
      {"in-out, rate 2, first half", [](CCActionInterval* a) { return CCEaseInOut::actionWithAction(a, 2); }, 0.25f,
       0.125f, kExact},
      {"in-out, rate 2, second half", [](CCActionInterval* a) { return CCEaseInOut::actionWithAction(a, 2); }, 0.75f,
       0.875f, kExact},
      {"exponential in at 0", [](CCActionInterval* a) { return CCEaseExponentialIn::actionWithAction(a); }, 0, 0,
       kExact},
      {"exponential in ends at 0.999", [](CCActionInterval* a) { return CCEaseExponentialIn::actionWithAction(a); },
       1, 0.999f, kExact},
      {"exponential out at 0", [](CCActionInterval* a) { return CCEaseExponentialOut::actionWithAction(a); }, 0, 0,
       kExact},
      {"exponential out at 1", [](CCActionInterval* a) { return CCEaseExponentialOut::actionWithAction(a); }, 1, 1,
       kExact},
      {"exponential in-out at 0", [](CCActionInterval* a) { return CCEaseExponentialInOut::actionWithAction(a); }, 0,
       0.00048828125f, kExact},
      {"exponential in-out at 1", [](CCActionInterval* a) { return CCEaseExponentialInOut::actionWithAction(a); }, 1,
       0.99951172f, kExact},
      {"sine in at 0.5", [](CCActionInterval* a) { return CCEaseSineIn::actionWithAction(a); }, 0.5f, 0.29289323f,
       kFourPlaces},
      {"sine out at 0.5", [](CCActionInterval* a) { return CCEaseSineOut::actionWithAction(a); }, 0.5f, 0.70710677f,
       kFourPlaces},
      {"sine in-out at 0.5", [](CCActionInterval* a) { return CCEaseSineInOut::actionWithAction(a); }, 0.5f, 0.5f,
       kExact},
      {"elastic out at 0", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction(a); }, 0, 0, kExact},
      {"elastic out at 1", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction(a); }, 1, 1, kExact},
      {"elastic out overshoots", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction(a); }, 0.5f,
       1.015625f, kFourPlaces},
      {"elastic in dips below 0", [](CCActionInterval* a) { return CCEaseElasticIn::actionWithAction(a); }, 0.5f,
       -0.015625f, kFourPlaces},
      {"elastic in at 1", [](CCActionInterval* a) { return CCEaseElasticIn::actionWithAction(a, 0.4f); }, 1, 1,
       kExact},
      {"elastic in-out at 0.5", [](CCActionInterval* a) { return CCEaseElasticInOut::actionWithAction(a, 0.3f); },
       0.5f, 0.5f, kFourPlaces},
      {"bounce out at 1", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction(a); }, 1, 1, kExact},
      {"bounce out, second bounce", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction(a); }, 0.5f,
       0.765625f, kFourPlaces},
      {"bounce out, first drop", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction(a); }, 0.2f,
       0.3025f, kFourPlaces},
      {"bounce out, third bounce", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction(a); }, 0.85f,
       0.9451563f, kFourPlaces},
      {"bounce in at 0", [](CCActionInterval* a) { return CCEaseBounceIn::actionWithAction(a); }, 0, 0, kExact},
      {"bounce in at 1", [](CCActionInterval* a) { return CCEaseBounceIn::actionWithAction(a); }, 1, 1, kExact},
      {"bounce in-out at 0.5", [](CCActionInterval* a) { return CCEaseBounceInOut::actionWithAction(a); }, 0.5f, 0.5f,
       kExact},
      {"bounce in-out at 0.25", [](CCActionInterval* a) { return CCEaseBounceInOut::actionWithAction(a); }, 0.25f,
       0.1171875f, kFourPlaces},
      {"back in dips below 0", [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction(a); }, 0.3f,
       -0.0801995f, kFourPlaces},
      {"back out overshoots", [](CCActionInterval* a) { return CCEaseBackOut::actionWithAction(a); }, 0.5f, 1.0876975f,
       kFourPlaces},
      {"back in-out at 0.5", [](CCActionInterval* a) { return CCEaseBackInOut::actionWithAction(a); }, 0.5f, 0.5f,
       kFourPlaces},
      {"back in-out at 0.25", [](CCActionInterval* a) { return CCEaseBackInOut::actionWithAction(a); }, 0.25f,
       -0.0996818f, kFourPlaces},
  };
  for (const Case& c : cases) {
    Log log;
    // The duration of 2 is not the 1 that an ease might fall back to, so the duration check below
    // shows the wrapper reports its inner action's duration.
    Recorder* inner = Recorder::make("r", 2, &log);
    CCActionEase* ease = c.wrap(inner);
    ASSERT_NE(ease, nullptr) << c.what;
    EXPECT_EQ(ease->duration(), 2) << c.what;
    // Only the values the Recorder receives are checked, so the run goes without a target.
    ease->startWithTarget(nullptr);
    // Calling update directly skips step's first-tick handling, so the curve sees exactly `c.t`.
    ease->update(c.t);
    // Exactly one recorded value shows the wrapper forwarded its one update once, not zero or
    // several times.
    ASSERT_EQ(inner->values.size(), 1u) << c.what;
    if (c.tolerance == kExact) {
      EXPECT_EQ(inner->values[0], c.expected) << c.what;
    } else {
      EXPECT_NEAR(inner->values[0], c.expected, c.tolerance) << c.what;
    }
  }
}

// Runs a sine-in over a 1 s Recorder in 0.5 s steps. The first tick gives 0, then 0.5 maps to 1 −
// cos(π/4), logged as 0.2929, and the end gives 1. Start and stop reach the inner action around
// those updates.
TEST_F(EaseActionTest, StartAndStopReachTheWrappedAction) {
  Log log;
  CCActionEase* ease = CCEaseSineIn::actionWithAction(Recorder::make("r", 1, &log));
  runToEnd(ease, Probe::make(), 0.5f);
  EXPECT_EQ(log, (Log{"r start", "r update 0", "r update 0.2929", "r update 1", "r stop"}));
  // A factory given a null inner action returns null rather than an ease.
  EXPECT_EQ(CCEaseIn::actionWithAction(nullptr, 2), nullptr);
}

// A period of 0 stays 0 while only the end points are updated. The first update strictly inside
// the range fills in the default period that the test pins. The result then matches an ease built
// with that period given explicitly.
TEST_F(EaseActionTest, ElasticInOutTakesADefaultForAZeroPeriod) {
  Log log;
  Recorder* inner = Recorder::make("r", 1, &log);
  CCEaseElasticInOut* ease = CCEaseElasticInOut::actionWithAction(inner, 0);
  ease->startWithTarget(nullptr);
  // At 0 (and at 1) the curve returns t untouched, so no period is needed yet.
  ease->update(0);
  EXPECT_EQ(ease->period(), 0) << "the ends pass t through untouched";
  ease->update(0.3f);
  EXPECT_EQ(ease->period(), 0.45000002f);
  Log expectedLog;
  // A second Recorder with its own log is the reference: the same curve with the period passed in
  // explicitly.
  Recorder* reference = Recorder::make("q", 1, &expectedLog);
  CCEaseElasticInOut* withPeriod = CCEaseElasticInOut::actionWithAction(reference, 0.45000002f);
  withPeriod->startWithTarget(nullptr);
  withPeriod->update(0.3f);
  // Equal outputs at 0.3 show that the filled-in period is the only difference from the explicit
  // one.
  EXPECT_EQ(inner->values.back(), reference->values.back());
  // An elastic ease made without a period takes 0.3. That is the period the elastic cases in the
  // curve test rely on.
  EXPECT_EQ(CCEaseElastic::actionWithAction(inner)->period(), 0.3f);
}

// Reverses mirror the curve over the reversed action; copies keep the class
// and its parameter and move a target the same way.
TEST_F(EaseActionTest, ReversesAndCopies) {
  // Builds a fresh move for each case. The offset is nonzero on both axes, so returning to the
  // origin after the reverse is a real check.
  auto move = [] { return CCMoveBy::actionWithDuration(1, CGPointMake(30, -12)); };
  // Reverse parameters in the table: the rate-based eases reverse with 1/rate (4 becomes 0.25, 2
  // becomes 0.5), except in-out, which keeps 3. Elastic reverses keep their period.
  struct Case {
    Wrap wrap;
    const char* reverseClass;  // nullptr: no reverse
    float reverseParameter;    // rate or period of the reverse; 0 when it has none
  } cases[] = {
      {[](CCActionInterval* a) { return CCActionEase::actionWithAction(a); }, "CCActionEase", 0},
      {[](CCActionInterval* a) { return CCEaseRateAction::actionWithAction(a, 4); }, "CCEaseRateAction", 0.25f},
      {[](CCActionInterval* a) { return CCEaseIn::actionWithAction(a, 2); }, "CCEaseIn", 0.5f},
      {[](CCActionInterval* a) { return CCEaseOut::actionWithAction(a, 4); }, "CCEaseOut", 0.25f},
      {[](CCActionInterval* a) { return CCEaseInOut::actionWithAction(a, 3); }, "CCEaseInOut", 3},
      {[](CCActionInterval* a) { return CCEaseExponentialIn::actionWithAction(a); }, "CCEaseExponentialOut", 0},
      {[](CCActionInterval* a) { return CCEaseExponentialOut::actionWithAction(a); }, "CCEaseExponentialIn", 0},
      {[](CCActionInterval* a) { return CCEaseExponentialInOut::actionWithAction(a); }, "CCEaseExponentialInOut", 0},
      {[](CCActionInterval* a) { return CCEaseSineIn::actionWithAction(a); }, "CCEaseSineOut", 0},
      {[](CCActionInterval* a) { return CCEaseSineOut::actionWithAction(a); }, "CCEaseSineIn", 0},
      {[](CCActionInterval* a) { return CCEaseSineInOut::actionWithAction(a); }, "CCEaseSineInOut", 0},
      {[](CCActionInterval* a) { return CCEaseElastic::actionWithAction(a, 0.4f); }, nullptr, 0},
      {[](CCActionInterval* a) { return CCEaseElasticIn::actionWithAction(a, 0.4f); }, "CCEaseElasticOut", 0.4f},
      {[](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction(a, 0.4f); }, "CCEaseElasticIn", 0.4f},
      {[](CCActionInterval* a) { return CCEaseElasticInOut::actionWithAction(a, 0.4f); }, "CCEaseElasticInOut", 0.4f},
      {[](CCActionInterval* a) { return CCEaseBounce::actionWithAction(a); }, "CCEaseBounce", 0},
      {[](CCActionInterval* a) { return CCEaseBounceIn::actionWithAction(a); }, "CCEaseBounceOut", 0},
      {[](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction(a); }, "CCEaseBounceIn", 0},
      {[](CCActionInterval* a) { return CCEaseBounceInOut::actionWithAction(a); }, "CCEaseBounceInOut", 0},
      {[](CCActionInterval* a) { return CCEaseBackIn::actionWithAction(a); }, "CCEaseBackOut", 0},
      {[](CCActionInterval* a) { return CCEaseBackOut::actionWithAction(a); }, "CCEaseBackIn", 0},
      {[](CCActionInterval* a) { return CCEaseBackInOut::actionWithAction(a); }, "CCEaseBackInOut", 0},
  };
  // Reads the rate from rate-based eases and the period from elastic ones, and returns 0 for any
  // other class. This lets a single expected number per case compare any class.
  auto parameter = [](CCActionEase* e) -> float {
    if (auto* r = dynamic_cast<CCEaseRateAction*>(e)) return r->rate();
    if (auto* el = dynamic_cast<CCEaseElastic*>(e)) return el->period();
    return 0;
  };
  for (const Case& c : cases) {
    CCActionEase* ease = c.wrap(move());
    ASSERT_NE(ease, nullptr);
    // The class name is copied into a std::string once, so every later failure message can name
    // the case.
    const std::string name = ease->className();

    // The result of copy() is handed to a Ref through adopt, so the Ref alone releases it.
    Ref<CCActionEase> copy = adopt(ease->copy());
    ASSERT_NE(copy, nullptr) << name;
    EXPECT_EQ(copy->className(), name);
    // The copy must wrap its own copy of the inner move, not share the original's instance.
    EXPECT_NE(copy->innerAction(), ease->innerAction()) << name << ": the copy owns a copy";
    EXPECT_EQ(parameter(copy), parameter(ease)) << name;
    Probe* a = Probe::make();
    Probe* b = Probe::make();
    // The original and the copy each move their own fresh probe. Equal end positions show the copy
    // keeps the curve and its parameter.
    runToEnd(ease, a);
    runToEnd(copy, b);
    EXPECT_EQ(a->position(), b->position()) << name;

    // The reverse runs on probe `a`, which already sits where the forward move left it.
    CCActionEase* back = ease->reverse();
    // For the base elastic class the table expects no reverse, and only that case skips the checks
    // below.
    if (!c.reverseClass) {
      EXPECT_EQ(back, nullptr) << name;
      continue;
    }
    ASSERT_NE(back, nullptr) << name;
    EXPECT_STREQ(back->className(), c.reverseClass) << name;
    EXPECT_STREQ(back->innerAction()->className(), "CCMoveBy") << name;
    EXPECT_FLOAT_EQ(parameter(back), c.reverseParameter) << name;
    // The reversed move carries the target back (all curves end at 1 but the
    // exponential ones, which stop a hair short).
    runToEnd(back, a);
    // The 0.1 margin absorbs the exponential curves, which stop at 0.999 of the way. On a 30-point
    // move that leaves about 0.03.
    EXPECT_NEAR(a->position().x, 0, 0.1f) << name;
    EXPECT_NEAR(a->position().y, 0, 0.1f) << name;
  }
  // Over an action without a reverse there is none either.
  EXPECT_EQ(CCEaseSineIn::actionWithAction(CCMoveTo::actionWithDuration(1, CGPointZero))->reverse(), nullptr);
}
