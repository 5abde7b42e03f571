// Animations on the manual clock: values in between, completions at exact
// times, replacement of one animation by another.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"
#include "tests/support/FakeClocks.h"

using namespace cb;
using namespace cb::ui;

namespace {

// One call of a completion: the manual clock's time when it ran and the flag the animator passed
// to it.
struct Done {
  double at;
  bool finished;
};

class Animations : public testing::Test {
 protected:
  // Resetting the shared animator drops any animation still running, so none outlives this
  // fixture, whose this the recorded completions capture.
  void TearDown() override { ViewAnimator::shared().reset(); }
  // Moves the clock to `t` and advances the animations, as one drawn frame does.
  void frameAt(double t) {
    clock.clock.set(t);
    ViewAnimator::shared().update();
  }
  // A 20 by 20 view at the origin, so its centre starts at (10, 10) and its width at 20, the start
  // points of the in-between values checked below.
  Ref<View> view = Ref<View>(View::viewWithFrame(CGRectMake(0, 0, 20, 20)));
  test::ScopedManualClock clock{0.0};
  std::vector<Done> done;
  // The returned completion captures this and appends one Done, stamped with the clock's current
  // time, each time the animator calls it.
  ViewAnimator::Completion record() {
    return [this](bool finished) { done.push_back({clock.clock.now(), finished}); };
  }
};

}  // namespace

TEST_F(Animations, AlphaWithDelayAndALinearCurveCompletesAtItsEnd) {
  ViewAnimator::shared().animate(
      1.0, 0.5, AnimationCurve::Linear, [&] { view->setAlpha(0); }, record());
  EXPECT_FLOAT_EQ(view->alpha(), 0);  // the property itself changes at once
  // Each row is a frame time, the expected presentation alpha and how many completions have run by
  // then; 1.49 checks nothing completes early, 2.0 that nothing completes twice.
  struct Row {
    double t;
    float shown;
    size_t completions;
  } rows[] = {{0.25, 1.0f, 0},  {0.5, 1.0f, 0}, {1.0, 0.5f, 0}, {1.25, 0.25f, 0},
              {1.49, 0.01f, 0}, {1.5, 0.0f, 1}, {2.0, 0.0f, 1}};
  for (const Row& r : rows) {
    frameAt(r.t);
    EXPECT_NEAR(view->presentation().alpha, r.shown, 1e-4) << "at " << r.t;
    EXPECT_EQ(done.size(), r.completions) << "at " << r.t;
  }
  EXPECT_DOUBLE_EQ(done[0].at, 1.5);
  EXPECT_TRUE(done[0].finished);
  EXPECT_FALSE(ViewAnimator::shared().isAnimating(view.get()));
}

// Halfway, at 0.15 of 0.3, each property is midway: centre x from 10 to 110 is 60, width from 20
// to 40 is 30, scale a from 1 to 3 is 2.
TEST_F(Animations, CentreFrameAndTransformMoveTogetherAndCompleteOnce) {
  ViewAnimator::shared().animate(
      0.3, 0, AnimationCurve::Linear,
      [&] {
        view->setCenter(CGPointMake(110, 10));
        view->setBounds(CGRectMake(0, 0, 40, 20));
        view->setTransform(CGAffineTransformMakeScale(3, 3));
      },
      record());
  frameAt(0.15);
  EXPECT_NEAR(view->presentation().center.x, 60, 1e-3);
  EXPECT_NEAR(view->presentation().bounds.size.width, 30, 1e-3);
  EXPECT_NEAR(view->presentation().transform.a, 2, 1e-3);
  frameAt(0.3);
  EXPECT_EQ(done.size(), 1u);
  EXPECT_NEAR(view->presentation().center.x, 110, 1e-4);
  frameAt(0.6);
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(Animations, ASecondAnimationOfTheSamePropertyReplacesTheFirst) {
  ViewAnimator::shared().animate(
      1.0, 0, AnimationCurve::Linear, [&] { view->setCenter(CGPointMake(110, 10)); }, record());
  frameAt(0.5);  // shown at x = 60
  // The second animation starts at 0.5 from the shown (60, 10) toward (10, 110); at 1.0 it is half
  // done, so x = 60 - 25 = 35 and y = 10 + 50 = 60, and it ends at 0.5 + 1.0 = 1.5.
  ViewAnimator::shared().animate(
      1.0, 0, AnimationCurve::Linear, [&] { view->setCenter(CGPointMake(10, 110)); }, record());
  frameAt(0.5);  // the replaced one reports at the next frame, not finished
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].finished);
  frameAt(1.0);  // the second starts from where the first had got to
  EXPECT_NEAR(view->presentation().center.x, 35, 1e-3);
  EXPECT_NEAR(view->presentation().center.y, 60, 1e-3);
  frameAt(1.5);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_TRUE(done[1].finished);
  EXPECT_DOUBLE_EQ(done[1].at, 1.5);
}

// The first animation completes at the frame at 0.3 (frame 18), and the one started inside its
// completion counts its 1.0 s delay and 0.3 s from that frame, so it is expected to finish at 1.6,
// frame 96 of the 120.
TEST_F(Animations, AChainStartedFromACompletionRunsOnFromThatFrame) {
  // Slide in over 0.3 s, then after 1.0 s fade in a button over 0.3 s.
  Ref<View> button(View::viewWithFrame(CGRectMake(0, 0, 10, 10)));
  // Set outside any animation block, so the button's shown alpha is 0 at once and the chained fade
  // runs from 0 to 1.
  button->setAlpha(0);
  ViewAnimator::shared().animate(
      0.3, 0, AnimationCurve::EaseInOut, [&] { view->setCenter(CGPointMake(240, 160)); },
      [&](bool) {
        ViewAnimator::shared().animate(
            0.3, 1.0, AnimationCurve::EaseInOut, [&] { button->setAlpha(1); }, record());
      });
  for (int frame = 1; frame <= 120; ++frame) frameAt(frame / 60.0);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NEAR(done[0].at, 1.6, 1e-9);
  EXPECT_FLOAT_EQ(button->presentation().alpha, 1);
}

TEST_F(Animations, SettingAPropertyOutsideABlockStopsItsAnimation) {
  ViewAnimator::shared().animate(
      1.0, [&] { view->setAlpha(0); }, record());
  frameAt(0.5);
  // Outside a block the new alpha reaches the presentation at once; the interrupted animation
  // still reports only at the next frame, with finished false.
  view->setAlpha(0.75f);
  EXPECT_FLOAT_EQ(view->presentation().alpha, 0.75f);
  frameAt(0.6);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].finished);
}

TEST_F(Animations, ABlockThatChangesNothingCompletesAtTheNextFrame) {
  // The completion is not called from animate itself, even though the block changed nothing, but
  // at the next update, and it reports finished.
  ViewAnimator::shared().animate(
      1.0, [] {}, record());
  EXPECT_TRUE(done.empty());
  frameAt(0.01);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].finished);
}

TEST(AnimationCurves, KnownPointsOfTheFourCurves) {
  struct Row {
    AnimationCurve curve;
    float t, expected;
  } rows[] = {
      // The standard cubic Béziers: ease-in (0.42, 0, 1, 1), ease-out
      // (0, 0, 0.58, 1), ease-in-out (0.42, 0, 0.58, 1).
      {AnimationCurve::Linear, 0.25f, 0.25f},  {AnimationCurve::EaseInOut, 0.5f, 0.5f},
      {AnimationCurve::EaseIn, 0.5f, 0.3153f}, {AnimationCurve::EaseOut, 0.5f, 0.6847f},
      {AnimationCurve::EaseInOut, 0.0f, 0.0f}, {AnimationCurve::EaseInOut, 1.0f, 1.0f},
      {AnimationCurve::EaseIn, 1.5f, 1.0f},
  };
  // Times past 1 are clamped, as the EaseIn row at 1.5 shows; EaseIn and EaseOut at 0.5 mirror
  // each other, 0.3153 + 0.6847 = 1.
  for (const Row& r : rows)
    EXPECT_NEAR(ViewAnimator::ease(r.curve, r.t), r.expected, 2e-3) << static_cast<int>(r.curve) << " at " << r.t;
}
